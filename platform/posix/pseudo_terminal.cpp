#include "platform/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace vantel::platform {
namespace {

struct SpeedNumber {
    speed_t code;
    uint32_t baud;
};

constexpr SpeedNumber kSpeedNumbers[] = {
    {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
    {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
    {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

int OpenControl(std::string& path) {
    const int control = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (control < 0) {
        return -1;
    }
    char name[128] = {};
    if (::grantpt(control) != 0 || ::unlockpt(control) != 0 ||
        ::ptsname_r(control, name, sizeof name) != 0) {
        ::close(control);
        return -1;
    }
    path = name;
    return control;
}

}  // namespace

PseudoTerminal::PseudoTerminal(int control, int port, std::unique_ptr<PortLink> link)
    : control_(control), port_(port), link_(std::move(link)) {}

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create(PortMode mode) {
    std::string path;
    const int control = OpenControl(path);
    if (control < 0) {
        return nullptr;
    }
    const int port = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    auto link = PortLink::Create(path);
    termios tio{};
    if (port < 0 || !link || ::tcgetattr(port, &tio) != 0) {
        ::close(control);
        if (port >= 0) {
            ::close(port);
        }
        return nullptr;
    }
    // A fresh pty starts cooked: it would echo what we send back to us.
    if (mode == PortMode::Raw) {
        ::cfmakeraw(&tio);
        ::tcsetattr(port, TCSANOW, &tio);
    }
    return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(control, port, std::move(link)));
}

PseudoTerminal::~PseudoTerminal() {
    Unplug();
}

bool PseudoTerminal::Write(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (control_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(control_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return done == bytes.size();
}

size_t PseudoTerminal::Read(std::span<uint8_t> out, int timeoutMs) {
    size_t got = 0;
    while (control_ >= 0 && got < out.size()) {
        pollfd entry{control_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (entry.revents & POLLIN) == 0) {
            break;
        }
        const ssize_t n = ::read(control_, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

LineSettings PseudoTerminal::Line() const {
    termios tio{};
    LineSettings line;
    // On Linux the controlling side reports the settings of the port side.
    if (control_ < 0 || ::tcgetattr(control_, &tio) != 0) {
        return line;
    }
    const speed_t speed = ::cfgetospeed(&tio);
    for (const SpeedNumber& entry : kSpeedNumbers) {
        if (entry.code == speed) {
            line.baud = entry.baud;
        }
    }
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
    line.raw = (tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (tio.c_oflag & OPOST) == 0 &&
               (tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON)) == 0;
    return line;
}

void PseudoTerminal::Unplug() {
    link_->Remove();
    if (port_ >= 0) {
        ::close(port_);
        port_ = -1;
    }
    if (control_ >= 0) {
        ::close(control_);
        control_ = -1;
    }
}

}  // namespace vantel::platform
