// vantel-sim run as a program, as a script or the Windows tests run it: its fixed link, and the
// lines that tell what arrived, checked against the package's own bytes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/bit_pairs.h"
#include "firmware/digest/sha256.h"
#include "firmware/package_builder.h"
#include "firmware/package_layout.h"
#include "platform/background_process.h"
#include "platform/process.h"
#include "platform/serial_device.h"
#include "serial/serial_port.h"
#include "testkit/temp_dir.h"

namespace vantel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The longest wait for the simulator's first line. That line tells that the link is in place, so
// the tests read it before they open the port.
constexpr int kStartWaitMs = 5000;
constexpr uint32_t kAnnounceWaitMs = 1000;

std::unique_ptr<platform::BackgroundProcess> StartSim(std::vector<std::string> args) {
    // The program's own path has to be the first argument. The list is taken by value, so the
    // caller's copy does not change.
    args.insert(args.begin(), VANTEL_SIM_PATH);
    auto sim = platform::BackgroundProcess::Start(args);
    if (!sim) {
        ADD_FAILURE() << "vantel-sim did not start";
    }
    return sim;
}

// Opens the port as a host of its own would, at the discovery speed, and waits for the device.
bool HearsTheDevice(const std::string& path) {
    auto handle = platform::SystemSerial().Open(path);
    if (!handle || !handle->SetLine(kDiscoveryBaud)) {
        return false;
    }
    platform::CommTimeouts timeouts;
    // Limits the one read below to a second, so a silent port gives false instead of a hang.
    timeouts.readTotalTimeoutConstant = kAnnounceWaitMs;
    handle->SetTimeouts(timeouts);
    std::array<uint8_t, 1> byte{};
    return handle->Read(byte).got == 1 && byte[0] == kDeviceAnnounceByte;
}

std::string ReadText(const fs::path& path) {
    // Binary mode keeps line ends as they are. A file that cannot be opened gives an empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SimProgramLink, ReplacesAStaleLinkAndRemovesItAtExit) {
    testing::TempDir dir;
    const fs::path link = dir.Path() / "COM7";
    // The target does not exist, so the link dangles like one left behind by a run that was cut
    // off.
    fs::create_symlink(dir.Path() / "gone-from-an-earlier-run", link);

    auto sim = StartSim({"--link", link.string()});
    ASSERT_TRUE(sim);
    std::string first;
    ASSERT_TRUE(sim->ReadLine(first, kStartWaitMs));
    EXPECT_EQ(first, link.string());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(HearsTheDevice(link.string()));

    EXPECT_EQ(sim->Stop(), 0);
    // symlink_status looks at the link itself instead of its target, and a path that is gone
    // counts as no link.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
}

TEST(SimProgramLink, RefusesToReplaceAFile) {
    testing::TempDir dir;
    const std::string file = dir.Write("COM7", {'k', 'e', 'e', 'p'});

    const platform::ProcessResult run = platform::RunProcess({VANTEL_SIM_PATH, "--link", file});
    // The simulator must give up by itself here, with its reason on the error output, and leave
    // the file's content alone.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("not a link"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_EQ(ReadText(file), "keep");
}

// A package whose parts fill whole packets, so that what the device must hold is plain: every
// image with its padding, the sound data and the database regrouped.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // i * 13 alone repeats every 256 bytes, so i / 509 shifts the run as it goes on: with seed
        // 1, bytes 0 and 256 are 29 and byte 512 is 30. The seed sets the parts apart from each
        // other.
        bytes[i] = static_cast<uint8_t>(seed * 29 + i * 13 + i / 509);
    }
    return bytes;
}

Bytes PaddedImage(const Bytes& data) {
    Bytes padded = data;
    // 1300 and 1024 bytes both become 1536, and 511 become 512. The image trailer is not added,
    // because it is not among the bytes the device should hold.
    padded.resize(PaddedLength(static_cast<uint32_t>(data.size())), kImagePaddingByte);
    return padded;
}

// Works on its own copy, so the contents that built the package stay unchanged.
Bytes Regrouped(Bytes data, uint8_t constant) {
    RegroupBitPairs(data.data(), data.size(), constant);
    return data;
}

// Has to match the simulator's line word for word from behind the part's name: size, digest, and
// the two results of the transfer.
std::string Expected(const Bytes& stored) {
    return std::to_string(stored.size()) + " bytes sha256=" + Sha256Hex(stored) +
           " checksums=ok ended=yes";
}

TEST(SimProgramReceived, OneLinePerPartMatchesThePackage) {
    PackageContents contents;
    contents.model = kModelK4;
    contents.ui = ImagePart{Pattern(1300, 1), 2};
    contents.dsp = ImagePart{Pattern(1024, 2), 2};
    contents.gps = ImagePart{Pattern(511, 3), 2};
    contents.sound = SoundPart{Pattern(2 * 1024, 4), 2};
    contents.database = DatabasePart{Pattern(5 * 128, 5), DatabaseKind::Dated, 20150101, 0x0BEE};
    // Sound and database are stored ungrouped in the package and reach the device regrouped, each
    // kind with its own constant. The sound version and the database tail are left out of the
    // expected bytes.
    const std::map<std::string, std::string> expected = {
        {"UI", Expected(PaddedImage(contents.ui->data))},
        {"DSP", Expected(PaddedImage(contents.dsp->data))},
        {"GPS", Expected(PaddedImage(contents.gps->data))},
        {"sound", Expected(Regrouped(contents.sound->data, kSoundRegroupConstant))},
        {"DB", Expected(Regrouped(contents.database->data, kDatedDbRegroupConstant))},
    };
    testing::TempDir dir;
    const std::string package = dir.Write("package.bin", BuildPackage(contents));
    const std::string link = (dir.Path() / "port").string();

    // Model 3 is the K4, the model the package is built for.
    auto sim = StartSim({"--link", link, "--model", "3"});
    ASSERT_TRUE(sim);
    std::string first;
    ASSERT_TRUE(sim->ReadLine(first, kStartWaitMs));
    const platform::ProcessResult run =
        platform::RunProcess({VANTEL_CLI_PATH, "download", package, "--port", link});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Stopped before its remaining lines are read, so the report is complete and the loop below
    // can read without waiting.
    EXPECT_EQ(sim->Stop(), 0);

    std::map<std::string, std::string> received;
    const std::string prefix = "received: ";
    for (std::string line; sim->ReadLine(line, 0);) {
        if (line.starts_with(prefix)) {
            // The part's name runs from the prefix to the next space, and the rest of the line is
            // what Expected describes. emplace refuses a name it already holds, so a part reported
            // twice fails.
            const size_t space = line.find(' ', prefix.size());
            EXPECT_TRUE(received
                            .emplace(line.substr(prefix.size(), space - prefix.size()),
                                     line.substr(space + 1))
                            .second)
                << "twice: " << line;
        }
    }
    // Comparing the whole maps also catches a part that was not reported or was not in the
    // package.
    EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace vantel
