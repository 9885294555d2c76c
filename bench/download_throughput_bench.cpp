// How much time the host adds to an image upload on top of the line itself: a 1 MiB UI image sent
// to the simulated device, once with the device pacing every byte at the real 115200 8N1 rate and
// answering at once, and once unpaced, where only the host and the pseudo-terminal cost time.
// On a virtual machine whose processors sleep while a packet is on the line, waking them through
// the hypervisor costs more than the host's own work: keep one processor busy (a low-priority spin
// loop) to see the host's share alone.
#include <benchmark/benchmark.h>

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
#include "sim/sim_device.h"
#include "testkit/null_view.h"

namespace {

using vantel::ControlId;
using vantel::MessageBoxStyle;

constexpr uint32_t kImageBytes = 1024 * 1024;
// P(L) for a whole number of 512-byte blocks adds one block, and the trailer follows.
constexpr uint32_t kPackets = (kImageBytes + 512 + 9) / vantel::kImagePacketSize;
// One byte of 8N1 at 115200 baud: ten bits.
constexpr double kByteSeconds = 10.0 / 115200.0;

// Every byte of the transfer at the transfer speed, both ways: greeting, start command and its
// answer, ACK, "RDY", count and echo, ACK, go byte, then per packet its number, ACK, data,
// checksum and ACK, and "END" with its ACK. Discovery runs at 4800 baud before it and is counted
// as time the host adds.
constexpr uint64_t kWireBytes =
    3 + 3 + 3 + 3 + 1 + 3 + 4 + 4 + 1 + 1 + uint64_t{kPackets} * (2 + 1 + 512 + 1 + 1) + 3 + 1;

std::string WriteImageFile() {
    const auto path = std::filesystem::temp_directory_path() / "vantel-bench-ui.bin";
    std::vector<char> image(kImageBytes);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 + i / 509);
    }
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<long>(image.size()));
    return path.string();
}

// One transfer of the image; its wall time in seconds, or a negative number when it failed.
double SendOnce(vantel::sim::SimDevice& device, const std::string& imagePath) {
    vantel::testing::NullView view;
    vantel::CQuillonState state(view);
    state.m_port.SetPortOverride({device.PortPath()});
    if (!state.m_packageFile.OpenForReading(imagePath)) {
        return -1;
    }
    vantel::FilePacketSource packets(state.m_packageFile);
    const auto start = std::chrono::steady_clock::now();
    const vantel::UploadOutcome outcome = vantel::SendFirmwareImage(
        state, vantel::ImageKind::Ui, "MAI", packets, kPackets, vantel::Allowance(kPackets), 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return outcome == vantel::UploadOutcome::EndAcknowledged ? took.count() : -1;
}

void Upload(benchmark::State& state, bool paced) {
    vantel::sim::DeviceConfig config;
    config.paced = paced;
    auto device = vantel::sim::SimDevice::Start(config);
    if (!device) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const std::string imagePath = WriteImageFile();
    double total = 0;
    for (auto _ : state) {
        const double seconds = SendOnce(*device, imagePath);
        if (seconds < 0) {
            state.SkipWithError("the upload failed");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    std::filesystem::remove(imagePath);
    const double perRun = total / static_cast<double>(state.iterations());
    const double wire = static_cast<double>(kWireBytes) * kByteSeconds;
    state.counters["packets"] = kPackets;
    state.counters["us_per_packet"] = perRun * 1e6 / kPackets;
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

// The paced transfer lasts about 92 s of line time: once is enough.
BENCHMARK(PacedUpload)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(UnpacedUpload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
