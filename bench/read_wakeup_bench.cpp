// How soon a waiting read returns once the far end of a pseudo-terminal has written a byte: the
// wake-up latency that every answer of the device pays on top of the line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/pseudo_terminal.h"
#include "platform/serial_device.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kReadTimeoutMs = 1000;
// How long the far end waits before writing, so the read is surely asleep in the kernel.
constexpr auto kSettleTime = std::chrono::microseconds(500);

double Percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[at];
}

void ReadWakeup(benchmark::State& state) {
    auto pty = vantel::platform::PseudoTerminal::Create();
    auto handle = pty ? vantel::platform::SystemSerial().Open(pty->PortPath()) : nullptr;
    if (!handle) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    handle->SetTimeouts({.readTotalTimeoutConstant = kReadTimeoutMs});

    std::atomic<int64_t> writtenAt{0};  // steady-clock nanoseconds of the latest write
    std::atomic<int> requests{0};
    std::thread farEnd([&] {
        // A negative request asks the far end to stop.
        for (int served = 0;; ++served) {
            requests.wait(served);
            if (requests.load() < 0) {
                return;
            }
            std::this_thread::sleep_for(kSettleTime);
            const uint8_t byte = 0xFD;
            writtenAt.store(Clock::now().time_since_epoch().count());
            pty->Write({&byte, 1});
        }
    });

    std::vector<double> latenciesUs;
    for (auto _ : state) {
        requests.fetch_add(1);
        requests.notify_one();
        uint8_t byte = 0;
        const size_t got = handle->Read({&byte, 1}).got;
        const int64_t returnedAt = Clock::now().time_since_epoch().count();
        if (got != 1) {
            state.SkipWithError("the byte did not arrive");
            break;
        }
        const double us = static_cast<double>(returnedAt - writtenAt.load()) / 1000.0;
        latenciesUs.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    requests.store(-1);
    requests.notify_one();
    farEnd.join();
    if (!latenciesUs.empty()) {
        state.counters["median_us"] = Percentile(latenciesUs, 0.5);
        state.counters["p99_us"] = Percentile(latenciesUs, 0.99);
    }
}

BENCHMARK(ReadWakeup)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
