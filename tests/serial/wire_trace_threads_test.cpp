// Several ports on their own threads share one trace, as `--all` does.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "serial/wire_trace.h"
#include "testkit/temp_dir.h"
#include "testkit/trace_file.h"

namespace vantel {
namespace {

// Keep this at 10 or below: the expected hex is built as "0" plus the decimal port number, which
// matches the byte's hex form only for 0 to 9.
constexpr int kPorts = 4;
constexpr int kLinesPerPort = 300;
constexpr size_t kPacketSize = 512;

TEST(WireTraceThreads, LinesOfSeveralPortsStayWholeAndInTimeOrder) {
    testing::TempDir dir;
    const auto path = dir.Path() / "trace.txt";
    auto trace = WireTrace::Open(path.string(), WireTrace::Mode::Replace);
    ASSERT_TRUE(trace);
    {
        // Each jthread joins when the vector is destroyed, so all the lines are written before the
        // file is read below.
        std::vector<std::jthread> ports;
        for (int k = 0; k < kPorts; ++k) {
            // The port number is captured by value because the loop changes it while the threads
            // run; the trace is shared by reference and outlives them.
            ports.emplace_back([&trace, k] {
                const std::vector<uint8_t> packet(kPacketSize, static_cast<uint8_t>(k));
                const TraceCall call{.hostToDevice = true, .bytes = packet, .asked = packet.size()};
                const std::string port = "ttyK" + std::to_string(k);
                for (int line = 0; line < kLinesPerPort; ++line) {
                    trace->Record(port, call, {.name = "packet"});
                }
            });
        }
    }
    const std::vector<testing::TraceRecord> records = testing::TraceRecords(path);
    ASSERT_EQ(records.size(), size_t{kPorts} * kLinesPerPort);
    std::vector<int> perPort(kPorts, 0);
    double previous = 0;
    for (const testing::TraceRecord& record : records) {
        ASSERT_EQ(record.step, "packet") << record.what;
        ASSERT_TRUE(record.port.starts_with("ttyK")) << record.port;
        const int k = std::stoi(record.port.substr(4));
        ASSERT_GE(k, 0);
        ASSERT_LT(k, kPorts);
        ++perPort[static_cast<size_t>(k)];
        // Every byte of the port's packet, and nothing of another's.
        std::string hex;
        for (size_t b = 0; b < kPacketSize; ++b) {
            hex += (b == 0 ? "" : " ") + std::string("0") + std::to_string(k);
        }
        // A line mixed with another port's would differ here, since each port sends one repeated
        // byte of its own.
        ASSERT_EQ(record.what, hex);
        const double time = std::stod(record.time);
        // Records in file order may share a time but never step back.
        EXPECT_GE(time, previous);
        previous = time;
    }
    // The total of 1200 alone would not show one port's lines standing in for another's.
    EXPECT_EQ(perPort, std::vector<int>(kPorts, kLinesPerPort));
}

}  // namespace
}  // namespace vantel
