#pragma once

#include <QIcon>
#include <QImage>

namespace vantel::qt {

// The window's icon, drawn at 16, 32 and 48 pixels: a device with an arrow going into it.
QIcon WindowIcon();

// The same picture at any size, square. Needs no application object, so a build step can write
// the icon files that a desktop's menu shows.
QImage DrawWindowIcon(int size);

}  // namespace vantel::qt
