/*
 * Decodes the first image of an ICO file here when it is an uncompressed 24- or 32-bit bitmap,
 * reading the little-endian directory and bitmap header fields by byte offset. Any check that
 * fails hands the whole file to Qt's ICO decoder instead.
 */
#include "widgets/icon_image.h"

#include <cstddef>
#include <cstdint>

namespace {

// Reads `width` bytes at `at` as a little-endian number, highest byte shifted in first: bytes 0x34
// 0x12 with width 2 give 0x1234. There is no bounds check, so callers check the size first.
std::uint32_t Little(const ByteBlock& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

QImage QtDecoded(const ByteBlock& ico) {
    return QImage::fromData(ico.data(), static_cast<int>(ico.size()), "ICO");
}

}  // namespace

QImage IconImage(const ByteBlock& ico) {
    constexpr std::size_t kHeader = 6;
    constexpr std::size_t kEntry = 16;
    constexpr std::size_t kInfo = 40;  // BITMAPINFOHEADER
    if (ico.size() < kHeader + kEntry || Little(ico, 0, 2) != 0 || Little(ico, 2, 2) != 1 ||
        Little(ico, 4, 2) == 0) {
        return QtDecoded(ico);
    }
    // The first directory entry's image offset, 12 bytes into the entry.
    const std::size_t offset = Little(ico, kHeader + 12, 4);
    // Testing the offset against the size first keeps `ico.size() - offset` from wrapping around.
    if (offset > ico.size() || ico.size() - offset < kInfo || Little(ico, offset, 4) != kInfo) {
        return QtDecoded(ico);
    }
    const auto width = static_cast<std::int32_t>(Little(ico, offset + 4, 4));
    // The header height counts the colour rows and the mask rows together, so it must be even and
    // is halved below.
    const auto doubleHeight = static_cast<std::int32_t>(Little(ico, offset + 8, 4));
    const std::uint32_t bits = Little(ico, offset + 14, 2);
    const std::uint32_t compression = Little(ico, offset + 16, 4);
    if (width <= 0 || width > 256 || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight > 512 || (bits != 24 && bits != 32) || compression != 0) {
        return QtDecoded(ico);
    }
    const int height = doubleHeight / 2;
    // Rows are padded to whole 32-bit words: a 16-pixel 24-bit row takes (384+31)/32*4 = 48 bytes,
    // and its 1-bit mask row takes (16+31)/32*4 = 4 bytes.
    const std::size_t colourRow = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t maskRow = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t colours = offset + kInfo;
    const std::size_t mask = colours + colourRow * static_cast<std::size_t>(height);
    if (ico.size() < mask + maskRow * static_cast<std::size_t>(height)) return QtDecoded(ico);

    // Rows run bottom up. As Qt's decoder does: a 32-bit image carries its alpha, a 24-bit one
    // is opaque (its transparency mask is not read).
    QImage image(width, height, QImage::Format_ARGB32);
    const std::size_t step = bits / 8;
    for (int y = 0; y < height; ++y) {
        const std::size_t colourAt = colours + static_cast<std::size_t>(height - 1 - y) * colourRow;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t pixel = colourAt + static_cast<std::size_t>(x) * step;
            // Each pixel is stored blue, green, red, then alpha for 32 bits.
            const int alpha = bits == 32 ? ico[pixel + 3] : 255;
            line[x] = qRgba(ico[pixel + 2], ico[pixel + 1], ico[pixel], alpha);
        }
    }
    return image;
}
