// The serial port over the browser's Web Serial API. Web Serial speaks in promises; the core runs
// on worker threads and expects blocking calls with the time-outs of a Windows port. So the port's
// own worker (port_thread.cpp) reads every open port continuously into a queue here, and a
// thread's read applies the time-out rule to that queue; a call starts an operation on the port's
// worker and the thread waits here for its end. Never cancel a read per time-out: a cancelled read
// loses the bytes in flight. The page's main thread only lists the ports again after a grant.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include <emscripten/threading.h>

#include "platform/serial_device.h"
#include "platform/web/port_thread.h"

// The browser's side, in web_serial_library.js: each runs on the port's worker, starts an
// operation and returns at once; the end comes back through the vantel_web_serial_* functions.
extern "C" {
void vantel_serial_refresh(uint32_t ticket);
void vantel_serial_open(const char* name, int baud, int openId);
void vantel_serial_write(int openId, int writeId, const uint8_t* bytes, int count);
void vantel_serial_close(int openId);
}

namespace vantel::platform {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;
using Millis = std::chrono::milliseconds;

// A port that never opens or closes leaves the worker waiting no longer than this.
constexpr Millis kOpenLimit{10000};
// The speed of a port that has never been opened, as a fresh tty has it.
constexpr uint32_t kFirstSpeed = 9600;

// One open of a port, as the page reports it. Each open has an id of its own: bytes that an
// earlier open's reader still delivers after its close never reach a later open.
struct Channel {
    enum class State { Opening, Open, Failed, Lost };
    State state = State::Opening;
    OpenFailure failure = OpenFailure::None;
    std::deque<uint8_t> queue;
    SteadyTime lastArrival{};
    int writeId = 0;       // the write being waited for
    int writeResult = -1;  // its byte count once the page reported it
};

// The words the page's main thread waits on with Atomics.waitAsync: the latest refresh it asked
// for that has been served, and the number of listings of the ports so far.
struct PortWords {
    std::atomic<uint32_t> served{0};
    std::atomic<uint32_t> listed{0};
};

// What the threads share. The port's worker and the main thread only ever hold the lock for a
// moment, so they never block on a thread that waits.
struct Exchange {
    std::mutex mutex;
    std::condition_variable changed;
    int nextId = 1;
    std::map<int, std::shared_ptr<Channel>> channels;
    std::map<std::string, uint32_t> speeds;  // the speed each port was last opened at
    std::set<std::string> held;              // ports with a handle of this process
    std::vector<std::string> ports;          // the granted ports' names, as last listed
    uint32_t requested = 0;                  // the latest refresh asked for
    PortWords words;

    static Exchange& Get() {
        static Exchange exchange;
        return exchange;
    }

    std::shared_ptr<Channel> Find(int id) {
        const auto it = channels.find(id);
        return it == channels.end() ? nullptr : it->second;
    }
};

// Opens the port at the speed and waits for the page: the channel's id, or 0 with why set.
int OpenChannel(const std::string& name, uint32_t baud, OpenFailure& why) {
    Exchange& ex = Exchange::Get();
    auto channel = std::make_shared<Channel>();
    int id = 0;
    {
        std::lock_guard lock(ex.mutex);
        id = ex.nextId++;
        ex.channels[id] = channel;
    }
    RunOnPortThread(
        [name, baud, id] { vantel_serial_open(name.c_str(), static_cast<int>(baud), id); });
    std::unique_lock lock(ex.mutex);
    const bool settled = ex.changed.wait_for(
        lock, kOpenLimit, [&] { return channel->state != Channel::State::Opening; });
    if (settled && channel->state == Channel::State::Open) {
        ex.speeds[name] = baud;
        return id;
    }
    why = settled ? channel->failure : OpenFailure::Other;
    ex.channels.erase(id);
    lock.unlock();
    // An open that resolves after all is closed again as soon as it does.
    RunOnPortThread([id] { vantel_serial_close(id); });
    return 0;
}

void CloseChannel(int id) {
    Exchange& ex = Exchange::Get();
    {
        std::lock_guard lock(ex.mutex);
        ex.channels.erase(id);
    }
    RunOnPortThread([id] { vantel_serial_close(id); });
}

class WebSerialHandle final : public SerialHandle {
  public:
    WebSerialHandle(std::string name, int id) : name_(std::move(name)), id_(id) {}
    ~WebSerialHandle() override {
        if (id_ != 0) {
            CloseChannel(id_);
        }
        Exchange& ex = Exchange::Get();
        std::lock_guard lock(ex.mutex);
        ex.held.erase(name_);
    }
    WebSerialHandle(const WebSerialHandle&) = delete;
    WebSerialHandle& operator=(const WebSerialHandle&) = delete;

    // Web Serial sets the speed only when it opens a port: a new speed is a close and a reopen,
    // which returns once the reopen has resolved, so a listener starts on a port that is open.
    bool SetLine(uint32_t baud) override {
        Exchange& ex = Exchange::Get();
        {
            std::lock_guard lock(ex.mutex);
            if (id_ != 0 && ex.speeds[name_] == baud) {
                return true;
            }
        }
        if (id_ != 0) {
            CloseChannel(id_);
        }
        OpenFailure why = OpenFailure::None;
        id_ = OpenChannel(name_, baud, why);
        return id_ != 0;
    }

    void SetTimeouts(const CommTimeouts& timeouts) override { timeouts_ = timeouts; }

    ReadResult Read(std::span<uint8_t> out) override;
    size_t Write(std::span<const uint8_t> bytes) override;

    void DiscardReceived() override {
        Exchange& ex = Exchange::Get();
        std::lock_guard lock(ex.mutex);
        if (const auto channel = ex.Find(id_)) {
            channel->queue.clear();
        }
    }

  private:
    std::string name_;
    int id_ = 0;  // 0 once a reopen failed: the handle then reads and writes nothing
    int nextWriteId_ = 1;
    CommTimeouts timeouts_;
};

// The Windows time-out rule on the queue: return when all bytes are there, when more than the
// interval has passed since the latest byte arrived, or at the total time-out.
ReadResult WebSerialHandle::Read(std::span<uint8_t> out) {
    if (out.empty()) {
        return {};
    }
    const uint64_t totalMs = uint64_t{timeouts_.readTotalTimeoutMultiplier} * out.size() +
                             timeouts_.readTotalTimeoutConstant;
    const SteadyTime totalEnd =
        totalMs == 0 ? SteadyTime::max() : std::chrono::steady_clock::now() + Millis(totalMs);
    const Millis interval(timeouts_.readIntervalTimeout);
    Exchange& ex = Exchange::Get();
    std::unique_lock lock(ex.mutex);
    const auto channel = ex.Find(id_);
    // A pulled device or a failed reopen: the port's own reader waits out the time-out.
    if (!channel) {
        return {.failed = true};
    }
    for (;;) {
        const SteadyTime now = std::chrono::steady_clock::now();
        const size_t queued = channel->queue.size();
        // Bytes that came before the device was pulled are still handed out.
        if (queued == 0 && channel->state == Channel::State::Lost) {
            return {.failed = true};
        }
        SteadyTime until = totalEnd;
        if (queued > 0 && interval.count() > 0) {
            until = std::min(until, channel->lastArrival + interval);
        }
        if (queued >= out.size() || now >= until) {
            const size_t got = std::min(queued, out.size());
            std::copy_n(channel->queue.begin(), got, out.begin());
            channel->queue.erase(channel->queue.begin(),
                                 channel->queue.begin() + static_cast<std::ptrdiff_t>(got));
            return {.got = got};
        }
        if (until == SteadyTime::max()) {
            ex.changed.wait(lock);
        } else {
            ex.changed.wait_until(lock, until);
        }
    }
}

// Waits for the port's worker to report the write as handed to the port, or for the write time-out.
size_t WebSerialHandle::Write(std::span<const uint8_t> bytes) {
    if (bytes.empty() || id_ == 0) {
        return 0;
    }
    const uint64_t totalMs = uint64_t{timeouts_.writeTotalTimeoutMultiplier} * bytes.size() +
                             timeouts_.writeTotalTimeoutConstant;
    Exchange& ex = Exchange::Get();
    std::shared_ptr<Channel> channel;
    const int writeId = nextWriteId_++;
    {
        std::lock_guard lock(ex.mutex);
        channel = ex.Find(id_);
        if (!channel || channel->state != Channel::State::Open) {
            return 0;
        }
        channel->writeId = writeId;
        channel->writeResult = -1;
    }
    RunOnPortThread([id = id_, writeId, copy = std::vector<uint8_t>(bytes.begin(), bytes.end())] {
        vantel_serial_write(id, writeId, copy.data(), static_cast<int>(copy.size()));
    });
    std::unique_lock lock(ex.mutex);
    const auto done = [&] { return channel->writeResult >= 0; };
    if (totalMs == 0) {
        ex.changed.wait(lock, done);
    } else if (!ex.changed.wait_for(lock, Millis(totalMs), done)) {
        return 0;
    }
    return static_cast<size_t>(channel->writeResult);
}

class WebSerialSystem final : public SerialSystem {
  public:
    std::unique_ptr<SerialHandle> Open(const std::string& portName, OpenError* why) override {
        Exchange& ex = Exchange::Get();
        auto fail = [&](OpenFailure failure, const std::string& detail) {
            if (why != nullptr) {
                *why = {failure, detail};
            }
            return nullptr;
        };
        uint32_t speed = kFirstSpeed;
        {
            std::lock_guard lock(ex.mutex);
            if (!ex.held.insert(portName).second) {
                return fail(OpenFailure::Busy, portName + " is in use");
            }
            if (const auto it = ex.speeds.find(portName); it != ex.speeds.end()) {
                speed = it->second;
            }
        }
        // Opened at the speed it had, as a driver keeps a port's line state between opens.
        OpenFailure failure = OpenFailure::None;
        const int id = OpenChannel(portName, speed, failure);
        if (id == 0) {
            std::lock_guard lock(ex.mutex);
            ex.held.erase(portName);
            return fail(failure, portName + " cannot be opened");
        }
        return std::make_unique<WebSerialHandle>(portName, id);
    }

    std::vector<std::string> ListPorts() override {
        Exchange& ex = Exchange::Get();
        std::lock_guard lock(ex.mutex);
        return ex.ports;
    }
};

// How an open ended, as the page reports it (VantelSerial.openEnd in web_serial.js).
enum class PageOpenEnd { Opened = 0, NotFound = 1, PermissionDenied = 2, Busy = 3, Other = 4 };

OpenFailure FailureOf(PageOpenEnd end) {
    switch (end) {
        case PageOpenEnd::Opened:
            return OpenFailure::None;
        case PageOpenEnd::NotFound:
            return OpenFailure::NotFound;
        case PageOpenEnd::PermissionDenied:
            return OpenFailure::PermissionDenied;
        case PageOpenEnd::Busy:
            return OpenFailure::Busy;
        case PageOpenEnd::Other:
            break;
    }
    return OpenFailure::Other;
}

// The page reports through these, on its main thread.
Channel* Reported(int id) {
    const auto channel = Exchange::Get().Find(id);
    return channel.get();
}

}  // namespace

SerialSystem& SystemSerial() {
    static WebSerialSystem system;
    return system;
}

}  // namespace vantel::platform

using vantel::platform::Channel;
using vantel::platform::Exchange;
using vantel::platform::PageOpenEnd;
using vantel::platform::PortWords;

extern "C" {

// end: a PageOpenEnd.
EMSCRIPTEN_KEEPALIVE void vantel_web_serial_opened(int openId, int end) {
    Exchange& ex = Exchange::Get();
    {
        std::lock_guard lock(ex.mutex);
        Channel* channel = vantel::platform::Reported(openId);
        if (channel == nullptr) {
            return;
        }
        const auto pageEnd = static_cast<PageOpenEnd>(end);
        channel->state =
            pageEnd == PageOpenEnd::Opened ? Channel::State::Open : Channel::State::Failed;
        channel->failure = vantel::platform::FailureOf(pageEnd);
    }
    ex.changed.notify_all();
}

EMSCRIPTEN_KEEPALIVE void vantel_web_serial_received(int openId, const uint8_t* bytes, int count) {
    Exchange& ex = Exchange::Get();
    {
        std::lock_guard lock(ex.mutex);
        Channel* channel = vantel::platform::Reported(openId);
        if (channel == nullptr || count <= 0) {
            return;
        }
        channel->queue.insert(channel->queue.end(), bytes, bytes + count);
        channel->lastArrival = std::chrono::steady_clock::now();
    }
    ex.changed.notify_all();
}

EMSCRIPTEN_KEEPALIVE void vantel_web_serial_written(int openId, int writeId, int count) {
    Exchange& ex = Exchange::Get();
    {
        std::lock_guard lock(ex.mutex);
        Channel* channel = vantel::platform::Reported(openId);
        if (channel == nullptr || channel->writeId != writeId) {
            return;
        }
        channel->writeResult = std::max(count, 0);
    }
    ex.changed.notify_all();
}

// The device went away (unplugged): reads and writes fail from now on.
EMSCRIPTEN_KEEPALIVE void vantel_web_serial_lost(int openId) {
    Exchange& ex = Exchange::Get();
    {
        std::lock_guard lock(ex.mutex);
        Channel* channel = vantel::platform::Reported(openId);
        if (channel == nullptr) {
            return;
        }
        channel->state = Channel::State::Lost;
    }
    ex.changed.notify_all();
}

// The port's worker has listed the granted ports, serving the refresh ticket (0: a refresh of its
// own, after a device came or went); names holds one a line.
EMSCRIPTEN_KEEPALIVE void vantel_web_serial_listed(uint32_t ticket, const char* names) {
    Exchange& ex = Exchange::Get();
    {
        std::lock_guard lock(ex.mutex);
        ex.ports.clear();
        std::istringstream lines(names);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) {
                ex.ports.push_back(line);
            }
        }
        ex.words.listed.fetch_add(1);
        if (ticket > ex.words.served.load()) {
            ex.words.served.store(ticket);
        }
    }
    emscripten_futex_wake(&ex.words.served, INT_MAX);
    emscripten_futex_wake(&ex.words.listed, INT_MAX);
}

// The page's main thread, after a grant: lists the ports again. Returns the ticket that
// PortWords::served reaches once the new list is in.
EMSCRIPTEN_KEEPALIVE uint32_t vantel_web_serial_refresh() {
    Exchange& ex = Exchange::Get();
    uint32_t ticket = 0;
    {
        std::lock_guard lock(ex.mutex);
        ticket = ++ex.requested;
    }
    vantel::platform::RunOnPortThread([ticket] { vantel_serial_refresh(ticket); });
    return ticket;
}

EMSCRIPTEN_KEEPALIVE PortWords* vantel_web_serial_words() {
    return &Exchange::Get().words;
}

// The ports as last listed, after a line with the listing's number, in a buffer the caller frees.
EMSCRIPTEN_KEEPALIVE char* vantel_web_serial_names() {
    Exchange& ex = Exchange::Get();
    std::string text;
    {
        std::lock_guard lock(ex.mutex);
        text = std::to_string(ex.words.listed.load());
        for (const auto& name : ex.ports) {
            text += "\n" + name;
        }
    }
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the page frees it with free
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
}
