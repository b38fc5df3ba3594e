/*
 * Builds a PNG file of the pattern with transparency, without a compression library. Png lays out
 * the rows as raw bytes, wraps them in a zlib stream of uncompressed blocks and puts that into
 * chunks, each with its own checksum. Multi-byte numbers are big-endian except the block lengths
 * inside the deflate data, which are little-endian.
 */
#include "tools/picturegen/picturegen.h"

#include <algorithm>

#include "tools/picturegen/Detail.h"

namespace picturegen {

using namespace detail;

namespace {

std::uint32_t Crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= static_cast<unsigned char>(ch);
        // Subtracting the low bit from zero gives all ones or all zeros, so the polynomial is
        // applied only when that bit was set.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void BigEndian32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// The length covers the data alone, the checksum the type as well.
void PngChunk(std::string& out, std::string_view type, std::string_view data) {
    BigEndian32(out, static_cast<std::uint32_t>(data.size()));
    std::string typed(type);
    typed.append(data);
    out.append(typed);
    BigEndian32(out, Crc32(typed));
}

}  // namespace

std::string Png(int width, int height) {
    CheckSize(width, height, 4096);
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = PatternPixel(width, height, 24, x, y);
            raw += static_cast<char>(Red(rgb));
            raw += static_cast<char>(Green(rgb));
            raw += static_cast<char>(Blue(rgb));
            raw += static_cast<char>(IsHole(width, height, x, y) ? 0 : 0xFF);
        }
    }
    // A zlib stream of stored deflate blocks.
    std::string zlib = "\x78\x01";
    std::size_t at = 0;
    do {
        // A stored block's length has 16 bits. A 200 × 200 picture has 160200 raw bytes and splits
        // into 65535, 65535 and 29130; only the last block carries the final flag.
        const std::size_t len = std::min<std::size_t>(raw.size() - at, 65535);
        zlib += static_cast<char>(at + len == raw.size() ? 1 : 0);
        zlib += static_cast<char>(len & 0xFF);
        zlib += static_cast<char>(len >> 8);
        // The length is repeated with its bits inverted, as the format requires.
        zlib += static_cast<char>(~len & 0xFF);
        zlib += static_cast<char>((~len >> 8) & 0xFF);
        zlib.append(raw, at, len);
        at += len;
    } while (at < raw.size());
    // Adler-32 of the raw bytes, without the block headers; reducing at each step keeps the sums
    // within 16 bits.
    std::uint32_t a = 1, b = 0;
    for (const char ch : raw) {
        a = (a + static_cast<unsigned char>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    BigEndian32(zlib, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    BigEndian32(ihdr, static_cast<std::uint32_t>(width));
    BigEndian32(ihdr, static_cast<std::uint32_t>(height));
    // The explicit length is needed because the literal contains zero bytes.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no interlace
    PngChunk(png, "IHDR", ihdr);
    PngChunk(png, "IDAT", zlib);
    PngChunk(png, "IEND", "");
    return png;
}

}  // namespace picturegen
