/*
 * Checks CSerialPort's opening, closing, reading and writing against a scripted port on a virtual
 * clock. A test opens the port, lets the device send bytes at set times, and compares result
 * codes, the calls that reached the serial system and the milliseconds used. The timed reads run
 * from a table, once from tick 0 and once from just below the wrap of the 32-bit counter. The
 * expected times all rest on the time-outs that OpenPort sets, so changing those changes the
 * table.
 */
#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "testkit/scripted_serial.h"
#include "testkit/virtual_clock.h"

namespace vantel {
namespace {

using testing::ScriptedPort;
using testing::ScriptedSerialSystem;
using testing::SerialCall;
using testing::VirtualClock;
using Kind = SerialCall::Kind;
using Bytes = std::vector<uint8_t>;

// Differs from every byte the timed reads send, so a place still holding it after a read was not
// written.
constexpr uint8_t kUntouched = 0xEE;

// Members are built in this order: the system needs the clock, the device is a reference into the
// system, and the port uses both. The port goes first at the end, while the system it closes
// itself on still exists.
struct PortFixture {
    explicit PortFixture(uint32_t startTick = 0) : clock(startTick) {}

    VirtualClock clock;
    ScriptedSerialSystem system{clock};
    ScriptedPort& device = system.AddPort("ttyACM0");
    CSerialPort port{system, clock};
};

// What the device sends after the port is open: bytes, delayMs from then, spacingMs apart.
struct Sending {
    Bytes bytes;
    uint32_t delayMs = 0;
    uint32_t spacingMs = 0;
};

// One wait and its outcome. A true result means that at least one byte came, not that count bytes
// did; expected shows how far the buffer was filled.
struct TimedReadCase {
    const char* name;
    int count;  // 1: ReadByteWithin, else ReadBytesWithin
    uint32_t deadlineMs;
    std::vector<Sending> sends;
    bool read;
    Bytes expected;  // the buffer after the call
    uint32_t elapsedMs;
    size_t readCalls;
};

// With the port's time-outs (interval 50, 10 ms a byte plus 50) a read of n bytes ends when all
// came, 50 ms after the latest byte, or after 10 * n + 50 ms; the deadline is checked before each
// read, so a wait overruns it by up to one read.
const TimedReadCase kTimedReads[] = {
    {"NothingComes", 1, 100, {}, false, {kUntouched}, 120, 2},
    {"ByteInSecondRead", 1, 100, {{{0x41}, 70}}, true, {0x41}, 70, 2},
    {"ByteAfterTheDeadline", 1, 100, {{{0x41}, 130}}, false, {kUntouched}, 120, 2},
    {"DeadlineZeroReadsNothing", 1, 0, {{{0x41}, 0}}, false, {kUntouched}, 0, 0},
    {"AllBytesReturnAtOnce", 4, 100, {{{1, 2, 3, 4}, 30}}, true, {1, 2, 3, 4}, 30, 1},
    {"TwoOfThreeKeepTheThird", 3, 100, {{{1, 2}, 10}}, true, {1, 2, kUntouched}, 60, 1},
    {"IntervalExceeded", 3, 100, {{{1, 2}, 10, 60}}, true, {1, kUntouched, kUntouched}, 60, 1},
    {"TotalEndsSlowBytes", 3, 100, {{{1, 2, 3}, 10, 40}}, true, {1, 2, kUntouched}, 80, 1},
    {"SplitAnswerSecondHalfLost",
     3,
     100,
     {{{1, 2}, 10}, {{3}, 130}},
     true,
     {1, 2, kUntouched},
     60,
     1},
};

// Pairs each table row with a start tick, so the same elapsed time must come out wherever the
// counter stands.
class TimedReadTest : public ::testing::TestWithParam<std::tuple<TimedReadCase, uint32_t>> {};

TEST_P(TimedReadTest, KeepsTheTimeOutRule) {
    const auto& [c, startTick] = GetParam();
    PortFixture f(startTick);
    ASSERT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);
    for (const Sending& s : c.sends) {
        f.device.Send(s.bytes, s.delayMs, s.spacingMs);
    }
    // Drops the calls made by OpenPort, so that only the reads of the wait itself are counted.
    f.system.ClearCalls();
    // Elapsed time is taken from here because the clock may start at a tick other than 0.
    const uint64_t start = f.clock.Now();

    Bytes buffer(static_cast<size_t>(c.count), kUntouched);
    // A count of 1 goes through the single-byte call. With a 100 ms deadline and no data, its
    // reads start at 0 and 60 ms and the wait ends at 120. Reads of several bytes stop at the
    // first one that brings anything: bytes due at 10, 50 and 90 ms meet the 80 ms total for
    // three, so two are returned.
    const bool read = c.count == 1 ? f.port.ReadByteWithin(c.deadlineMs, buffer[0])
                                   : f.port.ReadBytesWithin(c.deadlineMs, buffer.data(), c.count);

    EXPECT_EQ(read, c.read);
    EXPECT_EQ(buffer, c.expected);
    EXPECT_EQ(f.clock.Now() - start, c.elapsedMs);
    EXPECT_EQ(f.system.CallsOf(Kind::Read).size(), c.readCalls);
}

// The second start tick makes every wait cross the wrap of the 32-bit counter.
INSTANTIATE_TEST_SUITE_P(Reads, TimedReadTest,
                         ::testing::Combine(::testing::ValuesIn(kTimedReads),
                                            ::testing::Values(0u, 0xFFFFFFC0u)),
                         [](const auto& test) {
                             // Test names must be unique within the suite, so the second start
                             // tick adds a suffix to the row's name.
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) == 0 ? "" : "AcrossTheWrap");
                         });

TEST(ClosedPort, CallsNothingAndWaitsOutTheDeadline) {
    PortFixture f;
    uint8_t byte = kUntouched;
    std::array<uint8_t, 4> four{};

    f.port.ClosePort();
    EXPECT_EQ(f.port.ReadByte(byte), PORT_UNAVAILABLE);
    EXPECT_EQ(f.port.ReadBytes(four.data(), 4), PORT_UNAVAILABLE);
    EXPECT_EQ(f.port.WriteByte(1), PORT_UNAVAILABLE);
    EXPECT_EQ(f.port.WriteBytes(four.data(), 4), PORT_UNAVAILABLE);
    // A closed port still uses up the deadline, here exactly and without the overrun of an open
    // one: 50 + 30 gives the 80 ms checked below. The direct calls above add no time.
    EXPECT_FALSE(f.port.ReadByteWithin(50, byte));
    EXPECT_FALSE(f.port.ReadBytesWithin(30, four.data(), 4));

    EXPECT_TRUE(f.system.Calls().empty());
    EXPECT_EQ(f.clock.Now(), 80u);
    EXPECT_EQ(byte, kUntouched);
}

TEST(OpenPort, OpensTwiceWithTheLineSetOnTheFirstHandle) {
    PortFixture f;
    f.device.Send({1, 2, 3});  // arrived before the open: purged

    ASSERT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);

    // The line is set on the first handle and the time-outs on the second, the one later reads
    // use. Received bytes are discarded on both, which is why the three sent before the open never
    // reach ReadByte.
    const std::vector<SerialCall> expected = {
        {Kind::Open, "ttyACM0"},
        {Kind::SetLine, "ttyACM0", kTransferBaud},
        {Kind::DiscardReceived, "ttyACM0"},
        {Kind::Close, "ttyACM0"},
        {Kind::Open, "ttyACM0"},
        {Kind::SetTimeouts, "ttyACM0"},
        {Kind::DiscardReceived, "ttyACM0"},
    };
    EXPECT_EQ(f.system.Calls(), expected);
    EXPECT_TRUE(f.port.IsOpen());
    // Reads of n bytes last at most 10 * n + 50 ms: 60 for one byte, 80 for three, 90 for four.
    EXPECT_EQ(f.port.m_timeouts.readIntervalTimeout, 50u);
    EXPECT_EQ(f.port.m_timeouts.readTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(f.port.m_timeouts.readTotalTimeoutConstant, 50u);
    EXPECT_EQ(f.port.m_timeouts.writeTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(f.port.m_timeouts.writeTotalTimeoutConstant, 50u);
    uint8_t byte = 0;
    EXPECT_EQ(f.port.ReadByte(byte), PORT_NO_DATA);
}

TEST(OpenPort, MissingPortLeavesTheObjectClosed) {
    PortFixture f;
    EXPECT_EQ(f.port.OpenPort("ttyUSB9", kTransferBaud), PORT_UNAVAILABLE);
    EXPECT_FALSE(f.port.IsOpen());
}

TEST(OpenPort, SpeedZeroLeavesThePortOpen) {
    PortFixture f;
    // The speed is refused after the first open and before the line is set, so an error code here
    // comes with an open port.
    EXPECT_EQ(f.port.OpenPort("ttyACM0", 0), PORT_BAD_SPEED);
    EXPECT_TRUE(f.port.IsOpen());
    EXPECT_TRUE(f.system.CallsOf(Kind::SetLine).empty());
}

TEST(OpenPort, FailedReopenStillReportsSuccessButThePortIsClosed) {
    PortFixture f;
    // Counts opens from 1: the first handle opens and takes its settings, the second open fails.
    // The result code does not tell this apart from a full success; IsOpen does.
    f.device.failOpenNumber = 2;

    EXPECT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);

    EXPECT_FALSE(f.port.IsOpen());
    uint8_t byte = 0;
    EXPECT_EQ(f.port.ReadByte(byte), PORT_UNAVAILABLE);
    EXPECT_EQ(f.port.WriteByte(1), PORT_UNAVAILABLE);
}

TEST(OpenPort, ReplacesAnOpenPort) {
    PortFixture f;
    f.system.AddPort("ttyACM1");
    ASSERT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);
    ASSERT_EQ(f.port.OpenPort("ttyACM1", kTransferBaud), PORT_OK);
    EXPECT_FALSE(f.device.open);
    EXPECT_TRUE(f.system.Port("ttyACM1").open);
}

TEST(ClosePort, DiscardsWhatArrivedOnceAndIsIdempotent) {
    PortFixture f;
    ASSERT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);
    f.system.ClearCalls();

    f.port.ClosePort();
    f.port.ClosePort();

    // The second ClosePort adds no call.
    const std::vector<SerialCall> expected = {
        {Kind::DiscardReceived, "ttyACM0"},
        {Kind::Close, "ttyACM0"},
    };
    EXPECT_EQ(f.system.Calls(), expected);
}

TEST(CSerialPortLifetime, DestroyingTheObjectClosesItsPort) {
    VirtualClock clock;
    ScriptedSerialSystem system{clock};
    ScriptedPort& device = system.AddPort("ttyACM0");
    {
        // The port lives in an inner block so that the device's state can be read after the port
        // is gone.
        CSerialPort port{system, clock};
        ASSERT_EQ(port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);
        ASSERT_TRUE(device.open);
    }
    EXPECT_FALSE(device.open);
}

TEST(ReadBytes, CountsOutsideOneToAnythingAreSafe) {
    PortFixture f;
    ASSERT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);
    Bytes big(300);
    for (size_t i = 0; i < big.size(); ++i) {
        // Values run 0 to 255 and start again at 0 for index 256, so bytes lost or out of order
        // would show.
        big[i] = static_cast<uint8_t>(i);
    }
    f.device.Send(big);

    Bytes buffer(300, kUntouched);
    // Counts of 0 and -1 take nothing from the input: the read of 300 that follows still gets the
    // sequence from its first byte.
    EXPECT_EQ(f.port.ReadBytes(buffer.data(), 0), PORT_NO_DATA);
    EXPECT_EQ(f.port.ReadBytes(buffer.data(), -1), PORT_NO_DATA);
    EXPECT_EQ(f.port.ReadBytes(buffer.data(), 300), PORT_OK);
    EXPECT_EQ(buffer, big);
}

TEST(Write, ResultCodes) {
    PortFixture f;
    ASSERT_EQ(f.port.OpenPort("ttyACM0", kTransferBaud), PORT_OK);
    const std::array<uint8_t, 4> four = {9, 8, 7, 6};

    EXPECT_EQ(f.port.WriteByte(5), PORT_OK);
    // Four written and "write failed" share the number 4; no caller looks.
    EXPECT_EQ(f.port.WriteBytes(four.data(), 4), 4);
    // WriteBytes returns the number of bytes written, where WriteByte returns PORT_OK.
    EXPECT_EQ(f.port.WriteBytes(four.data(), 2), 2);
    EXPECT_EQ(f.device.written, (Bytes{5, 9, 8, 7, 6, 9, 8}));

    f.device.present = false;  // unplugged while open
    EXPECT_EQ(f.port.WriteByte(5), PORT_WRITE_FAILED);
    EXPECT_EQ(f.port.WriteBytes(four.data(), 4), PORT_WRITE_FAILED);
}

}  // namespace
}  // namespace vantel
