#pragma once

#include <QFont>

#include "app/dialog_template.h"

namespace vantel::qt {

// The dialog font: 9 point "Myriad Pro" where it is installed, else the closest sans-serif face
// found (similar proportions first, then the system's sans-serif).
QFont DialogFont();

// A font as CreateFontA makes it from a cell height, an average character width and a weight,
// with no face name: the system's sans-serif face at the largest pixel size whose cell height
// (ascent + descent) fits the height, stretched so that its average character width is the
// width.
QFont CellFont(int cellHeight, int averageWidth, int weight);

// The font of a role of the dialog template.
QFont FontFor(FontRole role);

}  // namespace vantel::qt
