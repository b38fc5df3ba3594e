// Bitmap files: the checks that Qt's reader does not make. It decodes a bitmap whose pixel data
// is cut short (leaving rows uninitialised), cannot tell a short file from a bad one, and takes
// content of another format, so every field is checked here and Qt only decodes what passed.
//
// The line between the two errors: a field that is present but wrong makes the file not valid;
// a file that ends before a field, the palette or the pixel data it needs ends early.

#include "pictures/Formats.h"

#include <cstdlib>

namespace pictures::detail {

namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Walks run-length encoded pixel data from `at` to its end-of-bitmap marker.
void WalkRle(const Fields& f, std::uint64_t at, bool rle4) {
    for (;;) {
        f.Need(at + 2);
        const unsigned count = f.U8(at);
        const unsigned code = f.U8(at + 1);
        at += 2;
        if (count != 0 || code == 0)
            continue;  // an encoded run, or the end of a line
        if (code == 1)
            return;  // end of bitmap
        if (code == 2) {
            at += 2;  // a move: two offset bytes
            continue;
        }
        // Absolute mode: `code` pixels, padded to a whole word.
        std::uint64_t bytes = rle4 ? (code + 1) / 2 : code;
        bytes += bytes % 2;
        f.Need(at + bytes);
        at += bytes;
    }
}

void CheckBitmap(const Fields& f) {
    if (f.Size() < 2) {
        if (StartsLike(f.Bytes(), "BM"))
            ThrowReadError();
        f.NotValid();
    }
    if (f.U8(0) != 'B' || f.U8(1) != 'M')
        f.NotValid();
    // The file size field at offset 2 is often wrong in files that load elsewhere: not read.
    f.Need(18);
    const std::uint32_t header = f.U32(14);
    if (header != 12 && header != 40 && header != 52 && header != 56 && header != 64 &&
        header != 108 && header != 124)
        f.NotValid();
    f.Need(14 + std::uint64_t{header});

    const bool core = header == 12;
    std::int64_t width = 0, height = 0;
    unsigned planes = 0, bits = 0;
    std::uint32_t compression = kRgb, colorsUsed = 0;
    if (core) {
        width = f.U16(18);
        height = f.U16(20);
        planes = f.U16(22);
        bits = f.U16(24);
        if (width == 0 || height == 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
            f.NotValid();
    } else {
        width = f.I32(18);
        height = f.I32(22);
        planes = f.U16(26);
        bits = f.U16(28);
        compression = f.U32(30);
        colorsUsed = f.U32(46);
        if (width <= 0 || height == 0)
            f.NotValid();
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            f.NotValid();
        const bool compressionFits = compression == kRgb || (compression == kRle8 && bits == 8) ||
                                     (compression == kRle4 && bits == 4) ||
                                     (compression == kBitFields && (bits == 16 || bits == 32));
        if (!compressionFits)
            f.NotValid();
        // Run-length data always runs bottom-up.
        if (height < 0 && (compression == kRle8 || compression == kRle4))
            f.NotValid();
        if (bits <= 8 && colorsUsed > (1u << bits))
            f.NotValid();
    }
    if (planes != 1)
        f.NotValid();
    height = std::abs(height);
    if (width * height > kMaxBitmapPixels)
        f.NotValid();

    std::uint64_t headersEnd = 14 + std::uint64_t{header};
    if (compression == kBitFields && header == 40)
        headersEnd += 12;  // three colour masks follow the header
    std::uint64_t palette = 0;
    if (bits <= 8)
        palette = colorsUsed != 0 ? colorsUsed : 1u << bits;
    f.Need(headersEnd + palette * (core ? 3 : 4));

    const std::uint64_t offset = f.U32(10);
    if (offset < headersEnd)
        f.NotValid();
    if (compression == kRle8 || compression == kRle4) {
        WalkRle(f, offset, compression == kRle4);
    } else {
        const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
        f.Need(offset + stride * static_cast<std::uint64_t>(height));
    }
}

}  // namespace

QImage LoadBitmap(std::string_view bytes) {
    if (bytes.empty())
        return QImage();  // an empty file is an empty picture
    const Fields f(bytes, kBitmapNotValid);
    CheckBitmap(f);
    QImage image = DecodeWithQt(bytes, "bmp");
    if (image.isNull())
        f.NotValid();
    return image;
}

}  // namespace pictures::detail
