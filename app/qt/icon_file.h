#pragma once

#include <cstdint>
#include <vector>

namespace vantel::qt {

// The window's icon as a Windows icon file: the drawing at 16, 32 and 48 pixels, each in 16 and
// in 256 colours, for the native window's icon resource.
std::vector<uint8_t> WindowIconFile();

}  // namespace vantel::qt
