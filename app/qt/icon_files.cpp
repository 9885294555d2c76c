// Writes the window's icon as the PNG files of a desktop's icon theme:
// <folder>/<size>x<size>/apps/<name>.png for every size a menu may ask for.
#include <QDir>
#include <QString>
#include <array>
#include <iostream>

#include "app/qt/window_icon.h"

namespace {

constexpr std::array<int, 7> kThemeSizes = {16, 24, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vantel_icon_files FOLDER NAME\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int size : kThemeSizes) {
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(sizeFolder, name);
        if (!QDir().mkpath(sizeFolder) || !vantel::qt::DrawWindowIcon(size).save(file, "PNG")) {
            std::cerr << "vantel_icon_files: cannot write " << file.toStdString() << '\n';
            return 1;
        }
    }
    return 0;
}
