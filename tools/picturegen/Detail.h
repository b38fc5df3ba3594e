// What the writers of the picture kinds share: the pattern's colours, a little-endian byte
// writer, and the pieces of device-independent bitmaps that bitmaps and icons both hold.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace picturegen::detail {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;

// Little-endian file writer.
class Writer {
  public:
    void U8(unsigned v) { out_ += static_cast<char>(v & 0xFF); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void I16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void Bytes(std::string_view b) { out_.append(b); }
    void Zeros(std::size_t n) { out_.append(n, '\0'); }
    void PadTo(std::size_t multiple) {
        while (out_.size() % multiple != 0)
            U8(0);
    }
    void PatchU16(std::size_t at, unsigned v) {
        out_[at] = static_cast<char>(v & 0xFF);
        out_[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    void PatchU32(std::size_t at, std::uint32_t v) {
        PatchU16(at, v & 0xFFFF);
        PatchU16(at + 2, v >> 16);
    }
    std::size_t Size() const { return out_.size(); }
    std::string& Out() { return out_; }

  private:
    std::string out_;
};

// Throws unless 1 <= width, height <= max.
void CheckSize(int width, int height, int max);

// Whether the pattern pixel is one of the transparent squares of icons and PNG files.
bool IsHole(int width, int height, int x, int y);

// Palette of the indexed depths; the pattern uses the first entries only.
std::vector<std::uint32_t> Palette(int bits);
unsigned PaletteIndex(int bits, std::uint32_t rgb);

inline unsigned Red(std::uint32_t rgb) {
    return (rgb >> 16) & 0xFF;
}
inline unsigned Green(std::uint32_t rgb) {
    return (rgb >> 8) & 0xFF;
}
inline unsigned Blue(std::uint32_t rgb) {
    return rgb & 0xFF;
}

// The palette as a bitmap stores it: blue, green, red, and with `quads` a fourth byte 0 (the core
// header's palette has three bytes an entry).
void WritePalette(Writer& w, const std::vector<std::uint32_t>& palette, bool quads);

// One stored row of an uncompressed bitmap, padded to 4 bytes: with `v5Masks` 16-bit pixels are
// 5-6-5 and the fourth byte of 32-bit ones is opaque; with `iconAlpha` that byte is 0 in the
// icon's transparent squares.
std::string BitmapRow(int width, int height, int bits, int y, bool v5Masks, bool iconAlpha);

// A BITMAPINFOHEADER-style header (40 bytes) of a device-independent bitmap.
void InfoHeader(Writer& w, int width, int height, int bits, unsigned compression,
                std::uint32_t imageSize, std::uint32_t colors);

// The COLORREF of the metafiles: 0x00BBGGRR.
inline std::uint32_t ColorRef(std::uint32_t rgb) {
    return (Blue(rgb) << 16) | (Green(rgb) << 8) | Red(rgb);
}

// The scene's coordinates in pixels: the picture split into 20 × 20 cells.
struct Scene {
    int w, h;
    int X(int cells) const { return w * cells / 20; }
    int Y(int cells) const { return h * cells / 20; }
    int FontHeight() const { return std::max(1, h / 6); }
};

}  // namespace picturegen::detail
