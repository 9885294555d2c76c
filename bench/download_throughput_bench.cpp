// How much time the host adds to an image upload on top of the line itself: a 1 MiB UI image sent
// to the simulated device, once with the device pacing every byte at the real 115200 8N1 rate and
// answering at once, and once unpaced, where only the host and the pseudo-terminal cost time.
// On a virtual machine whose processors sleep while a packet is on the line, waking them through
// the hypervisor costs more than the host's own work: keep one processor busy (a low-priority spin
// loop) to see the host's share alone.
// TracedUpload/0 and /1 send a 256 KiB image paced, with the wire trace off and on, five times
// each: compare their medians (and spreads). Run them interleaved, so a drift of the machine's
// load falls on both:
//   download_throughput_bench --benchmark_filter=Traced --benchmark_enable_random_interleaving
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/main_window_object.h"
#include "download/download_rules.h"
#include "download/upload_protocol.h"
#include "serial/wire_trace.h"
#include "sim/sim_device.h"
#include "testkit/null_view.h"

namespace {

using vantel::ControlId;
using vantel::MessageBoxStyle;

constexpr uint32_t kImageBytes = 1024 * 1024;
constexpr uint32_t kTracedImageBytes = 256 * 1024;
constexpr int kTracedRepetitions = 5;
// One byte of 8N1 at 115200 baud: ten bits.
constexpr double kByteSeconds = 10.0 / 115200.0;

// P(L) for a whole number of 512-byte blocks adds one block, and the trailer follows.
constexpr uint32_t PacketsOf(uint32_t imageBytes) {
    return (imageBytes + 512 + 9) / vantel::kImagePacketSize;
}

// Every byte of the transfer at the transfer speed, both ways: greeting, start command and its
// answer, ACK, "RDY", count and echo, ACK, go byte, then per packet its number, ACK, data,
// checksum and ACK, and "END" with its ACK. Discovery runs at 4800 baud before it and is counted
// as time the host adds.
constexpr uint64_t WireBytesOf(uint32_t packets) {
    return 3 + 3 + 3 + 3 + 1 + 3 + 4 + 4 + 1 + 1 + uint64_t{packets} * (2 + 1 + 512 + 1 + 1) + 3 +
           1;
}

std::string WriteImageFile(uint32_t imageBytes) {
    const auto path = std::filesystem::temp_directory_path() / "vantel-bench-ui.bin";
    std::vector<char> image(imageBytes);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 + i / 509);
    }
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<long>(image.size()));
    return path.string();
}

// One transfer of the image; its wall time in seconds, or a negative number when it failed.
double SendOnce(vantel::sim::SimDevice& device, const std::string& imagePath, uint32_t packetCount,
                vantel::WireTrace* trace) {
    vantel::testing::NullView view;
    vantel::CQuillonState state(view);
    state.m_port.SetPortOverride({device.PortPath()});
    state.m_port.SetTrace(trace);
    if (!state.m_packageFile.OpenForReading(imagePath)) {
        return -1;
    }
    vantel::FileBytes package(state.m_packageFile);
    vantel::PackagePacketSource packets(package, 0);
    const auto start = std::chrono::steady_clock::now();
    const vantel::UploadOutcome outcome =
        vantel::SendFirmwareImage(state.m_port, state.view(), vantel::ImageKind::Ui, "MAI", packets,
                                  packetCount, vantel::Allowance(packetCount), 0)
            .outcome;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return outcome == vantel::UploadOutcome::EndAcknowledged ? took.count() : -1;
}

void Upload(benchmark::State& state, bool paced, uint32_t imageBytes = kImageBytes,
            bool traced = false) {
    vantel::sim::DeviceConfig config;
    config.paced = paced;
    auto device = vantel::sim::SimDevice::Start(config);
    if (!device) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const uint32_t packetCount = PacketsOf(imageBytes);
    const std::string imagePath = WriteImageFile(imageBytes);
    const auto tracePath = std::filesystem::temp_directory_path() / "vantel-bench-trace.txt";
    double total = 0;
    for (auto _ : state) {
        std::unique_ptr<vantel::WireTrace> trace;
        if (traced) {
            trace = vantel::WireTrace::Open(tracePath.string(), vantel::WireTrace::Mode::Replace);
        }
        const double seconds = SendOnce(*device, imagePath, packetCount, trace.get());
        if (seconds < 0) {
            state.SkipWithError("the upload failed");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    std::filesystem::remove(imagePath);
    std::filesystem::remove(tracePath);
    const double perRun = total / static_cast<double>(state.iterations());
    const double wire = static_cast<double>(WireBytesOf(packetCount)) * kByteSeconds;
    state.counters["packets"] = packetCount;
    state.counters["us_per_packet"] = perRun * 1e6 / packetCount;
    if (paced) {
        state.counters["wire_s"] = wire;
        state.counters["actual_over_wire"] = perRun / wire;
        state.counters["host_added_pct"] = (perRun / wire - 1.0) * 100.0;
    }
}

void PacedUpload(benchmark::State& state) {
    Upload(state, true);
}
void UnpacedUpload(benchmark::State& state) {
    Upload(state, false);
}
void TracedUpload(benchmark::State& state) {
    Upload(state, true, kTracedImageBytes, state.range(0) != 0);
}

double Smallest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}
double Largest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// The paced transfer lasts about 92 s of line time: once is enough.
BENCHMARK(PacedUpload)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(UnpacedUpload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Argument 0: trace off; 1: trace on. About 23 s a run.
BENCHMARK(TracedUpload)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(kTracedRepetitions)
    ->ComputeStatistics("min", Smallest)
    ->ComputeStatistics("max", Largest)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
