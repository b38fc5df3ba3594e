// Enhanced metafiles: a header record (bounds in pixels, frame in 0.01 mm, the reference
// device's size in pixels and millimetres), then records of 32-bit fields, each with its type
// and size, up to the end record. The picture is the frame at 96 dpi (the bounds when the frame
// is empty), and the reference device's coordinates map onto it as the frame does.
//
// The line between the errors: a file that ends inside the header, inside a record or before
// the end record ends early ("Stream read error"); a wrong signature or header size, a record
// size below 8 or not a multiple of 4, a second header, too many records, or a record whose
// counts and offsets do not fit its size is not valid. Records are all walked before any is
// played. Records of unknown types are skipped.

#include "pictures/Formats.h"
#include "pictures/MetafileCanvas.h"
#include "pictures/MetafileRecords.h"

#include "platform/CodePage.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace pictures::detail {

namespace {

using gdi::EmfRecord;
using gdi::Number;

// Fields are read little-endian, so this matches the bytes 20 45 4D 46 in the file. PlayEmf
// compares it with the header field at offset 40.
constexpr std::uint32_t kSignature = 0x464D4520u;  // " EMF"

// Red is in the lowest byte and blue in the third; the top byte is dropped. For example 0x00FF8000
// gives red 0, green 128, blue 255.
QColor ColorRef(std::uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The fields of one record, at byte offsets from its start.
class Record {
  public:
    // `at` is the record's start in the file and `size` its stated length. PlayEmf has already
    // shown that the whole record lies inside the file, so the checks here are against the
    // record's own size.
    Record(const Fields& f, std::uint64_t at, std::uint64_t size) : f_(f), at_(at), size_(size) {}
    std::uint64_t Size() const { return size_; }
    [[noreturn]] void NotValid() const { f_.NotValid(); }
    // Unlike Fields::Need, which reports an early end, this reports a file that is not valid: the
    // record is complete, so a field beyond its size means its contents are wrong.
    void Need(std::uint64_t end) const {
        if (end > size_)
            f_.NotValid();
    }
    std::int32_t I32(std::uint64_t at) const {
        Need(at + 4);
        return f_.I32(at_ + at);
    }
    std::uint32_t U32(std::uint64_t at) const {
        Need(at + 4);
        return f_.U32(at_ + at);
    }
    std::int16_t I16(std::uint64_t at) const {
        Need(at + 2);
        return f_.I16(at_ + at);
    }
    std::uint16_t U16(std::uint64_t at) const {
        Need(at + 2);
        return f_.U16(at_ + at);
    }
    std::uint8_t U8(std::uint64_t at) const {
        Need(at + 1);
        return f_.U8(at_ + at);
    }
    float F32(std::uint64_t at) const {
        Need(at + 4);
        return f_.F32(at_ + at);
    }
    // Returns a view into the file's bytes, not a copy, so it may be used only while those bytes
    // live.
    std::string_view Bytes(std::uint64_t at, std::uint64_t count) const {
        Need(at + count);
        return f_.Slice(at_ + at, count);
    }
    QPointF Point(std::uint64_t at) const { return QPointF(I32(at), I32(at + 4)); }
    QSizeF Extent(std::uint64_t at) const { return QSizeF(I32(at), I32(at + 4)); }
    // Four 32-bit values: left, top, right, bottom. The corners are taken as they stand, so
    // swapped ones give a negative width or height.
    QRectF Box(std::uint64_t at) const { return QRectF(Point(at), Point(at + 8)); }
    // `count` points from `at`, of 32-bit or 16-bit coordinates.
    QPolygonF Points(std::uint64_t at, std::uint64_t count, bool small) const {
        // Bytes per point: two 16-bit or two 32-bit coordinates.
        const std::uint64_t each = small ? 4 : 8;
        // Checked by division before anything is multiplied or reserved, so a huge count cannot
        // ask for a huge buffer. A 40-byte record of 16-bit points passes at most 10 here; Need
        // then takes the starting offset into account as well.
        if (count > size_ / each)
            f_.NotValid();
        Need(at + count * each);
        QPolygonF points;
        points.reserve(static_cast<qsizetype>(count));
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t p = at + k * each;
            points << (small ? QPointF(I16(p), I16(p + 2)) : Point(p));
        }
        return points;
    }
    QString Utf16(std::uint64_t at, std::uint64_t count) const {
        // `count` is in UTF-16 units, not bytes. As in Points, it is bounded by the record's size
        // before the string is allocated.
        if (count > size_ / 2)
            f_.NotValid();
        Need(at + 2 * count);
        // The characters start uninitialised; the loop below fills each of the `count` places.
        QString text(static_cast<qsizetype>(count), Qt::Uninitialized);
        for (std::uint64_t i = 0; i < count; ++i)
            text[static_cast<qsizetype>(i)] = QChar(U16(at + 2 * i));
        return text;
    }

  private:
    // A reference, so the Fields object must outlive the record. PlayEmf keeps it for the whole
    // call and makes each Record as a temporary.
    const Fields& f_;
    std::uint64_t at_;
    std::uint64_t size_;
};

GdiObject PenObject(unsigned style, double width, QColor color) {
    GdiObject o;
    o.kind = GdiObject::Kind::Pen;
    o.pen.style = style;
    o.pen.width = width;
    o.pen.color = color;
    return o;
}

GdiObject BrushObject(unsigned style, QColor color, unsigned hatch = 0) {
    GdiObject o;
    o.kind = GdiObject::Kind::Brush;
    o.brush.style = style;
    o.brush.color = color;
    o.brush.hatch = hatch;
    return o;
}

// The stock objects every device context has.
std::optional<GdiObject> StockObject(std::uint32_t n) {
    // `n` is the handle with its stock bit already removed by SelectObject.
    switch (n) {
        case 0:   // white brush
        case 18:  // the device context's brush
            return BrushObject(gdi::kBsSolid, QColor(255, 255, 255));
        case 1:
            return BrushObject(gdi::kBsSolid, QColor(192, 192, 192));
        case 2:
            return BrushObject(gdi::kBsSolid, QColor(128, 128, 128));
        case 3:
            return BrushObject(gdi::kBsSolid, QColor(64, 64, 64));
        case 4:
            return BrushObject(gdi::kBsSolid, QColor(0, 0, 0));
        case 5:
            return BrushObject(gdi::kBsNull, QColor());
        case 6:
            return PenObject(0, 0, QColor(255, 255, 255));
        case 7:
        case 19:  // the device context's pen
            return PenObject(0, 0, QColor(0, 0, 0));
        case 8:
            return PenObject(gdi::kPsNull, 0, QColor());
        // The stock fonts are not told apart: each gives a font object with the default fields.
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17: {
            GdiObject o;
            o.kind = GdiObject::Kind::Font;
            return o;
        }
        // Numbers without a case, such as 9 and 15, give nothing, and SelectObject then leaves the
        // current selection alone.
        default:
            return std::nullopt;
    }
}

// Reads six floats, 24 bytes from `at`, in the order QTransform takes them: the 2 × 2 part row by
// row, then the x and y shift.
std::optional<QTransform> Xform(const Record& r, std::uint64_t at) {
    double m[6];
    for (int i = 0; i < 6; ++i) {
        m[i] = r.F32(at + 4 * static_cast<std::uint64_t>(i));
        // A value that is not finite or is beyond a million rejects this transform, not the file.
        // The callers then keep the world transform they have.
        if (!std::isfinite(m[i]) || std::abs(m[i]) > 1e6)
            return std::nullopt;
    }
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Turns records into calls on the canvas. The drawing state lives in the canvas's device context
// and the objects that records create live in the table here, so one Player must see all the
// records of a file in order.
class Player {
  public:
    explicit Player(Canvas& canvas) : canvas_(canvas) {}

    void Play(std::uint32_t type, const Record& r);

  private:
    void Text(const Record& r, bool wide);
    void PolyPoly(const Record& r, bool small, bool closed);
    // Puts an object in the table. Index 0 and indices with the stock bit are ignored. An index
    // already in use is replaced even when the table is full, while a new one is dropped once the
    // table holds kMaxMetafileObjects.
    void Create(std::uint32_t index, const GdiObject& object) {
        if (index != 0 && (index & gdi::kStockObject) == 0 &&
            (objects_.count(index) != 0 || objects_.size() < kMaxMetafileObjects))
            objects_[index] = object;
    }

    Canvas& canvas_;
    std::unordered_map<std::uint32_t, GdiObject> objects_;
};

// Handles both text records, which share one layout. The string and advance offsets count from the
// start of the record, which is how Record reads them.
void Player::Text(const Record& r, bool wide) {
    // Bounds, graphics mode, scales, then the text: reference point, count, string offset,
    // options, rectangle, offset of the advances.
    const QPointF reference = r.Point(36);
    const std::uint64_t count = r.U32(44);
    const std::uint64_t stringAt = r.U32(48);
    const unsigned options = r.U32(52);
    const QRectF rect = r.Box(56);
    const std::uint64_t dxAt = r.U32(72);
    // The count is in UTF-16 units for the wide kind and in bytes for the other, whose bytes are
    // taken as code page 1251.
    const QString text =
        wide ? r.Utf16(stringAt, count)
             : QString::fromStdString(platform::Cp1251ToUtf8(r.Bytes(stringAt, count)));
    std::vector<double> dx;
    // An offset of 0 means the record carries no advances, and the canvas gets an empty list.
    if (dxAt != 0 && count > 0) {
        // With ETO_PDY each character has an x and a y advance.
        const std::uint64_t step = (options & gdi::kEtoPdy) ? 8 : 4;
        // Bounds the count before it sizes the list. With 8-byte steps a 96-byte record passes at
        // most 12 characters here.
        if (count > r.Size() / step)
            r.NotValid();
        r.Need(dxAt + count * step);
        dx.reserve(count);
        // Reads the x advance of each character; with 8-byte steps the y advance is stepped over
        // and not used.
        for (std::uint64_t i = 0; i < count; ++i)
            dx.push_back(r.I32(dxAt + i * step));
    }
    canvas_.Text(reference, text, dx, options, rect);
}

void Player::PolyPoly(const Record& r, bool small, bool closed) {
    // Bounds, number of figures, number of points, the point counts, the points.
    const std::uint64_t figures = r.U32(24);
    const std::uint64_t total = r.U32(28);
    // Bounds the number of figures by the record's size, so the sizes worked out from it stay
    // small and the loops below end soon.
    if (figures > r.Size() / 4)
        r.NotValid();
    r.Need(32 + 4 * figures);
    // The sum is 64 bits wide, so 32-bit counts cannot wrap round and match the stated total by
    // accident.
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < figures; ++i)
        sum += r.U32(32 + 4 * i);
    // The counts must add up exactly to the total, because the slicing below relies on it to stay
    // inside `points`.
    if (sum != total)
        r.NotValid();
    // The points are charged to the canvas before they are decoded.
    canvas_.ChargePoints(total);
    const QPolygonF points = r.Points(32 + 4 * figures, total, small);
    std::vector<QPolygonF> all;
    // Cuts the one list of points into figures. Counts of 3 and 4 take points 0 to 2 and then 3 to
    // 6.
    qsizetype at = 0;
    for (std::uint64_t i = 0; i < figures; ++i) {
        const auto n = static_cast<qsizetype>(r.U32(32 + 4 * i));
        all.push_back(points.mid(at, n));
        at += n;
    }
    if (closed)
        canvas_.PolyPolygon(all);
    else
        canvas_.PolyPolyline(all);
}

// Plays one record. Its fields start at offset 8, after the type and size. A field that does not
// fit the record still throws here, even though earlier records have been drawn.
void Player::Play(std::uint32_t type, const Record& r) {
    DcState& dc = canvas_.Dc();
    const auto record = static_cast<EmfRecord>(type);
    switch (record) {
        case EmfRecord::SetWindowExtEx:
        case EmfRecord::SetViewportExtEx: {
            // If either side is 0 the whole extent is ignored and the earlier one stays.
            const QSizeF ext = r.Extent(8);
            if (ext.width() != 0 && ext.height() != 0)
                (record == EmfRecord::SetWindowExtEx ? dc.windowExt : dc.viewportExt) = ext;
            break;
        }
        case EmfRecord::SetWindowOrgEx:
            dc.windowOrg = r.Point(8);
            break;
        case EmfRecord::SetViewportOrgEx:
            dc.viewportOrg = r.Point(8);
            break;
        case EmfRecord::ScaleViewportExtEx:
        case EmfRecord::ScaleWindowExtEx: {
            // x numerator, x denominator, y numerator, y denominator.
            const double xn = r.I32(8), xd = r.I32(12), yn = r.I32(16), yd = r.I32(20);
            QSizeF& ext = record == EmfRecord::ScaleViewportExtEx ? dc.viewportExt : dc.windowExt;
            if (xn != 0 && xd != 0 && yn != 0 && yd != 0)
                ext = QSizeF(ext.width() * xn / xd, ext.height() * yn / yd);
            break;
        }
        case EmfRecord::SetMapMode: {
            const std::int32_t mode = r.I32(8);
            // A mode outside the known range is ignored, and the current one stays.
            if (mode >= gdi::kMmText && mode <= gdi::kMmAnisotropic)
                dc.mapMode = mode;
            break;
        }
        case EmfRecord::SetBkMode:
            dc.bkMode = r.I32(8);
            break;
        case EmfRecord::SetPolyFillMode:
            dc.fillMode = r.I32(8);
            break;
        case EmfRecord::SetTextAlign:
            dc.textAlign = r.U32(8);
            break;
        case EmfRecord::SetTextColor:
            dc.textColor = ColorRef(r.U32(8));
            break;
        case EmfRecord::SetBkColor:
            dc.bkColor = ColorRef(r.U32(8));
            break;
        case EmfRecord::MoveToEx:
            canvas_.MoveTo(r.Point(8));
            break;
        case EmfRecord::LineTo:
            canvas_.LineTo(r.Point(8));
            break;
        case EmfRecord::SaveDc:
            canvas_.SaveDc();
            break;
        case EmfRecord::RestoreDc:
            canvas_.RestoreDc(r.I32(8));
            break;
        case EmfRecord::SetWorldTransform:
            if (const auto x = Xform(r, 8))
                dc.world = *x;
            break;
        case EmfRecord::ModifyWorldTransform: {  // the transform, then the mode
            // The matrix takes bytes 8 to 31, so the mode is at 32. The identity mode works even
            // when the matrix was rejected.
            const auto x = Xform(r, 8);
            const std::uint32_t mode = r.U32(32);
            // In Qt's products the left factor is applied first. With a world that shifts x by 10
            // and a new transform that doubles it, x = 1 becomes 12 by left multiplying and 22 by
            // right multiplying.
            if (mode == gdi::kMwtIdentity)
                dc.world = QTransform();
            else if (x && mode == gdi::kMwtLeftMultiply)
                dc.world = *x * dc.world;
            else if (x && mode == gdi::kMwtRightMultiply)
                dc.world = dc.world * *x;
            else if (x && mode == 4)
                dc.world = *x;
            break;
        }
        case EmfRecord::SelectObject: {
            const std::uint32_t index = r.U32(8);
            // The stock bit tells built-in objects from those in the table. An index that is in
            // neither is ignored.
            if (index & gdi::kStockObject) {
                if (const auto o = StockObject(index & ~gdi::kStockObject))
                    canvas_.Select(*o);
            } else if (const auto it = objects_.find(index); it != objects_.end()) {
                canvas_.Select(it->second);
            }
            break;
        }
        case EmfRecord::DeleteObject:
            objects_.erase(r.U32(8));
            break;
        case EmfRecord::CreatePen:  // index, style, width (x, y), colour
            // Only the x part of the width is used. It is made a double before std::abs, since the
            // lowest 32-bit integer has no positive counterpart.
            Create(r.U32(8),
                   PenObject(r.U32(12), std::abs(double(r.I32(16))), ColorRef(r.U32(24))));
            break;
        case EmfRecord::ExtCreatePen: {
            // Index, bitmap offsets and sizes, style, width, brush style, colour.
            const std::uint32_t style = r.U32(28);
            // A pen without the geometric bit gets width 0 whatever its width field says. A hollow
            // brush turns the pen into a null one, and only the line style bits of the style are
            // kept.
            const bool geometric = (style & gdi::kPsGeometric) != 0;
            const bool hollow = r.U32(36) == gdi::kBsNull;
            Create(r.U32(8), PenObject(hollow ? gdi::kPsNull : style & gdi::kPsLineBits,
                                       geometric ? r.U32(32) : 0, ColorRef(r.U32(40))));
            break;
        }
        case EmfRecord::CreateBrushIndirect:  // index, style, colour, hatch
            Create(r.U32(8), BrushObject(r.U32(12), ColorRef(r.U32(16)), r.U32(20)));
            break;
        case EmfRecord::CreatePalette:
        case EmfRecord::CreateMonoBrush:
        case EmfRecord::CreateDibPatternBrushPt:
            // These are not drawn with, but a default object still takes the index. Otherwise a
            // later select could find an older object that had the same index.
            Create(r.U32(8), GdiObject{});
            break;
        case EmfRecord::ExtCreateFontIndirectW: {  // index, then the logical font
            GdiObject o;
            o.kind = GdiObject::Kind::Font;
            // The logical font starts at offset 12. Width (16) and orientation (24) are not read.
            o.font.height = r.I32(12);
            o.font.escapement = r.I32(20);
            o.font.weight = r.I32(28);
            o.font.italic = r.U8(32) != 0;
            o.font.underline = r.U8(33) != 0;
            o.font.strikeOut = r.U8(34) != 0;
            // The face name is a fixed field of 32 units, so the record must be at least 40 + 64 =
            // 104 bytes long. The name ends at the first zero, or fills the field when there is
            // none.
            QString face = r.Utf16(40, 32);
            face.truncate(face.indexOf(QChar(0)) < 0 ? face.size() : face.indexOf(QChar(0)));
            o.font.face = face;
            Create(r.U32(8), o);
            break;
        }
        case EmfRecord::Ellipse:
            canvas_.Ellipse(r.Box(8));
            break;
        case EmfRecord::Rectangle:
            canvas_.Rectangle(r.Box(8));
            break;
        case EmfRecord::RoundRect:  // box, corner
            canvas_.RoundRect(r.Box(8), r.Extent(24));
            break;
        case EmfRecord::PolyBezier:
        case EmfRecord::Polygon:
        case EmfRecord::Polyline:
        case EmfRecord::PolyBezierTo:
        case EmfRecord::PolylineTo:
        case EmfRecord::PolyBezier16:  // the same with 16-bit points
        case EmfRecord::Polygon16:
        case EmfRecord::Polyline16:
        case EmfRecord::PolyBezierTo16:
        case EmfRecord::PolylineTo16: {
            // This relies on the numbers of the record types: the five 16-bit kinds come after the
            // others. Polyline16 is 87 and becomes 87 − 85 + 2 = 4, which is Polyline, so one set
            // of branches serves both sizes.
            const bool small = type >= Number(EmfRecord::PolyBezier16);
            // The 16-bit kinds stand in the same order as the others.
            const auto kind = static_cast<EmfRecord>(
                small ? type - Number(EmfRecord::PolyBezier16) + Number(EmfRecord::PolyBezier)
                      : type);
            // Bounds, count, points.
            canvas_.ChargePoints(r.U32(24));
            const QPolygonF points = r.Points(28, r.U32(24), small);
            if (kind == EmfRecord::PolyBezier || kind == EmfRecord::PolyBezierTo)
                canvas_.PolyBezier(points, kind == EmfRecord::PolyBezierTo);
            else if (kind == EmfRecord::Polygon)
                canvas_.Polygon(points);
            else if (kind == EmfRecord::Polyline)
                canvas_.Polyline(points);
            else
                canvas_.PolylineTo(points);
            break;
        }
        case EmfRecord::PolyPolyline:
        case EmfRecord::PolyPolygon:
            PolyPoly(r, false, record == EmfRecord::PolyPolygon);
            break;
        case EmfRecord::PolyPolyline16:
        case EmfRecord::PolyPolygon16:
            PolyPoly(r, true, record == EmfRecord::PolyPolygon16);
            break;
        case EmfRecord::ExtTextOutA:
        case EmfRecord::ExtTextOutW:
            Text(r, record == EmfRecord::ExtTextOutW);
            break;
        case EmfRecord::BeginPath:
            canvas_.BeginPath();
            break;
        case EmfRecord::EndPath:
            canvas_.EndPath();
            break;
        case EmfRecord::CloseFigure:
            canvas_.CloseFigure();
            break;
        case EmfRecord::FillPath:
            // The first flag fills the path and the second strokes it.
            canvas_.FillPath(true, false);
            break;
        case EmfRecord::StrokeAndFillPath:
            canvas_.FillPath(true, true);
            break;
        case EmfRecord::StrokePath:
            canvas_.FillPath(false, true);
            break;
        case EmfRecord::SelectClipPath:  // clipping is not applied; the path is used up
        case EmfRecord::AbortPath:
            canvas_.AbortPath();
            break;
        default:  // clipping, bitmaps, palettes, comments and the rest: not drawn
            break;
    }
}

}  // namespace

// Checks the header, works out the picture's size and mapping, walks the records, then plays them.
// A broken record chain is thus reported before a canvas exists.
QImage PlayEmf(std::string_view bytes) {
    const Fields f(bytes, kMetafileNotValid);
    // Eight bytes are enough to check the type before more is asked for. A short file of another
    // kind is therefore not valid, while one that starts properly but is cut off ends early.
    f.Need(8);
    if (f.U32(0) != Number(EmfRecord::Header))
        f.NotValid();
    f.Need(44);
    if (f.U32(40) != kSignature)
        f.NotValid();
    const std::uint64_t headerSize = f.U32(4);
    // 88 bytes reach the end of the last header field read below, at offset 84. A longer header is
    // accepted and skipped by its stated size.
    if (headerSize < 88 || headerSize % 4 != 0)
        f.NotValid();
    f.Need(headerSize);

    // Widened to 64 bits so that the differences taken below cannot overflow.
    const std::int64_t bounds[4] = {f.I32(8), f.I32(12), f.I32(16), f.I32(20)};
    const std::int64_t frame[4] = {f.I32(24), f.I32(28), f.I32(32), f.I32(36)};
    const std::int64_t devicePx[2] = {f.I32(72), f.I32(76)};
    const std::int64_t deviceMm[2] = {f.I32(80), f.I32(84)};
    // These are divisors or scale factors from here on, so zero and negative sizes are refused.
    if (devicePx[0] <= 0 || devicePx[1] <= 0 || deviceMm[0] <= 0 || deviceMm[1] <= 0)
        f.NotValid();
    const QSizeF pxPerMm{double(devicePx[0]) / double(deviceMm[0]),
                         double(devicePx[1]) / double(deviceMm[1])};

    // The picture's size and how the reference device's pixels map onto it.
    constexpr double kMaxFull = 1 << 20;
    QSize full;
    QTransform play;
    const double frameW = double(frame[2] - frame[0]), frameH = double(frame[3] - frame[1]);
    // 2540 hundredths of a millimetre are one inch, so a frame 5080 wide gives 192 pixels.
    const double pxW = std::round(frameW * 96 / 2540), pxH = std::round(frameH * 96 / 2540);
    // A frame that is empty, inverted or rounds to less than a pixel falls through to the bounds.
    if (pxW >= 1 && pxH >= 1) {
        // The cap keeps the conversion to int in range. The scales below use the uncapped size.
        full = QSize(int(std::min(pxW, kMaxFull)), int(std::min(pxH, kMaxFull)));
        // The frame in the reference device's pixels.
        const double left = double(frame[0]) / 100 * pxPerMm.width();
        const double top = double(frame[1]) / 100 * pxPerMm.height();
        // Picture pixels per device pixel. With 4 device pixels to the millimetre, a frame 2540
        // wide covers 25.4 × 4 = 101.6 of them and is drawn in 96, a scale of about 0.945. The
        // shift in `play` then brings the frame's top left corner to 0, 0.
        const double sx = pxW / (frameW / 100 * pxPerMm.width());
        const double sy = pxH / (frameH / 100 * pxPerMm.height());
        play = QTransform(sx, 0, 0, sy, -left * sx, -top * sy);
    } else {
        // The bounds include their last pixel, hence the 1: from 0 to 99 is 100 pixels.
        const double w = double(bounds[2] - bounds[0] + 1), h = double(bounds[3] - bounds[1] + 1);
        if (!(w >= 1 && h >= 1))
            f.NotValid();
        full = QSize(int(std::min(w, kMaxFull)), int(std::min(h, kMaxFull)));
        play = QTransform::fromTranslate(-double(bounds[0]), -double(bounds[1]));
    }

    // Walk every record to the end record first.
    std::uint64_t at = headerSize;
    // Starts at 2 because the header is the first record; the end record counts too.
    for (std::size_t count = 2;; ++count) {
        f.Need(at + 8);
        const std::uint32_t type = f.U32(at);
        const std::uint64_t size = f.U32(at + 4);
        // The lower limit also makes sure the walk moves forward: a size of 0 would loop on the
        // same record.
        if (size < 8 || size % 4 != 0 || type == Number(EmfRecord::Header) ||
            count > kMaxMetafileRecords)
            f.NotValid();
        f.Need(at + size);
        if (type == Number(EmfRecord::Eof))
            break;
        at += size;
    }

    Canvas canvas(full, play, pxPerMm);
    Player player(canvas);
    // Has no checks of its own, since the walk above proved every record up to the end record.
    // Both loops must step and stop in the same way.
    for (at = headerSize;;) {
        const std::uint32_t type = f.U32(at);
        const std::uint64_t size = f.U32(at + 4);
        if (type == Number(EmfRecord::Eof))
            break;
        // Charged before playing, for every record, including those that Play skips.
        canvas.ChargeRecord();
        player.Play(type, Record(f, at, size));
        at += size;
    }
    return canvas.Finish();
}

}  // namespace pictures::detail
