// The CPU time the auto-connect monitor spends while no device is plugged in: each cycle tries
// the one named port (which does not exist) and then pauses 500 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "app/quillon_dlg.h"
#include "testkit/null_view.h"

namespace {

constexpr auto kWatchTime = std::chrono::seconds(10);
constexpr double kMsPerSecond = 1000.0;

void MonitorWithoutDevice(benchmark::State& state) {
    for (auto _ : state) {
        // A window that shows nothing; only "auto connect" is ticked.
        vantel::testing::NullView view(vantel::ControlId::AutoConnect);
        vantel::CQuillonDlg dlg(view);
        dlg.m_port.SetPortOverride({"/dev/vantel-bench-no-such-port"});
        const std::clock_t before = std::clock();
        dlg.OnAutoConnectClicked();
        std::this_thread::sleep_for(kWatchTime);
        const std::clock_t after = std::clock();
        state.counters["monitor_cpu_ms"] =
            kMsPerSecond * static_cast<double>(after - before) / CLOCKS_PER_SEC;
        state.counters["watched_s"] = static_cast<double>(kWatchTime.count());
    }
}

}  // namespace

BENCHMARK(MonitorWithoutDevice)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
