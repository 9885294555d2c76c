#pragma once

#include <string>
#include <vector>

namespace vantel::platform::win32 {

// The COM names that the registry lists under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM,
// in registry order. Empty when the key is missing. Blocks only on the registry.
std::vector<std::string> ListSerialPorts();

}  // namespace vantel::platform::win32
