#include "sim/sim_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

namespace vantel::sim {
namespace {

using std::chrono::steady_clock;

constexpr uint32_t kDiscoveryBaud = 4800;
constexpr uint8_t kAnnounceByte = 0xFD;
constexpr uint8_t kWakeByte = 0xFE;
constexpr int kWakeByteCount = 3;
constexpr uint8_t kNoiseByte = 0x3F;
constexpr uint8_t kNak = 0x15;
constexpr auto kAnnounceInterval = std::chrono::milliseconds(5);
// A host opens a port twice in quick succession (once to set the line, once to use it); the
// announcements start once an open has lasted this long, so the first, short one costs no window.
constexpr auto kOpenSettle = std::chrono::milliseconds(5);
constexpr int kAnnouncePollMs = 2;
// A host may set the discovery speed any time after its open, and a change of speed wakes
// nobody: while a host holds the port at another speed the line looks again this often, so the
// first announcement follows the change within about this long.
constexpr int kSpeedWatchMs = 10;
// With no host on the port side the control side can report a hang-up without end.
constexpr auto kHangUpBackoff = std::chrono::milliseconds(10);
// One byte of 115200 8N1: ten bits.
constexpr auto kByteTime = std::chrono::nanoseconds(86'806);
constexpr size_t kReadChunkBytes = 4096;
// Paced: the end of every wait is spun rather than slept, with the timer's slack cut to this.
constexpr auto kSpinTime = std::chrono::microseconds(150);
constexpr unsigned long kTimerSlackNs = 1000;

struct SpeedNumber {
    speed_t code;
    uint32_t baud;
};

constexpr SpeedNumber kSpeedNumbers[] = {
    {B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
    {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
};

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

std::unique_ptr<SimLine> SimLine::Open(bool paced, DiscoveryHooks hooks) {
    int control = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (control < 0) {
        return nullptr;
    }
    std::array<char, 128> name{};
    if (::grantpt(control) != 0 || ::unlockpt(control) != 0 ||
        ::ptsname_r(control, name.data(), name.size()) != 0) {
        ::close(control);
        return nullptr;
    }
    const std::string node = name.data();
    int port = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    auto link = platform::PortLink::Create(node);
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    termios tio{};
    // The watch starts after our own open, so it reports only the host's opens and closes.
    const bool ready = port >= 0 && link && watch >= 0 && wake >= 0 &&
                       ::tcgetattr(port, &tio) == 0 &&
                       ::inotify_add_watch(watch, node.c_str(), IN_OPEN | IN_CLOSE) >= 0;
    if (!ready) {
        for (int* fd : {&control, &port, &watch, &wake}) {
            CloseFd(*fd);
        }
        return nullptr;
    }
    // A fresh pty echoes and edits lines until its user says otherwise.
    ::cfmakeraw(&tio);
    ::tcsetattr(port, TCSANOW, &tio);
    return std::unique_ptr<SimLine>(
        new SimLine(control, port, watch, wake, std::move(link), paced, std::move(hooks)));
}

SimLine::SimLine(int control, int port, int watch, int wake,
                 std::unique_ptr<platform::PortLink> link, bool paced, DiscoveryHooks hooks)
    : control_(control),
      port_(port),
      watch_(watch),
      wake_(wake),
      link_(std::move(link)),
      paced_(paced),
      hooks_(std::move(hooks)) {}

SimLine::~SimLine() {
    Close();
    CloseFd(wake_);
}

void SimLine::RequestStop() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void SimLine::Close() {
    link_->Remove();
    CloseFd(watch_);
    CloseFd(port_);
    CloseFd(control_);
}

LineStatus SimLine::Receive(std::span<uint8_t> out) {
    size_t got = 0;
    while (got < out.size()) {
        while (got < out.size() && !input_.empty()) {
            out[got++] = input_.front();
            input_.pop_front();
        }
        if (got == out.size()) {
            break;
        }
        const LineStatus status = Pump();
        if (status != LineStatus::Ok) {
            return status;
        }
    }
    return LineStatus::Ok;
}

void SimLine::Unreceive(std::span<const uint8_t> bytes) {
    input_.insert(input_.begin(), bytes.begin(), bytes.end());
}

LineStatus SimLine::Send(std::span<const uint8_t> bytes) {
    if (stopped_ || gone_ || control_ < 0) {
        return LineStatus::Stop;
    }
    if (!paced_) {
        return WriteAll(bytes) ? LineStatus::Ok : LineStatus::Stop;
    }
    // The answer cannot start before the question has finished arriving, and a byte reaches the
    // host only once its stop bit is over.
    sentUntil_ = std::max({sentUntil_, receivedUntil_, steady_clock::now()});
    for (size_t i = 0; i < bytes.size(); ++i) {
        sentUntil_ += kByteTime;
        WaitUntil(sentUntil_);
        if (!WriteAll(bytes.subspan(i, 1))) {
            return LineStatus::Stop;
        }
    }
    return LineStatus::Ok;
}

// A sleep ends late by up to a few hundred microseconds, which a benchmark of the host would
// count against the host: sleep to just short of the time, then spin.
void SimLine::WaitUntil(TimePoint when) {
    if (!timerSlackCut_) {
        ::prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
        timerSlackCut_ = true;
    }
    std::this_thread::sleep_until(when - kSpinTime);
    while (steady_clock::now() < when) {
    }
}

LineStatus SimLine::Pause(uint32_t ms) {
    pollfd entry{wake_, POLLIN, 0};
    const auto until = steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopped_) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - steady_clock::now()).count();
        if (left <= 0) {
            return LineStatus::Ok;
        }
        if (::poll(&entry, 1, static_cast<int>(left)) > 0) {
            stopped_ = true;
        }
    }
    return LineStatus::Stop;
}

LineStatus SimLine::Pump() {
    if (stopped_ || gone_ || control_ < 0) {
        return LineStatus::Stop;
    }
    int waitMs = -1;
    if (hostOpens_ > 0 && !woken_) {
        waitMs = HostBaud() == kDiscoveryBaud ? kAnnouncePollMs : kSpeedWatchMs;
    }
    std::array<pollfd, 3> entries{{{wake_, POLLIN, 0}, {watch_, POLLIN, 0}, {control_, POLLIN, 0}}};
    const int ready = ::poll(entries.data(), entries.size(), waitMs);
    if (ready < 0 && errno != EINTR) {
        return LineStatus::Stop;
    }
    if ((entries[0].revents & POLLIN) != 0) {
        stopped_ = true;
        return LineStatus::Stop;
    }
    // Opens and closes first: bytes read after an open belong to the exchange it starts.
    if ((entries[1].revents & POLLIN) != 0) {
        ReadWatch();
    }
    if ((entries[2].revents & POLLIN) != 0) {
        ReadControl();
    } else if ((entries[2].revents & (POLLHUP | POLLERR)) != 0) {
        std::this_thread::sleep_for(kHangUpBackoff);
    }
    Announce();
    if (gone_ || control_ < 0) {
        return LineStatus::Stop;
    }
    if (reset_) {
        reset_ = false;
        return LineStatus::Reset;
    }
    return LineStatus::Ok;
}

void SimLine::ReadWatch() {
    alignas(inotify_event) std::array<char, 4096> events{};
    for (;;) {
        const ssize_t n = ::read(watch_, events.data(), events.size());
        if (n <= 0) {
            return;
        }
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::copy_n(events.data() + at, sizeof event, reinterpret_cast<char*>(&event));
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_OPEN) != 0) {
                ++hostOpens_;
                lastOpen_ = steady_clock::now();
                windowOpen_ = false;
                woken_ = false;
                reset_ = true;
            }
            if ((event.mask & IN_CLOSE) != 0 && hostOpens_ > 0) {
                --hostOpens_;
                windowOpen_ = windowOpen_ && hostOpens_ > 0;
            }
        }
    }
}

void SimLine::ReadControl() {
    std::array<uint8_t, kReadChunkBytes> chunk{};
    const ssize_t n = ::read(control_, chunk.data(), chunk.size());
    if (n <= 0) {
        return;
    }
    auto bytes = std::span(chunk).first(static_cast<size_t>(n));
    const bool discoverySpeed = HostBaud() == kDiscoveryBaud;
    // The host closes and reopens at the transfer speed right after its wake bytes, often
    // before they are read here: wake bytes that lead the first bytes after a discovery count
    // as such at any speed.
    while (awaitingWake_ && !bytes.empty() && (bytes.front() == kWakeByte || discoverySpeed)) {
        if (bytes.front() == kWakeByte && ++wakeBytes_ == kWakeByteCount) {
            awaitingWake_ = false;
            woken_ = true;
            if (hooks_.onWoken) {
                hooks_.onWoken();
            }
        }
        bytes = bytes.subspan(1);
    }
    if (discoverySpeed || bytes.empty()) {
        // Discovery bytes never reach the protocol.
        return;
    }
    awaitingWake_ = false;
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    if (paced_) {
        receivedUntil_ = std::max(receivedUntil_, steady_clock::now()) +
                         kByteTime * static_cast<int64_t>(bytes.size());
    }
}

void SimLine::Announce() {
    if (hostOpens_ == 0 || woken_ || HostBaud() != kDiscoveryBaud) {
        return;
    }
    const auto now = steady_clock::now();
    if (now - lastOpen_ < kOpenSettle) {
        return;
    }
    if (!windowOpen_) {
        // A new discovery: whatever the last exchange left unfinished is over.
        windowOpen_ = true;
        awaitingWake_ = true;
        wakeBytes_ = 0;
        input_.clear();
        reset_ = true;
        windowFault_ = hooks_.onWindow ? hooks_.onWindow() : std::nullopt;
        nextAnnounce_ = now;
        if (windowFault_ == Action::Unplug) {
            gone_ = true;
            return;
        }
    }
    if (now < nextAnnounce_) {
        return;
    }
    nextAnnounce_ = now + kAnnounceInterval;
    const std::array<uint8_t, 1> plain{kAnnounceByte};
    const std::array<uint8_t, 3> noisy{kNoiseByte, kNoiseByte, kAnnounceByte};
    const std::array<uint8_t, 1> wrong{kAnnounceByte ^ 1};
    const std::array<uint8_t, 1> nak{kNak};
    std::span<const uint8_t> burst = plain;
    switch (windowFault_.value_or(Action::LowerCase)) {
        case Action::Silence:
        case Action::Unplug:
            return;
        case Action::NoiseFirst:
            burst = noisy;
            break;
        case Action::WrongWord:
            burst = wrong;
            break;
        case Action::Nak:
            burst = nak;
            break;
        case Action::LowerCase:
        case Action::Split:
            break;
    }
    // The host reads only a few announcements; never block on a full queue for them.
    [[maybe_unused]] const ssize_t n = ::write(control_, burst.data(), burst.size());
}

uint32_t SimLine::HostBaud() const {
    termios tio{};
    // The control side reports the port side's settings, as its user last set them.
    if (control_ < 0 || ::tcgetattr(control_, &tio) != 0) {
        return 0;
    }
    const speed_t speed = ::cfgetospeed(&tio);
    for (const SpeedNumber& entry : kSpeedNumbers) {
        if (entry.code == speed) {
            return entry.baud;
        }
    }
    return 0;
}

bool SimLine::WriteAll(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(control_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        // The port side's queue is full: wait for room, or for a stop.
        std::array<pollfd, 2> entries{{{wake_, POLLIN, 0}, {control_, POLLOUT, 0}}};
        if (::poll(entries.data(), entries.size(), -1) < 0 && errno != EINTR) {
            return false;
        }
        if ((entries[0].revents & POLLIN) != 0) {
            stopped_ = true;
            return false;
        }
    }
    return true;
}

}  // namespace vantel::sim
