#pragma once

#include <termios.h>

#include <cstdint>

namespace vantel::platform::posix {

// The termios code of a speed in baud; false for a speed termios does not name, which is
// refused rather than rounded.
bool SpeedCode(uint32_t baud, speed_t& code);
// The speed in baud of a termios code; 0 for a code with no number here.
uint32_t BaudOf(speed_t code);

}  // namespace vantel::platform::posix
