/*
 * Builds an icon file in two passes. The first turns each entry into a complete image, either a
 * PNG file or a bitmap with its transparency mask; the second writes the directory and then the
 * images. The directory comes first in the file but needs each image's size and offset, so the
 * images must exist before it is written, and both loops keep the order of the entries.
 */
#include "tools/picturegen/picturegen.h"

#include <stdexcept>
#include <vector>

#include "tools/picturegen/Detail.h"

namespace picturegen {

using namespace detail;

// The upper limit comes from the 16-bit entry count in the file header.
std::string Ico(const std::vector<IconEntry>& entries) {
    if (entries.empty() || entries.size() > 0xFFFF)
        throw std::invalid_argument("picturegen: an icon needs entries");
    std::vector<std::string> images;
    for (const IconEntry& e : entries) {
        CheckSize(e.size, e.size, 256);
        if (e.png) {
            images.push_back(Png(e.size, e.size));
            continue;
        }
        const int bits = e.bits;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
            throw std::invalid_argument("picturegen: unsupported icon depth");
        Writer w;
        const std::vector<std::uint32_t> palette =
            bits <= 8 ? Palette(bits) : std::vector<std::uint32_t>{};
        std::string pixels;
        // Rows are stored from the bottom up, in the colour part and in the mask alike.
        for (int y = e.size - 1; y >= 0; --y)
            pixels += BitmapRow(e.size, e.size, bits, y, false, bits == 32);
        std::string mask;
        for (int y = e.size - 1; y >= 0; --y) {
            Writer row;
            unsigned acc = 0;
            for (int x = 0; x < e.size; ++x) {
                // One bit per pixel, leftmost in the highest bit, set where the picture is
                // transparent.
                acc = (acc << 1) | (IsHole(e.size, e.size, x, y) ? 1u : 0u);
                if (x % 8 == 7) {
                    row.U8(acc);
                    acc = 0;
                }
            }
            // Leftover bits move to the top of the byte: size 20 leaves 4 bits, shifted left by 4,
            // and the 3 bytes are then padded to 4.
            if (e.size % 8 != 0)
                row.U8(acc << (8 - e.size % 8));
            row.PadTo(4);
            mask += row.Out();
        }
        // The height is doubled because it covers the colour rows and the mask rows.
        InfoHeader(w, e.size, 2 * e.size, bits, 0,
                   static_cast<std::uint32_t>(pixels.size() + mask.size()), 0);
        WritePalette(w, palette, true);
        w.Bytes(pixels);
        w.Bytes(mask);
        images.push_back(w.Out());
    }
    Writer w;
    w.U16(0);
    w.U16(1);  // icon
    w.U16(static_cast<unsigned>(entries.size()));
    // Images start after the 6-byte header and 16 bytes per entry: at 38 for two entries.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IconEntry& e = entries[i];
        const int bits = e.png ? 32 : e.bits;
        // 256 does not fit in a byte and is stored as 0.
        w.U8(e.size == 256 ? 0 : static_cast<unsigned>(e.size));
        w.U8(e.size == 256 ? 0 : static_cast<unsigned>(e.size));
        // 2 or 16 colours for the small palettes; 0 from 8 bits up, as 256 would not fit.
        w.U8(bits < 8 ? 1u << bits : 0);
        w.U8(0);
        w.U16(1);
        w.U16(static_cast<unsigned>(bits));
        w.U32(static_cast<std::uint32_t>(images[i].size()));
        w.U32(offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& image : images)
        w.Bytes(image);
    return w.Out();
}

}  // namespace picturegen
