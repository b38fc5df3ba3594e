/*
 * Builds a complete BMP file in memory from a generated test pattern, in core, info or V5 header
 * form. The pixel data is made first, because the headers in front of it need its size. The file
 * header, info header, optional V5 fields, palette and pixels are then appended in that order, and
 * the offset computed beforehand must match what is actually written. RLE rows go through
 * EncodeRleRow, which leaves the end-of-line and end-of-bitmap marks to its caller.
 */
#include "tools/picturegen/picturegen.h"

#include <stdexcept>
#include <vector>

#include "tools/picturegen/Detail.h"

namespace picturegen {

using namespace detail;

namespace {

// Run-length encoding of one row of palette indices (RLE8, or RLE4 with 4 bits): runs of two or
// more equal pixels as encoded runs, other stretches in absolute mode.
void EncodeRleRow(Writer& out, const std::vector<unsigned>& px, int bits) {
    std::size_t x = 0;
    const std::size_t n = px.size();
    while (x < n) {
        std::size_t run = 1;
        // The run length is stored in one byte, so 300 equal pixels become runs of 255 and 45.
        while (x + run < n && run < 255 && px[x + run] == px[x])
            ++run;
        if (run >= 2) {
            out.U8(static_cast<unsigned>(run));
            // RLE4 fills a run from the two nibbles in turn, so both hold the same index: 5 gives
            // 0x55.
            out.U8(bits == 8 ? px[x] : (px[x] << 4) | px[x]);
            x += run;
            continue;
        }
        // A stretch without runs, up to the next run of two.
        std::size_t end = x + 1;
        // Stops where a pair begins, since that pair is cheaper as a run. For 1 2 3 3 the stretch
        // is 1 2, and the next pass encodes 3 3.
        while (end < n && end - x < 255 && !(end + 1 < n && px[end] == px[end + 1]))
            ++end;
        const std::size_t count = end - x;
        // After a zero byte, the counts 0, 1 and 2 mean end of line, end of bitmap and delta.
        // Stretches of one or two pixels are therefore written as runs of length 1.
        if (count < 3) {
            for (std::size_t i = x; i < end; ++i) {
                out.U8(1);
                out.U8(bits == 8 ? px[i] : px[i] << 4);
            }
        } else {
            out.U8(0);
            out.U8(static_cast<unsigned>(count));
            std::size_t bytes = 0;
            if (bits == 8) {
                for (std::size_t i = x; i < end; ++i)
                    out.U8(px[i]);
                bytes = count;
            } else {
                for (std::size_t i = x; i < end; i += 2)
                    out.U8((px[i] << 4) | (i + 1 < end ? px[i + 1] : 0));
                // Two pixels share a byte, rounded up: 5 pixels take 3 bytes, and the padding
                // below makes that 4.
                bytes = (count + 1) / 2;
            }
            // Absolute stretches must end on a 16-bit boundary, or the decoder reads the next code
            // from the wrong byte.
            if (bytes % 2 != 0)
                out.U8(0);
        }
        x = end;
    }
}

}  // namespace

std::string Bmp(const BmpOptions& options) {
    CheckSize(options.width, options.height, 16384);
    const int bits = options.bits;
    const bool core = options.header == BmpHeader::Core;
    const bool v5 = options.header == BmpHeader::V5;
    // The core header has no field for compression and no signed height, so it is refused 16 and
    // 32 bits, RLE and top-down rows.
    const bool depthOk =
        bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!core && (bits == 16 || bits == 32));
    if (!depthOk || (options.rle && bits != 8 && bits != 4) || (options.rle && options.topDown) ||
        (core && (options.rle || options.topDown)))
        throw std::invalid_argument("picturegen: unsupported bitmap layout");

    // Pixel data, rows bottom-up unless top-down.
    Writer data;
    for (int i = 0; i < options.height; ++i) {
        // For a height of 160, the first stored row is y = 159 when bottom-up and y = 0 when
        // top-down.
        const int y = options.topDown ? i : options.height - 1 - i;
        if (options.rle) {
            std::vector<unsigned> px;
            for (int x = 0; x < options.width; ++x)
                px.push_back(
                    PaletteIndex(bits, PatternPixel(options.width, options.height, bits, x, y)));
            EncodeRleRow(data, px, bits);
            data.U8(0);
            data.U8(i + 1 == options.height ? 1 : 0);  // end of line, or end of bitmap
        } else {
            data.Bytes(BitmapRow(options.width, options.height, bits, y, v5, false));
        }
    }

    const bool masks = v5 && (bits == 16 || bits == 32);
    const std::vector<std::uint32_t> palette =
        bits <= 8 ? Palette(bits) : std::vector<std::uint32_t>{};
    const std::uint32_t headerSize = core ? 12 : v5 ? 124 : 40;
    const std::uint32_t paletteSize = static_cast<std::uint32_t>(palette.size()) * (core ? 3u : 4u);
    // With 24 bits and the 40-byte header there is no palette, so the pixels start at 14 + 40 + 0
    // = 54.
    const std::uint32_t offset = 14 + headerSize + paletteSize;

    Writer w;
    w.Bytes("BM");
    w.U32(offset + static_cast<std::uint32_t>(data.Size()));
    w.U32(0);
    w.U32(offset);
    // A negative height marks top-down rows.
    const int storedHeight = options.topDown ? -options.height : options.height;
    if (core) {
        w.U32(12);
        w.U16(static_cast<unsigned>(options.width));
        w.U16(static_cast<unsigned>(options.height));
        w.U16(1);
        w.U16(static_cast<unsigned>(bits));
    } else {
        // 1 is RLE8, 2 is RLE4, 3 says that channel masks are given, and 0 is uncompressed.
        const unsigned compression = options.rle ? (bits == 8 ? 1 : 2) : masks ? 3 : 0;
        const std::size_t start = w.Size();
        InfoHeader(w, options.width, storedHeight, bits, compression,
                   static_cast<std::uint32_t>(data.Size()), 0);
        if (v5) {
            // The size field comes first in the header and is overwritten here, as V5 extends the
            // 40-byte header. The fields below add 16 + 4 + 36 + 12 + 4 + 12 = 84 bytes, giving
            // 124.
            w.PatchU32(start, 124);
            if (bits == 16) {
                // Five bits of red, six of green, five of blue, and no alpha.
                w.U32(0xF800);
                w.U32(0x07E0);
                w.U32(0x001F);
                w.U32(0);
            } else {
                w.U32(0x00FF0000);
                w.U32(0x0000FF00);
                w.U32(0x000000FF);
                w.U32(bits == 32 ? 0xFF000000u : 0);
            }
            w.U32(0x73524742);  // 'sRGB'
            w.Zeros(36);        // end points
            w.Zeros(12);        // gamma
            w.U32(4);           // rendering intent: images
            w.Zeros(12);        // no profile
        }
    }
    // Core palette entries take 3 bytes and the others 4, in step with paletteSize; otherwise the
    // stored pixel offset would be wrong.
    WritePalette(w, palette, !core);
    w.Bytes(data.Out());
    return w.Out();
}

}  // namespace picturegen
