// Checks of the serial port over Web Serial (platform/web) against a scripted port in the page
// (fake_serial.js): the time-out rule applied to the queue, a speed change as a close and a
// reopen that has resolved, purge, late bytes of an earlier open, line errors, a close that lets
// the written bytes out first, exclusivity and a lost device.
// Runs on a worker thread, as the core does; reports to the page (window.checksResult).
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_device.h"
#include "platform/web/port_thread.h"

extern "C" {
void checks_device_send(const uint8_t* bytes, int count, int delayMs);
void checks_device_pull();
void checks_deliver_late(int byte);
void checks_line_error(const char* name);
void checks_fail_every_stream(const char* name);
void checks_stall_transmit(int stall);
char* checks_take_log();
void checks_report(const char* text, int failures);
}

namespace {

using vantel::platform::SerialHandle;
using Clock = std::chrono::steady_clock;

constexpr vantel::platform::CommTimeouts kPortTimeouts{50, 10, 50, 10, 50};

struct Checks {
    std::ostringstream text;
    int failures = 0;

    void Expect(bool ok, const std::string& what) {
        text << (ok ? "ok   " : "FAIL ") << what << '\n';
        failures += ok ? 0 : 1;
    }
};

// The scripted port lives on the port's worker: the checks' calls to it run there, in order with
// the port's own operations.
void OnPortThread(const std::function<void()>& call) {
    std::promise<void> done;
    vantel::platform::RunOnPortThread([&] {
        call();
        done.set_value();
    });
    done.get_future().wait();
}

std::string TakeLog() {
    char* text = nullptr;
    OnPortThread([&] { text = checks_take_log(); });
    std::string log(text);
    std::free(text);  // NOLINT(cppcoreguidelines-no-malloc): the page allocates it with malloc
    return log;
}

void Send(const std::vector<uint8_t>& bytes, int delayMs = 0) {
    OnPortThread(
        [&] { checks_device_send(bytes.data(), static_cast<int>(bytes.size()), delayMs); });
}

long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads count bytes; the bytes read and the time it took.
struct TimedRead {
    std::vector<uint8_t> bytes;
    long long ms = 0;
    bool failed = false;
};

TimedRead Read(SerialHandle& handle, size_t count) {
    TimedRead read;
    read.bytes.resize(count);
    const auto start = Clock::now();
    const auto result = handle.Read(read.bytes);
    read.ms = MillisSince(start);
    read.bytes.resize(result.got);
    read.failed = result.failed;
    return read;
}

void Run(Checks& checks) {
    auto& serial = vantel::platform::SystemSerial();
    const std::vector<std::string> ports = serial.ListPorts();
    checks.Expect(ports == std::vector<std::string>{"usb-0403:6001-1"}, "the granted port by name");
    if (ports.size() != 1) {
        return;
    }
    vantel::platform::OpenError why;
    checks.Expect(!serial.Open("usb-0403:6001-2", &why) &&
                      why.failure == vantel::platform::OpenFailure::NotFound,
                  "a port not granted is not found");
    auto handle = serial.Open(ports[0]);
    checks.Expect(handle != nullptr, "the port opens");
    if (!handle) {
        return;
    }
    checks.Expect(TakeLog() == "open 9600", "a first open at the speed of a fresh port");
    checks.Expect(
        !serial.Open(ports[0], &why) && why.failure == vantel::platform::OpenFailure::Busy,
        "a second open of a held port is refused as busy");
    handle->SetTimeouts(kPortTimeouts);

    auto start = Clock::now();
    checks.Expect(handle->SetLine(4800), "the speed changes");
    checks.Expect(MillisSince(start) >= 25, "the speed change returns once the reopen resolved");
    checks.Expect(TakeLog() == "close, open 4800", "a speed change is a close and a reopen");
    checks.Expect(handle->SetLine(4800) && TakeLog().empty(), "the same speed again opens nothing");

    TimedRead read = Read(*handle, 3);
    checks.Expect(read.bytes.empty() && read.ms >= 75 && read.ms < 250,
                  "nothing comes: a read of 3 ends after 10 x 3 + 50 ms (" +
                      std::to_string(read.ms) + " ms)");

    Send({0x41, 0x42, 0x43});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    read = Read(*handle, 3);
    checks.Expect(read.bytes == std::vector<uint8_t>{0x41, 0x42, 0x43} && read.ms < 40,
                  "bytes already queued return at once");

    // 10 x 10 + 50 ms would end the read at 150 ms; the interval ends it at about 60 ms.
    Send({0x44, 0x45}, 10);
    read = Read(*handle, 10);
    checks.Expect(read.bytes == std::vector<uint8_t>{0x44, 0x45} && read.ms >= 55 && read.ms < 140,
                  "fewer bytes than asked end the read 50 ms after the latest (" +
                      std::to_string(read.ms) + " ms)");

    Send({0x46}, 0);
    Send({0x47}, 30);
    read = Read(*handle, 1);
    const TimedRead second = Read(*handle, 1);
    checks.Expect(read.bytes == std::vector<uint8_t>{0x46} &&
                      second.bytes == std::vector<uint8_t>{0x47} && second.ms >= 15,
                  "a read wakes when its byte arrives");

    Send({0x48, 0x49});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    handle->DiscardReceived();
    checks.Expect(Read(*handle, 1).bytes.empty(), "purge drops the queue");

    checks.Expect(handle->SetLine(115200), "back to the transfer speed");
    TakeLog();
    OnPortThread([&] { checks_deliver_late(0x4A); });
    checks.Expect(Read(*handle, 1).bytes.empty(), "late bytes of an earlier open are dropped");

    // Chromium's line errors: the faulty byte is lost, the port stays open and reads on.
    for (const char* name :
         {"BreakError", "FramingError", "ParityError", "BufferOverrunError", "UnknownError"}) {
        Send({0x50, 0x51});
        const TimedRead before = Read(*handle, 2);
        OnPortThread([&] { checks_line_error(name); });
        Send({0x52}, 5);
        read = Read(*handle, 1);
        checks.Expect(before.bytes == std::vector<uint8_t>{0x50, 0x51} &&
                          read.bytes == std::vector<uint8_t>{0x52} && !read.failed,
                      std::string("a ") + name + " loses no byte around it");
    }
    OnPortThread([&] { checks_fail_every_stream("BreakError"); });
    OnPortThread([&] { checks_line_error("BreakError"); });
    read = Read(*handle, 1);
    checks.Expect(read.failed, "a port whose every fresh stream errs at once counts as lost");
    OnPortThread([&] { checks_fail_every_stream(""); });
    checks.Expect(handle->SetLine(9600) && handle->SetLine(115200), "a reopen after a lost port");
    TakeLog();

    const std::vector<uint8_t> word{0x53, 0x59, 0x4E};
    checks.Expect(handle->Write(word) == 3, "a write returns once the port took the bytes");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    checks.Expect(TakeLog() == "write 53594e", "the port sent the written bytes");

    // A discovery writes its three wake bytes and closes at once: they must still go out.
    for (int i = 0; i < 3; ++i) {
        handle->Write(std::vector<uint8_t>{0xFE});
    }
    checks.Expect(handle->SetLine(4800), "a close right after writes");
    checks.Expect(TakeLog() == "write fe, write fe, write fe, close, open 4800",
                  "a close lets the written bytes out first");
    OnPortThread([&] { checks_stall_transmit(1); });
    handle->Write(std::vector<uint8_t>{0xFE});
    start = Clock::now();
    checks.Expect(handle->SetLine(115200), "a close whose bytes never leave still reopens");
    const long long stalledMs = MillisSince(start);
    checks.Expect(TakeLog() == "close, open 115200" && stalledMs < 2500,
                  "a drain that does not end is given up (" + std::to_string(stalledMs) + " ms)");
    OnPortThread([&] { checks_stall_transmit(0); });

    OnPortThread([&] { checks_device_pull(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    checks.Expect(handle->Write(word) == 0, "a pulled device takes no write");
    read = Read(*handle, 1);
    checks.Expect(read.bytes.empty() && read.failed, "a pulled device's reads fail");

    handle.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    checks.Expect(TakeLog() == "close", "destroying the handle closes the port");
}

}  // namespace

int main() {
    // The checks wait as the core does, which the page's main thread never may.
    std::thread([] {
        Checks checks;
        Run(checks);
        checks_report(checks.text.str().c_str(), checks.failures);
    }).detach();
    return 0;
}
