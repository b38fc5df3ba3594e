/*
 * Builds an enhanced metafile in memory that draws a fixed scene of filled shapes, outlines and
 * one line of text, scaled to the requested size. Emf checks the size, turns the text into UTF-16
 * and then emits records one after another through EmfWriter, which appends everything to a single
 * byte buffer. A record's length is known only once its parameters are written, so it is filled in
 * when the next record starts or the file finishes. The header has to be the first record, because
 * its totals are patched at fixed file offsets at the end. Object handles are numbered by hand, so
 * creation, selection and deletion must agree with each other and with the handle count in the
 * header.
 */
#include "tools/picturegen/picturegen.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "pictures/MetafileRecords.h"
#include "platform/CodePage.h"

#include "tools/picturegen/Detail.h"

namespace picturegen {

using namespace detail;

namespace {

namespace gdi = pictures::gdi;
using gdi::EmfRecord;
using gdi::Number;

// Checking the whole string first is what lets the loop take the length from the lead byte alone
// and read continuation bytes without testing for the end.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    if (!platform::IsValidUtf8(utf8))
        throw std::invalid_argument("picturegen: text is not UTF-8");
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        // The lead byte gives its payload bits, each continuation byte six more: C3 A9 starts as 3
        // and becomes (3 << 6) | 0x29 = 0xE9.
        char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (std::size_t k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, whose
        // upper ten bits give D83D and lower ten DE00.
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

// Keeps one record open at a time. Record returns the shared buffer itself, not a separate one, so
// a record's parameters must all be written before the next one is started.
class EmfWriter {
  public:
    // Starts a record; the returned writer takes its parameters.
    Writer& Record(EmfRecord type) {
        // The previous record is padded and measured first; taking the start offset before that
        // would leave the padding inside the new record.
        Close();
        start_ = out_.Size();
        out_.U32(Number(type));
        out_.U32(0);  // size, set when the record closes
        ++records_;
        return out_;
    }
    void Points16(EmfRecord type, const std::vector<std::array<int, 2>>& points) {
        Writer& r = Record(type);
        Bounds(r, points);
        r.U32(static_cast<std::uint32_t>(points.size()));
        for (const auto& p : points) {
            r.I16(p[0]);
            r.I16(p[1]);
        }
    }
    // The box is seeded from the first point, so the list must not be empty. In a 20 × 20 picture
    // the triangle (26,18), (30,6), (34,18) gives 26, 6, 34, 18.
    static void Bounds(Writer& r, const std::vector<std::array<int, 2>>& points) {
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
    // Suits records made of 32-bit fields only. Colours and handles pass through as signed values
    // with their bits unchanged.
    void Simple(EmfRecord type, std::initializer_list<std::int32_t> params) {
        Writer& r = Record(type);
        for (const std::int32_t p : params)
            r.I32(p);
    }
    std::string Finish() {
        // The last value repeats the record's own length: 8 bytes of type and size plus three
        // 4-byte parameters make 20.
        Simple(EmfRecord::Eof, {0, 16, 20});  // end of file: no palette
        // No further record follows to close this one, so its size is set here.
        Close();
        // Offset 48 follows the type and size (8 bytes), bounds (16), frame (16), signature (4)
        // and version (4); the record count comes right after it.
        out_.PatchU32(48, static_cast<std::uint32_t>(out_.Size()));
        out_.PatchU32(52, records_);
        return out_.Out();
    }

  private:
    // Padding counts towards the stored size, which keeps every record a multiple of 4 bytes.
    // Before the first record there is nothing to patch.
    void Close() {
        if (records_ == 0)
            return;
        out_.PadTo(4);
        out_.PatchU32(start_ + 4, static_cast<std::uint32_t>(out_.Size() - start_));
    }

    Writer out_;
    std::size_t start_ = 0;
    std::uint32_t records_ = 0;
};

// Stock objects are addressed by a flag in the handle, so they are selected without a create
// record and take no handle of the file's own.
constexpr std::uint32_t kNullBrush = gdi::kStockObject | gdi::kNullBrush;
constexpr std::uint32_t kNullPen = gdi::kStockObject | gdi::kNullPen;
constexpr std::uint32_t kSystemFont = gdi::kStockObject | gdi::kSystemFont;

}  // namespace

std::string Emf(const MetafileOptions& options) {
    // With this limit the scene's multiplication by up to 20 cells and the doubling to logical
    // units stay within an int.
    CheckSize(options.width, options.height, 1 << 20);
    const std::u16string text = Utf8ToUtf16(options.text);
    const Scene s{options.width, options.height};
    auto L = [](int px) { return 2 * px; };  // two logical units per pixel
    EmfWriter e;

    Writer& h = e.Record(EmfRecord::Header);
    h.I32(0);  // bounds, inclusive, in pixels
    h.I32(0);
    h.I32(options.width - 1);
    h.I32(options.height - 1);
    h.I32(0);  // frame, in 0.01 mm
    h.I32(0);
    // An inch is 2540 units of 0.01 mm and 96 pixels. The product is formed in 64 bits because the
    // largest width times 2540 exceeds 32 bits signed.
    h.I32(static_cast<std::int32_t>(std::int64_t{options.width} * 2540 / 96));
    h.I32(static_cast<std::int32_t>(std::int64_t{options.height} * 2540 / 96));
    h.U32(0x464D4520);  // " EMF"
    h.U32(0x10000);
    h.U32(0);  // file size, set at the end
    h.U32(0);  // records, set at the end
    h.U16(5);  // handles: the metafile and four objects
    h.U16(0);
    h.U32(0);  // no description
    h.U32(0);
    h.U32(0);     // no palette
    h.I32(1920);  // a reference device of 96 dpi
    h.I32(1440);
    h.I32(508);
    h.I32(381);
    h.U32(0);  // no pixel format
    h.U32(0);
    h.U32(0);
    // The same device size in micrometres: 508 mm is 508000.
    h.I32(508000);
    h.I32(381000);

    e.Simple(EmfRecord::SetMapMode, {gdi::kMmAnisotropic});
    e.Simple(EmfRecord::SetWindowOrgEx, {0, 0});
    // The window is twice the viewport, so a logical coordinate of 2 × px lands on pixel px. The
    // mapping mode has to be set before, since fixed modes ignore extents.
    e.Simple(EmfRecord::SetWindowExtEx, {L(options.width), L(options.height)});
    e.Simple(EmfRecord::SetViewportOrgEx, {0, 0});
    e.Simple(EmfRecord::SetViewportExtEx, {options.width, options.height});
    e.Simple(EmfRecord::SetBkMode, {gdi::kTransparent});
    e.Simple(EmfRecord::SetPolyFillMode, {gdi::kWinding});

    // Without a pen the first shapes are pure fills with no outline.
    e.Simple(EmfRecord::SelectObject, {static_cast<std::int32_t>(kNullPen)});
    // Brush 1, then 2 and 3.
    e.Simple(EmfRecord::CreateBrushIndirect,
             {1, gdi::kBsSolid, static_cast<std::int32_t>(ColorRef(kBlue)), 0});
    e.Simple(EmfRecord::SelectObject, {1});
    e.Simple(EmfRecord::Rectangle, {L(s.X(2)), L(s.Y(2)), L(s.X(10)), L(s.Y(10))});
    e.Simple(EmfRecord::CreateBrushIndirect,
             {2, gdi::kBsSolid, static_cast<std::int32_t>(ColorRef(kRed)), 0});
    e.Simple(EmfRecord::SelectObject, {2});
    // Brush 2 is already selected, so brush 1 is no longer in use; its handle is taken again by
    // the pen below.
    e.Simple(EmfRecord::DeleteObject, {1});
    e.Simple(EmfRecord::Ellipse, {L(s.X(12)), L(s.Y(2)), L(s.X(18)), L(s.Y(10))});

    e.Simple(EmfRecord::CreateBrushIndirect,
             {3, gdi::kBsSolid, static_cast<std::int32_t>(ColorRef(kGreen)), 0});
    e.Simple(EmfRecord::SelectObject, {3});
    {
        // PolyPolygon16: two small squares left of the rectangle.
        const int x0 = L(s.X(0) + 1), x1 = L(s.X(1));
        const std::vector<std::array<int, 2>> points = {
            {x0, L(s.Y(2))}, {x1, L(s.Y(2))}, {x1, L(s.Y(3))},  {x0, L(s.Y(3))},
            {x0, L(s.Y(9))}, {x1, L(s.Y(9))}, {x1, L(s.Y(10))}, {x0, L(s.Y(10))}};
        Writer& r = e.Record(EmfRecord::PolyPolygon16);
        EmfWriter::Bounds(r, points);
        // Two polygons, eight points in total, then the points of each; the per-polygon counts
        // must add up to the total.
        r.U32(2);
        r.U32(8);
        r.U32(4);
        r.U32(4);
        for (const auto& p : points) {
            r.I16(p[0]);
            r.I16(p[1]);
        }
    }
    // Pen 1.
    e.Simple(EmfRecord::CreatePen,
             {1, gdi::kPsSolid, L(3), 0, static_cast<std::int32_t>(ColorRef(kGreen))});
    // From here shapes are outlines only, so the triangle and the rounded frame leave the ellipse
    // visible.
    e.Simple(EmfRecord::SelectObject, {static_cast<std::int32_t>(kNullBrush)});
    e.Simple(EmfRecord::SelectObject, {1});
    e.Points16(EmfRecord::Polygon16,
               {{L(s.X(13)), L(s.Y(9))}, {L(s.X(15)), L(s.Y(3))}, {L(s.X(17)), L(s.Y(9))}});
    e.Points16(EmfRecord::Polyline16, {{L(s.X(2)), L(s.Y(1))},
                                       {L(s.X(4)), L(s.Y(0) + 2)},
                                       {L(s.X(6)), L(s.Y(1))},
                                       {L(s.X(8)), L(s.Y(0) + 2)},
                                       {L(s.X(10)), L(s.Y(1))}});
    e.Simple(EmfRecord::RoundRect,
             {L(s.X(11)), L(s.Y(1)), L(s.X(19)), L(s.Y(11)) - L(2), L(s.X(2)), L(s.Y(2))});
    e.Simple(EmfRecord::MoveToEx, {L(s.X(2)), L(s.Y(11))});
    e.Simple(EmfRecord::LineTo, {L(s.X(18)), L(s.Y(11))});

    {
        Writer& f = e.Record(EmfRecord::ExtCreateFontIndirectW);  // font 4
        f.U32(4);
        // A negative height asks for the character height without internal leading. A picture 120
        // pixels high gives 20 pixels, stored as -40.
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
        // The face name is a fixed field of 32 UTF-16 units, zero-filled after its five letters.
        for (std::size_t i = 0; i < 32; ++i)
            f.U16(i < face.size() ? face[i] : 0);
    }
    e.Simple(EmfRecord::SelectObject, {4});
    e.Simple(EmfRecord::SetTextColor, {0});  // black
    e.Simple(EmfRecord::SetTextAlign, {gdi::kTaBaseline});
    {
        Writer& t = e.Record(EmfRecord::ExtTextOutW);
        t.I32(0);  // bounds (not used for playing)
        t.I32(0);
        t.I32(-1);
        t.I32(-1);
        t.U32(1);  // compatible graphics mode
        t.F32(0);
        t.F32(0);
        t.I32(L(s.X(2)));
        t.I32(L(s.Y(17)));
        // Counts UTF-16 units, so a surrogate pair counts as two.
        t.U32(static_cast<std::uint32_t>(text.size()));
        // Measured from the start of the record, including its type and size. Any field added or
        // removed before the string changes this number.
        t.U32(76);  // the string follows the fixed part
        t.U32(0);   // no options
        t.I32(0);
        t.I32(0);
        t.I32(-1);
        t.I32(-1);
        t.U32(0);  // no character advances
        for (const char16_t c : text)
            t.U16(c);
    }
    // Takes font 4 out of use before its handle is deleted.
    e.Simple(EmfRecord::SelectObject, {static_cast<std::int32_t>(kSystemFont)});
    for (const std::int32_t object : {4, 3, 2, 1})
        e.Simple(EmfRecord::DeleteObject, {object});
    return e.Finish();
}

}  // namespace picturegen
