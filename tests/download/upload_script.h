#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/main_window_object.h"
#include "protocol/wire.h"
#include "testkit/bytes.h"
#include "testkit/recording_view.h"
#include "testkit/scripted_serial.h"
#include "testkit/virtual_clock.h"

// Scripts of a device that takes uploads, step by step, for tests that assert exact bytes.
namespace vantel::testing {

inline Bytes B(const Word& word) {
    return {word.begin(), word.end()};
}

inline const Bytes kAckByte = {kAck};
inline const Bytes kNakByte = {kNak};
inline const Bytes kWakeBytes = {0xFE, 0xFE, 0xFE};

inline ScriptStep Step(Bytes expect, Bytes reply, uint32_t delayMs = 1) {
    return {std::move(expect), {ReplyChunk{delayMs, std::move(reply)}}};
}
// The host sends expect and the device says nothing.
inline ScriptStep Silent(Bytes expect) {
    return {std::move(expect), {}};
}

inline std::vector<ScriptStep> operator+(std::vector<ScriptStep> a,
                                         const std::vector<ScriptStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A state with one scripted port "ttyK0" on which a device announces itself, a recording view
// and a virtual clock.
struct ScriptedBench {
    VirtualClock clock;
    ScriptedSerialSystem serial{clock};
    RecordingView view;
    CQuillonState state{view, serial, clock};
    ScriptedPort& device = serial.AddPort("ttyK0");

    ScriptedBench() { device.announce = {kDeviceAnnounceByte}; }

    // Every write the host made at the transfer speed (discovery's are left out), in order.
    std::vector<Bytes> Writes() const {
        std::vector<Bytes> writes;
        bool transferSpeed = false;
        for (const SerialCall& call : serial.Calls()) {
            if (call.kind == SerialCall::Kind::SetLine) {
                transferSpeed = call.value == kTransferBaud;
            } else if (call.kind == SerialCall::Kind::Write && transferSpeed) {
                writes.push_back(call.bytes);
            }
        }
        return writes;
    }
    // The bytes of those writes, joined.
    Bytes Sent() const {
        Bytes sent;
        for (const Bytes& write : Writes()) {
            sent = sent + write;
        }
        return sent;
    }
    // How many writes carried exactly these bytes.
    size_t WritesOf(const Bytes& bytes) const {
        size_t count = 0;
        for (const Bytes& write : Writes()) {
            if (write == bytes) {
                ++count;
            }
        }
        return count;
    }
    std::vector<uint32_t> Positions() const {
        std::vector<uint32_t> positions;
        for (const RecordingView::Call& call : view.Calls()) {
            if (call.kind == RecordingView::Kind::ProgressPos) {
                positions.push_back(static_cast<uint32_t>(call.number));
            }
        }
        return positions;
    }
};

}  // namespace vantel::testing
