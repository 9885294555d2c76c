/*
 * Converts dialog units to pixels: the font gives the base units, and MulDiv scales each edge by
 * them.
 */
#include "app/qt/dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <cstdlib>

namespace vantel::qt {
namespace {

constexpr int kLetterPairs = 26;
constexpr int kHorizontalUnitsPerBase = 4;
constexpr int kVerticalUnitsPerBase = 8;

}  // namespace

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Both divisions truncate: 330 pixels give 12, then 13 / 2 = 6.
    return {(letters / kLetterPairs + 1) / 2, metrics.ascent() + metrics.descent()};
}

int MulDiv(int a, int b, int c) {
    // Widened so that the product of two ints cannot overflow.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    // Rounds the magnitude and restores the sign after: -5 * 1 / 2 gives (5 + 1) / 2 = 3, so -3.
    const long long magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QRect MapDialogRect(const DialogRect& rect, BaseUnits units) {
    const int left = MulDiv(rect.x, units.x, kHorizontalUnitsPerBase);
    const int top = MulDiv(rect.y, units.y, kVerticalUnitsPerBase);
    const int right = MulDiv(rect.x + rect.cx, units.x, kHorizontalUnitsPerBase);
    const int bottom = MulDiv(rect.y + rect.cy, units.y, kVerticalUnitsPerBase);
    // At base 7, x 1 and cx 2 give edges 2 and 5, so width 3; scaling cx alone would give 4.
    return {left, top, right - left, bottom - top};
}

}  // namespace vantel::qt
