// The device's answers are outside bytes: whatever it sends, a transaction must end within its
// deadlines (each overrun by at most one read) and leave the port closed unless it was answered
// and asked to stay open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/command_transaction.h"
#include "testkit/input_replies.h"
#include "testkit/scripted_serial.h"
#include "testkit/virtual_clock.h"

namespace {

using vantel::QueryOutcome;
using vantel::QueryRequest;

// The port's read time-out for n bytes: 10 ms a byte plus 50.
uint64_t ReadTimeout(uint64_t bytes) {
    return 10 * bytes + 50;
}

constexpr uint64_t kProbePauseMs = 100;
constexpr uint64_t kAnnounceWaitMs = 50;
constexpr size_t kSettingsBytes = 6;
// One input byte thus spans deadlines from 0 to 1020 ms, so a zero deadline is tried as well.
constexpr uint32_t kDeadlineUnitMs = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSettingsBytes) {
        return 0;
    }
    const uint8_t flags = data[0];
    QueryRequest request;
    request.command = vantel::kCommandSwv;
    request.goOnAfterFailedDiscovery = (flags & 0x01) != 0;
    request.keepPortOpen = (flags & 0x02) != 0;
    request.dataLength = (flags & 0x04) != 0 ? 4 : 2;
    // Bits 3 and 4 give 0 to 3 attempts; with 0 the discovery bound below shrinks to the probe
    // pause alone.
    request.discoveryAttempts = (flags >> 3) & 0x03;
    const bool remembered = (flags & 0x20) != 0;
    const bool announces = (flags & 0x40) != 0;
    const bool secondPort = (flags & 0x80) != 0;
    request.deadlines = {data[1] * kDeadlineUnitMs, data[2] * kDeadlineUnitMs,
                         data[3] * kDeadlineUnitMs, data[4] * kDeadlineUnitMs,
                         data[5] * kDeadlineUnitMs};

    vantel::testing::VirtualClock clock;
    vantel::testing::ScriptedSerialSystem system{clock};
    vantel::testing::ScriptedPort& device = system.AddPort("ttyACM0");
    if (announces) {
        device.announce = {vantel::kDeviceAnnounceByte};
    }
    vantel::testing::InputReplies replies(
        std::span<const uint8_t>(data + kSettingsBytes, size - kSettingsBytes));
    // The handler holds replies by reference, so replies has to stay alive until RunQuery has
    // returned.
    device.onWrite = [&replies](vantel::testing::ScriptedPort& port, std::span<const uint8_t>) {
        replies.OnWrite(port);
    };
    // The second port gets neither an announcement nor a write handler; it adds one more port to
    // the probe count.
    if (secondPort) {
        system.AddPort("ttyACM1");
    }
    vantel::CSerialPort port{system, clock};
    if (remembered) {
        port.m_portName = "ttyACM0";
    }

    const vantel::QueryResult result = vantel::RunQuery(port, request);

    // A remembered name counts as a probe of its own, on top of one for each port present.
    // Remembered with two ports gives 3; with 3 attempts the discovery bound is 100 + 3 * 3 * (50
    // + 60) = 1090 ms.
    const uint64_t probes = (remembered ? 1u : 0u) + (secondPort ? 2u : 1u);
    const uint64_t discovery =
        kProbePauseMs + probes * static_cast<uint64_t>(request.discoveryAttempts) *
                            (kAnnounceWaitMs + ReadTimeout(1));
    const auto& d = request.deadlines;
    // Each of the five steps gets its deadline plus one full read time-out, because a read begun
    // just before the deadline may still run its whole length. With 4 data bytes the time-outs add
    // 80 + 80 + 90 + 60 + 60 = 370 ms to the deadlines.
    const uint64_t exchange = d.greeting + ReadTimeout(3) + d.answer + ReadTimeout(3) + d.data +
                              ReadTimeout(static_cast<uint64_t>(request.dataLength)) + d.dataAck +
                              ReadTimeout(1) + d.endAck + ReadTimeout(1);
    // No start time is subtracted, so the bound counts from zero on the virtual clock, and nothing
    // before RunQuery may advance it by much.
    if (clock.Now() > discovery + exchange) {
        std::abort();
    }
    const bool staysOpen = result.outcome == QueryOutcome::Answered && request.keepPortOpen;
    if (port.IsOpen() != staysOpen) {
        std::abort();
    }
    return 0;
}
