/*
 * Plays serial devices on a virtual clock, so that time-outs and delays cost no real waiting.
 * Opening a port queues its announcement and returns a handle; the handle records each call and
 * passes it on to the ScriptedPort. Announcements, script replies and Send all put bytes with a
 * due time into one pending queue, which Read empties while moving the clock. The system's mutex
 * guards the ports and the call list together: ScriptedPort, Find and Record take no lock
 * themselves and rely on the caller holding it.
 */
#include "testkit/scripted_serial.h"

#include <algorithm>

namespace vantel::testing {
namespace {

using Kind = SerialCall::Kind;

// How long a read that fails takes: a system call, not a wait.
constexpr uint64_t kFailedReadMs = 1;

// Keeps references to the system, the clock and the port, so all three must outlive it.
class ScriptedHandle final : public platform::SerialHandle {
  public:
    ScriptedHandle(ScriptedSerialSystem& system, VirtualClock& clock, ScriptedPort& port,
                   std::string name)
        : system_(system), clock_(clock), port_(port), name_(std::move(name)) {}
    ~ScriptedHandle() override {
        std::lock_guard lock(system_.Mutex());
        // Frees the port for the next Open, which fails as Busy while this flag is set.
        port_.open = false;
        system_.Record({Kind::Close, name_});
    }
    ScriptedHandle(const ScriptedHandle&) = delete;
    ScriptedHandle& operator=(const ScriptedHandle&) = delete;

    bool SetLine(uint32_t baud) override {
        std::lock_guard lock(system_.Mutex());
        system_.Record({Kind::SetLine, name_, baud});
        // A refused call is still recorded, and the port keeps its former speed.
        if (port_.refuseSetLine || !port_.present) {
            return false;
        }
        port_.baud = baud;
        return true;
    }

    void SetTimeouts(const platform::CommTimeouts& timeouts) override {
        std::lock_guard lock(system_.Mutex());
        system_.Record({Kind::SetTimeouts, name_});
        timeouts_ = timeouts;
    }

    platform::ReadResult Read(std::span<uint8_t> out) override {
        std::lock_guard lock(system_.Mutex());
        if (port_.readsFail) {
            // Moves the clock even though nothing is read, so a caller that retries until a
            // deadline gets there in virtual time.
            clock_.Advance(kFailedReadMs);
            system_.Record({Kind::Read, name_, static_cast<uint32_t>(out.size())});
            return {.failed = true};
        }
        const size_t got = port_.Read(out, timeouts_);
        system_.Record({Kind::Read,
                        name_,
                        static_cast<uint32_t>(out.size()),
                        {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got)}});
        return {.got = got};
    }

    size_t Write(std::span<const uint8_t> bytes) override {
        std::lock_guard lock(system_.Mutex());
        // Recorded before the device reacts, and also when the port is absent and 0 is returned.
        system_.Record({Kind::Write, name_, 0, {bytes.begin(), bytes.end()}});
        if (!port_.present) {
            return 0;
        }
        port_.Receive(bytes);
        return bytes.size();
    }

    void DiscardReceived() override {
        std::lock_guard lock(system_.Mutex());
        system_.Record({Kind::DiscardReceived, name_});
        port_.DiscardArrived();
    }

  private:
    ScriptedSerialSystem& system_;
    VirtualClock& clock_;
    ScriptedPort& port_;
    std::string name_;
    // Belongs to this handle, so time-outs do not carry over to the next open, whereas the speed
    // stays with the port.
    platform::CommTimeouts timeouts_;
};

}  // namespace

// Keeps pending_ sorted by due time; Read depends on this, since it looks only at the front.
void ScriptedPort::Queue(uint64_t at, uint8_t byte, uint32_t onlyAtBaud) {
    // Keep arrival order; bytes due at the same moment stay in the order they were sent.
    const auto place =
        std::upper_bound(pending_.begin(), pending_.end(), at,
                         [](uint64_t time, const Pending& p) { return time < p.at; });
    pending_.insert(place, Pending{at, byte, onlyAtBaud});
}

void ScriptedPort::Send(const std::vector<uint8_t>& bytes, uint32_t delayMs, uint32_t spacingMs) {
    // With the clock at 100, a delay of 20 and a spacing of 5, three bytes fall due at 120, 125
    // and 130.
    uint64_t at = clock_.Now() + delayMs;
    for (uint8_t byte : bytes) {
        Queue(at, byte, 0);
        at += spacingMs;
    }
}

void ScriptedPort::Opened() {
    ++opens;
    open = true;
    unmatched_.clear();
    // Drops what is left of an earlier announcement so that it cannot mix with the new one.
    // Replies still pending survive the reopening, and so does the position in the script.
    std::erase_if(pending_, [](const Pending& p) { return p.onlyAtBaud != 0; });
    uint64_t at = clock_.Now();
    for (uint8_t byte : announce) {
        at += announceSpacingMs;
        Queue(at, byte, announceBaud);
    }
}

size_t ScriptedPort::Read(std::span<uint8_t> out, const platform::CommTimeouts& timeouts) {
    const uint64_t start = clock_.Now();
    // Without total time-outs a real read would wait for every byte; here it takes what is due.
    const uint64_t end = start + uint64_t{timeouts.readTotalTimeoutMultiplier} * out.size() +
                         timeouts.readTotalTimeoutConstant;
    const uint64_t interval = timeouts.readIntervalTimeout;
    size_t got = 0;
    uint64_t last = start;
    while (present && got < out.size() && !pending_.empty()) {
        const Pending next = pending_.front();
        // A byte bound to another speed is dropped for good, not kept until the speed changes.
        if (next.onlyAtBaud != 0 && next.onlyAtBaud != baud) {
            pending_.pop_front();
            continue;
        }
        // A byte that came before the read counts as arriving at its start; otherwise its age
        // would count towards the gap to the next byte. The interval limit applies only once a
        // byte has been taken, and 0 turns it off.
        const uint64_t at = std::max(next.at, start);
        if (at > end || (got > 0 && interval > 0 && at > last + interval)) {
            break;
        }
        out[got++] = next.byte;
        last = at;
        pending_.pop_front();
    }
    // A full read returns with its last byte, a partial one when the interval after its last byte
    // runs out, and any other at the total time-out. Starting at 100 with an end of 150 and an
    // interval of 10, a read of four bytes that gets two, at 105 and 108, returns at 118.
    uint64_t returnsAt = end;
    if (got == out.size()) {
        returnsAt = last;
    } else if (got > 0 && interval > 0) {
        returnsAt = std::min(last + interval, end);
    }
    clock_.AdvanceTo(returnsAt);
    return got;
}

void ScriptedPort::Receive(std::span<const uint8_t> bytes) {
    written.insert(written.end(), bytes.begin(), bytes.end());
    unmatched_.insert(unmatched_.end(), bytes.begin(), bytes.end());
    // Slides along the written bytes one at a time until the step's sequence fits. If {1,2,3} is
    // expected, writing {9,1,2} drops the 9 and keeps {1,2} as a possible beginning; a later {3}
    // completes the step. Bytes left after a match are tried against the next step at once.
    while (scriptStep < script.size() && !unmatched_.empty()) {
        const ScriptStep& step = script[scriptStep];
        if (unmatched_.size() < step.expect.size()) {
            if (!std::equal(unmatched_.begin(), unmatched_.end(), step.expect.begin())) {
                unmatched_.erase(unmatched_.begin());
                continue;
            }
            break;
        }
        if (!std::equal(step.expect.begin(), step.expect.end(), unmatched_.begin())) {
            unmatched_.erase(unmatched_.begin());
            continue;
        }
        unmatched_.erase(unmatched_.begin(),
                         unmatched_.begin() + static_cast<std::ptrdiff_t>(step.expect.size()));
        uint64_t at = clock_.Now();
        for (const ReplyChunk& chunk : step.reply) {
            // Delays add up over the chunks: 10 and then 5 at time 100 give 110 and 115. The bytes
            // of one chunk share a due time.
            at += chunk.delayMs;
            for (uint8_t byte : chunk.bytes) {
                Queue(at, byte, 0);
            }
        }
        ++scriptStep;
    }
    // The handle's Write still holds the system's mutex here, so a hook must not call methods that
    // lock it, such as Calls or Port.
    if (onWrite) {
        onWrite(*this, bytes);
    }
}

void ScriptedPort::DiscardArrived() {
    const uint64_t now = clock_.Now();
    // A byte due exactly now counts as arrived and goes; one due a millisecond later stays.
    std::erase_if(pending_, [now](const Pending& p) { return p.at <= now; });
}

ScriptedPort& ScriptedSerialSystem::AddPort(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Each port has its own allocation, so the returned reference stays valid when the vector
    // grows.
    ports_.push_back({name, std::make_unique<ScriptedPort>(clock_)});
    return *ports_.back().port;
}

// The name must be one already given to AddPort.
ScriptedPort& ScriptedSerialSystem::Port(const std::string& name) {
    std::lock_guard lock(mutex_);
    return *Find(name);
}

// The caller holds mutex_. If a name was added twice, the first port is found.
ScriptedPort* ScriptedSerialSystem::Find(const std::string& name) {
    for (Entry& entry : ports_) {
        if (entry.name == name) {
            return entry.port.get();
        }
    }
    return nullptr;
}

std::unique_ptr<platform::SerialHandle> ScriptedSerialSystem::Open(const std::string& portName,
                                                                   platform::OpenError* why) {
    std::lock_guard lock(mutex_);
    ScriptedPort* port = Find(portName);
    platform::OpenFailure failure = platform::OpenFailure::None;
    if (port == nullptr || !port->present) {
        failure = platform::OpenFailure::NotFound;
    } else if (++port->openAttempts == port->failOpenNumber || port->open) {
        failure = platform::OpenFailure::Busy;
    }
    if (failure != platform::OpenFailure::None) {
        calls_.push_back({Kind::OpenFailed, portName});
        if (why != nullptr) {
            why->failure = failure;
            why->detail = "scripted";
        }
        return nullptr;
    }
    port->Opened();
    calls_.push_back({Kind::Open, portName});
    return std::make_unique<ScriptedHandle>(*this, clock_, *port, portName);
}

std::vector<std::string> ScriptedSerialSystem::ListPorts() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const Entry& entry : ports_) {
        // Independent of present, so a port can be listed and still fail to open.
        if (entry.port->listed) {
            names.push_back(entry.name);
        }
    }
    return names;
}

std::vector<SerialCall> ScriptedSerialSystem::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<SerialCall> ScriptedSerialSystem::CallsOf(SerialCall::Kind kind) const {
    std::lock_guard lock(mutex_);
    std::vector<SerialCall> matching;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(matching),
                 [kind](const SerialCall& call) { return call.kind == kind; });
    return matching;
}

// Empties only the call list; the ports keep their counters, written bytes and script positions.
void ScriptedSerialSystem::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace vantel::testing
