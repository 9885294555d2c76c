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
#include <cstring>
#include <limits>

#include "platform/posix/port_list.h"

namespace vantel::platform {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;
using Millis = std::chrono::milliseconds;

constexpr const char* kDeviceFolder = "/dev/";

struct SpeedCode {
    uint32_t baud;
    speed_t code;
};

// The speeds termios names; others are refused rather than rounded.
constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000},
};

bool SpeedFor(uint32_t baud, speed_t& code) {
    for (const SpeedCode& entry : kSpeeds) {
        if (entry.baud == baud) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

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
    return ready > 0 ? entry.revents : 0;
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

class PosixSerialHandle final : public SerialHandle {
  public:
    explicit PosixSerialHandle(int fd) : fd_(fd) {}
    ~PosixSerialHandle() override {
        // TIOCEXCL outlives the descriptor on a tty whose other side stays open (a pty), and
        // would then refuse our own next open.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    PosixSerialHandle(const PosixSerialHandle&) = delete;
    PosixSerialHandle& operator=(const PosixSerialHandle&) = delete;

    bool SetLine(uint32_t baud) override {
        speed_t code = 0;
        termios tio{};
        if (!SpeedFor(baud, code) || ::tcgetattr(fd_, &tio) != 0) {
            return false;
        }
        if (::cfsetispeed(&tio, code) != 0 || ::cfsetospeed(&tio, code) != 0) {
            return false;
        }
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
        tio.c_cflag |= static_cast<tcflag_t>(CS8);
        return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
    }

    void SetTimeouts(const CommTimeouts& timeouts) override { timeouts_ = timeouts; }

    size_t Read(std::span<uint8_t> out) override;
    size_t Write(std::span<const uint8_t> bytes) override;

    void Purge(unsigned flags) override {
        // Writes are drained before they return, so the transmit side holds nothing of ours;
        // flushing it on a pty would destroy bytes the other end has not read yet.
        if ((flags & (kPurgeRxAbort | kPurgeRxClear)) != 0) {
            ::tcflush(fd_, TCIFLUSH);
        }
    }

  private:
    int fd_;
    CommTimeouts timeouts_;
};

size_t PosixSerialHandle::Read(std::span<uint8_t> out) {
    if (out.empty()) {
        return 0;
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
        const ssize_t n = ::read(fd_, out.data() + got, out.size() - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            lastByte = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) {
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
            return got;
        }
        const int waitMs = until == SteadyTime::max() ? -1 : MillisUntil(until);
        if (waitMs == 0) {
            return got;
        }
        const short seen = PollFor(fd_, POLLIN, waitMs);
        hungUp = (seen & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return got;
}

size_t PosixSerialHandle::Write(std::span<const uint8_t> bytes) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t totalMs = uint64_t{timeouts_.writeTotalTimeoutMultiplier} * bytes.size() +
                             timeouts_.writeTotalTimeoutConstant;
    const bool hasTotal = totalMs != 0;
    const SteadyTime totalEnd = start + Millis(totalMs);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            break;
        }
        const int waitMs = hasTotal ? MillisUntil(totalEnd) : -1;
        if (waitMs == 0) {
            break;
        }
        const short seen = PollFor(fd_, POLLOUT, waitMs);
        if ((seen & POLLOUT) == 0) {
            break;
        }
    }
    // A synchronous write returns once its bytes have left the host.
    while (done > 0 && ::tcdrain(fd_) != 0 && errno == EINTR) {
    }
    return done;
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
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        Report(why, FailureFor(error), std::strerror(error));
        return nullptr;
    }
    auto fail = [&](OpenFailure failure, const std::string& detail) {
        ::close(fd);
        Report(why, failure, detail);
        return nullptr;
    };
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return fail(OpenFailure::Other, path + " is not a serial port");
    }
    // flock holds for every user (root ignores TIOCEXCL) and between two opens in one process;
    // TIOCEXCL keeps out programs that do not take the lock.
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        return fail(FailureFor(error),
                    error == EWOULDBLOCK ? path + " is in use" : std::strerror(error));
    }
    ::ioctl(fd, TIOCEXCL);
    auto handle = std::make_unique<PosixSerialHandle>(fd);
    // A Windows port never echoes, edits lines or translates bytes; a tty does until told not to.
    MakeRaw(tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        Report(why, OpenFailure::Other, std::strerror(error));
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
