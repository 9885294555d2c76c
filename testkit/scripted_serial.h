#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/serial_device.h"
#include "testkit/virtual_clock.h"

namespace vantel::testing {

// One platform call as the scripted system saw it.
struct SerialCall {
    enum class Kind { Open, OpenFailed, SetLine, SetTimeouts, Read, Write, DiscardReceived, Close };

    SerialCall(Kind k, std::string p, uint32_t v = 0, std::vector<uint8_t> b = {})
        : kind(k), port(std::move(p)), value(v), bytes(std::move(b)) {}

    Kind kind;
    std::string port;
    uint32_t value = 0;          // SetLine: baud; Read: bytes asked for
    std::vector<uint8_t> bytes;  // Read: bytes returned; Write: bytes written
    bool operator==(const SerialCall&) const = default;
};

// Bytes the device sends delayMs after the previous chunk of the same reply (the first chunk:
// after the write that triggered it).
struct ReplyChunk {
    uint32_t delayMs = 0;
    std::vector<uint8_t> bytes;
};

// When the host has written expect, the device sends the reply. Bytes that do not continue the
// expected sequence are passed over, as a device waiting for a command would.
struct ScriptStep {
    std::vector<uint8_t> expect;
    std::vector<ReplyChunk> reply;
};

// A device behind one scripted port. Set it up before the port is used from another thread;
// onWrite hooks run under the system's lock and may call Send on the port they are given.
class ScriptedPort {
  public:
    explicit ScriptedPort(VirtualClock& clock) : clock_(clock) {}

    bool listed = true;      // ListPorts names it
    bool present = true;     // false: opens fail (NotFound); open handles read and write nothing
    int failOpenNumber = 0;  // the open attempt with this number (1 = first) fails as Busy
    bool refuseSetLine = false;
    // Reads of open handles fail after 1 ms instead of waiting, as Windows fails each read of a
    // removed USB port.
    bool readsFail = false;

    // Sent after every open, announceSpacingMs apart starting announceSpacingMs after the open,
    // and delivered only while the line runs at announceBaud (other speeds garble them).
    std::vector<uint8_t> announce;
    uint32_t announceBaud = 4800;
    uint32_t announceSpacingMs = 5;

    std::vector<ScriptStep> script;
    // Called with the bytes of every write, after the script has seen them.
    std::function<void(ScriptedPort&, std::span<const uint8_t>)> onWrite;

    // The device sends the bytes delayMs from now, spacingMs apart.
    void Send(const std::vector<uint8_t>& bytes, uint32_t delayMs = 0, uint32_t spacingMs = 0);

    // What happened, for the asserts.
    uint32_t baud = 9600;
    int openAttempts = 0;
    int opens = 0;  // successful ones
    bool open = false;
    std::vector<uint8_t> written;  // every byte the host wrote, in order
    size_t scriptStep = 0;         // steps of the script done

    // Used by the scripted handle.
    size_t Read(std::span<uint8_t> out, const platform::CommTimeouts& timeouts);
    void Receive(std::span<const uint8_t> bytes);
    void DiscardArrived();
    void Opened();

  private:
    struct Pending {
        uint64_t at = 0;
        uint8_t byte = 0;
        uint32_t onlyAtBaud = 0;  // 0: at any speed
    };
    void Queue(uint64_t at, uint8_t byte, uint32_t onlyAtBaud);

    VirtualClock& clock_;
    std::deque<Pending> pending_;
    std::vector<uint8_t> unmatched_;  // written since the last script match on this connection
};

// A serial system of scripted ports that keeps every call, so a test asserts the exact calls a
// device would have seen. Reads keep the time-out rule of a real port on the virtual clock: a
// read moves the clock to the moment it would have returned. Thread-safe.
class ScriptedSerialSystem final : public platform::SerialSystem {
  public:
    explicit ScriptedSerialSystem(VirtualClock& clock) : clock_(clock) {}

    // Adds a port (listed in the order added) and returns its device for set-up.
    ScriptedPort& AddPort(const std::string& name);
    ScriptedPort& Port(const std::string& name);

    std::unique_ptr<platform::SerialHandle> Open(const std::string& portName,
                                                 platform::OpenError* why = nullptr) override;
    std::vector<std::string> ListPorts() override;

    std::vector<SerialCall> Calls() const;
    std::vector<SerialCall> CallsOf(SerialCall::Kind kind) const;
    void ClearCalls();

    // Used by the scripted handle.
    std::mutex& Mutex() { return mutex_; }
    void Record(SerialCall call) { calls_.push_back(std::move(call)); }

  private:
    struct Entry {
        std::string name;
        std::unique_ptr<ScriptedPort> port;
    };
    ScriptedPort* Find(const std::string& name);

    VirtualClock& clock_;
    mutable std::mutex mutex_;
    std::vector<Entry> ports_;
    std::vector<SerialCall> calls_;
};

}  // namespace vantel::testing
