// Ctrl-C as a real signal to the built `vantel`, against simulated devices at the real line speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "firmware/package_builder.h"
#include "platform/background_process.h"
#include "sim/sim_device.h"
#include "testkit/temp_dir.h"
#include "tests/cli/device_log.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kUiPackets = 100;  // about five seconds at the real line speed
constexpr size_t kPacketBytes = 512;
// Generous, for a loaded machine: each is waited for only as long as it takes.
constexpr auto kProgressDeadline = std::chrono::seconds(60);
constexpr auto kLogDeadline = std::chrono::seconds(10);
// The run ends within a second of Ctrl-C; the bound leaves room for a busy machine.
constexpr double kExitBoundSeconds = 3.0;

const char* const kAdvice =
    "Run the same command again to finish: the parts already installed "
    "are skipped (--recovery sends every part).";

Bytes Package() {
    PackageContents contents;
    contents.model = kModelK4;
    contents.ui = ImagePart{Bytes(kUiPackets * kPacketBytes - 100, 1), 2};
    contents.dsp = ImagePart{Bytes(600, 2), 2};
    return BuildPackage(contents);
}

sim::DeviceConfig PacedK4() {
    sim::DeviceConfig config;
    config.modelCode = kModelK4;
    config.paced = true;
    return config;
}

bool WaitFor(const std::function<bool()>& condition, Clock::duration deadline) {
    const auto until = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool HasLine(const sim::SimDevice& device, const std::string& start) {
    return std::ranges::any_of(device.Received().log, [&start](const std::string& line) {
        return line.starts_with(start);
    });
}

// Seconds since a moment.
double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class InterruptTest : public ::testing::Test {
  protected:
    // Starts `vantel` with the arguments, its standard error to a file.
    void Start(std::vector<std::string> args) {
        args.insert(args.begin(), VANTEL_CLI_PATH);
        vantel = platform::BackgroundProcess::Start(args, (dir.Path() / "err.txt").string());
        ASSERT_NE(vantel, nullptr);
    }
    // Interrupts it and waits for it to end; the exit code, with the time it took in seconds.
    int InterruptAndWait(double& seconds) {
        const auto start = Clock::now();
        vantel->Interrupt();
        const int exitCode = vantel->Wait();
        seconds = Since(start);
        return exitCode;
    }
    std::string Out() {
        std::string out;
        std::string line;
        while (vantel->ReadLine(line, 0)) {
            out += line + "\n";
        }
        return out;
    }
    std::string Err() const {
        std::ifstream in(dir.Path() / "err.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::unique_ptr<sim::SimDevice> Device(const sim::DeviceConfig& config,
                                                  const sim::LogListener& listener = {}) {
        auto device = sim::SimDevice::Start(config, listener);
        EXPECT_NE(device, nullptr) << "no pseudo-terminal";
        return device;
    }
    static bool PacketsArrived(const sim::SimDevice& device, size_t packets) {
        return device.Received().ui.data.size() >= packets * kPacketBytes;
    }
    // The device kept part of the image, no "END" came to close it, and it still answers: the
    // version read that follows ends the cut-off upload, which the device then reports.
    static void ExpectCutShort(const sim::SimDevice& device) {
        const sim::PartUpload ui = device.Received().ui;
        EXPECT_FALSE(ui.ended);
        EXPECT_GT(ui.data.size(), 0U);
        EXPECT_LT(ui.data.size(), kUiPackets * kPacketBytes);
        EXPECT_EQ(ui.data.size() % kPacketBytes, 0U);

        const auto versions = testing::RunVantel({"versions", "--port", device.PortPath()});
        EXPECT_EQ(versions.exitCode, 0) << versions.err;
        EXPECT_TRUE(WaitFor([&device] { return HasLine(device, "received: UI"); }, kLogDeadline));
        for (const std::string& line : device.Received().log) {
            if (line.starts_with("received: UI")) {
                EXPECT_TRUE(line.ends_with("ended=no")) << line;
            }
        }
    }

    testing::TempDir dir;
    std::unique_ptr<platform::BackgroundProcess> vantel;
};

TEST_F(InterruptTest, DownloadStopsAfterAPacketAndSaysWhatToDo) {
    const auto device = Device(PacedK4());
    ASSERT_NE(device, nullptr);
    Start({"download", dir.Write("k4.bin", Package()), "--port", device->PortPath(), "--json"});
    ASSERT_TRUE(WaitFor([&] { return PacketsArrived(*device, 3); }, kProgressDeadline));

    double seconds = 0;
    EXPECT_EQ(InterruptAndWait(seconds), 130);
    std::cout << "SIGINT to exit: " << seconds << " s\n";
    EXPECT_LT(seconds, kExitBoundSeconds);
    EXPECT_EQ(Err(), std::string("Interrupted while sending UI\n") + kAdvice + "\n");
    const std::string out = Out();
    EXPECT_TRUE(out.starts_with(R"({"result":"Interrupted","sent":["UI"],)")) << out;
    ExpectCutShort(*device);
}

// Ctrl-C after the last part's "END" was acknowledged cuts only the closing version read: the
// download completed and says so, with a line that the versions were not read back.
TEST_F(InterruptTest, FinishedDownloadStaysFinished) {
    std::atomic<bool> lastPartDone{false};
    const auto device = Device(PacedK4(), [&lastPartDone](const std::string& line) {
        if (line.starts_with("received: DSP") && line.ends_with("ended=yes")) {
            lastPartDone = true;
        }
    });
    ASSERT_NE(device, nullptr);
    Start({"download", dir.Write("k4.bin", Package()), "--port", device->PortPath(), "--json"});
    // The device logs the part after its ACK; the version read waits before its first probe.
    ASSERT_TRUE(WaitFor([&lastPartDone] { return lastPartDone.load(); }, kProgressDeadline));

    double seconds = 0;
    EXPECT_EQ(InterruptAndWait(seconds), 0);
    EXPECT_LT(seconds, kExitBoundSeconds);
    EXPECT_EQ(Err(),
              "Download completed!\nThe device's versions were not read back: Ctrl-C "
              "stopped the read.\n");
    const std::string out = Out();
    EXPECT_TRUE(out.starts_with(R"({"result":"Download completed!","sent":["UI","DSP"],)")) << out;
    EXPECT_NE(out.find(R"("device":null)"), std::string::npos) << out;
}

TEST_F(InterruptTest, SecondInterruptEndsAtOnce) {
    // The thread sanitizer lets a program's threads run on for a second as it exits, long enough
    // for the first stop to be honoured and told; other builds ignore the option.
    const char* tsanOptions = std::getenv("TSAN_OPTIONS");
    ::setenv("TSAN_OPTIONS",
             ((tsanOptions != nullptr ? std::string(tsanOptions) + ":" : "") + "atexit_sleep_ms=0")
                 .c_str(),
             1);
    // The device leaves the fourth packet unanswered, so the first Ctrl-C waits for that answer
    // (up to a second) while the second one comes.
    std::atomic<bool> silent{false};
    sim::DeviceConfig config = PacedK4();
    config.faults.emplace_back(sim::Step::PacketAck, sim::Action::Silence, 1, 3);
    const auto device = Device(config, [&silent](const std::string& line) {
        if (line.starts_with("fault: PacketAck")) {
            silent = true;
        }
    });
    ASSERT_NE(device, nullptr);
    Start({"download", dir.Write("k4.bin", Package()), "--port", device->PortPath()});
    ASSERT_TRUE(WaitFor([&silent] { return silent.load(); }, kProgressDeadline));

    vantel->Interrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double seconds = 0;
    EXPECT_EQ(InterruptAndWait(seconds), 130);
    std::cout << "second SIGINT to exit: " << seconds << " s\n";
    // Ended before the stop could be honoured: nothing was printed.
    EXPECT_EQ(Err().find("Interrupted"), std::string::npos) << Err();
    ExpectCutShort(*device);
}

TEST_F(InterruptTest, DownloadToAllDevicesStopsEveryOne) {
    const auto first = Device(PacedK4());
    const auto second = Device(PacedK4());
    ASSERT_TRUE(first && second);
    Start({"download", dir.Write("k4.bin", Package()), "--all", "--port", first->PortPath(),
           "--port", second->PortPath(), "--json"});
    // A run that ends early (a device that failed, or none found) can never show the progress
    // awaited: its output, which comes only at the end, stops the wait and tells why.
    std::string ended;
    ASSERT_TRUE(WaitFor(
                    [&] {
                        std::string line;
                        if (vantel->ReadLine(line, 1)) {
                            ended = line;
                            return true;
                        }
                        return PacketsArrived(*first, 2) && PacketsArrived(*second, 2);
                    },
                    kProgressDeadline) &&
                ended.empty())
        << ended << "\n"
        << Err() << testing::DeviceLog(*first) << testing::DeviceLog(*second);

    double seconds = 0;
    EXPECT_EQ(InterruptAndWait(seconds), 130);
    std::cout << "SIGINT to exit, two devices: " << seconds << " s\n";
    EXPECT_LT(seconds, kExitBoundSeconds);
    const std::string out = Out();
    for (const std::string& port : {first->PortPath(), second->PortPath()}) {
        EXPECT_NE(out.find(R"({"port":")" + port + R"(","result":"Interrupted")"),
                  std::string::npos)
            << out;
        EXPECT_NE(Err().find(port + ": Interrupted while sending UI\n"), std::string::npos)
            << Err();
    }
    ExpectCutShort(*first);
    ExpectCutShort(*second);
}

TEST_F(InterruptTest, VersionsSearchEndsSoon) {
    // Ports that never announce a device: each probe waits for one in vain, for every query.
    sim::DeviceConfig config;
    config.faults.emplace_back(sim::Step::Announce, sim::Action::Silence, sim::kAlways);
    std::atomic<bool> probing{false};
    std::vector<std::unique_ptr<sim::SimDevice>> ports;
    std::vector<std::string> args = {"versions"};
    for (int k = 0; k < 12; ++k) {
        ports.push_back(Device(config, [&probing](const std::string&) { probing = true; }));
        ASSERT_NE(ports.back(), nullptr);
        args.insert(args.end(), {"--port", ports.back()->PortPath()});
    }
    Start(args);
    ASSERT_TRUE(WaitFor([&probing] { return probing.load(); }, kProgressDeadline));

    double seconds = 0;
    EXPECT_EQ(InterruptAndWait(seconds), 130);
    std::cout << "SIGINT to exit, versions: " << seconds << " s\n";
    EXPECT_LT(seconds, kExitBoundSeconds);
    EXPECT_NE(Err().find("Interrupted\n"), std::string::npos) << Err();
}

}  // namespace
}  // namespace vantel
