#include "platform/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>

#include "platform/posix/bounded_write.h"
#include "platform/posix/file_descriptor.h"
#include "platform/posix/line_speeds.h"
#include "platform/posix/low_latency.h"
#include "platform/posix/port_list.h"

namespace vantel::platform {
namespace {

using posix::RetryOnInterrupt;
using posix::UniqueFd;

using posix::SteadyTime;
using Millis = std::chrono::milliseconds;

constexpr const char* kDeviceFolder = "/dev/";

// Milliseconds from now until the time point, rounded up so a wait never ends early; 0 when
// it has passed.
int MillisUntil(SteadyTime until) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= SteadyTime::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<Millis>(left).count();
    return static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max()));
}

// Waits for the events on fd, or only for the time when fd is -1. Returns the revents seen,
// 0 on time-out.
short PollFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(fd < 0 ? nullptr : &entry, fd < 0 ? 0 : 1, timeoutMs);
    return ready > 0 ? entry.revents : short{0};
}

// Sleeps until the time point without watching any descriptor; for a line that has hung up and
// would otherwise report readiness at once, forever.
void SleepUntil(SteadyTime until) {
    for (int ms = MillisUntil(until); ms > 0; ms = MillisUntil(until)) {
        PollFor(-1, 0, ms);
    }
}

void MakeRaw(termios& tio) {
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    tio.c_cflag |= static_cast<tcflag_t>(CS8 | CLOCAL | CREAD);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

OpenFailure FailureFor(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return OpenFailure::NotFound;
        case EACCES:
        case EPERM:
            return OpenFailure::PermissionDenied;
        case EBUSY:
        case EWOULDBLOCK:
            return OpenFailure::Busy;
        default:
            return OpenFailure::Other;
    }
}

void Report(OpenError* why, OpenFailure failure, const std::string& detail) {
    if (why != nullptr) {
        why->failure = failure;
        why->detail = detail;
    }
}

// The transmit side of an open tty. Its queue size stands in for tcdrain, which waits without
// a limit.
class TtyTransmitSide final : public posix::TransmitSide {
  public:
    explicit TtyTransmitSide(int fd) : fd_(fd) {}

    SteadyTime Now() override { return std::chrono::steady_clock::now(); }
    int64_t Offer(std::span<const uint8_t> bytes) override {
        const ssize_t n =
            RetryOnInterrupt([&] { return ::write(fd_, bytes.data(), bytes.size()); });
        if (n < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
        return n;
    }
    bool WaitForRoom(int ms) override { return (PollFor(fd_, POLLOUT, ms) & POLLOUT) != 0; }
    size_t Queued() override {
        int queued = 0;
        return ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<size_t>(queued) : 0;
    }
    void DropQueued() override { ::tcflush(fd_, TCOFLUSH); }
    void Pause(int ms) override { PollFor(-1, 0, ms); }

  private:
    int fd_;
};

class PosixSerialHandle final : public SerialHandle {
  public:
    explicit PosixSerialHandle(UniqueFd fd) : fd_(std::move(fd)), lowLatency_(fd_.Get()) {}
    ~PosixSerialHandle() override {
        // TIOCEXCL outlives the descriptor on a tty whose other side stays open (a pty), and
        // would then refuse our own next open.
        ::ioctl(fd_.Get(), TIOCNXCL);
    }
    PosixSerialHandle(const PosixSerialHandle&) = delete;
    PosixSerialHandle& operator=(const PosixSerialHandle&) = delete;

    bool SetLine(uint32_t baud) override {
        speed_t code = 0;
        termios tio{};
        if (!posix::SpeedCode(baud, code) || ::tcgetattr(fd_.Get(), &tio) != 0) {
            return false;
        }
        if (::cfsetispeed(&tio, code) != 0 || ::cfsetospeed(&tio, code) != 0) {
            return false;
        }
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
        tio.c_cflag |= static_cast<tcflag_t>(CS8);
        return ::tcsetattr(fd_.Get(), TCSANOW, &tio) == 0;
    }

    void SetTimeouts(const CommTimeouts& timeouts) override { timeouts_ = timeouts; }

    ReadResult Read(std::span<uint8_t> out) override;
    size_t Write(std::span<const uint8_t> bytes) override;

    // Writes are drained before they return, so the transmit side holds nothing of ours;
    // flushing it on a pty would destroy bytes the other end has not read yet.
    void DiscardReceived() override { ::tcflush(fd_.Get(), TCIFLUSH); }

  private:
    UniqueFd fd_;
    // Declared after fd_, so the driver's flags are given back before the port closes.
    posix::LowLatencyMode lowLatency_;
    CommTimeouts timeouts_;
};

ReadResult PosixSerialHandle::Read(std::span<uint8_t> out) {
    if (out.empty()) {
        return {};
    }
    const auto start = std::chrono::steady_clock::now();
    const uint64_t totalMs = uint64_t{timeouts_.readTotalTimeoutMultiplier} * out.size() +
                             timeouts_.readTotalTimeoutConstant;
    // As on Windows, no total time-out at all means waiting until every byte has come.
    const bool hasTotal = totalMs != 0;
    const SteadyTime totalEnd = start + Millis(totalMs);
    const Millis interval(timeouts_.readIntervalTimeout);
    SteadyTime lastByte{};
    bool hungUp = false;
    size_t got = 0;
    while (got < out.size()) {
        // With VMIN and VTIME at 0 a tty read returns 0 when nothing is there; an error other
        // than EAGAIN (EIO: a pty whose other side is gone) means nothing will come.
        const ssize_t n =
            RetryOnInterrupt([&] { return ::read(fd_.Get(), out.data() + got, out.size() - got); });
        if (n > 0) {
            got += static_cast<size_t>(n);
            lastByte = std::chrono::steady_clock::now();
            continue;
        }
        hungUp = hungUp || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        // The interval timer runs from the latest byte once the first has come.
        SteadyTime until = hasTotal ? totalEnd : SteadyTime::max();
        if (got > 0 && interval.count() > 0) {
            until = std::min(until, lastByte + interval);
        }
        if (hungUp) {
            // A hung-up line reports readiness at once, forever: sleep out the time-out instead
            // of spinning, so the caller still sees it pass.
            if (until != SteadyTime::max()) {
                SleepUntil(until);
            }
            return {.got = got, .failed = true};
        }
        const int waitMs = until == SteadyTime::max() ? -1 : MillisUntil(until);
        if (waitMs == 0) {
            return {.got = got};
        }
        const short seen = PollFor(fd_.Get(), POLLIN, waitMs);
        hungUp = (seen & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return {.got = got};
}

size_t PosixSerialHandle::Write(std::span<const uint8_t> bytes) {
    const uint64_t totalMs = uint64_t{timeouts_.writeTotalTimeoutMultiplier} * bytes.size() +
                             timeouts_.writeTotalTimeoutConstant;
    TtyTransmitSide side(fd_.Get());
    // As on Windows, no total time-out at all means no limit.
    const SteadyTime deadline =
        totalMs == 0 ? SteadyTime::max() : std::chrono::steady_clock::now() + Millis(totalMs);
    return posix::WriteWithin(side, bytes, deadline);
}

class PosixSerialSystem final : public SerialSystem {
  public:
    std::unique_ptr<SerialHandle> Open(const std::string& portName, OpenError* why) override;
    std::vector<std::string> ListPorts() override { return posix::ListSerialPorts(); }
};

std::unique_ptr<SerialHandle> PosixSerialSystem::Open(const std::string& portName, OpenError* why) {
    if (portName.empty()) {
        Report(why, OpenFailure::NotFound, "no port named");
        return nullptr;
    }
    const std::string path =
        portName.find('/') == std::string::npos ? kDeviceFolder + portName : portName;
    UniqueFd fd(RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.Valid()) {
        const int error = errno;
        Report(why, FailureFor(error), std::generic_category().message(error));
        return nullptr;
    }
    auto fail = [&](OpenFailure failure, const std::string& detail) {
        Report(why, failure, detail);
        return nullptr;
    };
    termios tio{};
    if (::tcgetattr(fd.Get(), &tio) != 0) {
        return fail(OpenFailure::Other, path + " is not a serial port");
    }
    // flock holds for every user (root ignores TIOCEXCL) and between two opens in one process;
    // TIOCEXCL keeps out programs that do not take the lock.
    if (RetryOnInterrupt([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0) {
        const int error = errno;
        return fail(FailureFor(error), error == EWOULDBLOCK
                                           ? path + " is in use"
                                           : std::generic_category().message(error));
    }
    ::ioctl(fd.Get(), TIOCEXCL);
    const int held = fd.Get();
    auto handle = std::make_unique<PosixSerialHandle>(std::move(fd));
    // A Windows port never echoes, edits lines or translates bytes; a tty does until told not to.
    MakeRaw(tio);
    if (::tcsetattr(held, TCSANOW, &tio) != 0) {
        const int error = errno;
        Report(why, OpenFailure::Other, std::generic_category().message(error));
        return nullptr;
    }
    Report(why, OpenFailure::None, {});
    return handle;
}

}  // namespace

SerialSystem& SystemSerial() {
    static PosixSerialSystem system;
    return system;
}

}  // namespace vantel::platform
