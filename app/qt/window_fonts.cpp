/*
 * Chooses fonts from what is installed and fits them to the sizes the dialog template asks for.
 * DialogFont picks a family by name at a fixed point size, while CellFont measures the system face
 * and adjusts pixel size first and stretch second. FontFor maps a template role to one of the two.
 */
#include "app/qt/window_fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace vantel::qt {
namespace {

// Humanist sans-serif faces drawn like Myriad, most alike first.
const QStringList kMyriadLikeFamilies = {
    QStringLiteral("Source Sans 3"), QStringLiteral("Source Sans Pro"),
    QStringLiteral("PT Sans"),       QStringLiteral("Open Sans"),
    QStringLiteral("Noto Sans"),     QStringLiteral("Liberation Sans"),
    QStringLiteral("DejaVu Sans"),
};

constexpr int kSmallestPixelSize = 4;
// Qt's stretch is a percentage of the natural width.
constexpr int kStretchUnscaled = 100;
constexpr int kStretchMin = 1;
constexpr int kStretchMax = 4000;

QString SansFamily() {
    QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    general.setStyleHint(QFont::SansSerif);
    return general.family();
}

// Leading is left out, since it is space between lines and not part of the cell.
int CellHeight(const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.ascent() + metrics.descent();
}

}  // namespace

QFont DialogFont() {
    QString family = SansFamily();
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(QString::fromUtf8(kDialogFontFamily.data(),
                                             static_cast<qsizetype>(kDialogFontFamily.size())))) {
        family = QString::fromUtf8(kDialogFontFamily.data(),
                                   static_cast<qsizetype>(kDialogFontFamily.size()));
    } else {
        // The search follows the order of the list, so its first installed entry wins; with no
        // match the system family stays.
        const auto alike = std::find_if(kMyriadLikeFamilies.begin(), kMyriadLikeFamilies.end(),
                                        [&](const QString& f) { return installed.contains(f); });
        if (alike != kMyriadLikeFamilies.end()) {
            family = *alike;
        }
    }
    QFont font(family, kDialogFontPointSize, QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont CellFont(int cellHeight, int averageWidth, int weight) {
    QFont font(SansFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(static_cast<QFont::Weight>(weight));
    int size = std::max(cellHeight, kSmallestPixelSize);
    font.setPixelSize(size);
    // Steps down until the cell fits. For a height of 20 and a face whose cell is 1.25 times its
    // pixel size, 20 gives 25 and the loop ends at 16. It stops at the smallest size even if that
    // is still too tall.
    while (size > kSmallestPixelSize && CellHeight(font) > cellHeight) {
        font.setPixelSize(--size);
    }
    // Measured only now, because the natural width depends on the final size. A wanted width of 6
    // against a natural 8 gives 100 * 6 / 8 = 75 percent; a width of 0 keeps the face unstretched.
    const int natural = QFontMetrics(font).averageCharWidth();
    if (natural > 0 && averageWidth > 0) {
        font.setStretch(
            std::clamp(kStretchUnscaled * averageWidth / natural, kStretchMin, kStretchMax));
    }
    return font;
}

QFont FontFor(FontRole role) {
    for (const FontSpec& font : kFonts) {
        if (font.role == role) {
            return CellFont(font.height, font.width, font.weight);
        }
    }
    // Reached by a role that has no entry in kFonts.
    return DialogFont();
}

}  // namespace vantel::qt
