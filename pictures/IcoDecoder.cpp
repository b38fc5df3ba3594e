// Icon files: a directory of entries, each a bitmap without its file header (colour bits, then
// a 1-bit transparency mask) or a PNG file. The directory's sizes and offsets are checked for
// every entry; the entry shown is the one a Windows icon control takes for its standard 32 × 32
// icon: the entry nearest 32 × 32, of those the deepest, of those the first. It is shown at its
// own size. Bitmap entries are decoded here, PNG entries by Qt after a check of their chunks.
//
// A directory entry whose data lies past the end of the file ends early; a wrong field is not
// valid, and so is an entry whose data does not fit the size its directory entry gives.

#include "pictures/Formats.h"

#include <cstdlib>
#include <vector>

namespace pictures::detail {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

struct Entry {
    int width;
    int height;
    int depth;  // bits per pixel as the directory tells, for choosing
    std::uint32_t size;
    std::uint32_t offset;
};

std::vector<Entry> ReadDirectory(const Fields& f) {
    static constexpr char kHeader[] = {0, 0, 1, 0};
    if (f.Size() < 6) {
        if (StartsLike(f.Bytes(), std::string_view(kHeader, 4)))
            ThrowReadError();
        f.NotValid();
    }
    if (f.U16(0) != 0 || f.U16(2) != 1 || f.U16(4) == 0)
        f.NotValid();
    const unsigned count = f.U16(4);
    const std::uint64_t directoryEnd = 6 + 16 * std::uint64_t{count};
    f.Need(directoryEnd);
    std::vector<Entry> entries;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t at = 6 + 16 * std::uint64_t{i};
        Entry e{};
        e.width = f.U8(at) == 0 ? 256 : f.U8(at);
        e.height = f.U8(at + 1) == 0 ? 256 : f.U8(at + 1);
        const unsigned colors = f.U8(at + 2);
        const unsigned bits = f.U16(at + 6);
        e.depth = static_cast<int>(bits != 0 ? bits : colors == 0 ? 8 : std::bit_width(colors) - 1);
        e.size = f.U32(at + 8);
        e.offset = f.U32(at + 12);
        if (e.size == 0 || e.offset < directoryEnd)
            f.NotValid();
        f.Need(std::uint64_t{e.offset} + e.size);
        entries.push_back(e);
    }
    return entries;
}

const Entry& Choose(const std::vector<Entry>& entries) {
    const Entry* best = &entries.front();
    auto distance = [](const Entry& e) { return std::abs(e.width - 32) + std::abs(e.height - 32); };
    for (const Entry& e : entries) {
        if (distance(e) < distance(*best) ||
            (distance(e) == distance(*best) && e.depth > best->depth))
            best = &e;
    }
    return *best;
}

QImage LoadPngEntry(const Fields& f, std::string_view png) {
    const Fields p(png, kIconNotValid);
    // Signature, then the header chunk: length 13, "IHDR", width, height.
    if (!p.Has(0, 8 + 8 + 13 + 4) || p.BigU32(8) != 13 || p.Slice(12, 4) != "IHDR")
        f.NotValid();
    const std::uint32_t width = p.BigU32(16), height = p.BigU32(20);
    if (width == 0 || height == 0 || width > kMaxIconSide || height > kMaxIconSide)
        f.NotValid();
    // Every chunk inside the entry, up to the end chunk.
    std::uint64_t at = 8;
    for (;;) {
        if (!p.Has(at, 12))
            f.NotValid();
        const std::uint64_t length = p.BigU32(at);
        if (!p.Has(at, 12 + length))
            f.NotValid();
        if (p.Slice(at + 4, 4) == "IEND")
            break;
        at += 12 + length;
    }
    QImage image = DecodeWithQt(png, "png");
    if (image.isNull())
        f.NotValid();
    return image;
}

QImage LoadBitmapEntry(const Fields& f, std::string_view dib) {
    const Fields d(dib, kIconNotValid);
    if (!d.Has(0, 40))
        f.NotValid();
    const std::uint32_t header = d.U32(0);
    const std::int32_t width = d.I32(4);
    const std::int32_t storedHeight = d.I32(8);  // colour bits and mask together
    const unsigned planes = d.U16(12);
    const unsigned bits = d.U16(14);
    const std::uint32_t compression = d.U32(16);
    const std::uint32_t colorsUsed = d.U32(32);
    if (header != 40 && header != 108 && header != 124)
        f.NotValid();
    if (width <= 0 || width > kMaxIconSide || storedHeight <= 0 || storedHeight % 2 != 0 ||
        storedHeight / 2 > kMaxIconSide)
        f.NotValid();
    if (planes > 1 || compression != 0)
        f.NotValid();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        f.NotValid();
    if (bits <= 8 && colorsUsed > (1u << bits))
        f.NotValid();
    const int height = storedHeight / 2;
    const std::uint64_t paletteEntries = bits <= 8 ? (colorsUsed ? colorsUsed : 1u << bits) : 0;
    const std::uint64_t paletteAt = header;
    const std::uint64_t pixelsAt = paletteAt + 4 * paletteEntries;
    const std::uint64_t stride = (std::uint64_t{static_cast<unsigned>(width)} * bits + 31) / 32 * 4;
    const std::uint64_t maskAt = pixelsAt + stride * static_cast<unsigned>(height);
    const std::uint64_t maskStride = (static_cast<unsigned>(width) + 31) / 32 * 4;
    const bool hasMask = d.Has(maskAt, maskStride * static_cast<unsigned>(height));
    // The mask may be left out only where the colour bits carry alpha.
    if (!d.Has(pixelsAt, maskAt - pixelsAt) || (!hasMask && bits != 32))
        f.NotValid();

    std::vector<QRgb> palette(paletteEntries);
    for (std::uint64_t i = 0; i < paletteEntries; ++i) {
        const std::uint64_t at = paletteAt + 4 * i;
        palette[i] = qRgb(d.U8(at + 2), d.U8(at + 1), d.U8(at));
    }
    const auto* data = reinterpret_cast<const unsigned char*>(dib.data());
    // 32-bit entries whose alpha is not all zero carry their own transparency.
    bool usesAlpha = false;
    if (bits == 32) {
        for (std::uint64_t i = 0; i < stride * static_cast<unsigned>(height); i += 4)
            usesAlpha = usesAlpha || data[pixelsAt + i + 3] != 0;
    }

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        f.NotValid();
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;  // rows are stored bottom-up
        const unsigned char* px = data + pixelsAt + stride * static_cast<unsigned>(row);
        const unsigned char* mask = data + maskAt + maskStride * static_cast<unsigned>(row);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb c = 0;
            int alpha = 255;
            switch (bits) {
                case 1:
                case 4:
                case 8: {
                    const unsigned perByte = 8 / bits;
                    const unsigned byte = px[static_cast<unsigned>(x) / perByte];
                    const unsigned shift = 8 - bits * (static_cast<unsigned>(x) % perByte + 1);
                    const unsigned index = (byte >> shift) & ((1u << bits) - 1);
                    c = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                    break;
                }
                case 24:
                    c = qRgb(px[3 * x + 2], px[3 * x + 1], px[3 * x]);
                    break;
                default:
                    c = qRgb(px[4 * x + 2], px[4 * x + 1], px[4 * x]);
                    if (usesAlpha)
                        alpha = px[4 * x + 3];
                    break;
            }
            if (!usesAlpha && hasMask && (mask[x / 8] >> (7 - x % 8)) & 1)
                alpha = 0;
            out[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), alpha));
        }
    }
    return image;
}

}  // namespace

QImage LoadIcon(std::string_view bytes) {
    const Fields f(bytes, kIconNotValid);
    const std::vector<Entry> entries = ReadDirectory(f);
    const Entry& chosen = Choose(entries);
    const std::string_view data = f.Slice(chosen.offset, chosen.size);
    if (StartsLike(data, std::string_view(kPngSignature, 8)) && data.size() >= 8)
        return LoadPngEntry(f, data);
    return LoadBitmapEntry(f, data);
}

}  // namespace pictures::detail
