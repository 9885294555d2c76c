// A bench of devices flashed at once: `vantel download --all` to 1, 2 and 4 simulated K4s at the
// real line speed, one UI image of 256 KiB each. Each device is bound by its own line, so the wall
// time for 4 should stay near the time for 1. Prints, per count, the wall time of each run, their
// median and spread, and the CPU time of the host (the `vantel` process) and of the simulated
// devices (this process). Reports; never fails.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "firmware/package_builder.h"
#include "platform/process.h"
#include "sim/sim_device.h"
#include "testkit/temp_dir.h"

namespace {

using vantel::sim::SimDevice;

constexpr size_t kImageBytes = 256 * 1024;
constexpr int kRuns = 3;
constexpr int kDeviceCounts[] = {1, 2, 4};

struct Run {
    double wallSeconds = 0;
    double hostCpuSeconds = 0;
    double deviceCpuSeconds = 0;
    bool completed = false;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Run FlashAll(const std::string& package, int devices) {
    vantel::sim::DeviceConfig config;
    config.modelCode = vantel::kModelK4;
    config.paced = true;
    std::vector<std::unique_ptr<SimDevice>> bench;
    std::vector<std::string> args = {VANTEL_CLI_PATH, "download", package, "--all"};
    for (int k = 0; k < devices; ++k) {
        bench.push_back(SimDevice::Start(config));
        if (!bench.back()) {
            return {};
        }
        args.insert(args.end(), {"--port", bench.back()->PortPath()});
    }
    const std::clock_t cpuBefore = std::clock();
    const auto before = std::chrono::steady_clock::now();
    const vantel::platform::ProcessResult result = vantel::platform::RunProcess(args);
    Run run;
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    run.deviceCpuSeconds = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    run.hostCpuSeconds = result.cpuSeconds;
    run.completed = result.exitCode == 0;
    for (const auto& device : bench) {
        run.completed = run.completed && device->Received().ui.ended &&
                        device->Received().ui.data.size() >= kImageBytes;
    }
    return run;
}

}  // namespace

int main() {
    vantel::testing::TempDir dir;
    vantel::PackageContents contents;
    contents.model = vantel::kModelK4;
    contents.ui = vantel::ImagePart{std::vector<uint8_t>(kImageBytes, 0x5A), 2};
    const std::string package = dir.Write("package.bin", vantel::BuildPackage(contents));

    std::printf("devices  runs (wall s)            median  spread  host cpu s  devices cpu s\n");
    double medianOfOne = 0;
    for (const int devices : kDeviceCounts) {
        std::vector<double> walls;
        std::vector<double> hostCpu;
        std::vector<double> deviceCpu;
        std::string runs;
        for (int r = 0; r < kRuns; ++r) {
            const Run run = FlashAll(package, devices);
            if (!run.completed) {
                std::printf("%d devices: a run did not complete\n", devices);
                return 0;
            }
            walls.push_back(run.wallSeconds);
            hostCpu.push_back(run.hostCpuSeconds);
            deviceCpu.push_back(run.deviceCpuSeconds);
            std::array<char, 32> text{};
            std::snprintf(text.data(), text.size(), "%7.2f ", run.wallSeconds);
            runs += text.data();
        }
        const double median = Median(walls);
        const auto [low, high] = std::minmax_element(walls.begin(), walls.end());
        if (devices == 1) {
            medianOfOne = median;
        }
        std::printf("%7d  %s  %6.2f  %6.2f  %10.2f  %13.2f   %+.1f %% against 1 device\n", devices,
                    runs.c_str(), median, *high - *low, Median(hostCpu), Median(deviceCpu),
                    100.0 * (median - medianOfOne) / medianOfOne);
        std::fflush(stdout);
    }
    return 0;
}
