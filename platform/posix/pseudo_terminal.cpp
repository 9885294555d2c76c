/*
 * Plays the device end of a pseudo-terminal whose port side other programs open through a
 * PortLink. Create opens both sides, an inotify watch on the port node and an eventfd for
 * stopping; Wait polls for all of their events at once. Write blocks until the bytes are taken,
 * while Offer and ReadAvailable make a single attempt. RequestStop sets the eventfd for good,
 * which ends a Wait or a Write that is blocked on a full queue. After Unplug no more bytes move
 * and Wait looks for the stop alone.
 */
#include "platform/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "platform/posix/file_descriptor.h"
#include "platform/posix/line_speeds.h"

namespace vantel::platform {

using posix::RetryOnInterrupt;
using posix::UniqueFd;

struct PseudoTerminal::Handles {
    UniqueFd control;  // ours, non-blocking
    UniqueFd port;     // the port side, held open so that its users' closes hang nothing up
    UniqueFd watch;    // the port node's opens and closes
    UniqueFd wake;     // counts once RequestStop has been called; never read, so it stays set
};

namespace {

UniqueFd OpenControl(std::string& nodePath) {
    // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal. The port
    // side can be opened only after grantpt and unlockpt.
    UniqueFd control(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    std::array<char, 128> name{};
    if (!control.Valid() || ::grantpt(control.Get()) != 0 || ::unlockpt(control.Get()) != 0 ||
        ::ptsname_r(control.Get(), name.data(), name.size()) != 0) {
        return {};
    }
    nodePath = name.data();
    return control;
}

// Waits for the events on the descriptors; the revents of each, all 0 on time-out.
template <size_t N>
std::array<short, N> PollFor(const std::array<pollfd, N>& wanted, int timeoutMs) {
    std::array<pollfd, N> entries = wanted;
    std::array<short, N> seen{};
    // poll gives 0 on time-out and -1 on failure; both leave seen all zero, so callers cannot tell
    // them apart.
    if (RetryOnInterrupt([&] { return ::poll(entries.data(), N, timeoutMs); }) > 0) {
        std::transform(entries.begin(), entries.end(), seen.begin(),
                       [](const pollfd& entry) { return entry.revents; });
    }
    return seen;
}

}  // namespace

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create(PortMode mode) {
    auto handles = std::make_unique<Handles>();
    std::string node;
    handles->control = OpenControl(node);
    if (!handles->control.Valid()) {
        return nullptr;
    }
    handles->port = UniqueFd(
        RetryOnInterrupt([&] { return ::open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }));
    handles->watch = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    handles->wake = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    auto link = PortLink::Create(node);
    termios tio{};
    // The watch starts after our own open, so it reports only the users' opens and closes.
    if (!handles->port.Valid() || !handles->watch.Valid() || !handles->wake.Valid() || !link ||
        ::tcgetattr(handles->port.Get(), &tio) != 0 ||
        ::inotify_add_watch(handles->watch.Get(), node.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        // Returning here undoes a partial set-up: handles closes what was opened and link removes
        // its folder.
        return nullptr;
    }
    // A fresh pty starts cooked: it would echo what we send back to us.
    if (mode == PortMode::Raw) {
        ::cfmakeraw(&tio);
        ::tcsetattr(handles->port.Get(), TCSANOW, &tio);
    }
    return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(std::move(handles), std::move(link)));
}

PseudoTerminal::PseudoTerminal(std::unique_ptr<Handles> handles, std::unique_ptr<PortLink> link)
    : handles_(std::move(handles)), link_(std::move(link)) {}

PseudoTerminal::~PseudoTerminal() {
    Unplug();
}

bool PseudoTerminal::Write(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (handles_->control.Valid() && done < bytes.size()) {
        const ssize_t n = RetryOnInterrupt([&] {
            return ::write(handles_->control.Get(), bytes.data() + done, bytes.size() - done);
        });
        // A non-blocking write may take only a part. With 10 bytes and room for 6, the first call
        // takes 6, the next gets EAGAIN, and the last 4 go out once the poll below reports room.
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
        // The port side's queue is full: wait for room, or for a stop.
        const auto seen = PollFor<2>(
            {{{handles_->wake.Get(), POLLIN, 0}, {handles_->control.Get(), POLLOUT, 0}}}, -1);
        // The stop is looked at only here, when the queue is full; bytes that find room are still
        // written after RequestStop. On a stop the rest is dropped and the caller gets false,
        // though a part may have gone out.
        if ((seen[0] & POLLIN) != 0 || (seen[1] & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return false;
        }
    }
    return done == bytes.size();
}

size_t PseudoTerminal::Offer(std::span<const uint8_t> bytes) {
    if (!handles_->control.Valid()) {
        return 0;
    }
    const ssize_t n = RetryOnInterrupt(
        [&] { return ::write(handles_->control.Get(), bytes.data(), bytes.size()); });
    // A full queue and an error both come back as 0; the caller keeps whatever was not taken.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t PseudoTerminal::Read(std::span<uint8_t> out, int timeoutMs) {
    size_t got = 0;
    while (handles_->control.Valid() && got < out.size()) {
        // The time-out starts afresh for each poll, so it limits the gap between arrivals and not
        // the whole call: with 50 ms, bytes that come every 40 ms keep it going until out is full.
        const auto seen = PollFor<1>({{{handles_->control.Get(), POLLIN, 0}}}, timeoutMs);
        if ((seen[0] & POLLIN) == 0) {
            break;
        }
        const size_t n = ReadAvailable(out.subspan(got));
        if (n == 0) {
            break;
        }
        got += n;
    }
    return got;
}

size_t PseudoTerminal::ReadAvailable(std::span<uint8_t> out) {
    if (!handles_->control.Valid()) {
        return 0;
    }
    const ssize_t n =
        RetryOnInterrupt([&] { return ::read(handles_->control.Get(), out.data(), out.size()); });
    return n > 0 ? static_cast<size_t>(n) : 0;
}

LineSettings PseudoTerminal::Line() const {
    termios tio{};
    LineSettings line;
    // On Linux the controlling side reports the settings of the port side.
    if (!handles_->control.Valid() || ::tcgetattr(handles_->control.Get(), &tio) != 0) {
        return line;
    }
    line.baud = posix::BaudOf(::cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            line.dataBits = 5;
            break;
        case CS6:
            line.dataBits = 6;
            break;
        case CS7:
            line.dataBits = 7;
            break;
        default:
            line.dataBits = 8;
            break;
    }
    line.parity = (tio.c_cflag & PARENB) != 0;
    line.stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    // Raw means that none of these flags is set: a user who turns on ECHO alone already makes it
    // false.
    line.raw = (tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (tio.c_oflag & OPOST) == 0 &&
               (tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON)) == 0;
    return line;
}

PortActivity PseudoTerminal::Wait(int timeoutMs) {
    PortActivity activity;
    if (!handles_->control.Valid()) {
        // An invalid control descriptor is the mark of an unplugged port. Waiting out the time
        // here keeps a caller that loops on Wait from spinning.
        activity.stopRequested = AwaitStop(timeoutMs);
        return activity;
    }
    const auto seen = PollFor<3>({{{handles_->wake.Get(), POLLIN, 0},
                                   {handles_->watch.Get(), POLLIN, 0},
                                   {handles_->control.Get(), POLLIN, 0}}},
                                 timeoutMs);
    activity.stopRequested = (seen[0] & POLLIN) != 0;
    activity.input = (seen[2] & POLLIN) != 0;
    // Input comes before the hang-up: while bytes are left to read, hungUp stays false, so the
    // caller can fetch them first.
    activity.hungUp = !activity.input && (seen[2] & (POLLHUP | POLLERR)) != 0;
    if ((seen[1] & POLLIN) == 0) {
        return activity;
    }
    alignas(inotify_event) std::array<char, 4096> events{};
    for (;;) {
        const ssize_t n = RetryOnInterrupt(
            [&] { return ::read(handles_->watch.Get(), events.data(), events.size()); });
        // The watch is non-blocking, so the loop empties it and ends on EAGAIN.
        if (n <= 0) {
            return activity;
        }
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            // Copying the header into a local avoids reading a struct straight out of a char
            // buffer.
            std::copy_n(events.data() + at, sizeof event, reinterpret_cast<char*>(&event));
            // A record is the fixed header plus len bytes of name, so the step depends on the
            // record just read.
            at += static_cast<ssize_t>(sizeof event + event.len);
            activity.hostOpens += (event.mask & IN_OPEN) != 0 ? 1 : 0;
            // IN_CLOSE joins two bits, one for writable and one for read-only descriptors; either
            // counts as one close.
            activity.hostCloses += (event.mask & IN_CLOSE) != 0 ? 1 : 0;
        }
    }
}

// Works out the time left anew in each round, so a poll that returns early does not end the wait.
// The stop is tested before the time, so a time-out of 0 still sees a stop requested earlier.
bool PseudoTerminal::AwaitStop(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Rounded up: with 0.4 ms left it polls for 1 ms, where rounding down would give 0 and
        // report the time-out early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        const auto seen = PollFor<1>({{{handles_->wake.Get(), POLLIN, 0}}},
                                     static_cast<int>(std::max<int64_t>(left, 0)));
        if ((seen[0] & POLLIN) != 0) {
            return true;
        }
        if (left <= 0) {
            return false;
        }
    }
}

void PseudoTerminal::RequestStop() {
    const uint64_t one = 1;
    // An eventfd takes an 8-byte number and adds it to its counter. Nothing reads the counter, so
    // it stays readable and repeated requests change nothing for the waiters.
    [[maybe_unused]] const ssize_t n = ::write(handles_->wake.Get(), &one, sizeof one);
}

// The link goes first, so that nobody finds the port by that path while it is being closed.
// Closing control then hangs up the programs that still hold the port open. The wake descriptor
// stays, because RequestStop and AwaitStop use it after the port is gone.
void PseudoTerminal::Unplug() {
    link_->Remove();
    handles_->watch.Reset();
    handles_->port.Reset();
    handles_->control.Reset();
}

}  // namespace vantel::platform
