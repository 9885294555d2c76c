/*
 * Switches a serial driver's low-latency flag on and later puts the old flags back; without the
 * Linux serial header both steps do nothing.
 */
#include "platform/posix/low_latency.h"

#if __has_include(<linux/serial.h>)
#include <linux/serial.h>
#include <sys/ioctl.h>
#define VANTEL_HAS_SERIAL_FLAGS 1
#endif

namespace vantel::platform::posix {

#ifdef VANTEL_HAS_SERIAL_FLAGS

namespace {

constexpr int kLowLatencyFlag = static_cast<int>(ASYNC_LOW_LATENCY);

}  // namespace

LowLatencyMode::LowLatencyMode(int fd) : fd_(fd) {
    serial_struct info{};
    // A flag that is already set leaves changed_ false, so the destructor does not touch it.
    if (::ioctl(fd_, TIOCGSERIAL, &info) != 0 || (info.flags & kLowLatencyFlag) != 0) {
        return;
    }
    oldFlags_ = info.flags;
    info.flags |= kLowLatencyFlag;
    changed_ = ::ioctl(fd_, TIOCSSERIAL, &info) == 0;
}

LowLatencyMode::~LowLatencyMode() {
    serial_struct info{};
    // The settings are read afresh so that only the flags are put back.
    if (!changed_ || ::ioctl(fd_, TIOCGSERIAL, &info) != 0) {
        return;
    }
    info.flags = oldFlags_;
    ::ioctl(fd_, TIOCSSERIAL, &info);
}

#else

LowLatencyMode::LowLatencyMode(int fd) : fd_(fd) {}
LowLatencyMode::~LowLatencyMode() = default;

#endif

}  // namespace vantel::platform::posix
