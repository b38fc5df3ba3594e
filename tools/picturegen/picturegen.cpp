/*
 * Builds BMP, ICO, PNG, WMF and EMF files in memory, byte by byte, without calling a graphics
 * library. The bitmap kinds take their colours pixel by pixel from PatternPixel, then pack them to
 * the wanted depth; the two metafile kinds record one drawing, laid out by Scene, as a sequence of
 * playback records. Bytes pass through small append-only writers, and a field whose value depends
 * on later data is either patched afterwards or written once that data has been built in a
 * separate buffer. Input that a format cannot hold raises std::invalid_argument before a file is
 * returned. No state outlives a call.
 */
#include "tools/picturegen/picturegen.h"

#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <stdexcept>

namespace picturegen {

namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;

// Little-endian file writer.
class Writer {
  public:
    // The mask keeps the low byte of a wider value, which U16 relies on when it passes v
    // unshifted.
    void U8(unsigned v) { out_ += static_cast<char>(v & 0xFF); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Negative values end up in two's complement, so -1 is stored as FF FF.
    void I16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void Bytes(std::string_view b) { out_.append(b); }
    void Zeros(std::size_t n) { out_.append(n, '\0'); }
    // Alignment counts from the start of this writer, not from the current row or record. Row
    // padding therefore needs a fresh Writer for each row.
    void PadTo(std::size_t multiple) {
        while (out_.size() % multiple != 0)
            U8(0);
    }
    // Overwrites bytes that were written earlier and does not grow the buffer, so both positions
    // must already exist.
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

// Each caller passes the limit of its own format. For Bmp it is 16384, where 32-bit pixels take 4
// * 2^28 = 2^30 bytes and still fit the 32-bit size fields; for Ico it is 256, the largest size a
// directory entry can express.
void CheckSize(int width, int height, int max) {
    if (width < 1 || height < 1 || width > max || height > max)
        throw std::invalid_argument("picturegen: picture size out of range");
}

// Whether the pattern pixel is one of the transparent squares of icons and PNG files.
bool IsHole(int width, int height, int x, int y) {
    // The depth is fixed at 24 on purpose. With 1 bit the top-left quarter is black too and would
    // turn transparent along with the checkerboard squares.
    return PatternPixel(width, height, 24, x, y) == kBlack;
}

// Palette of the indexed depths; the pattern uses the first entries only.
std::vector<std::uint32_t> Palette(int bits) {
    if (bits == 1)
        return {kBlack, kWhite};
    // The table has the full 2, 16 or 256 entries because the headers give a colour count of 0,
    // which readers take as the maximum for the depth. The assignments below need at least five
    // entries, hence the separate case for 1 bit.
    std::vector<std::uint32_t> palette(std::size_t{1} << bits, kBlack);
    palette[1] = kWhite;
    palette[2] = kRed;
    palette[3] = kGreen;
    palette[4] = kBlue;
    return palette;
}

unsigned PaletteIndex(int bits, std::uint32_t rgb) {
    const std::vector<std::uint32_t> palette = Palette(bits);
    // The first match wins, so black gives index 0 although the unused tail of the table is black
    // as well. A colour missing from the palette would give palette.size(), an index that does not
    // fit the depth; PatternPixel must keep to these five colours, and to black and white at 1
    // bit.
    return static_cast<unsigned>(std::find(palette.begin(), palette.end(), rgb) - palette.begin());
}

unsigned Red(std::uint32_t rgb) {
    return (rgb >> 16) & 0xFF;
}
unsigned Green(std::uint32_t rgb) {
    return (rgb >> 8) & 0xFF;
}
unsigned Blue(std::uint32_t rgb) {
    return rgb & 0xFF;
}

// One stored row of an uncompressed bitmap, padded to 4 bytes. `alpha` gives the fourth byte
// of 32-bit pixels.
std::string BitmapRow(int width, int height, int bits, int y, bool v5_masks, bool icon_alpha) {
    // A writer of its own makes PadTo(4) below measure this row alone.
    Writer row;
    unsigned acc = 0;
    int filled = 0;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t rgb = PatternPixel(width, height, bits, x, y);
        switch (bits) {
            case 1:
            case 4:
            case 8:
                // Pixels enter from the right, so the leftmost pixel lands in the highest bits, as
                // the format wants. At 4 bits, indices 2 and 3 give the byte 0x23.
                acc = (acc << bits) | PaletteIndex(bits, rgb);
                filled += bits;
                if (filled == 8) {
                    row.U8(acc);
                    acc = 0;
                    filled = 0;
                }
                break;
            case 16:
                // The 5-6-5 packing must agree with the masks that Bmp writes into the V5 header:
                // green becomes 0x07E0 here and 0x03E0 in the 5-5-5 form.
                if (v5_masks)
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
                // Icons carry real transparency in the fourth byte. A V5 bitmap declares an alpha
                // mask, so its pixels must be opaque; in the plain layout the byte is unused and
                // stays 0.
                if (icon_alpha)
                    row.U8(IsHole(width, height, x, y) ? 0 : 0xFF);
                else
                    row.U8(v5_masks ? 0xFF : 0);
                break;
        }
    }
    // A partly filled byte is moved up to the high bits. Three 1-bit pixels 1, 0, 1 leave acc = 5
    // and are stored as 5 << 5 = 0xA0.
    if (filled > 0)
        row.U8(acc << (8 - filled));
    row.PadTo(4);
    return row.Out();
}

// Run-length encoding of one row of palette indices (RLE8, or RLE4 with 4 bits): runs of two or
// more equal pixels as encoded runs, other stretches in absolute mode.
void EncodeRleRow(Writer& out, const std::vector<unsigned>& px, int bits) {
    std::size_t x = 0;
    const std::size_t n = px.size();
    while (x < n) {
        // The count is one byte, so a run stops at 255 and a longer one continues in the next
        // pass. At 8 bits the indices 2 2 2 1 0 1 become 03 02 for the run, then 00 03 01 00 01
        // and a padding 00 for the rest.
        std::size_t run = 1;
        while (x + run < n && run < 255 && px[x + run] == px[x])
            ++run;
        if (run >= 2) {
            out.U8(static_cast<unsigned>(run));
            // In RLE4 a run alternates between the two nibbles of its byte, so both hold the same
            // index.
            out.U8(bits == 8 ? px[x] : (px[x] << 4) | px[x]);
            x += run;
            continue;
        }
        // A stretch without runs, up to the next run of two.
        std::size_t end = x + 1;
        // The stretch ends where two equal pixels begin, leaving them to be coded as a run in the
        // next pass.
        while (end < n && end - x < 255 && !(end + 1 < n && px[end] == px[end + 1]))
            ++end;
        const std::size_t count = end - x;
        // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and a position
        // jump. Stretches of one or two pixels therefore cannot use absolute mode and are written
        // as runs of length one.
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
                // Two pixels share a byte, the first in the high nibble. An odd count leaves the
                // last low nibble 0, and the stored pixel count tells the reader to ignore it.
                for (std::size_t i = x; i < end; i += 2)
                    out.U8((px[i] << 4) | (i + 1 < end ? px[i + 1] : 0));
                bytes = (count + 1) / 2;
            }
            // Absolute stretches must end on a 16-bit boundary. Five RLE4 pixels take 3 bytes and
            // so get one more; the padding is not part of the count.
            if (bytes % 2 != 0)
                out.U8(0);
        }
        x = end;
    }
}

// A BITMAPINFOHEADER-style header (40 bytes) of a device-independent bitmap.
void InfoHeader(Writer& w, int width, int height, int bits, unsigned compression,
                std::uint32_t image_size, std::uint32_t colours) {
    // The size is that of the plain header; Bmp overwrites it when it appends the V5 fields. The
    // height may be negative for rows stored top first, or doubled for an icon, so it is written
    // as given.
    w.U32(40);
    w.I32(width);
    w.I32(height);
    w.U16(1);
    w.U16(static_cast<unsigned>(bits));
    w.U32(compression);
    w.U32(image_size);
    w.I32(3780);  // 96 dpi in pixels per metre
    w.I32(3780);
    w.U32(colours);
    w.U32(0);
}

// ---- PNG ----

std::uint32_t Crc32(std::string_view data) {
    // Bitwise form of the reflected CRC-32 that PNG prescribes, with the register inverted at the
    // start and at the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        // Without the cast a byte of 0x80 or more could be sign-extended and disturb the upper 24
        // bits of the register.
        crc ^= static_cast<unsigned char>(ch);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// PNG and zlib store numbers with the high byte first, which is why the little-endian Writer is
// not used for them.
void BigEndian32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

void PngChunk(std::string& out, std::string_view type, std::string_view data) {
    BigEndian32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the chunk type and the data but not the length, so these two are joined
    // before it is computed.
    std::string typed(type);
    typed.append(data);
    out.append(typed);
    BigEndian32(out, Crc32(typed));
}

// ---- Text ----

std::u16string Utf8ToUtf16(std::string_view utf8) {
    // The loop below reads continuation bytes without testing them or the end of the string, so
    // malformed text has to be turned away first.
    if (!platform::IsValidUtf8(utf8))
        throw std::invalid_argument("picturegen: text is not UTF-8");
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone decides the length. For example D0 9F has length 2 and gives (0x10
        // << 6) | 0x1F = 0x41F.
        const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (std::size_t k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // Code points above the 16-bit range become a surrogate pair: 0x1F600 leaves 0xF600 after
        // the subtraction and is written as D83D DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

// COLORREF of the metafiles: 0x00BBGGRR.
std::uint32_t ColorRef(std::uint32_t rgb) {
    // Swaps red and blue: 0xFF0000, red in this code, becomes 0x0000FF.
    return (Blue(rgb) << 16) | (Green(rgb) << 8) | Red(rgb);
}

// The scene's coordinates in pixels: the picture split into 20 × 20 cells.
struct Scene {
    int w, h;
    // Multiplying before dividing keeps the precision; the result is rounded down. With w = 240,
    // X(1) is 12 and X(10) is 120.
    int X(int cells) const { return w * cells / 20; }
    int Y(int cells) const { return h * cells / 20; }
    // At least 1, since a font height of 0 asks Windows for a default size instead of a tiny one.
    int FontHeight() const { return std::max(1, h / 6); }
};

// ---- WMF ----

class WmfWriter {
  public:
    explicit WmfWriter(int units) : units_(units) {}

    void Record(unsigned function, std::initializer_list<int> params) {
        // Sizes are counted in 16-bit words. The three extra ones are the 32-bit size and the
        // function number, so a record with two parameters has 5 words.
        const std::size_t words = 3 + params.size();
        Begin(words, function);
        for (const int p : params)
            body_.I16(p);
    }
    // A record with raw parameter bytes (padded to a whole word).
    void RecordBytes(unsigned function, const std::string& params) {
        const std::size_t words = 3 + (params.size() + 1) / 2;
        Begin(words, function);
        body_.Bytes(params);
        if (params.size() % 2 != 0)
            body_.U8(0);
    }
    int L(int pixels) const { return pixels * units_; }
    // Mirrors the handle table of the player, which puts a new object into the lowest free slot.
    // This writes no record itself; it must be called once for each create record and in the same
    // order, or the indices used in later select and delete records point to the wrong objects.
    int CreateObject() {
        auto free_slot = std::find(used_.begin(), used_.end(), false);
        const int index = static_cast<int>(free_slot - used_.begin());
        if (free_slot == used_.end())
            used_.push_back(true);
        else
            *free_slot = true;
        // used_ does not shrink, so this is the highest number of slots needed at one time, which
        // the file header must announce.
        objects_ = std::max(objects_, used_.size());
        return index;
    }
    void DeleteObject(int index) {
        Record(0x01F0, {index});
        // The slot becomes free for the next CreateObject, just as it does during playback.
        used_[static_cast<std::size_t>(index)] = false;
    }
    std::string Finish(int width, int height) {
        // Appends the closing record to the body, so Finish may be called once, after the drawing
        // is complete.
        Record(0x0000, {});  // end of file
        Writer file;
        // Placeable header with its checksum over the ten words before it.
        file.U32(0x9AC6CDD7u);
        file.U16(0);
        file.I16(0);
        file.I16(0);
        file.I16(L(width));
        file.I16(L(height));
        // Units per inch: 96 * 15 = 1440, or 96 when one unit is one pixel. Together with the
        // extents above it fixes the physical size.
        file.U16(static_cast<unsigned>(96 * units_));
        file.U32(0);
        unsigned checksum = 0;
        // XOR of the ten little-endian words written so far, 20 bytes in total. Adding or moving a
        // field above means adapting this range.
        for (std::size_t i = 0; i < 20; i += 2)
            checksum ^= static_cast<unsigned char>(file.Out()[i]) |
                        (static_cast<unsigned char>(file.Out()[i + 1]) << 8);
        file.U16(checksum);
        // Metafile header.
        file.U16(1);  // in memory
        file.U16(9);  // header words
        file.U16(0x0300);
        // The file size in words leaves out the 22-byte placeable header. Halving is exact because
        // RecordBytes pads odd parameter data.
        file.U32(static_cast<std::uint32_t>(9 + body_.Size() / 2));
        file.U16(static_cast<unsigned>(objects_));
        file.U32(static_cast<std::uint32_t>(max_record_));
        file.U16(0);
        file.Bytes(body_.Out());
        return file.Out();
    }

  private:
    void Begin(std::size_t words, unsigned function) {
        body_.U32(static_cast<std::uint32_t>(words));
        body_.U16(function);
        // The header needs the size of the largest record, so it is tracked as the records are
        // begun.
        max_record_ = std::max(max_record_, words);
    }

    int units_;
    Writer body_;
    std::vector<bool> used_;
    std::size_t objects_ = 0;
    std::size_t max_record_ = 0;
};

void WmfCreatePen(WmfWriter& w, unsigned style, int width, std::uint32_t rgb) {
    const std::uint32_t c = ColorRef(rgb);
    // The pen width is a point whose y part is unused, hence the 0. The colour is split into low
    // and high word: blue is 0xFF0000 as a COLORREF and gives 0 and 0xFF.
    w.Record(0x02FA, {static_cast<int>(style), width, 0, static_cast<int>(c & 0xFFFF),
                      static_cast<int>(c >> 16)});
}

void WmfCreateBrush(WmfWriter& w, unsigned style, std::uint32_t rgb) {
    const std::uint32_t c = ColorRef(rgb);
    w.Record(0x02FC,
             {static_cast<int>(style), static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16), 0});
}

// ---- EMF ----

class EmfWriter {
  public:
    // Starts a record; the returned writer takes its parameters.
    Writer& Record(std::uint32_t type) {
        // Starting a record is what completes the one before it. The returned reference is the
        // writer of the whole file, so anything written through an older reference after this call
        // lands in the new record.
        Close();
        start_ = out_.Size();
        out_.U32(type);
        out_.U32(0);  // size, set when the record closes
        ++records_;
        return out_;
    }
    void Points16(std::uint32_t type, const std::vector<std::array<int, 2>>& points) {
        Writer& r = Record(type);
        Bounds(r, points);
        r.U32(static_cast<std::uint32_t>(points.size()));
        for (const auto& p : points) {
            r.I16(p[0]);
            r.I16(p[1]);
        }
    }
    static void Bounds(Writer& r, const std::vector<std::array<int, 2>>& points) {
        // Reads the first point unconditionally, so the list must not be empty.
        int l = points[0][0], t = points[0][1], rt = l, b = t;
        for (const auto& p : points) {
            l = std::min(l, p[0]);
            rt = std::max(rt, p[0]);
            t = std::min(t, p[1]);
            b = std::max(b, p[1]);
        }
        r.I32(l);
        r.I32(t);
        r.I32(rt);
        r.I32(b);
    }
    void Simple(std::uint32_t type, std::initializer_list<std::int32_t> params) {
        Writer& r = Record(type);
        for (const std::int32_t p : params)
            r.I32(p);
    }
    std::string Finish() {
        // The last parameter repeats the size of this record: 8 bytes for type and size plus 3 * 4
        // gives 20.
        Simple(14, {0, 16, 20});  // end of file: no palette
        // No further record follows to set the size of the last one, so it is closed here.
        Close();
        // Offsets 48 and 52 are the file size and record count inside the header record, after 8
        // bytes of type and size, 32 of bounds and frame, and 8 of signature and version. This
        // requires the header to be the first record.
        out_.PatchU32(48, static_cast<std::uint32_t>(out_.Size()));
        out_.PatchU32(52, records_);
        return out_.Out();
    }

  private:
    void Close() {
        // Before the first record there is no size field to patch.
        if (records_ == 0)
            return;
        // Records start on multiples of 4, so aligning the whole file also aligns the record. The
        // padding counts towards the record size.
        out_.PadTo(4);
        out_.PatchU32(start_ + 4, static_cast<std::uint32_t>(out_.Size() - start_));
    }

    Writer out_;
    std::size_t start_ = 0;
    std::uint32_t records_ = 0;
};

// The high bit marks a predefined object of the system, as opposed to an index into the file's own
// handle table. Such objects need no create or delete record.
constexpr std::uint32_t kStockObject = 0x80000000u;
constexpr std::uint32_t kNullBrush = kStockObject | 5;
constexpr std::uint32_t kNullPen = kStockObject | 8;
constexpr std::uint32_t kSystemFont = kStockObject | 13;

}  // namespace

std::uint32_t PatternPixel(int width, int height, int bits, int x, int y) {
    // Odd sizes give the extra column or row to the right and bottom parts: with width 5 the split
    // is at 2. A picture of one pixel lies wholly in the checkerboard and is white.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    // Tested before the depth, since the checkerboard looks the same at 1 bit.
    if (right && bottom)
        return (x + y) % 2 == 0 ? kWhite : kBlack;
    if (bits == 1)
        return !right && !bottom ? kBlack : kWhite;
    if (!bottom)
        return right ? kGreen : kRed;
    return kBlue;
}

std::string Bmp(const BmpSpec& spec) {
    CheckSize(spec.width, spec.height, 16384);
    const int bits = spec.bits;
    const bool core = spec.header == BmpHeader::Core;
    const bool v5 = spec.header == BmpHeader::V5;
    const bool depth_ok =
        bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!core && (bits == 16 || bits == 32));
    // Run-length coding exists for 4 and 8 bits and for rows stored bottom-up. The 12-byte header
    // has neither a compression field nor a signed height, so it excludes both options.
    if (!depth_ok || (spec.rle && bits != 8 && bits != 4) || (spec.rle && spec.top_down) ||
        (core && (spec.rle || spec.top_down)))
        throw std::invalid_argument("picturegen: unsupported bitmap layout");

    // Pixel data, rows bottom-up unless top-down.
    Writer data;
    for (int i = 0; i < spec.height; ++i) {
        const int y = spec.top_down ? i : spec.height - 1 - i;
        if (spec.rle) {
            std::vector<unsigned> px;
            for (int x = 0; x < spec.width; ++x)
                px.push_back(PaletteIndex(bits, PatternPixel(spec.width, spec.height, bits, x, y)));
            EncodeRleRow(data, px, bits);
            // A zero byte opens an escape: 00 00 ends a row and 00 01 after the last one ends the
            // bitmap.
            data.U8(0);
            data.U8(i + 1 == spec.height ? 1 : 0);  // end of line, or end of bitmap
        } else {
            data.Bytes(BitmapRow(spec.width, spec.height, bits, y, v5, false));
        }
    }

    const bool masks = v5 && (bits == 16 || bits == 32);
    const std::vector<std::uint32_t> palette =
        bits <= 8 ? Palette(bits) : std::vector<std::uint32_t>{};
    const std::uint32_t header_size = core ? 12 : v5 ? 124 : 40;
    // The old header goes with three-byte palette entries, the others with four-byte ones.
    const std::uint32_t palette_size =
        static_cast<std::uint32_t>(palette.size()) * (core ? 3u : 4u);
    // Position of the pixels in the file: 14 + 40 + 256 * 4 = 1078 for 8 bits with the usual
    // header. It must match what is written below, byte for byte.
    const std::uint32_t offset = 14 + header_size + palette_size;

    Writer w;
    w.Bytes("BM");
    w.U32(offset + static_cast<std::uint32_t>(data.Size()));
    w.U32(0);
    w.U32(offset);
    const int stored_height = spec.top_down ? -spec.height : spec.height;
    if (core) {
        w.U32(12);
        w.U16(static_cast<unsigned>(spec.width));
        w.U16(static_cast<unsigned>(spec.height));
        w.U16(1);
        w.U16(static_cast<unsigned>(bits));
    } else {
        // 1 and 2 are RLE8 and RLE4, 3 says that colour masks apply, 0 is uncompressed.
        const unsigned compression = spec.rle ? (bits == 8 ? 1 : 2) : masks ? 3 : 0;
        const std::size_t start = w.Size();
        InfoHeader(w, spec.width, stored_height, bits, compression,
                   static_cast<std::uint32_t>(data.Size()), 0);
        if (v5) {
            // The V5 header begins with the same 40 bytes and continues with 84 more: 16 of masks,
            // then 4 + 36 + 12 + 4 + 12. The size written by InfoHeader is corrected to cover
            // them.
            w.PatchU32(start, 124);
            if (bits == 16) {
                w.U32(0xF800);
                w.U32(0x07E0);
                w.U32(0x001F);
                w.U32(0);
            } else {
                w.U32(0x00FF0000);
                w.U32(0x0000FF00);
                w.U32(0x000000FF);
                // The mask fields are part of the fixed layout and are filled at other depths too,
                // though the compression value then says that they are not in use.
                w.U32(bits == 32 ? 0xFF000000u : 0);
            }
            w.U32(0x73524742);  // 'sRGB'
            w.Zeros(36);        // end points
            w.Zeros(12);        // gamma
            w.U32(4);           // rendering intent: images
            w.Zeros(12);        // no profile
        }
    }
    for (const std::uint32_t rgb : palette) {
        w.U8(Blue(rgb));
        w.U8(Green(rgb));
        w.U8(Red(rgb));
        if (!core)
            w.U8(0);
    }
    w.Bytes(data.Out());
    return w.Out();
}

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
    // A stored block holds at most 65535 bytes, so larger pictures need several; the first byte is
    // 1 on the last block. The length is followed by its complement: a 32 x 32 picture has 32 *
    // 129 = 4128 bytes and starts with 01 20 10 DF EF.
    do {
        const std::size_t len = std::min<std::size_t>(raw.size() - at, 65535);
        zlib += static_cast<char>(at + len == raw.size() ? 1 : 0);
        zlib += static_cast<char>(len & 0xFF);
        zlib += static_cast<char>(len >> 8);
        zlib += static_cast<char>(~len & 0xFF);
        zlib += static_cast<char>((~len >> 8) & 0xFF);
        zlib.append(raw, at, len);
        at += len;
    } while (at < raw.size());
    // Adler-32 over the unpacked bytes, not over the block headers. It closes the zlib stream,
    // high byte first.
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
    // The explicit length is needed because the literal contains zero bytes, at which a plain
    // conversion would stop.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no interlace
    PngChunk(png, "IHDR", ihdr);
    PngChunk(png, "IDAT", zlib);
    PngChunk(png, "IEND", "");
    return png;
}

std::string Ico(const std::vector<IconEntry>& entries) {
    // The number of entries is stored in 16 bits.
    if (entries.empty() || entries.size() > 0xFFFF)
        throw std::invalid_argument("picturegen: an icon needs entries");
    // Images are built before the directory, which lists their sizes and offsets.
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
        // Rows are stored bottom-up, and the mask below must follow the same order to stay aligned
        // with the colours.
        for (int y = e.size - 1; y >= 0; --y)
            pixels += BitmapRow(e.size, e.size, bits, y, false, bits == 32);
        std::string mask;
        for (int y = e.size - 1; y >= 0; --y) {
            Writer row;
            unsigned acc = 0;
            for (int x = 0; x < e.size; ++x) {
                // A set bit keeps the background. The pixel under it is black, so combining the
                // two by XOR leaves the background unchanged.
                acc = (acc << 1) | (IsHole(e.size, e.size, x, y) ? 1u : 0u);
                if (x % 8 == 7) {
                    row.U8(acc);
                    acc = 0;
                }
            }
            // Sizes that are not a multiple of 8 leave bits over: at size 10 the last two pixels
            // are shifted up by 6.
            if (e.size % 8 != 0)
                row.U8(acc << (8 - e.size % 8));
            row.PadTo(4);
            mask += row.Out();
        }
        // The height counts the colour rows and the mask rows together, hence twice the size.
        InfoHeader(w, e.size, 2 * e.size, bits, 0,
                   static_cast<std::uint32_t>(pixels.size() + mask.size()), 0);
        for (const std::uint32_t rgb : palette) {
            w.U8(Blue(rgb));
            w.U8(Green(rgb));
            w.U8(Red(rgb));
            w.U8(0);
        }
        w.Bytes(pixels);
        w.Bytes(mask);
        images.push_back(w.Out());
    }
    Writer w;
    w.U16(0);
    w.U16(1);  // icon
    w.U16(static_cast<unsigned>(entries.size()));
    // The first image follows the 6-byte header and 16 bytes per entry, so two entries put it at
    // 38.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IconEntry& e = entries[i];
        const int bits = e.png ? 32 : e.bits;
        // One byte cannot hold 256, so the format writes it as 0.
        w.U8(e.size == 256 ? 0 : static_cast<unsigned>(e.size));
        w.U8(e.size == 256 ? 0 : static_cast<unsigned>(e.size));
        // The colour count is 2 or 16 for the small depths; 0 stands for 256 colours or more.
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

std::string Wmf(const MetafileSpec& spec) {
    CheckSize(spec.width, spec.height, 32767);
    const std::optional<std::string> text = platform::Utf8ToCp1251(spec.text);
    // The character count is written as a signed 16-bit value, which sets the upper limit.
    if (!text || text->size() > 0x7FFF)
        throw std::invalid_argument("picturegen: text has no code page 1251 form");
    // Logical units of 1/1440 inch (15 per pixel) while the picture fits in 16-bit coordinates.
    const int units = std::max(spec.width, spec.height) * 15 <= 32767 ? 15 : 1;
    WmfWriter w(units);
    const Scene s{spec.width, spec.height};
    auto L = [&](int px) { return w.L(px); };

    w.Record(0x020B, {0, 0});                           // SetWindowOrg (y, x)
    w.Record(0x020C, {L(spec.height), L(spec.width)});  // SetWindowExt (y, x)
    w.Record(0x0103, {8});                              // SetMapMode: anisotropic
    w.Record(0x0102, {1});                              // SetBkMode: transparent
    w.Record(0x0106, {2});                              // SetPolyFillMode: winding

    // The index is taken right before the matching create record, a pairing kept throughout. Here
    // null_pen is 0, blue 1 and red 2.
    const int null_pen = w.CreateObject();
    // Style 5 is the null pen. It stays selected until the green pen replaces it, so the filled
    // shapes have no outline.
    WmfCreatePen(w, 5, 0, 0);
    const int blue = w.CreateObject();
    WmfCreateBrush(w, 0, kBlue);
    w.Record(0x012D, {null_pen});
    w.Record(0x012D, {blue});
    // Rectangle, Ellipse: bottom, right, top, left.
    w.Record(0x041B, {L(s.Y(10)), L(s.X(10)), L(s.Y(2)), L(s.X(2))});
    const int red = w.CreateObject();
    WmfCreateBrush(w, 0, kRed);
    w.Record(0x012D, {red});
    // Deleted once red has taken its place, since an object should not be deleted while it is
    // selected.
    w.DeleteObject(blue);
    w.Record(0x0418, {L(s.Y(10)), L(s.X(18)), L(s.Y(2)), L(s.X(12))});

    const int green_brush = w.CreateObject();  // takes the slot the blue brush left
    WmfCreateBrush(w, 0, kGreen);
    w.Record(0x012D, {green_brush});
    // PolyPolygon: two small squares left of the rectangle.
    {
        const int x0 = L(s.X(0) + 1), x1 = L(s.X(1));
        // Two polygons of four points: first the count, then the points in each, then the
        // coordinates, here in x, y order.
        w.Record(0x0538, {2, 4, 4, x0, L(s.Y(2)), x1, L(s.Y(2)), x1, L(s.Y(3)), x0, L(s.Y(3)), x0,
                          L(s.Y(9)), x1, L(s.Y(9)), x1, L(s.Y(10)), x0, L(s.Y(10))});
    }
    const int green_pen = w.CreateObject();
    WmfCreatePen(w, 0, L(3), kGreen);
    const int hollow = w.CreateObject();
    // Style 1 is the hollow brush. With it the triangle and the round rectangle are outlines and
    // do not cover the ellipse.
    WmfCreateBrush(w, 1, 0);
    w.Record(0x012D, {green_pen});
    w.Record(0x012D, {hollow});
    // Polygon: a triangle over the ellipse.
    w.Record(0x0324, {3, L(s.X(13)), L(s.Y(9)), L(s.X(15)), L(s.Y(3)), L(s.X(17)), L(s.Y(9))});
    // Polyline: a zigzag above the rectangle.
    w.Record(0x0325, {5, L(s.X(2)), L(s.Y(1)), L(s.X(4)), L(s.Y(0) + 2), L(s.X(6)), L(s.Y(1)),
                      L(s.X(8)), L(s.Y(0) + 2), L(s.X(10)), L(s.Y(1))});
    // RoundRect around the ellipse: corner height, corner width, bottom, right, top, left.
    w.Record(0x061C, {L(s.Y(2)), L(s.X(2)), L(s.Y(11)) - L(2), L(s.X(19)), L(s.Y(1)), L(s.X(11))});
    w.Record(0x0214, {L(s.Y(11)), L(s.X(2))});   // MoveTo (y, x)
    w.Record(0x0213, {L(s.Y(11)), L(s.X(18))});  // LineTo (y, x)

    // The text.
    const int font = w.CreateObject();
    {
        Writer f;
        // A negative height asks for the character height; a positive one would mean the cell
        // height, which includes the internal leading.
        f.I16(-L(s.FontHeight()));
        f.I16(0);    // width
        f.I16(0);    // escapement
        f.I16(0);    // orientation
        f.I16(400);  // weight
        f.U8(0);     // italic
        f.U8(0);     // underline
        f.U8(0);     // strike-out
        f.U8(204);   // Cyrillic character set
        f.U8(0);
        f.U8(0);
        f.U8(0);
        f.U8(0);
        // The length of 6 keeps the terminating zero that ends the face name.
        f.Bytes(std::string_view("Arial\0", 6));
        w.RecordBytes(0x02FB, f.Out());
    }
    w.Record(0x012D, {font});
    w.Record(0x0209, {0, 0});  // SetTextColor: black
    w.Record(0x012E, {24});    // SetTextAlign: baseline
    {
        Writer t;
        // The two text records order their fields differently: this one begins with y and x, the
        // other ends with them.
        if (spec.ext_text_out) {
            t.I16(L(s.Y(17)));
            t.I16(L(s.X(2)));
            t.I16(static_cast<int>(text->size()));
            t.U16(0);  // no options, no rectangle
            t.Bytes(*text);
            w.RecordBytes(0x0A32, t.Out());
        } else {
            t.I16(static_cast<int>(text->size()));
            t.Bytes(*text);
            // Here y and x follow the string, so it must be padded in place; the padding in
            // RecordBytes would come after them. The stored count stays the unpadded length.
            if (text->size() % 2 != 0)
                t.U8(0);
            t.I16(L(s.Y(17)));
            t.I16(L(s.X(2)));
            w.RecordBytes(0x0521, t.Out());
        }
    }
    // The blue brush is missing because it was deleted earlier; its slot 1 now belongs to
    // green_brush.
    for (const int object : {font, hollow, green_pen, green_brush, red, null_pen})
        w.DeleteObject(object);
    return w.Finish(spec.width, spec.height);
}

std::string Emf(const MetafileSpec& spec) {
    CheckSize(spec.width, spec.height, 1 << 20);
    // Unlike Wmf, the text is stored as UTF-16, so it is not limited to one code page.
    const std::u16string text = Utf8ToUtf16(spec.text);
    const Scene s{spec.width, spec.height};
    auto L = [](int px) { return 2 * px; };  // two logical units per pixel
    EmfWriter e;

    Writer& h = e.Record(1);
    h.I32(0);  // bounds, inclusive, in pixels
    h.I32(0);
    h.I32(spec.width - 1);
    h.I32(spec.height - 1);
    h.I32(0);  // frame, in 0.01 mm
    h.I32(0);
    // The 64-bit product is needed: at the largest width, 2^20 * 2540 exceeds the range of a
    // 32-bit int. A width of 240 gives 240 * 2540 / 96 = 6350, that is 63.5 mm.
    h.I32(static_cast<std::int32_t>(std::int64_t{spec.width} * 2540 / 96));
    h.I32(static_cast<std::int32_t>(std::int64_t{spec.height} * 2540 / 96));
    h.U32(0x464D4520);  // " EMF"
    h.U32(0x10000);
    h.U32(0);  // file size, set at the end
    h.U32(0);  // records, set at the end
    h.U16(5);  // handles: the metafile and four objects
    h.U16(0);
    h.U32(0);  // no description
    h.U32(0);
    h.U32(0);     // no palette
    // 1920 pixels over 508 mm make 96 per inch, which agrees with the frame above. The size is
    // repeated in micrometres at the end of the record.
    h.I32(1920);  // a reference device of 96 dpi
    h.I32(1440);
    h.I32(508);
    h.I32(381);
    h.U32(0);  // no pixel format
    h.U32(0);
    h.U32(0);
    h.I32(508000);
    h.I32(381000);

    // Comes before the extents, which have an effect only in a mapping mode that lets them be set.
    // The window is twice the viewport, so two logical units make one pixel.
    e.Simple(17, {8});  // SetMapMode: anisotropic
    e.Simple(10, {0, 0});
    e.Simple(9, {L(spec.width), L(spec.height)});  // SetWindowExtEx
    e.Simple(12, {0, 0});
    e.Simple(11, {spec.width, spec.height});  // SetViewportExtEx
    e.Simple(18, {1});                        // SetBkMode: transparent
    e.Simple(19, {2});                        // SetPolyFillMode: winding

    e.Simple(37, {static_cast<std::int32_t>(kNullPen)});
    // Handles are numbered by hand here, as the create record names its own index. Index 0 is the
    // metafile itself.
    e.Simple(39, {1, 0, static_cast<std::int32_t>(ColorRef(kBlue)), 0});  // brush 1
    e.Simple(37, {1});
    e.Simple(43, {L(s.X(2)), L(s.Y(2)), L(s.X(10)), L(s.Y(10))});  // Rectangle
    e.Simple(39, {2, 0, static_cast<std::int32_t>(ColorRef(kRed)), 0});
    e.Simple(37, {2});
    // Brush 2 is already selected, so brush 1 can go; its index is used again for the green pen.
    e.Simple(40, {1});
    e.Simple(42, {L(s.X(12)), L(s.Y(2)), L(s.X(18)), L(s.Y(10))});  // Ellipse

    e.Simple(39, {3, 0, static_cast<std::int32_t>(ColorRef(kGreen)), 0});
    e.Simple(37, {3});
    {
        // PolyPolygon16: two small squares left of the rectangle.
        const int x0 = L(s.X(0) + 1), x1 = L(s.X(1));
        const std::vector<std::array<int, 2>> points = {
            {x0, L(s.Y(2))}, {x1, L(s.Y(2))}, {x1, L(s.Y(3))},  {x0, L(s.Y(3))},
            {x0, L(s.Y(9))}, {x1, L(s.Y(9))}, {x1, L(s.Y(10))}, {x0, L(s.Y(10))}};
        Writer& r = e.Record(91);
        EmfWriter::Bounds(r, points);
        // Two polygons, eight points in total, then four points for each.
        r.U32(2);
        r.U32(8);
        r.U32(4);
        r.U32(4);
        for (const auto& p : points) {
            r.I16(p[0]);
            r.I16(p[1]);
        }
    }
    e.Simple(38, {1, 0, L(3), 0, static_cast<std::int32_t>(ColorRef(kGreen))});  // pen 1
    e.Simple(37, {static_cast<std::int32_t>(kNullBrush)});
    e.Simple(37, {1});
    e.Points16(86, {{L(s.X(13)), L(s.Y(9))}, {L(s.X(15)), L(s.Y(3))}, {L(s.X(17)), L(s.Y(9))}});
    e.Points16(87, {{L(s.X(2)), L(s.Y(1))},
                    {L(s.X(4)), L(s.Y(0) + 2)},
                    {L(s.X(6)), L(s.Y(1))},
                    {L(s.X(8)), L(s.Y(0) + 2)},
                    {L(s.X(10)), L(s.Y(1))}});
    // The order is left, top, right, bottom, then corner width and height, the reverse of the WMF
    // record.
    e.Simple(44, {L(s.X(11)), L(s.Y(1)), L(s.X(19)), L(s.Y(11)) - L(2), L(s.X(2)), L(s.Y(2))});
    e.Simple(27, {L(s.X(2)), L(s.Y(11))});   // MoveToEx
    e.Simple(54, {L(s.X(18)), L(s.Y(11))});  // LineTo

    {
        Writer& f = e.Record(82);  // ExtCreateFontIndirectW, font 4
        f.U32(4);
        f.I32(-L(s.FontHeight()));
        f.I32(0);
        f.I32(0);
        f.I32(0);
        f.I32(400);
        f.U8(0);
        f.U8(0);
        f.U8(0);
        f.U8(204);
        f.U32(0);
        const std::u16string face = u"Arial";
        // The face name is a fixed array of 32 units, and the zeros that fill it also terminate
        // the name.
        for (std::size_t i = 0; i < 32; ++i)
            f.U16(i < face.size() ? face[i] : 0);
    }
    e.Simple(37, {4});
    e.Simple(24, {0});   // SetTextColor: black
    e.Simple(22, {24});  // SetTextAlign: baseline
    {
        Writer& t = e.Record(84);  // ExtTextOutW
        t.I32(0);                  // bounds (not used for playing)
        t.I32(0);
        t.I32(-1);
        t.I32(-1);
        t.U32(1);  // compatible graphics mode
        t.F32(0);
        t.F32(0);
        t.I32(L(s.X(2)));
        t.I32(L(s.Y(17)));
        t.U32(static_cast<std::uint32_t>(text.size()));
        // The 76 bytes are counted from the start of the record and include its type and size: 8 +
        // 16 + 4 + 8 + 8 + 12 + 16 + 4. A field added before the string changes this number.
        t.U32(76);  // the string follows the fixed part
        t.U32(0);   // no options
        t.I32(0);
        t.I32(0);
        t.I32(-1);
        t.I32(-1);
        t.U32(0);  // no character advances
        // An odd number of units leaves the record off a multiple of 4; closing it adds the
        // padding. Five characters end at 86 and are filled up to 88.
        for (const char16_t c : text)
            t.U16(c);
    }
    // Selecting a stock font releases font 4 before it is deleted below.
    e.Simple(37, {static_cast<std::int32_t>(kSystemFont)});
    for (const std::int32_t object : {4, 3, 2, 1})
        e.Simple(40, {object});
    return e.Finish();
}

// The result is a copy that does not depend on the input's lifetime; a size of 0 gives an empty
// string.
std::string Truncated(std::string_view file, std::size_t size) {
    return std::string(file.substr(0, std::min(size, file.size())));
}

}  // namespace picturegen
