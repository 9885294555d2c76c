// The POSIX serial handle on real pseudo-terminals. Timed cases check lower bounds exactly (a
// read never ends before its time-out) and upper bounds with wide margins, since the machine may
// be slow and run sanitizers.
#include "platform/serial_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/posix/port_list.h"
#include "platform/pseudo_terminal.h"

namespace vantel::platform {
namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

// Slack for a slow or loaded machine; only upper bounds use it.
constexpr milliseconds kSlack{1500};

// Whole milliseconds, rounded down: a wait of 299.9 ms counts as 299 and fails a lower bound of
// 300, so rounding can't hide a read that ended early.
milliseconds Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

// ADD_FAILURE records the failure but doesn't end the test, and null is still returned, so a
// caller must check the pointer with ASSERT_TRUE before using it.
std::unique_ptr<PseudoTerminal> MakePty(PortMode mode = PortMode::Raw) {
    auto pty = PseudoTerminal::Create(mode);
    if (!pty) {
        ADD_FAILURE() << "no pseudo-terminal";
    }
    return pty;
}

struct OpenFailureCase {
    const char* name;
    OpenFailure failure;
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, SaysWhy) {
    OpenError why;
    // The null handle and the reason are checked separately, since null alone would also pass when
    // the open failed for another cause.
    EXPECT_EQ(SystemSerial().Open(GetParam().name, &why), nullptr);
    EXPECT_EQ(why.failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenFailureTest,
    ::testing::Values(OpenFailureCase{"/dev/vantel-no-such-port", OpenFailure::NotFound},
                      OpenFailureCase{"vantel-no-such-port", OpenFailure::NotFound},
                      OpenFailureCase{"", OpenFailure::NotFound},
                      // A bare name lies in /dev; /dev/null opens but is no serial port.
                      OpenFailureCase{"null", OpenFailure::Other}));

TEST(SerialHandle, SecondOpenFailsUntilTheFirstIsClosed) {
    auto pty = MakePty();
    ASSERT_TRUE(pty);
    auto first = SystemSerial().Open(pty->PortPath());
    ASSERT_NE(first, nullptr);

    OpenError why;
    EXPECT_EQ(SystemSerial().Open(pty->PortPath(), &why), nullptr);
    EXPECT_EQ(why.failure, OpenFailure::Busy);

    // Closing the handle must release the exclusive hold. The handle from the next open is a
    // temporary, closed again at the end of its statement.
    first.reset();
    EXPECT_NE(SystemSerial().Open(pty->PortPath()), nullptr);
}

TEST(SerialHandle, OpenMakesTheLineRawAndSetLineGivesSpeedWith8N1) {
    auto pty = MakePty(PortMode::Cooked);
    ASSERT_TRUE(pty);
    // Confirms the starting point: only if the line isn't raw beforehand does the later check
    // prove that opening made it so.
    ASSERT_FALSE(pty->Line().raw);
    auto handle = SystemSerial().Open(pty->PortPath());
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(pty->Line().raw);

    // Both speeds go through the same handle, and the whole line is checked after each, because
    // changing the speed must not undo the raw mode or the 8N1 framing.
    for (uint32_t baud : {4800u, 115200u}) {
        ASSERT_TRUE(handle->SetLine(baud));
        const LineSettings line = pty->Line();
        EXPECT_EQ(line.baud, baud);
        EXPECT_EQ(line.dataBits, 8);
        EXPECT_FALSE(line.parity);
        EXPECT_EQ(line.stopBits, 1);
        EXPECT_TRUE(line.raw);
    }
    // An unsupported speed must be refused without touching the line, so the speed is still 115200
    // from the last round of the loop.
    EXPECT_FALSE(handle->SetLine(12345));
    EXPECT_EQ(pty->Line().baud, 115200u);
}

TEST(SerialHandle, EveryByteValuePassesUnchangedBothWays) {
    // Starts cooked because such a line alters or swallows some byte values: 0x0D can arrive as
    // 0x0A, and 0x03 can raise an interrupt instead of being delivered.
    auto pty = MakePty(PortMode::Cooked);
    ASSERT_TRUE(pty);
    auto handle = SystemSerial().Open(pty->PortPath());
    ASSERT_NE(handle, nullptr);
    // The 2 s only limit how long a failing test hangs; a read that gets all 256 bytes ends at
    // once.
    handle->SetTimeouts({.readTotalTimeoutConstant = 2000});
    Bytes all(256);
    std::iota(all.begin(), all.end(), uint8_t{0});

    EXPECT_EQ(handle->Write(all), all.size());
    Bytes atFarEnd(256);
    // Checking the count as well as the content matters: the buffer starts as zeros, so a short
    // read would otherwise show up only as differing bytes.
    EXPECT_EQ(pty->Read(atFarEnd, 2000), all.size());
    EXPECT_EQ(atFarEnd, all);

    ASSERT_TRUE(pty->Write(all));
    Bytes received(256);
    EXPECT_EQ(handle->Read(received).got, all.size());
    EXPECT_EQ(received, all);
}

struct ReadTimingCase {
    const char* name;
    CommTimeouts timeouts;
    size_t count;
    Bytes sent;                // written by the far end 30 ms into the read
    milliseconds atLeast;      // exact lower bound
    milliseconds earlierThan;  // the bound a faulty wait would reach; kSlack is added
};

class ReadTimingTest : public ::testing::TestWithParam<ReadTimingCase> {};

TEST_P(ReadTimingTest, EndsByTheRule) {
    const ReadTimingCase& c = GetParam();
    auto pty = MakePty();
    ASSERT_TRUE(pty);
    auto handle = SystemSerial().Open(pty->PortPath());
    ASSERT_NE(handle, nullptr);
    handle->SetTimeouts(c.timeouts);

    // Taken before the thread exists, so the measured time includes the far end's whole 30 ms
    // sleep and the exact lower bounds of 30 and 330 ms hold.
    const auto start = std::chrono::steady_clock::now();
    std::thread farEnd([&] {
        // With nothing to send, the thread ends at once and the line stays silent for the whole
        // read.
        if (!c.sent.empty()) {
            std::this_thread::sleep_for(milliseconds(30));
            pty->Write(c.sent);
        }
    });
    Bytes out(c.count);
    const size_t got = handle->Read(out).got;
    const milliseconds took = Since(start);
    // The thread uses pty and c by reference, so it must end before they go out of scope. No
    // ASSERT may stand between its start and this join: returning early would destroy a joinable
    // thread, which terminates the program.
    farEnd.join();

    EXPECT_EQ(got, c.sent.size());
    // Walks sent and reads as many elements from out, so a case's count must be at least the
    // number of bytes sent.
    EXPECT_TRUE(std::equal(c.sent.begin(), c.sent.end(), out.begin()));
    EXPECT_GE(took, c.atLeast);
    // With the slack the limits are 1800, 2500 and 4500 ms. The last two stay below the total
    // time-outs of 3000 and 6000 ms, so a read that merely waited out its total time still fails.
    EXPECT_LT(took, c.earlierThan + kSlack);
}

// In the first case two bytes are asked for at 100 ms each, plus the constant 100, which gives 300
// ms. In the last, only 3 of 8 bytes come, so the count can't end the read.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadTimingTest,
    ::testing::Values(
        ReadTimingCase{"NothingComesTotalIsMultiplierTimesCountPlusConstant",
                       {.readTotalTimeoutMultiplier = 100, .readTotalTimeoutConstant = 100},
                       2,
                       {},
                       milliseconds(300),
                       milliseconds(300)},
        // All bytes came: the read wakes at once instead of waiting for its 3 s time-out.
        ReadTimingCase{"WakesWhenAllBytesCame",
                       {.readTotalTimeoutConstant = 3000},
                       4,
                       {1, 2, 3, 4},
                       milliseconds(30),
                       milliseconds(1000)},
        // The interval timer starts at the first byte: 30 ms to it, then 300 ms of silence.
        ReadTimingCase{"IntervalEndsAShortRead",
                       {.readIntervalTimeout = 300, .readTotalTimeoutConstant = 6000},
                       8,
                       {7, 8, 9},
                       milliseconds(330),
                       milliseconds(3000)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SerialHandle, HungUpLineWaitsOutTheTimeOutWithoutSpinning) {
    auto pty = MakePty();
    ASSERT_TRUE(pty);
    auto handle = SystemSerial().Open(pty->PortPath());
    ASSERT_NE(handle, nullptr);
    handle->SetTimeouts({.readTotalTimeoutConstant = 300});
    // Hung up before the read starts. A hung-up terminal reports itself ready at once, so a loop
    // that simply polls again would never sleep.
    pty->Unplug();

    // std::clock counts the processor time of the process, not elapsed time, so a read that really
    // sleeps adds almost nothing to it.
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    uint8_t byte = 0;
    const ReadResult result = handle->Read({&byte, 1});
    const milliseconds took = Since(start);
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

    EXPECT_EQ(result.got, 0u);
    // The failure is reported along with the zero count, yet not before the full time-out has
    // passed.
    EXPECT_TRUE(result.failed);
    EXPECT_GE(took, milliseconds(300));
    EXPECT_LT(took, milliseconds(300) + kSlack);
    // A spinning read would use about the whole 300 ms.
    EXPECT_LT(cpuMs, 100.0);
}

// A far end that stops reading fills the pseudo-terminal's queue (about 20 KiB); the write then
// ends at its time-out and counts only what the far end can still read, and a byte that came the
// other way is still there.
TEST(SerialHandle, WriteToAFarEndThatStopsReadingEndsAtTheTimeOut) {
    auto pty = MakePty();
    ASSERT_TRUE(pty);
    auto handle = SystemSerial().Open(pty->PortPath());
    ASSERT_NE(handle, nullptr);
    handle->SetTimeouts({.readTotalTimeoutConstant = 200, .writeTotalTimeoutConstant = 300});
    // Queued towards the handle before the write begins, so a time-out that cleared both
    // directions would lose it.
    ASSERT_TRUE(pty->Write(Bytes{0x42}));
    // 65536 bytes are well above what the queue holds, so the write can't finish while nobody
    // reads.
    const Bytes bytes(64 * 1024, 0xA5);

    const auto start = std::chrono::steady_clock::now();
    const size_t written = handle->Write(bytes);
    const milliseconds took = Since(start);

    EXPECT_GE(took, milliseconds(300));
    EXPECT_LT(took, milliseconds(300) + kSlack);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, bytes.size());
    Bytes atFarEnd(bytes.size());
    // The buffer has room for everything offered, so this catches both bytes counted but dropped
    // and bytes delivered but not counted.
    EXPECT_EQ(pty->Read(atFarEnd, 500), written);
    uint8_t byte = 0;
    EXPECT_EQ(handle->Read({&byte, 1}).got, 1u);
    EXPECT_EQ(byte, 0x42);
}

TEST(SerialHandle, DiscardingWhatArrivedLosesNothingWritten) {
    auto pty = MakePty();
    ASSERT_TRUE(pty);
    Bytes expected;
    // The handle closes at the end of each round, or the next open would find the port busy.
    // Nobody reads until all 20 rounds are over, and the leading cycle number shows a lost or
    // misplaced round.
    for (uint8_t cycle = 0; cycle < 20; ++cycle) {
        auto handle = SystemSerial().Open(pty->PortPath());
        ASSERT_NE(handle, nullptr);
        const Bytes sent = {cycle, 0xFE, 0xFE};
        ASSERT_EQ(handle->Write(sent), sent.size());
        // Called right after the write, while the three bytes may still be queued: only the
        // receiving side may be cleared.
        handle->DiscardReceived();
        expected.insert(expected.end(), sent.begin(), sent.end());
    }
    Bytes atFarEnd(expected.size());
    EXPECT_EQ(pty->Read(atFarEnd, 2000), expected.size());
    EXPECT_EQ(atFarEnd, expected);
}

TEST(SerialHandle, DiscardingWhatArrivedDropsIt) {
    auto pty = MakePty();
    ASSERT_TRUE(pty);
    auto handle = SystemSerial().Open(pty->PortPath());
    ASSERT_NE(handle, nullptr);
    handle->SetTimeouts({.readTotalTimeoutConstant = 200});
    ASSERT_TRUE(pty->Write(Bytes{1, 2, 3}));
    // Gives the bytes time to reach the receiving queue; any that arrived after the discard would
    // rightly be read.
    std::this_thread::sleep_for(milliseconds(50));

    handle->DiscardReceived();
    uint8_t byte = 0;
    EXPECT_EQ(handle->Read({&byte, 1}).got, 0u);
}

TEST(PortList, NaturalOrder) {
    // Numbers compare by value, so 2 comes before 10, and letters decide before later digits, so
    // ACM9 precedes USB0. In the third pair 1 and 01 are equal and the trailing x decides; in the
    // last, the shorter name comes first.
    const std::vector<std::pair<std::string, std::string>> ordered = {
        {"/dev/ttyACM2", "/dev/ttyACM10"},
        {"/dev/ttyACM9", "/dev/ttyUSB0"},
        {"/dev/ttyS1", "/dev/ttyS01x"},
        {"/dev/ttyUSB", "/dev/ttyUSB0"},
    };
    // Both directions are tested because a sort order must be strict: a comparison that answered
    // true both ways would break sorting.
    for (const auto& [before, after] : ordered) {
        EXPECT_TRUE(posix::NaturalLess(before, after)) << before << " < " << after;
        EXPECT_FALSE(posix::NaturalLess(after, before)) << after << " !< " << before;
    }
}

// The pseudo-terminal is kept alive while the ports are listed, so its absence means it was left
// out. On a machine without serial ports the list may be empty, and the order and prefix checks
// then pass trivially.
TEST(PortList, DevicePathsInNaturalOrderWithoutPseudoTerminals) {
    auto pty = MakePty();
    ASSERT_TRUE(pty);
    const std::vector<std::string> ports = SystemSerial().ListPorts();
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), posix::NaturalLess));
    for (const std::string& port : ports) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(port.rfind("/dev/tty", 0), 0u) << port;
    }
    EXPECT_EQ(std::find(ports.begin(), ports.end(), pty->PortPath()), ports.end());
}

}  // namespace
}  // namespace vantel::platform
