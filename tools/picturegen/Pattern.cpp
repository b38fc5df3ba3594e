/*
 * Defines the test pattern and encodes it into the pieces a device-independent bitmap is made of.
 * PatternPixel is the single source of colour: BitmapRow samples it for each pixel of a row, and
 * IsHole derives transparency from it. For indexed depths the colour goes through the palette, so
 * the palette has to contain what the pattern can return at that depth.
 */
#include "tools/picturegen/picturegen.h"

#include <algorithm>
#include <stdexcept>

#include "tools/picturegen/Detail.h"

namespace picturegen {

namespace detail {

void CheckSize(int width, int height, int max) {
    if (width < 1 || height < 1 || width > max || height > max)
        throw std::invalid_argument("picturegen: picture size out of range");
}

// Asks for the pattern at 24 bits whatever the picture's own depth. There black occurs only in the
// checkered quarter, so the black quarter of a 1-bit picture stays opaque.
bool IsHole(int width, int height, int x, int y) {
    return PatternPixel(width, height, 24, x, y) == kBlack;
}

std::vector<std::uint32_t> Palette(int bits) {
    if (bits == 1)
        return {kBlack, kWhite};
    // Unused entries stay black. Entries up to 4 are set without a check, so depths other than 1
    // need at least 3 bits.
    std::vector<std::uint32_t> palette(std::size_t{1} << bits, kBlack);
    palette[1] = kWhite;
    palette[2] = kRed;
    palette[3] = kGreen;
    palette[4] = kBlue;
    return palette;
}

unsigned PaletteIndex(int bits, std::uint32_t rgb) {
    const std::vector<std::uint32_t> palette = Palette(bits);
    // The first match wins, so black is 0 despite the black filler. A colour that is absent would
    // yield the palette's size, which is not a valid index.
    return static_cast<unsigned>(std::find(palette.begin(), palette.end(), rgb) - palette.begin());
}

void WritePalette(Writer& w, const std::vector<std::uint32_t>& palette, bool quads) {
    for (const std::uint32_t rgb : palette) {
        w.U8(Blue(rgb));
        w.U8(Green(rgb));
        w.U8(Red(rgb));
        if (quads)
            w.U8(0);
    }
}

std::string BitmapRow(int width, int height, int bits, int y, bool v5Masks, bool iconAlpha) {
    Writer row;
    unsigned acc = 0;
    int filled = 0;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t rgb = PatternPixel(width, height, bits, x, y);
        switch (bits) {
            case 1:
            case 4:
            case 8:
                // The left pixel ends up in the higher bits: at 4 bits, red (2) then green (3)
                // gives 0x23.
                acc = (acc << bits) | PaletteIndex(bits, rgb);
                filled += bits;
                if (filled == 8) {
                    row.U8(acc);
                    acc = 0;
                    filled = 0;
                }
                break;
            case 16:
                // Pure green is 0x07E0 with six green bits and 0x03E0 with five.
                if (v5Masks)
                    row.U16(((Red(rgb) >> 3) << 11) | ((Green(rgb) >> 2) << 5) | (Blue(rgb) >> 3));
                else
                    row.U16(((Red(rgb) >> 3) << 10) | ((Green(rgb) >> 3) << 5) | (Blue(rgb) >> 3));
                break;
            case 24:
                row.U8(Blue(rgb));
                row.U8(Green(rgb));
                row.U8(Red(rgb));
                break;
            default:  // 32
                row.U8(Blue(rgb));
                row.U8(Green(rgb));
                row.U8(Red(rgb));
                // The icon's alpha takes precedence over the masks flag.
                if (iconAlpha)
                    row.U8(IsHole(width, height, x, y) ? 0 : 0xFF);
                else
                    row.U8(v5Masks ? 0xFF : 0);
                break;
        }
    }
    // A partly filled byte keeps its pixels at the top: three 4-bit pixels leave one, moved to the
    // upper half.
    if (filled > 0)
        row.U8(acc << (8 - filled));
    // The writer holds this row alone, so padding is relative to the row: three 24-bit pixels take
    // 9 bytes, padded to 12.
    row.PadTo(4);
    return row.Out();
}

void InfoHeader(Writer& w, int width, int height, int bits, unsigned compression,
                std::uint32_t imageSize, std::uint32_t colors) {
    w.U32(40);
    w.I32(width);
    w.I32(height);
    w.U16(1);
    w.U16(static_cast<unsigned>(bits));
    w.U32(compression);
    w.U32(imageSize);
    // 96 / 0.0254 is about 3779.5, rounded up.
    w.I32(3780);  // 96 dpi in pixels per metre
    w.I32(3780);
    w.U32(colors);
    w.U32(0);
}

}  // namespace detail

using namespace detail;

// Halves round down, so with width 5 the left part has columns 0 and 1. A 1 × 1 picture lies
// wholly in the checkered quarter and is white.
std::uint32_t PatternPixel(int width, int height, int bits, int x, int y) {
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (right && bottom)
        return (x + y) % 2 == 0 ? kWhite : kBlack;
    if (bits == 1)
        return !right && !bottom ? kBlack : kWhite;
    if (!bottom)
        return right ? kGreen : kRed;
    return kBlue;
}

// A size past the end returns the whole file.
std::string Truncated(std::string_view file, std::size_t size) {
    return std::string(file.substr(0, std::min(size, file.size())));
}

}  // namespace picturegen
