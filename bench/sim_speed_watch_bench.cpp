// The CPU time the simulated device spends while a host holds its port at a speed other than the
// discovery speed, looking every few milliseconds whether the host has set 4800 baud yet; and,
// for comparison, with no host at all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/serial_device.h"
#include "sim/sim_device.h"

namespace {

constexpr auto kWatchTime = std::chrono::seconds(10);
constexpr double kMsPerSecond = 1000.0;
constexpr uint32_t kOtherSpeed = 38400;

void Watch(benchmark::State& state, bool hostHolds) {
    for (auto _ : state) {
        auto device = vantel::sim::SimDevice::Start({});
        if (!device) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        std::unique_ptr<vantel::platform::SerialHandle> host;
        if (hostHolds) {
            host = vantel::platform::SystemSerial().Open(device->PortPath());
            if (!host || !host->SetLine(kOtherSpeed)) {
                state.SkipWithError("the port did not open");
                return;
            }
        }
        const std::clock_t before = std::clock();
        std::this_thread::sleep_for(kWatchTime);
        const std::clock_t after = std::clock();
        const double cpuMs = kMsPerSecond * static_cast<double>(after - before) / CLOCKS_PER_SEC;
        state.counters["device_cpu_ms"] = cpuMs;
        state.counters["cpu_percent"] =
            100.0 * cpuMs / (kMsPerSecond * static_cast<double>(kWatchTime.count()));
    }
}

void HostHoldsThePortAt38400(benchmark::State& state) {
    Watch(state, true);
}

void NoHost(benchmark::State& state) {
    Watch(state, false);
}

}  // namespace

BENCHMARK(HostHoldsThePortAt38400)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NoHost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
