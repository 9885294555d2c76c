#pragma once

#include <string>
#include <vector>

namespace vantel::platform::posix {

// The tty devices that a USB device or real serial hardware stands behind, as "/dev/..." paths
// in natural order (ttyACM2 before ttyACM10).
std::vector<std::string> ListSerialPorts();

// Natural order of port names: runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace vantel::platform::posix
