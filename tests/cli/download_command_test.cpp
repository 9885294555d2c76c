// `vantel download` run end to end against the simulated device.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "firmware/package_builder.h"
#include "firmware/package_layout.h"
#include "platform/binary_file.h"
#include "sim/sim_device.h"
#include "testkit/temp_dir.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RunVantel;

// The same sentence is the result, the sole entry of "messages" in the JSON and the one line on
// stderr after a good run.
constexpr const char* kDone = "Download completed!";

// The package that the tests here start from: five parts, versions 2 against the 1 of OldK4() and
// a database date of 2015-01-01 against 2014-03-12, so a plain download finds something to send
// for each part. Every part is filled with its own byte value, so data that reaches the wrong part
// shows in a comparison. The lengths 700, 600 and 500 are repeated as literals in the layouts
// below; change them together.
PackageContents Package() {
    PackageContents contents;
    contents.model = kModelK4;
    contents.ui = ImagePart{Bytes(700, 1), 2};
    contents.dsp = ImagePart{Bytes(600, 2), 2};
    contents.gps = ImagePart{Bytes(500, 3), 2};
    contents.sound = SoundPart{Bytes(1100, 4), 2};
    contents.database = DatabasePart{Bytes(300, 5), DatabaseKind::Dated, 20150101, 1};
    return contents;
}

// A device holding version 1 of everything, and the database of 2014-03-12.
sim::DeviceConfig OldK4() {
    // Versions and database date come from the defaults of DeviceConfig, so a test overrides just
    // the fields it is about.
    sim::DeviceConfig config;
    config.modelCode = kModelK4;
    return config;
}

// Binary mode keeps line ends as they are on disk, which the log test needs for its "\r\n". A file
// that cannot be opened reads as an empty string.
std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds the folder for the package and, once Start() has run, a simulated device. A test that
// skips Start() still can call Download(), which then names a port that does not exist; the tests
// without a device rely on that.
class DownloadCommandTest : public ::testing::Test {
  protected:
    // Returns void because ASSERT_NE may stand only in a function without a return value. Faults
    // and versions must be in the config before this call, since the device is started from it.
    void Start(sim::DeviceConfig config = OldK4()) {
        device = sim::SimDevice::Start(std::move(config));
        ASSERT_NE(device, nullptr);
    }
    // Writes the bytes to package.bin in the test's folder, runs the built program on it and waits
    // for the result. The options go after the port, so a test adds flags without restating the
    // command.
    platform::ProcessResult Download(const Bytes& file, std::vector<std::string> options) {
        std::vector<std::string> args = {"download", dir.Write("package.bin", file), "--port",
                                         device ? device->PortPath() : "/dev/vantel-none"};
        args.insert(args.end(), options.begin(), options.end());
        return RunVantel(args);
    }

    testing::TempDir dir;
    std::unique_ptr<sim::SimDevice> device;
};

// The versions in the JSON are still the 001 and 2014/03/12 that the device was started with, not
// those of the package: the simulated device goes on reporting its configured versions after an
// upload.
TEST_F(DownloadCommandTest, JsonTellsTheResultThePartsSentAndTheDeviceAfterwards) {
    Start();
    const auto run = Download(BuildPackage(Package()), {"--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole output is compared, so the order of the keys, the order of the parts and the
    // closing newline are fixed by this test too.
    EXPECT_EQ(run.out, std::string("{\"result\":\"Download completed!\",\"sent\":[\"UI\",\"DSP\","
                                   "\"GPS\",\"Sound data\",\"GPS DB\"],\"messages\":[\"Download "
                                   "completed!\"],\"device\":{\"status\":\"Connected!\",\"model\":"
                                   "\"K4\",\"ui\":\"001.\",\"dsp\":\"001.\",\"gps\":\"001\","
                                   "\"db\":\",2014/03/12\"}}\n"));
    // Every message-box text on stderr, and nothing else when stderr is not a terminal.
    EXPECT_EQ(run.err, std::string(kDone) + "\n");
    // Checks at the receiving end that the last part arrived, rather than relying on the program's
    // own list of sent parts.
    EXPECT_FALSE(device->Received().database.data.empty());
}

TEST_F(DownloadCommandTest, APartRefusedForItsTrailerIsNotCountedAsSent) {
    Start();
    Bytes file = BuildPackage(Package());
    // The DSP trailer loses its tag, after the UI image has gone out.
    const uint64_t tag = PackageLayout{24, {700, 600, 500}, 0}.TrailerOffset(ImageSection::Dsp) + 2;
    // The offset is worked out from the 24-byte header and the image lengths of Package(). Two
    // bytes into the trailer lies its tag; the section name begins at byte 6, which the inspect
    // tests damage instead.
    file[tag] = 'X';
    const auto run = Download(file, {"--json"});
    EXPECT_EQ(run.exitCode, 1);
    // The damage does not stop the UI image, which goes out first. The download fails when it
    // comes to the DSP image, so "sent" holds UI alone.
    EXPECT_NE(run.out.find("\"result\":\"File incorrect!\",\"sent\":[\"UI\"]"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"device\":null"), std::string::npos);
    // The inspection refused the file first; its message comes before the download's, and the
    // reason after it.
    EXPECT_EQ(run.err,
              "It is not correct file.\nFile incorrect!\n"
              "the DSP image in the package does not end with its \"DKSW\" trailer\n");
    // The text searched for stops before the quoted tag, because JSON escapes the quotes there and
    // the plain wording from stderr would not match.
    EXPECT_NE(run.out.find(R"("reason":"the DSP image in the package does not end with its )"),
              std::string::npos)
        << run.out;
}

// Start() is not called, so Download() falls back to /dev/vantel-none. The three lines on stderr
// go from the general message to the reason and then to the port that was tried.
TEST_F(DownloadCommandTest, NoDeviceFailsWithTheVersionReadMessage) {
    const auto run = Download(BuildPackage(Package()), {});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "Version read failed, download canceled !\n"
              "no device was found to read the versions of\n"
              "/dev/vantel-none: not found: /dev/vantel-none does not exist. Check the cable and "
              "the name; the device may have been unplugged.\n");
    EXPECT_EQ(run.out, "Sent: nothing\n");
}

// Every failure says why, on the line after the window's message and in the JSON.
struct ReasonCase {
    // Becomes the last part of the test's name, so it must be a valid GoogleTest name: no spaces
    // or dashes.
    const char* name;
    sim::Fault fault;
    // May contain the word PORT, which the test replaces with the device's path; that path is
    // known only once the device runs.
    std::string reason;
};

class DownloadReasonTest : public DownloadCommandTest,
                           public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(DownloadReasonTest, FailureSaysWhy) {
    sim::DeviceConfig config = OldK4();
    config.faults.push_back(GetParam().fault);
    Start(config);
    const auto run = Download(BuildPackage(Package()), {"--json"});
    EXPECT_EQ(run.exitCode, 1);
    std::string reason = GetParam().reason;
    // Replaces the first PORT, four characters long. A reason without it, such as "DSP packet 2 of
    // 2: NAK five times", is left as it is.
    if (const size_t port = reason.find("PORT"); port != std::string::npos) {
        reason.replace(port, 4, device->PortPath());
    }
    EXPECT_TRUE(run.err.ends_with(reason + "\n")) << run.err;
    // The reason is searched for unescaped, so the text of a case must hold no quotes or
    // backslashes.
    EXPECT_NE(run.out.find("\"reason\":\"" + reason + "\""), std::string::npos) << run.out;
}

// The last number of a fault is how many matching steps pass before it strikes. In NakFiveTimes
// three acknowledgements pass: the 700-byte UI image takes two packets of 512 bytes and the
// 600-byte DSP image starts with a third, so the fourth, DSP packet 2, is refused. In
// SilentGreeting four greetings are answered, which lets the version read succeed, and the silence
// then hits the download itself. Without that number the first greeting already fails. A change to
// the part sizes or to the number of greetings shifts these cases.
const ReasonCase kReasonCases[] = {
    // The second DSP packet (of 2) is refused at every attempt.
    {"NakFiveTimes", sim::Fault(sim::Step::PacketAck, sim::Action::Nak, sim::kAlways, 3),
     "DSP packet 2 of 2: NAK five times"},
    {"SilentGreeting", sim::Fault(sim::Step::Greeting, sim::Action::Silence, sim::kAlways, 4),
     "the device on PORT announced itself but did not answer the greeting"},
    // Silent from the first greeting on: the version read before the download fails.
    {"VersionsUnread", sim::Fault(sim::Step::Greeting, sim::Action::Silence, sim::kAlways),
     "the versions of the device on PORT could not be read, so its model is unknown (SWV "
     "greeting: no answer, tried twice)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DownloadReasonTest, ::testing::ValuesIn(kReasonCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A dry run reads the versions as the download does, and says the same of a device that
// announced itself but answered none of the version query.
TEST_F(DownloadCommandTest, DryRunSaysWhatADeviceWithUnreadVersionsDid) {
    sim::DeviceConfig config = OldK4();
    config.faults.push_back(sim::Fault(sim::Step::Greeting, sim::Action::Silence, sim::kAlways));
    Start(config);
    // Built after Start(), since the port path comes from the running device.
    const std::string reason = "the device on " + device->PortPath() +
                               " announced itself but its UI version could not be read (SWV "
                               "greeting: no answer, tried twice)";
    const auto run = Download(BuildPackage(Package()), {"--dry-run", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(reason + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(R"("reason":")" + reason + "\""), std::string::npos) << run.out;
}

// A package whose every part is empty, of the shortest length that the download takes: nothing to
// send, with a device or without one.
TEST_F(DownloadCommandTest, PackageWithNoPartHasNothingToSend) {
    PackageContents empty;
    empty.model = kModelK4;
    Bytes file = BuildPackage(empty);
    // Brings the built file to exactly 27 bytes, whatever length the builder gave it; bytes added
    // by resize are zero.
    file.resize(27);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--dry-run"}}) {
        // No device was started, so the exit code of 0 also shows that a package without parts
        // succeeds although the port does not exist.
        const auto run = Download(file, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "Nothing to send: the package holds no part.\n");
        EXPECT_EQ(run.err, "");
    }
    const auto json = Download(file, {"--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_TRUE(json.out.starts_with(R"({"result":"Nothing to send","sent":[])")) << json.out;
}

// "Nothing to send" is only for a package that the download takes. Of two files of no part, 26
// bytes are too short for a package: the download finds the file incorrect, and the dry run says
// so.
TEST_F(DownloadCommandTest, OnlyAPackageTheDownloadTakesHasNothingToSend) {
    Start();
    // Both modes must draw the line at the same length: 27 zero bytes are a package without parts,
    // 26 are an incorrect file.
    for (const bool dryRun : {false, true}) {
        const std::vector<std::string> options =
            dryRun ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{};
        SCOPED_TRACE(dryRun ? "dry run" : "download");
        const auto taken = Download(Bytes(27, 0), options);
        EXPECT_EQ(taken.exitCode, 0) << taken.err;
        EXPECT_EQ(taken.out, "Nothing to send: the package holds no part.\n");
        EXPECT_EQ(taken.err, "");
        const auto tooShort = Download(Bytes(26, 0), options);
        EXPECT_EQ(tooShort.exitCode, 1);
        EXPECT_EQ(tooShort.out.find("Nothing to send"), std::string::npos) << tooShort.out;
        // The two streams are searched as one, so the check does not depend on which of them a
        // mode writes the verdict to.
        EXPECT_NE((tooShort.out + tooShort.err).find("File incorrect!"), std::string::npos)
            << tooShort.out << tooShort.err;
    }
}

// One run covers three outcomes: UI is at 1 against 2 and would be sent, DSP and sound are at 2
// against 2 and are skipped, and the numbered database is refused because this model does not take
// that kind. A single refused part is enough for exit code 1.
TEST_F(DownloadCommandTest, DryRunTellsWhatWouldBeSentAndSendsNothing) {
    sim::DeviceConfig config = OldK4();
    config.dspVersion = 2;
    config.soundVersion = 2;
    Start(config);
    PackageContents contents = Package();
    contents.database->kind = DatabaseKind::Numbered;
    contents.database->version = 42;
    const auto run = Download(BuildPackage(contents), {"--dry-run"});
    EXPECT_EQ(run.exitCode, 1);  // the database is refused
    EXPECT_NE(run.out.find("UI          send  the device has version 1, the package 2\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("DSP         skip  the device has version 2, the same as the package\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("Sound data  skip  the device has version 2, the same as the package\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("GPS DB      skip  refused: the device K4 does not take a numbered "
                           "database (DFDB)\n"),
              std::string::npos);
    const sim::ReceivedData received = device->Received();
    // UI was listed as "send", so it is the part that would have been announced had the dry run
    // uploaded anything.
    EXPECT_EQ(received.ui.announcedPackets, 0);
    EXPECT_TRUE(received.database.data.empty());
}

// The device matches the package in all five parts. The plain run comes first to prove that
// nothing is due; only then does the full list under --recovery show the effect of the option.
TEST_F(DownloadCommandTest, RecoverySendsWhatTheDeviceAlreadyHas) {
    sim::DeviceConfig config = OldK4();
    config.uiVersion = 2;
    config.dspVersion = 2;
    config.gpsVersion = 2;
    config.soundVersion = 2;
    config.database = 20150101;
    Start(config);
    const auto plain = Download(BuildPackage(Package()), {});
    // 14 characters for "Sent: nothing" with its newline and 6 of the line after it make 20. The
    // cut shows that the list ends there without fixing the rest of the output.
    EXPECT_EQ(plain.out.substr(0, 20), "Sent: nothing\nConnec");
    const auto recovery = Download(BuildPackage(Package()), {"--recovery"});
    EXPECT_EQ(recovery.exitCode, 0);
    EXPECT_EQ(recovery.out.substr(0, 40), "Sent: UI, DSP, GPS, Sound data, GPS DB\nC");
}

// Three images of one package, as the device stores them: each section's bytes up to its padding.
std::vector<Bytes> ImageSections(const Bytes& file) {
    // Must agree with Package(): a 24-byte header and images of 700, 600 and 500 bytes. Other
    // packages need another layout.
    const PackageLayout layout{24, {700, 600, 500}, 0};
    std::vector<Bytes> sections;
    for (const ImageSection section : kImageSections) {
        const auto from = file.begin() + static_cast<ptrdiff_t>(layout.ImageOffset(section));
        const uint32_t length = layout.imageLengths[static_cast<size_t>(section)];
        // The slice runs to the padded length, not to the 700, 600 or 500 bytes of content,
        // because the device receives the padding as well.
        sections.emplace_back(from, from + static_cast<ptrdiff_t>(PaddedLength(length)));
    }
    return sections;
}

TEST(DownloadsOfOnePackage, TwoProcessesBothCompleteWithEveryPartIntact) {
    testing::TempDir dir;
    const Bytes file = BuildPackage(Package());
    const std::string path = dir.Write("package.bin", file);
    std::unique_ptr<sim::SimDevice> devices[] = {sim::SimDevice::Start(OldK4()),
                                                 sim::SimDevice::Start(OldK4())};
    ASSERT_TRUE(devices[0] && devices[1]);
    // A third reader holds the package throughout, so both downloads surely overlap with one.
    platform::BinaryFile reader;
    // Opened in shared mode and kept open until the test ends, so neither download ever has the
    // file to itself, however the two are scheduled.
    ASSERT_TRUE(reader.OpenForReading(path, platform::FileShare::Shared));
    platform::ProcessResult runs[2];
    {
        // The jthread joins at the end of this block, so both results are complete before they are
        // read. Each thread writes its own element of runs, which needs no lock.
        std::jthread first([&] {
            runs[0] = RunVantel({"download", path, "--port", devices[0]->PortPath()});
        });
        runs[1] = RunVantel({"download", path, "--port", devices[1]->PortPath()});
    }
    const std::vector<Bytes> sections = ImageSections(file);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(runs[k].exitCode, 0) << runs[k].err;
        EXPECT_EQ(runs[k].err, std::string(kDone) + "\n");
        const sim::ReceivedData received = devices[k]->Received();
        EXPECT_EQ(received.ui.data, sections[0]);
        EXPECT_EQ(received.dsp.data, sections[1]);
        EXPECT_EQ(received.gps.data, sections[2]);
        for (const sim::PartUpload* part :
             {&received.ui, &received.dsp, &received.gps, &received.sound, &received.database}) {
            EXPECT_TRUE(part->ended);
            EXPECT_EQ(part->badChecksums, 0);
            EXPECT_FALSE(part->data.empty());
        }
    }
    // ImageSections() cuts out the images alone, so sound and database are checked by comparing
    // the two devices with each other.
    EXPECT_EQ(devices[0]->Received().sound.data, devices[1]->Received().sound.data);
    EXPECT_EQ(devices[0]->Received().database.data, devices[1]->Received().database.data);
}

TEST(DownloadsOfOnePackage, PackRefusesToOverwriteAPackageThatADownloadReads) {
    testing::TempDir dir;
    PackageContents contents = Package();
    contents.ui = ImagePart{Bytes(32 * 1024, 1), 2};  // about 3 s at the real line speed
    const Bytes file = BuildPackage(contents);
    const std::string path = dir.Write("package.bin", file);
    sim::DeviceConfig config = OldK4();
    // Pacing slows the device to the real line speed; without it the upload could be over before
    // the pack command starts.
    config.paced = true;
    const auto device = sim::SimDevice::Start(config);
    ASSERT_NE(device, nullptr);

    platform::ProcessResult download;
    platform::ProcessResult pack;
    {
        std::jthread downloading([&] {
            download = RunVantel({"download", path, "--port", device->PortPath()});
        });
        // The UI packets flow only once the worker holds the package open.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls until the device has been told of the UI image. After 20 seconds the loop gives up
        // and the assertion below fails the test instead of leaving it to hang.
        while (device->Received().ui.announcedPackets == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_NE(device->Received().ui.announcedPackets, 0);
        pack = RunVantel({"pack", "-o", path, "--db-number", "5"});
        // Guards the premise of the test: had the UI upload ended by now, the refusal would prove
        // nothing about a package in use.
        EXPECT_FALSE(device->Received().ui.ended) << "the download ended before the pack ran";
    }
    EXPECT_EQ(pack.exitCode, 1);
    EXPECT_NE(pack.err.find("is being read"), std::string::npos) << pack.err;
    // The refused pack must leave the file byte for byte as it was, and the download that was
    // reading it must still succeed.
    EXPECT_EQ(Read(path), std::string(file.begin(), file.end()));
    EXPECT_EQ(download.exitCode, 0) << download.err;
}

TEST_F(DownloadCommandTest, MissingFileIsAUsageError) {
    // Exit code 2 is for a wrong command line; a download that was tried and failed gives 1.
    EXPECT_EQ(RunVantel({"download"}).exitCode, 2);
}

// The transfer log lands in the current directory: with --log, or with "log enabled" = 1 in the
// settings file there.
struct LogCase {
    const char* name;
    std::vector<std::string> options;
    const char* settings;  // nullptr: no settings file
    bool logged;
};

// The current directory belongs to the whole test process and is inherited by the program it runs.
// It is saved before each case and restored in TearDown(), which GoogleTest also calls after a
// failed assertion, so later tests do not start in a temporary folder.
class DownloadLogTest : public DownloadCommandTest, public ::testing::WithParamInterface<LogCase> {
  protected:
    void SetUp() override { previous = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

TEST_P(DownloadLogTest, WritesTheTransferLogOnlyWhenAskedTo) {
    const LogCase& c = GetParam();
    Start();
    testing::TempDir work;
    std::filesystem::current_path(work.Path());
    if (c.settings != nullptr) {
        // The stream is a temporary that closes at the end of the statement, so the settings are
        // on disk before the program starts.
        std::ofstream(work.Path() / "OrvaneKSeriesToolv00.ini") << c.settings;
    }
    const auto run = Download(BuildPackage(Package()), c.options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto log = work.Path() / "test_log.txt";
    // Compared in both directions: a log that appears without being asked for fails the test as
    // well.
    EXPECT_EQ(std::filesystem::exists(log), c.logged);
    if (c.logged) {
        EXPECT_EQ(Read(log), "--- Start DB writing...\r\n");
    }
}

// The setting must be 1 to switch the log on. A value of 2 leaves it off, so a check for any
// non-zero number would break the last case.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadLogTest,
    ::testing::Values(LogCase{"Off", {}, nullptr, false},
                      LogCase{"Option", {"--log"}, nullptr, true},
                      LogCase{"Settings", {}, "[logging]\r\nlog enabled=1\r\n", true},
                      LogCase{"SettingsOfTwo", {}, "[logging]\r\nlog enabled=2\r\n", false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vantel
