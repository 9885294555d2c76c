/*
 * Checks the wire trace at three levels: the text of a single line, the records a CSerialPort
 * leaves while it works, and how the trace file is opened. Line cases pass a call and a step
 * straight to TraceLine. Port tests attach a trace to a scripted port, name the current step and
 * read the file back as records while the trace is still open, so a record has to reach the file
 * without waiting for the trace to close.
 */
#include "serial/wire_trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "testkit/scripted_serial.h"
#include "testkit/temp_dir.h"
#include "testkit/trace_file.h"
#include "testkit/virtual_clock.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FileLines;
using testing::TraceRecord;
using testing::TraceRecords;

// Gives the characters alone, with no terminating zero, so sizes match what goes over the line.
Bytes Text(std::string_view text) {
    return {text.begin(), text.end()};
}

// When bytes holds fewer than asked, the line must say so: a read reports a time-out, a write
// reports how many bytes went out or that it failed.
struct LineCase {
    const char* name;
    bool hostToDevice;
    Bytes bytes;
    size_t asked;
    TraceStep step;
    std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

// Rows differ from each other in what follows the hex. Short runs of letters are repeated in
// quotes, single signal bytes get a name, and the five letters of LongRunIsData stay plain hex.
// Step indexes count from 0 but print from 1: index 2 with count 9 reads "packet 3 of 9", and
// index 3 marked numbered, without a count, reads "erase tick 4".
const LineCase kLines[] = {
    {"WordAsText",
     true,
     Text("SYN"),
     3,
     {.name = "greeting"},
     "12.5\tttyK0\t>\t53 59 4E \"SYN\"\tgreeting\n"},
    {"OneLetterOfAWord", true, Text("S"), 1, {.name = "SWV"}, "12.5\tttyK0\t>\t53 \"S\"\tSWV\n"},
    {"AckNamed", false, {0x06}, 1, {.name = "END"}, "12.5\tttyK0\t<\t06 ACK\tEND\n"},
    {"NakNamed",
     false,
     {0x15},
     1,
     {.name = "packet", .index = 2, .count = 9},
     "12.5\tttyK0\t<\t15 NAK\tpacket 3 of 9\n"},
    {"AnnounceNamed",
     false,
     {0xFD},
     1,
     {.name = "discovery"},
     "12.5\tttyK0\t<\tFD announce\tdiscovery\n"},
    {"WakeNamed", true, {0xFE}, 1, {.name = "discovery"}, "12.5\tttyK0\t>\tFE wake\tdiscovery\n"},
    {"NumbersStayHex",
     true,
     {0x00, 0x00, 0x08, 0x00},
     4,
     {.name = "count", .retry = 1},
     "12.5\tttyK0\t>\t00 00 08 00\tcount, retry 1\n"},
    {"LongRunIsData",
     true,
     Text("ABCDE"),
     5,
     {.name = "packet", .index = 0, .count = 1},
     "12.5\tttyK0\t>\t41 42 43 44 45\tpacket 1 of 1\n"},
    {"ShortRead",
     false,
     Text("DA"),
     3,
     {.name = "SWV"},
     "12.5\tttyK0\t<\t44 41 \"DA\" (2 of 3 bytes, time-out after 60.0 ms)\tSWV\n"},
    {"TimeOut",
     false,
     {},
     1,
     {.name = "erase tick", .index = 3, .numbered = true},
     "12.5\tttyK0\t<\ttime-out after 60.0 ms (0 of 1 bytes)\terase tick 4\n"},
    {"PartialWrite",
     true,
     {0x01, 0x02},
     3,
     {.name = "DB version"},
     "12.5\tttyK0\t>\t01 02 (2 of 3 bytes written)\tDB version\n"},
    {"FailedWrite",
     true,
     {},
     2,
     {.name = "packet number", .index = 0, .count = 4, .retry = 2},
     "12.5\tttyK0\t>\twrite failed (0 of 2 bytes)\tpacket number 1 of 4, retry 2\n"},
};

class TraceLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(TraceLineTest, ShowsTheCall) {
    const LineCase& c = GetParam();
    // The wait is 60 ms in all cases, yet it appears only in the lines of reads that fell short.
    const TraceCall call{
        .hostToDevice = c.hostToDevice, .bytes = c.bytes, .asked = c.asked, .waitedMs = 60};
    EXPECT_EQ(TraceLine(12.5, "ttyK0", call, c.step), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& p) { return std::string(p.param.name); });

// The port's calls, traced on the virtual clock.
struct TracedPort {
    // The order of members is needed: the path lies in dir, and the trace uses the path and the
    // clock. On destruction the port goes before the trace it points to, and the trace before the
    // folder holding its file.
    testing::TempDir dir;
    std::filesystem::path path = dir.Path() / "trace.txt";
    testing::VirtualClock clock{1000};
    testing::ScriptedSerialSystem system{clock};
    testing::ScriptedPort& device = system.AddPort("ttyACM0");
    // The time source captures this, so a TracedPort must stay where it was built; a copy or move
    // would leave it reading the old object's clock.
    std::unique_ptr<WireTrace> trace =
        WireTrace::Open(path.string(), WireTrace::Mode::Replace,
                        [this] { return static_cast<double>(clock.Now()); });
    CSerialPort port{system, clock};
};

TEST(WireTracePort, RecordsEveryReadWriteAndTimeOutWithItsStep) {
    TracedPort f;
    ASSERT_TRUE(f.trace);
    f.port.SetTrace(f.trace.get());
    ASSERT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);
    // A step holds until the next one is set, so the write and the echo after it both carry
    // "greeting".
    f.port.SetTraceStep({.name = "greeting"});
    const Bytes syn = Text("SYN");
    EXPECT_EQ(f.port.WriteBytes(syn.data(), 3), 3);
    f.device.Send(syn, 5);
    Bytes echo(3);
    EXPECT_EQ(f.port.ReadBytes(echo.data(), 3), PORT_OK);
    f.port.SetTraceStep({.name = "END"});
    uint8_t byte = 0;
    EXPECT_EQ(f.port.ReadByte(byte), PORT_NO_DATA);
    EXPECT_EQ(f.port.WriteByte(0x06), PORT_OK);

    // Times count from the trace's start, not from the clock's 1000. A read is stamped when it
    // ends: the echo after 5 ms, the empty read 60 ms later at 65. Opening the port leaves no
    // record.
    const std::vector<TraceRecord> expected = {
        {"0.0", "ttyACM0", ">", "53 59 4E \"SYN\"", "greeting"},
        {"5.0", "ttyACM0", "<", "53 59 4E \"SYN\"", "greeting"},
        {"65.0", "ttyACM0", "<", "time-out after 60.0 ms (0 of 1 bytes)", "END"},
        {"65.0", "ttyACM0", ">", "06 ACK", "END"},
    };
    const std::vector<TraceRecord> records = TraceRecords(f.path);
    // Stops on a different count, since the loop indexes both lists.
    ASSERT_EQ(records.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(records[k].time, expected[k].time);
        EXPECT_EQ(records[k].port, expected[k].port);
        EXPECT_EQ(records[k].dir, expected[k].dir);
        EXPECT_EQ(records[k].what, expected[k].what);
        EXPECT_EQ(records[k].step, expected[k].step);
    }
}

// Windows fails each read of a removed USB port at once. Each read still lasts its time-out, so
// a wait for the vanished device makes a few reads and lines, not one a millisecond.
TEST(WireTracePort, FailingReadsOfAVanishedDeviceLastTheirTimeOut) {
    TracedPort f;
    ASSERT_TRUE(f.trace);
    f.port.SetTrace(f.trace.get());
    ASSERT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);
    f.device.readsFail = true;
    f.system.ClearCalls();
    const uint64_t start = f.clock.Now();

    uint8_t byte = 0;
    Bytes four(4);
    // Reads of one byte last 60 ms, of four 90 ms; the deadline is checked before each.
    EXPECT_FALSE(f.port.ReadByteWithin(500, byte));
    // Reads start at 0, 60 and so on up to 480, the last below 500: nine reads of 60 ms. The
    // four-byte wait adds two of 90, started at 0 and 90, which gives 720 ms and 11 reads in all.
    EXPECT_EQ(f.clock.Now() - start, 540u);
    EXPECT_FALSE(f.port.ReadBytesWithin(100, four.data(), 4));
    EXPECT_EQ(f.clock.Now() - start, 720u);

    EXPECT_EQ(f.system.CallsOf(testing::SerialCall::Kind::Read).size(), 11u);
    const std::vector<TraceRecord> records = TraceRecords(f.path);
    ASSERT_EQ(records.size(), 11u);
    EXPECT_EQ(records.front().what, "time-out after 60.0 ms (0 of 1 bytes)");
    EXPECT_EQ(records.back().what, "time-out after 90.0 ms (0 of 4 bytes)");
}

TEST(WireTracePort, TraceOffAndClosedPortWriteNothing) {
    TracedPort f;
    ASSERT_TRUE(f.trace);
    uint8_t byte = 0;
    f.port.SetTrace(f.trace.get());
    EXPECT_EQ(f.port.ReadByte(byte), PORT_UNAVAILABLE);  // closed: no call reached the line
    ASSERT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);
    f.port.SetTrace(nullptr);
    EXPECT_EQ(f.port.WriteByte(0x06), PORT_OK);
    // The file does hold its opening line by now; TraceRecords does not count that as a record.
    EXPECT_TRUE(TraceRecords(f.path).empty());
}

TEST(WireTraceFile, ReplaceStartsAfreshAndAppendKeepsWhatWasThere) {
    testing::TempDir dir;
    const auto path = dir.Path() / "trace.txt";
    std::ofstream(path, std::ios::binary) << "earlier\n";
    const Bytes ackByte = {0x06};
    const TraceCall ack{.hostToDevice = false, .bytes = ackByte, .asked = 1};
    {
        // The block closes the trace before the file is read and opened again; a Replace open is
        // refused while another trace holds the file.
        auto trace = WireTrace::Open(path.string(), WireTrace::Mode::Append);
        ASSERT_TRUE(trace);
        trace->Record("ttyK0", ack, {.name = "END"});
    }
    std::vector<std::string> lines = FileLines(path);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_TRUE(lines[1].starts_with("# wire trace opened ")) << lines[1];
    // Only the end of the line is compared, because the time in front comes from the real clock
    // here.
    EXPECT_TRUE(lines[2].ends_with("\tttyK0\t<\t06 ACK\tEND")) << lines[2];
    {
        auto trace = WireTrace::Open(path.string(), WireTrace::Mode::Replace);
        ASSERT_TRUE(trace);
    }
    lines = FileLines(path);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("# wire trace opened ")) << lines[0];
}

TEST(WireTraceFile, UnopenableFileGivesNoTrace) {
    testing::TempDir dir;
    for (const auto mode : {WireTrace::Mode::Replace, WireTrace::Mode::Append}) {
        EXPECT_FALSE(WireTrace::Open((dir.Path() / "missing" / "trace.txt").string(), mode));
        // The path of an existing folder cannot be opened as a file, in either mode.
        EXPECT_FALSE(WireTrace::Open(dir.Path().string(), mode));
    }
    // A second run that would cut the file of a running one is refused.
    const std::string path = (dir.Path() / "trace.txt").string();
    // Must stay alive until the second Open, as it is the running trace that causes the refusal.
    const auto first = WireTrace::Open(path, WireTrace::Mode::Replace);
    ASSERT_TRUE(first);
    EXPECT_FALSE(WireTrace::Open(path, WireTrace::Mode::Replace));
}

}  // namespace
}  // namespace vantel
