// `vantel download --all` and `vantel versions --all` against a bench of simulated devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "firmware/package_builder.h"
#include "sim/sim_device.h"
#include "testkit/temp_dir.h"
#include "tests/cli/device_log.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RunVantel;
using Json = nlohmann::ordered_json;

// These texts are compared whole with the "result" of each device, so spacing and line ends count
// too.
constexpr const char* kDone = "Download completed!";
constexpr const char* kVersionReadFailed = "Version read failed, download canceled !";
constexpr const char* kFailed =
    " D O W N L O A D  F A I L E D ! ! ! \r\n\r\n P l e a s e   r e t r y   a g a i n ,\r\n a f t "
    "e r   r e c o n n e c t   t h e   U S B   c a b l e .";

// Holds only a UI image and a database, which is why a complete download reports exactly "UI" and
// "GPS DB" as sent.
Bytes Package() {
    PackageContents contents;
    contents.model = kModelK4;
    contents.ui = ImagePart{Bytes(700, 1), 2};
    contents.database = DatabasePart{Bytes(300, 5), DatabaseKind::Dated, 20150101, 1};
    return BuildPackage(contents);
}

// Reads the bytes unchanged, so "\r\n" survives for checks on exact text and size. A file that
// cannot be opened gives an empty string.
std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final newline adds no empty line at the end, so a check on every line's prefix does not trip
// over it.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A good K4, one that falls silent after announcing itself, and one that NAKs every packet.
class Bench : public ::testing::Test {
  protected:
    // The order is fixed: the tests use index 0 for the good device, 1 for the silent one and 2
    // for the one that refuses packets.
    void SetUp() override {
        sim::DeviceConfig good;
        sim::DeviceConfig silent;
        silent.faults = {sim::Fault(sim::Step::Greeting, sim::Action::Silence, sim::kAlways)};
        sim::DeviceConfig naking;
        naking.faults = {sim::Fault(sim::Step::PacketAck, sim::Action::Nak, sim::kAlways)};
        // The references avoid copying the configurations into the list.
        for (sim::DeviceConfig& config : {std::ref(good), std::ref(silent), std::ref(naking)}) {
            devices.push_back(sim::SimDevice::Start(config));
            // A fatal failure in SetUp keeps the test body from running, so the tests can index
            // the devices without checking them.
            ASSERT_NE(devices.back(), nullptr) << "no pseudo-terminal";
        }
    }
    // Options follow the order of the devices, and the JSON list is expected in that same order.
    std::vector<std::string> PortOptions() const {
        std::vector<std::string> options;
        for (const auto& device : devices) {
            options.insert(options.end(), {"--port", device->PortPath()});
        }
        return options;
    }
    // The ports go after the given arguments, so a test writes only the command and its own
    // options.
    platform::ProcessResult Run(std::vector<std::string> args) const {
        const std::vector<std::string> ports = PortOptions();
        args.insert(args.end(), ports.begin(), ports.end());
        return RunVantel(args);
    }

    std::string DeviceLogs() const {
        std::string text;
        for (const auto& device : devices) {
            text += testing::DeviceLog(*device);
        }
        return text;
    }

    std::vector<std::unique_ptr<sim::SimDevice>> devices;
    testing::TempDir dir;
};

TEST_F(Bench, DownloadReportsEachDevicesOwnResult) {
    const std::string package = dir.Write("package.bin", Package());
    // A wrong result shows the wire trace and the devices' logs: which step of which device went
    // astray, and whether the device answered late or out of step.
    const std::filesystem::path trace = dir.Path() / "trace.txt";
    const auto run = Run({"download", package, "--all", "--json", "--trace", trace.string()});
    // One device succeeds and two fail; a single failure is enough to make the whole run fail.
    EXPECT_EQ(run.exitCode, 1);
    const Json out = Json::parse(run.out);
    ASSERT_EQ(out["devices"].size(), 3u) << run.out;
    // Matched by index: the good device completes, the silent one fails at the version read, and
    // the last one gets as far as the packets before it fails.
    const char* results[] = {kDone, kVersionReadFailed, kFailed};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Json& device = out["devices"][k];
        // The ordered JSON type keeps keys as they were written. The plain type would sort them,
        // and "messages" would come before "port".
        EXPECT_EQ(device.begin().key(), "port");
        EXPECT_EQ(device["port"], devices[k]->PortPath());
        EXPECT_EQ(device["result"], results[k]) << run.err << Read(trace) << DeviceLogs();
        EXPECT_TRUE(device.contains("sent") && device.contains("messages"));
    }
    EXPECT_EQ(out["devices"][0]["sent"], Json({"UI", "GPS DB"}));
    // Checks on the device's side that the database arrived, not just that the tool said so.
    EXPECT_FALSE(devices[0]->Received().database.data.empty());
    // Off a terminal every message line names its port.
    for (const std::string& line : Lines(run.err)) {
        bool named = false;
        for (const auto& device : devices) {
            named = named || line.starts_with(device->PortPath() + ": ");
        }
        EXPECT_TRUE(named) << line;
    }
    EXPECT_NE(run.err.find(devices[1]->PortPath() + ": " + kVersionReadFailed + "\n"),
              std::string::npos)
        << run.err;
    // The silent device announces itself but never answers the greeting of the first query, so the
    // reason names that step and the two attempts.
    EXPECT_EQ(out["devices"][1]["reason"],
              "the versions of the device on " + devices[1]->PortPath() +
                  " could not be read, so its model is unknown (SWV greeting: no answer, tried "
                  "twice)");
}

TEST_F(Bench, VersionsReadsEveryDeviceFound) {
    const auto run = Run({"versions", "--all"});
    // The silent device alone makes the run fail, although the good one is read in full.
    EXPECT_EQ(run.exitCode, 1);
    const std::string good = devices[0]->PortPath() + ": ";
    const std::string silent = devices[1]->PortPath() + ": ";
    // The searched text spans two lines, so the status and model of one device must stand
    // together, with no line of another device between them.
    EXPECT_NE(run.out.find(good + "Connection Status: Connected!\n" + good + "Model: K4\n"),
              std::string::npos)
        << run.out;
    // The silent device still gets a status line, just not the connected one.
    EXPECT_NE(run.out.find(silent + "Connection Status: "), std::string::npos);
    EXPECT_EQ(run.out.find(silent + "Connection Status: Connected!"), std::string::npos);
    for (const std::string& line : Lines(run.out)) {
        EXPECT_TRUE(line.starts_with(good) || line.starts_with(silent) ||
                    line.starts_with(devices[2]->PortPath() + ": "))
            << line;
    }
    // The silent device says why, on stderr and in its own JSON object.
    const std::string why = "the device on " + devices[1]->PortPath() +
                            " announced itself but its UI version could not be read (SWV "
                            "greeting: no answer, tried twice)";
    EXPECT_NE(run.err.find(silent + why + "\n"), std::string::npos) << run.err;
    const auto json = Run({"versions", "--all", "--json"});
    const Json out = Json::parse(json.out);
    ASSERT_EQ(out["devices"].size(), 3u) << json.out;
    // The reason is left out for a device that was read, so its presence marks a failure.
    EXPECT_FALSE(out["devices"][0].contains("reason"));
    EXPECT_EQ(out["devices"][1]["reason"], why);
}

TEST_F(Bench, DryRunPlansForEveryDeviceAndSendsNothing) {
    const std::string package = dir.Write("package.bin", Package());
    const auto run = Run({"download", package, "--all", "--dry-run", "--json"});
    const Json out = Json::parse(run.out);
    ASSERT_EQ(out["devices"].size(), 3u) << run.out;
    EXPECT_EQ(out["devices"][0]["dryRun"], true);
    EXPECT_EQ(out["devices"][0]["parts"][0]["send"], true);
    // find() gives npos when the text is absent: the plan lists the silent device without calling
    // it connected.
    EXPECT_EQ(out["devices"][1]["device"]["status"].get<std::string>().find("Connected!"),
              std::string::npos);
    for (const auto& device : devices) {
        // Each simulated device counts what it was told to expect, so 0 shows that no UI transfer
        // was even begun.
        EXPECT_EQ(device->Received().ui.announcedPackets, 0);
    }
}

TEST(AllDevices, TwoNamesOfOneDeviceCountOnce) {
    const auto device = sim::SimDevice::Start({});
    ASSERT_NE(device, nullptr) << "no pseudo-terminal";
    testing::TempDir dir;
    const auto alias = dir.Path() / "alias";
    // The link gives the same terminal a second path, so comparing the names alone would count two
    // devices.
    std::filesystem::create_symlink(device->PortPath(), alias);
    const auto run = RunVantel(
        {"versions", "--all", "--json", "--port", device->PortPath(), "--port", alias.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Json out = Json::parse(run.out);
    ASSERT_EQ(out["devices"].size(), 1u) << run.out;
    // The name given first on the command line is the one reported.
    EXPECT_EQ(out["devices"][0]["port"], device->PortPath());
    EXPECT_EQ(out["devices"][0]["status"], "Connected!");
}

TEST(AllDevices, NoDeviceFoundIsAnEmptyListAndAFailure) {
    for (const char* command : {"versions", "download"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command};
        if (std::string(command) == "download") {
            // The download command needs a package argument, but nothing creates this file; the
            // outcome must be the same as for versions.
            args.emplace_back("package.bin");
        }
        args.insert(args.end(), {"--all", "--json", "--port", "/dev/vantel-no-such-port"});
        const auto run = RunVantel(args);
        EXPECT_EQ(run.exitCode, 1);
        // Standard output must still be valid JSON on failure, so that a calling program can parse
        // it and find an empty list.
        EXPECT_EQ(run.out, "{\"devices\":[]}\n");
    }
}

// The log goes to the current folder, so the test moves into one of its own. TearDown moves back
// even when an assertion ends the test early, and later tests start where they expect.
class AllDevicesLog : public ::testing::Test {
  protected:
    void SetUp() override { previous = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

TEST_F(AllDevicesLog, EachLineOfTheSharedLogNamesItsPort) {
    std::unique_ptr<sim::SimDevice> devices[] = {sim::SimDevice::Start({}),
                                                 sim::SimDevice::Start({})};
    ASSERT_TRUE(devices[0] && devices[1]);
    testing::TempDir work;
    std::filesystem::current_path(work.Path());
    const std::string package = work.Write("package.bin", Package());
    const auto run = RunVantel({"download", package, "--all", "--log", "--port",
                                devices[0]->PortPath(), "--port", devices[1]->PortPath()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string log = Read(work.Path() / "test_log.txt");
    for (const auto& device : devices) {
        EXPECT_NE(log.find(device->PortPath() + "\t--- Start DB writing...\r\n"), std::string::npos)
            << log;
    }
    // The tab, the text and "\r\n" make 26 characters after each port name, so the log holds one
    // such line per device and nothing else. With two 10-character port paths that is 10 + 10 + 52
    // = 72 bytes.
    EXPECT_EQ(log.size(), devices[0]->PortPath().size() + devices[1]->PortPath().size() + 2 * 26);
}

}  // namespace
}  // namespace vantel
