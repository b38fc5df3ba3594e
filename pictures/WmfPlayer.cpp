// Placeable Windows metafiles: a 22-byte header with the picture's bounding box and units per
// inch, the metafile header, then records of 16-bit words up to the end record. The picture is
// the bounding box at 96 dpi; the metafile's window (the bounding box until a record sets it)
// maps onto the whole picture.
//
// The line between the errors: a file that ends inside the headers, inside a record, or before
// the end record ends early ("Stream read error"); a wrong key, checksum or header field, a
// record shorter than its own header, too many records, or a record whose counts do not fit
// its size is not valid. Records are all walked before any is played, so a short file is
// reported as such whatever else is wrong with it.

#include "pictures/Formats.h"
#include "pictures/MetafileCanvas.h"
#include "pictures/MetafileRecords.h"

#include "platform/CodePage.h"

#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace pictures::detail {

namespace {

using gdi::Number;
using gdi::WmfRecord;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::uint64_t kRecordsStart = 22 + 18;

QColor ColorRef(std::uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString Cp1251(std::string_view bytes) {
    return QString::fromStdString(platform::Cp1251ToUtf8(bytes));
}

// The parameters of one record: 16-bit words after its six-byte header.
class Params {
  public:
    Params(const Fields& f, std::uint64_t at, std::uint64_t words)
        : f_(f), at_(at + 6), words_(words - 3) {}
    std::uint64_t Words() const { return words_; }
    [[noreturn]] void NotValid() const { f_.NotValid(); }
    void Need(std::uint64_t words) const {
        if (words > words_)
            f_.NotValid();
    }
    int I(std::uint64_t i) const {
        Need(i + 1);
        return f_.I16(at_ + 2 * i);
    }
    unsigned U(std::uint64_t i) const {
        Need(i + 1);
        return f_.U16(at_ + 2 * i);
    }
    std::uint32_t U32(std::uint64_t i) const {
        Need(i + 2);
        return f_.U32(at_ + 2 * i);
    }
    std::string_view Bytes(std::uint64_t byteOffset, std::uint64_t count) const {
        Need((byteOffset + count + 1) / 2);
        return f_.Slice(at_ + byteOffset, count);
    }
    QPointF Point(std::uint64_t i) const { return QPointF(I(i), I(i + 1)); }  // x, y
    QPointF PointYX(std::uint64_t i) const { return QPointF(I(i + 1), I(i)); }
    QRectF BoxBRTL(std::uint64_t i) const {  // bottom, right, top, left
        return QRectF(QPointF(I(i + 3), I(i + 2)), QPointF(I(i + 1), I(i)));
    }
    QPolygonF Points(std::uint64_t first, std::uint64_t count) const {
        Need(first + 2 * count);
        QPolygonF points;
        points.reserve(static_cast<qsizetype>(count));
        for (std::uint64_t k = 0; k < count; ++k)
            points << Point(first + 2 * k);
        return points;
    }

  private:
    const Fields& f_;
    std::uint64_t at_;
    std::uint64_t words_;
};

// The object table: a new object takes the lowest free slot.
class Objects {
  public:
    void Create(const GdiObject& object) {
        if (!free_.empty()) {
            table_[static_cast<std::size_t>(*free_.begin())] = object;
            free_.erase(free_.begin());
        } else if (table_.size() < kMaxMetafileObjects) {
            table_.push_back(object);
        }
    }
    const GdiObject* Get(unsigned index) const {
        return index < table_.size() && table_[index] ? &*table_[index] : nullptr;
    }
    void Delete(unsigned index) {
        if (Get(index) == nullptr)
            return;
        table_[index].reset();
        free_.insert(static_cast<int>(index));
    }

  private:
    std::vector<std::optional<GdiObject>> table_;
    std::set<int> free_;
};

void PlayText(Canvas& canvas, const Params& p, bool extended) {
    if (!extended) {
        // TextOut: count, the string (padded to a word), y, x.
        const unsigned count = p.U(0);
        const std::uint64_t stringWords = (count + 1) / 2;
        const std::string_view text = p.Bytes(2, count);
        canvas.Text(p.PointYX(1 + stringWords), Cp1251(text), {}, 0, QRectF());
        return;
    }
    // ExtTextOut: y, x, count, options, [rectangle], the string, [advances].
    const QPointF reference = p.PointYX(0);
    const int count = p.I(2);
    const unsigned options = p.U(3);
    if (count < 0)
        p.NotValid();
    std::uint64_t at = 4;
    QRectF rect;
    if (options & (gdi::kEtoOpaque | gdi::kEtoClipped)) {
        rect = QRectF(QPointF(p.I(4), p.I(5)), QPointF(p.I(6), p.I(7)));
        at = 8;
    }
    const auto n = static_cast<std::uint64_t>(count);
    const std::string_view text = p.Bytes(2 * at, n);
    const std::uint64_t dxAt = at + (n + 1) / 2;
    std::vector<double> dx;
    if (n > 0 && p.Words() >= dxAt + n) {
        dx.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i)
            dx.push_back(p.I(dxAt + i));
    }
    canvas.Text(reference, Cp1251(text), dx, options, rect);
}

GdiObject FontObject(const Params& p) {
    p.Need(9);  // the fixed part: five words and eight bytes
    GdiObject o;
    o.kind = GdiObject::Kind::Font;
    o.font.height = p.I(0);
    o.font.escapement = p.I(2);
    o.font.weight = p.I(4);
    const std::string_view flags = p.Bytes(10, 3);
    o.font.italic = flags[0] != 0;
    o.font.underline = flags[1] != 0;
    o.font.strikeOut = flags[2] != 0;
    const std::uint64_t room = std::min<std::uint64_t>(32, 2 * p.Words() - 18);
    std::string_view face = p.Bytes(18, room);
    face = face.substr(0, face.find('\0'));
    o.font.face = Cp1251(face);
    return o;
}

void PlayRecord(Canvas& canvas, Objects& objects, unsigned function, const Params& p) {
    DcState& dc = canvas.Dc();
    switch (static_cast<WmfRecord>(function)) {
        case WmfRecord::SetBkColor:
            dc.bkColor = ColorRef(p.U32(0));
            break;
        case WmfRecord::SetTextColor:
            dc.textColor = ColorRef(p.U32(0));
            break;
        case WmfRecord::SetBkMode:
            dc.bkMode = p.I(0);
            break;
        case WmfRecord::SetPolyFillMode:
            dc.fillMode = p.I(0);
            break;
        case WmfRecord::SetTextAlign:
            dc.textAlign = p.U(0);
            break;
        case WmfRecord::SetWindowOrg:  // y, x
            dc.windowOrg = p.PointYX(0);
            break;
        case WmfRecord::OffsetWindowOrg:  // y, x
            dc.windowOrg += p.PointYX(0);
            break;
        case WmfRecord::SetWindowExt:  // y, x
            if (p.I(0) != 0 && p.I(1) != 0)
                dc.windowExt = QSizeF(p.I(1), p.I(0));
            break;
        case WmfRecord::ScaleWindowExt: {
            // y denominator, y numerator, x denominator, x numerator.
            const int yd = p.I(0), yn = p.I(1), xd = p.I(2), xn = p.I(3);
            if (yd != 0 && yn != 0 && xd != 0 && xn != 0)
                dc.windowExt =
                    QSizeF(dc.windowExt.width() * xn / xd, dc.windowExt.height() * yn / yd);
            break;
        }
        case WmfRecord::MoveTo:  // y, x
            canvas.MoveTo(p.PointYX(0));
            break;
        case WmfRecord::LineTo:  // y, x
            canvas.LineTo(p.PointYX(0));
            break;
        case WmfRecord::Rectangle:
            canvas.Rectangle(p.BoxBRTL(0));
            break;
        case WmfRecord::Ellipse:
            canvas.Ellipse(p.BoxBRTL(0));
            break;
        case WmfRecord::RoundRect:  // corner height, corner width, then the box
            canvas.RoundRect(p.BoxBRTL(2), QSizeF(p.I(1), p.I(0)));
            break;
        case WmfRecord::Polygon:
            canvas.ChargePoints(p.U(0));
            canvas.Polygon(p.Points(1, p.U(0)));
            break;
        case WmfRecord::Polyline:
            canvas.ChargePoints(p.U(0));
            canvas.Polyline(p.Points(1, p.U(0)));
            break;
        case WmfRecord::PolyPolygon: {  // count, the point counts, the points
            const unsigned polygons = p.U(0);
            p.Need(1 + std::uint64_t{polygons});
            std::uint64_t points = 0;
            for (unsigned i = 0; i < polygons; ++i)
                points += p.U(1 + i);
            canvas.ChargePoints(points);
            std::vector<QPolygonF> all;
            std::uint64_t at = 1 + std::uint64_t{polygons};
            for (unsigned i = 0; i < polygons; ++i) {
                const unsigned n = p.U(1 + i);
                all.push_back(p.Points(at, n));
                at += 2 * std::uint64_t{n};
            }
            canvas.PolyPolygon(all);
            break;
        }
        case WmfRecord::TextOut:
            PlayText(canvas, p, false);
            break;
        case WmfRecord::ExtTextOut:
            PlayText(canvas, p, true);
            break;
        case WmfRecord::CreatePenIndirect: {  // style, width (x, y), colour
            GdiObject o;
            o.kind = GdiObject::Kind::Pen;
            o.pen.style = p.U(0);
            o.pen.width = std::abs(p.I(1));
            o.pen.color = ColorRef(p.U32(3));
            objects.Create(o);
            break;
        }
        case WmfRecord::CreateBrushIndirect: {  // style, colour, hatch
            GdiObject o;
            o.kind = GdiObject::Kind::Brush;
            o.brush.style = p.U(0);
            o.brush.color = ColorRef(p.U32(1));
            o.brush.hatch = p.Words() > 3 ? p.U(3) : 0;
            objects.Create(o);
            break;
        }
        case WmfRecord::CreateFontIndirect:
            objects.Create(FontObject(p));
            break;
        case WmfRecord::CreatePalette:
        case WmfRecord::CreatePatternBrush:
        case WmfRecord::DibCreatePatternBrush:
        case WmfRecord::CreateRegion:
            objects.Create(GdiObject{});
            break;
        case WmfRecord::SelectObject:
            if (const GdiObject* o = objects.Get(p.U(0)))
                canvas.Select(*o);
            break;
        case WmfRecord::DeleteObject:
            objects.Delete(p.U(0));
            break;
        case WmfRecord::SaveDc:
            canvas.SaveDc();
            break;
        case WmfRecord::RestoreDc:
            canvas.RestoreDc(p.I(0));
            break;
        default:  // the viewport (the picture is the viewport), mapping mode, clipping,
                  // bitmaps, escapes and the rest: not drawn
            break;
    }
}

}  // namespace

QImage PlayWmf(std::string_view bytes) {
    const Fields f(bytes, kMetafileNotValid);
    f.Need(22);
    if (f.U32(0) != kPlaceableKey)
        f.NotValid();
    unsigned checksum = 0;
    for (std::uint64_t i = 0; i < 20; i += 2)
        checksum ^= f.U16(i);
    if (checksum != f.U16(20))
        f.NotValid();
    const int left = f.I16(6), top = f.I16(8), right = f.I16(10), bottom = f.I16(12);
    const unsigned inch = f.U16(14);
    if (inch == 0 || right == left || bottom == top)
        f.NotValid();
    const auto pixels = [&](int units) {
        return std::max(1, static_cast<int>(std::lround(std::abs(units) * 96.0 / inch)));
    };
    const QSize full(pixels(right - left), pixels(bottom - top));

    f.Need(kRecordsStart);
    const unsigned type = f.U16(22), headerWords = f.U16(24), version = f.U16(26);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300))
        f.NotValid();

    // Walk every record to the end record first.
    std::uint64_t at = kRecordsStart;
    for (std::size_t count = 1;; ++count) {
        f.Need(at + 6);
        const std::uint64_t words = f.U32(at);
        if (words < 3 || count > kMaxMetafileRecords)
            f.NotValid();
        f.Need(at + 2 * words);
        if (f.U16(at + 4) == 0)
            break;
        at += 2 * words;
    }

    Canvas canvas(full, QTransform(), QSizeF(96 / 25.4, 96 / 25.4));
    DcState& dc = canvas.Dc();
    dc.mapMode = gdi::kMmAnisotropic;
    dc.windowOrg = QPointF(left, top);
    dc.windowExt = QSizeF(right - left, bottom - top);
    dc.viewportExt = QSizeF(full);
    Objects objects;
    for (at = kRecordsStart;;) {
        const std::uint64_t words = f.U32(at);
        const unsigned function = f.U16(at + 4);
        if (function == Number(WmfRecord::Eof))
            break;
        canvas.ChargeRecord();
        PlayRecord(canvas, objects, function, Params(f, at, words));
        at += 2 * words;
    }
    return canvas.Finish();
}

}  // namespace pictures::detail
