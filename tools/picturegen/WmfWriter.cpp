/*
 * Builds a placeable Windows metafile of the scene, with coordinates and sizes in 16-bit words.
 * Wmf converts the text to code page 1251, picks a logical unit that fits the picture, and sends
 * records to WmfWriter, which collects them in a body buffer. The headers are written last, in
 * Finish, because they hold totals that depend on the whole body. Objects have no explicit handles
 * in this format: a player gives each new one the lowest free slot, and WmfWriter keeps the same
 * count so that later records can refer to them.
 */
#include "tools/picturegen/picturegen.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "pictures/MetafileRecords.h"
#include "platform/CodePage.h"

#include "tools/picturegen/Detail.h"

namespace picturegen {

using namespace detail;

namespace {

namespace gdi = pictures::gdi;
using gdi::Number;
using gdi::WmfRecord;

// Tracks what the file header needs while records are added: the body, the largest record and the
// number of object slots.
class WmfWriter {
  public:
    explicit WmfWriter(int units) : units_(units) {}

    void Record(WmfRecord function, std::initializer_list<int> params) {
        // Three words of overhead: two for the size, one for the function. A record with one
        // parameter is 4 words long.
        const std::size_t words = 3 + params.size();
        Begin(words, function);
        for (const int p : params)
            body_.I16(p);
    }
    // A record with raw parameter bytes (padded to a whole word).
    void RecordBytes(WmfRecord function, const std::string& params) {
        // An odd byte count rounds up, matching the padding byte added below: 5 bytes take 3
        // words, 6 with the overhead.
        const std::size_t words = 3 + (params.size() + 1) / 2;
        Begin(words, function);
        body_.Bytes(params);
        if (params.size() % 2 != 0)
            body_.U8(0);
    }
    int L(int pixels) const { return pixels * units_; }
    // Writes no record, it only predicts the slot. It must be called once for every create record,
    // in the same order, or later selections would pick the wrong object.
    int CreateObject() {
        auto freeSlot = std::find(used_.begin(), used_.end(), false);
        const int index = static_cast<int>(freeSlot - used_.begin());
        if (freeSlot == used_.end())
            used_.push_back(true);
        else
            *freeSlot = true;
        // Slots are reused but never removed, so this ends as the highest number of objects alive
        // at once.
        objects_ = std::max(objects_, used_.size());
        return index;
    }
    // Freeing the slot makes it the next candidate for CreateObject, just as in the player.
    void DeleteObject(int index) {
        Record(WmfRecord::DeleteObject, {index});
        used_[static_cast<std::size_t>(index)] = false;
    }
    std::string Finish(int width, int height) {
        Record(WmfRecord::Eof, {});
        Writer file;
        // Placeable header with its checksum over the ten words before it.
        file.U32(0x9AC6CDD7u);
        file.U16(0);
        file.I16(0);
        file.I16(0);
        // The box is in logical units and the next field says how many make an inch: 200 pixels at
        // 15 units are 3000, at 1440 per inch the same as 200 / 96.
        file.I16(L(width));
        file.I16(L(height));
        file.U16(static_cast<unsigned>(96 * units_));
        file.U32(0);
        unsigned checksum = 0;
        // The 20 bytes are read back as little-endian words and combined with XOR.
        for (std::size_t i = 0; i < 20; i += 2)
            checksum ^= static_cast<unsigned char>(file.Out()[i]) |
                        (static_cast<unsigned char>(file.Out()[i + 1]) << 8);
        file.U16(checksum);
        // Metafile header.
        file.U16(1);  // in memory
        file.U16(9);  // header words
        file.U16(0x0300);
        // Counted in words from this header on; the placeable header is not included.
        file.U32(static_cast<std::uint32_t>(9 + body_.Size() / 2));
        file.U16(static_cast<unsigned>(objects_));
        file.U32(static_cast<std::uint32_t>(maxRecord_));
        file.U16(0);
        file.Bytes(body_.Out());
        return file.Out();
    }

  private:
    void Begin(std::size_t words, WmfRecord function) {
        body_.U32(static_cast<std::uint32_t>(words));
        body_.U16(Number(function));
        // The largest size is in words too, overhead included.
        maxRecord_ = std::max(maxRecord_, words);
    }

    int units_;
    Writer body_;
    std::vector<bool> used_;
    std::size_t objects_ = 0;
    std::size_t maxRecord_ = 0;
};

// The colour takes two words, low one first: blue becomes 0xFF0000 and is stored as 0 and 0xFF.
// The pen width is a point, of which only x is used, hence the 0 after it.
void WmfCreatePen(WmfWriter& w, unsigned style, int width, std::uint32_t rgb) {
    const std::uint32_t c = ColorRef(rgb);
    w.Record(WmfRecord::CreatePenIndirect,
             {static_cast<int>(style), width, 0, static_cast<int>(c & 0xFFFF),
              static_cast<int>(c >> 16)});
}

void WmfCreateBrush(WmfWriter& w, unsigned style, std::uint32_t rgb) {
    const std::uint32_t c = ColorRef(rgb);
    // The trailing 0 is the hatch, which solid and null brushes do not use.
    w.Record(WmfRecord::CreateBrushIndirect,
             {static_cast<int>(style), static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16), 0});
}

}  // namespace

std::string Wmf(const MetafileOptions& options) {
    // The largest coordinate a signed 16-bit word can hold, at one unit per pixel.
    CheckSize(options.width, options.height, 32767);
    const std::optional<std::string> text = platform::Utf8ToCp1251(options.text);
    // The text length is written as a signed 16-bit word, which sets the limit.
    if (!text || text->size() > 0x7FFF)
        throw std::invalid_argument("picturegen: text has no code page 1251 form");
    // Logical units of 1/1440 inch (15 per pixel) while the picture fits in 16-bit coordinates.
    const int units = std::max(options.width, options.height) * 15 <= 32767 ? 15 : 1;
    // The change comes between 2184 pixels (32760 units) and 2185 (32775), where one unit per
    // pixel is used instead.
    WmfWriter w(units);
    const Scene s{options.width, options.height};
    auto L = [&](int px) { return w.L(px); };

    // Only the window is set; without viewport records the player decides how large the picture is
    // shown.
    w.Record(WmfRecord::SetWindowOrg, {0, 0});                                 // (y, x)
    w.Record(WmfRecord::SetWindowExt, {L(options.height), L(options.width)});  // (y, x)
    w.Record(WmfRecord::SetMapMode, {gdi::kMmAnisotropic});
    w.Record(WmfRecord::SetBkMode, {gdi::kTransparent});
    w.Record(WmfRecord::SetPolyFillMode, {gdi::kWinding});

    // Slot 0; with this pen the first shapes have no outline.
    const int nullPen = w.CreateObject();
    WmfCreatePen(w, gdi::kPsNull, 0, 0);
    const int blue = w.CreateObject();
    WmfCreateBrush(w, gdi::kBsSolid, kBlue);
    w.Record(WmfRecord::SelectObject, {nullPen});
    w.Record(WmfRecord::SelectObject, {blue});
    // Rectangle, Ellipse: bottom, right, top, left.
    w.Record(WmfRecord::Rectangle, {L(s.Y(10)), L(s.X(10)), L(s.Y(2)), L(s.X(2))});
    const int red = w.CreateObject();
    WmfCreateBrush(w, gdi::kBsSolid, kRed);
    // Selected before the blue brush is deleted, so that brush is no longer in use.
    w.Record(WmfRecord::SelectObject, {red});
    w.DeleteObject(blue);
    w.Record(WmfRecord::Ellipse, {L(s.Y(10)), L(s.X(18)), L(s.Y(2)), L(s.X(12))});

    const int greenBrush = w.CreateObject();  // takes the slot the blue brush left
    WmfCreateBrush(w, gdi::kBsSolid, kGreen);
    w.Record(WmfRecord::SelectObject, {greenBrush});
    // PolyPolygon: two small squares left of the rectangle.
    {
        const int x0 = L(s.X(0) + 1), x1 = L(s.X(1));
        // Unlike the reversed parameters of the simple records, points stay in (x, y) order. The
        // number of polygons and the points in each come first.
        w.Record(WmfRecord::PolyPolygon,
                 {2, 4, 4, x0, L(s.Y(2)), x1, L(s.Y(2)), x1, L(s.Y(3)), x0, L(s.Y(3)), x0,
                  L(s.Y(9)), x1, L(s.Y(9)), x1, L(s.Y(10)), x0, L(s.Y(10))});
    }
    const int greenPen = w.CreateObject();
    WmfCreatePen(w, gdi::kPsSolid, L(3), kGreen);
    // A real object with the null style, so it takes a slot and has to be deleted like the others.
    const int hollow = w.CreateObject();
    WmfCreateBrush(w, gdi::kBsNull, 0);
    w.Record(WmfRecord::SelectObject, {greenPen});
    w.Record(WmfRecord::SelectObject, {hollow});
    // Polygon: a triangle over the ellipse.
    w.Record(WmfRecord::Polygon,
             {3, L(s.X(13)), L(s.Y(9)), L(s.X(15)), L(s.Y(3)), L(s.X(17)), L(s.Y(9))});
    // Polyline: a zigzag above the rectangle.
    w.Record(WmfRecord::Polyline, {5, L(s.X(2)), L(s.Y(1)), L(s.X(4)), L(s.Y(0) + 2), L(s.X(6)),
                                   L(s.Y(1)), L(s.X(8)), L(s.Y(0) + 2), L(s.X(10)), L(s.Y(1))});
    // RoundRect around the ellipse: corner height, corner width, bottom, right, top, left.
    w.Record(WmfRecord::RoundRect,
             {L(s.Y(2)), L(s.X(2)), L(s.Y(11)) - L(2), L(s.X(19)), L(s.Y(1)), L(s.X(11))});
    w.Record(WmfRecord::MoveTo, {L(s.Y(11)), L(s.X(2))});   // (y, x)
    w.Record(WmfRecord::LineTo, {L(s.Y(11)), L(s.X(18))});  // (y, x)

    // The text.
    const int font = w.CreateObject();
    {
        // Mixes words and single bytes, so it is assembled separately: 18 fixed bytes and 6 for
        // the name give 12 words of parameters.
        Writer f;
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
        // The length of 6 keeps the terminating zero in the view.
        f.Bytes(std::string_view("Arial\0", 6));
        w.RecordBytes(WmfRecord::CreateFontIndirect, f.Out());
    }
    w.Record(WmfRecord::SelectObject, {font});
    w.Record(WmfRecord::SetTextColor, {0, 0});  // black
    w.Record(WmfRecord::SetTextAlign, {gdi::kTaBaseline});
    {
        Writer t;
        // Here the string comes last, so RecordBytes can add the odd byte.
        if (options.extTextOut) {
            t.I16(L(s.Y(17)));
            t.I16(L(s.X(2)));
            t.I16(static_cast<int>(text->size()));
            t.U16(0);  // no options, no rectangle
            t.Bytes(*text);
            w.RecordBytes(WmfRecord::ExtTextOut, t.Out());
        } else {
            t.I16(static_cast<int>(text->size()));
            t.Bytes(*text);
            // The position follows the string, so the padding has to go in before it; otherwise
            // both coordinates would be shifted by a byte. Five characters take 2 + 5 + 1 + 4 = 12
            // bytes.
            if (text->size() % 2 != 0)
                t.U8(0);
            t.I16(L(s.Y(17)));
            t.I16(L(s.X(2)));
            w.RecordBytes(WmfRecord::TextOut, t.Out());
        }
    }
    // The blue brush is missing because it is already deleted and its slot now belongs to the
    // green one.
    for (const int object : {font, hollow, greenPen, greenBrush, red, nullPen})
        w.DeleteObject(object);
    return w.Finish(options.width, options.height);
}

}  // namespace picturegen
