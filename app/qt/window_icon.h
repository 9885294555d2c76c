#pragma once

#include <QIcon>

namespace vantel::qt {

// The window's icon, drawn at 16, 32 and 48 pixels: a device with an arrow going into it.
QIcon WindowIcon();

}  // namespace vantel::qt
