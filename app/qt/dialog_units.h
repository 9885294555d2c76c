#pragma once

#include <QFont>
#include <QRect>

#include "app/dialog_template.h"

namespace vantel::qt {

// A dialog's base units in pixels: horizontal, a quarter of them per dialog unit; vertical, an
// eighth.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

// The base units of a dialog font as Windows computes them: the width of "A".."Z" and
// "a".."z" halved per letter pair and rounded ((width / 26 + 1) / 2), and the character height
// (ascent + descent).
BaseUnits BaseUnitsOf(const QFont& font);

// a * b / c rounded half away from zero, as the Windows MulDiv. c must not be 0.
int MulDiv(int a, int b, int c);

// The pixel rectangle of a dialog-unit rectangle: each edge converted on its own, as
// MapDialogRect does, so neighbouring controls keep their shared edges.
QRect MapDialogRect(const DialogRect& rect, BaseUnits units);

}  // namespace vantel::qt
