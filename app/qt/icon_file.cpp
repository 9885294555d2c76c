/*
 * Builds a Windows icon file in memory from the drawn window icon. Each size is rendered once and
 * encoded at both colour depths as a bitmap header, a palette, colour rows and a transparency
 * mask. The encoded images are collected first, because the directory at the front of the file
 * needs their lengths and offsets. All numbers are written low byte first, whatever the machine's
 * own byte order.
 */
#include "app/qt/icon_file.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <array>

#include "app/qt/window_icon.h"

namespace vantel::qt {
namespace {

constexpr std::array<int, 3> kSizes = {16, 32, 48};
constexpr std::array<int, 2> kBitsPerPixel = {4, 8};
// The mask has one bit per pixel, so partial transparency is lost: alpha 127 becomes fully
// transparent and 128 fully opaque.
constexpr int kOpaqueAlpha = 128;
constexpr uint32_t kBitmapHeaderBytes = 40;
constexpr uint32_t kDirectoryBytes = 6;
constexpr uint32_t kEntryBytes = 16;

// The 16 colours of the standard palette, then for 256 colours a 6 x 6 x 6 cube and 40 greys.
std::vector<QColor> Palette(int bitsPerPixel) {
    if (bitsPerPixel == 4) {
        return {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    }
    std::vector<QColor> colours;
    // Steps of 51 reach exactly 255 at 5, giving 216 colours. With the 40 greys that makes 256,
    // the number an 8-bit image must have because its header leaves the colour count at 0.
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                colours.emplace_back(r * 51, g * 51, b * 51);
            }
        }
    }
    for (int i = 0; i < 40; ++i) {
        colours.emplace_back(i * 255 / 39, i * 255 / 39, i * 255 / 39);
    }
    return colours;
}

// Index of the palette colour with the smallest squared RGB distance; alpha is ignored.
int Nearest(const std::vector<QColor>& palette, QColor colour) {
    int best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i].red() - colour.red();
        const int dg = palette[i].green() - colour.green();
        const int db = palette[i].blue() - colour.blue();
        const int distance = dr * dr + dg * dg + db * db;
        // Strictly less, so the first of equal entries wins: white in the 256-colour palette is
        // index 215, the cube's last colour, and not grey 255.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Rows are stored bottom up, each padded to 4 bytes.
uint32_t RowBytes(int size, int bitsPerPixel) {
    // Rounds the bits up to whole 32-bit words: 16 pixels at 4 bits are 64 bits, so 95 / 32 = 2
    // words or 8 bytes. A 48-pixel mask row has 48 bits and also takes 8 bytes.
    return static_cast<uint32_t>((size * bitsPerPixel + 31) / 32 * 4);
}

// Encodes one square picture; the width is taken for the height too.
std::vector<uint8_t> Image(const QImage& picture, int bitsPerPixel) {
    const int size = picture.width();
    const std::vector<QColor> palette = Palette(bitsPerPixel);
    std::vector<uint8_t> out;
    Put32(out, kBitmapHeaderBytes);
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, static_cast<uint32_t>(size * 2));  // the colour image and the mask
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bitsPerPixel));
    // These six fields bring the header to the 40 bytes it declares: 12 + 4 + 24.
    for (int i = 0; i < 6; ++i) {
        Put32(out, 0);  // no compression, sizes and colour counts left to the reader
    }
    for (const QColor& colour : palette) {
        // Palette entries are stored blue, green, red and a zero byte.
        out.insert(out.end(),
                   {static_cast<uint8_t>(colour.blue()), static_cast<uint8_t>(colour.green()),
                    static_cast<uint8_t>(colour.red()), 0});
    }
    const int pixelsPerByte = 8 / bitsPerPixel;
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(RowBytes(size, bitsPerPixel), 0);
        for (int x = 0; x < size; ++x) {
            const QColor colour = picture.pixelColor(x, y);
            // Transparent pixels get index 0, black, because Windows combines the colour image
            // with the screen by XOR where the mask is set, and black leaves the screen unchanged.
            const int index = colour.alpha() < kOpaqueAlpha ? 0 : Nearest(palette, colour);
            // The leftmost pixel takes the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
            // At 8 bits the shift is always 0.
            const int shift = (pixelsPerByte - 1 - x % pixelsPerByte) * bitsPerPixel;
            row[static_cast<size_t>(x / pixelsPerByte)] |= static_cast<uint8_t>(index << shift);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(RowBytes(size, 1), 0);
        for (int x = 0; x < size; ++x) {
            if (picture.pixelColor(x, y).alpha() < kOpaqueAlpha) {
                // A set bit means transparent, and the leftmost pixel is the top bit.
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

std::vector<uint8_t> WindowIconFile() {
    const QIcon icon = WindowIcon();
    std::vector<std::vector<uint8_t>> images;
    std::vector<std::pair<int, int>> shapes;
    for (int size : kSizes) {
        // The picture must come back at the requested size: Image writes the picture's own width,
        // while the directory entry below uses the requested one.
        const QImage picture =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int bits : kBitsPerPixel) {
            images.push_back(Image(picture, bits));
            shapes.emplace_back(size, bits);
        }
    }
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // an icon
    Put16(out, static_cast<uint32_t>(images.size()));
    // The first image follows the whole directory: 6 + 16 * 6 = 102 for the six images. The first
    // one, 16 pixels at 4 bits, takes 40 + 64 + 128 + 64 = 296 bytes, so the second starts at 398.
    uint32_t offset = kDirectoryBytes + kEntryBytes * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const auto [size, bits] = shapes[i];
        // Width and height have one byte each, enough for the sizes in kSizes.
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(static_cast<uint8_t>(bits == 4 ? 16 : 0));  // 0 stands for 256 colours
        out.push_back(0);
        Put16(out, 1);
        Put16(out, static_cast<uint32_t>(bits));
        Put32(out, static_cast<uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    // Must keep the order of the directory entries, whose offsets were summed in it.
    for (const std::vector<uint8_t>& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

}  // namespace vantel::qt
