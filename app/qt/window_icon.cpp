#include "app/qt/window_icon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <array>

namespace vantel::qt {
namespace {

constexpr std::array<int, 3> kIconSizes = {16, 32, 48};

// Drawn on a 48-unit grid and scaled, so every size has the same picture.
constexpr qreal kGrid = 48.0;

}  // namespace

QImage DrawWindowIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kGrid, size / kGrid);

    // The device: a rounded body with a screen.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1F, 0x3A, 0x5F));
    painter.drawRoundedRect(QRectF(8, 4, 32, 40), 6, 6);
    painter.setBrush(QColor(0x9F, 0xD3, 0xF5));
    painter.drawRoundedRect(QRectF(13, 9, 22, 16), 2, 2);

    // The arrow: firmware going in.
    painter.setBrush(QColor(0xF5, 0x9E, 0x0B));
    const QPolygonF arrow({QPointF(20, 27), QPointF(28, 27), QPointF(28, 33), QPointF(33, 33),
                           QPointF(24, 42), QPointF(15, 33), QPointF(20, 33)});
    painter.drawPolygon(arrow);
    return image;
}

QIcon WindowIcon() {
    QIcon icon;
    for (const int size : kIconSizes) {
        icon.addPixmap(QPixmap::fromImage(DrawWindowIcon(size)));
    }
    return icon;
}

}  // namespace vantel::qt
