/*
 * Turns drawing calls in logical coordinates into QPainter work on one transparent image. A figure
 * is built as a logical path, and Shape maps it through Device and either paints it through Draw
 * or, while a path bracket is open, appends it to path_ for a later FillPath. The current position
 * in dc_ links the calls, so their order matters: MoveTo, LineTo and a Bézier from the current
 * point each start where the last one ended. Estimated costs are taken from budget_ before the
 * painting they stand for, and a spent budget rejects the metafile. Finish ends the painter and
 * gives up the image, so it comes last.
 */
#include "pictures/MetafileCanvas.h"

#include "pictures/Formats.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace pictures::detail {

namespace {

// The work budget, in units of about one pixel filled: about a second of drawing at most.
// Each call costs kCallCost besides its pixels, each point kPointCost and each character its
// glyph's area, which bounds metafiles of many small records as well as of a few big ones.
constexpr double kBudget = double(1 << 28);
// At 256 a call, the budget of 268,435,456 lasts for at most 1,048,576 calls, even if they fill no
// pixels.
constexpr double kCallCost = 256;
// A record with the full kMaxPoints (262,144) costs 33,554,432, an eighth of the whole budget.
constexpr double kPointCost = 128;
constexpr double kRecordCost = 4;
// Saved states are full copies of the device context, so their number is limited to bound the
// memory.
constexpr std::size_t kMaxSavedStates = 256;
constexpr double kMaxPenPixels = 65536;
constexpr double kMaxFontPixels = 4096;
// Used when the selected font's height is 0; it is in pixels and so is not scaled by the mapping.
constexpr double kDefaultFontPixels = 12;

bool Finite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// How much a transform stretches lengths, on average.
double Scale(const QTransform& t) {
    // The root of the determinant is the geometric mean of the two stretches: 2 across and 8 down
    // give sqrt(16) = 4. The absolute value keeps mirrored mappings, whose determinant is
    // negative, from yielding a NaN.
    return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
}

// The length of a path's control polygon: at least the length of the path, and cheap to take
// however big the path is (QPainterPath::length() subdivides curves to a fixed precision).
double OutlineLength(const QPainterPath& path) {
    double length = 0;
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        // A move starts a new subpath, so the jump to it is not drawn and adds no length. A
        // curve's control points follow as ordinary elements, which is what makes the sum a
        // control polygon.
        if (!e.isMoveTo()) {
            const QPainterPath::Element& previous = path.elementAt(i - 1);
            length += std::hypot(e.x - previous.x, e.y - previous.y);
        }
    }
    return length;
}

// No points give an empty path, which addPath and the painter take without effect; points[0] is
// read only after that check.
QPainterPath PolygonPath(const QPolygonF& points, bool close) {
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points[0]);
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    if (close)
        path.closeSubpath();
    return path;
}

}  // namespace

// painter_ is declared after image_ and so is destroyed before it, as a painter must not outlive
// the image it paints on. It is attached only in the body, once the image is known to exist.
Canvas::Canvas(QSize full, const QTransform& play, QSizeF pxPerMm)
    : image_(std::min(full.width(), kMaxSide), std::min(full.height(), kMaxSide),
             QImage::Format_ARGB32_Premultiplied),
      play_(play),
      pxPerMm_(pxPerMm),
      budget_(kBudget) {
    // QImage is null when a side is zero or negative or when its memory can't be allocated.
    if (image_.isNull())
        ThrowNotValid(kMetafileNotValid);
    // A new QImage has uninitialised pixels; places that no record draws on must come out
    // transparent.
    image_.fill(Qt::transparent);
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
}

void Canvas::Charge(double cost) {
    // The cost is taken first and tested afterwards, so a budget of exactly 0 still passes and the
    // next positive charge fails.
    budget_ -= cost;
    if (!(budget_ >= 0))  // also when the cost is not a number
        ThrowNotValid(kMetafileNotValid);
}

void Canvas::ChargeRecord() {
    Charge(kRecordCost);
}

void Canvas::ChargePoints(std::uint64_t count) {
    // The limit is tested on the integer, before any arithmetic, so a huge count from a record
    // stops here.
    if (count > kMaxPoints)
        ThrowNotValid(kMetafileNotValid);
    Charge(kPointCost * static_cast<double>(count));
}

// Builds the mapping from logical units to picture pixels. The metric modes turn a unit into
// millimetres and then pixels: 1440 twips are 25.4 mm, one inch. Their y scale is negative because
// logical y grows upwards there while pixel rows grow downwards.
QTransform Canvas::Device() const {
    double sx = 1, sy = 1;
    const double mmX = pxPerMm_.width(), mmY = pxPerMm_.height();
    switch (dc_.mapMode) {
        case gdi::kMmLoMetric:
            sx = mmX * 0.1, sy = -mmY * 0.1;
            break;
        case gdi::kMmHiMetric:
            sx = mmX * 0.01, sy = -mmY * 0.01;
            break;
        case gdi::kMmLoEnglish:
            sx = mmX * 0.254, sy = -mmY * 0.254;
            break;
        case gdi::kMmHiEnglish:
            sx = mmX * 0.0254, sy = -mmY * 0.0254;
            break;
        case gdi::kMmTwips:
            sx = mmX * 25.4 / 1440, sy = -mmY * 25.4 / 1440;
            break;
        case gdi::kMmIsotropic:
        case gdi::kMmAnisotropic:
            // A window extent of 0 makes the scale infinite or NaN. Nothing is checked here;
            // callers pass the result to Usable before mapping points with it.
            sx = dc_.viewportExt.width() / dc_.windowExt.width();
            sy = dc_.viewportExt.height() / dc_.windowExt.height();
            if (dc_.mapMode == gdi::kMmIsotropic) {
                // Both axes take the smaller scale but keep their own direction: scales of 3 and
                // -2 become 2 and -2.
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default:  // text mode: one unit a pixel
            break;
    }
    // The window origin lands on the viewport origin: x becomes (x - windowOrg.x) * sx +
    // viewportOrg.x.
    const QTransform page(sx, 0, 0, sy, dc_.viewportOrg.x() - dc_.windowOrg.x() * sx,
                          dc_.viewportOrg.y() - dc_.windowOrg.y() * sy);
    // Qt applies the left factor first: world, then page, then the step from the reference device
    // to the picture. Another order would scale the offsets wrongly.
    return dc_.world * page * play_;
}

// A mapping that squeezes the picture to nothing or is not a number draws nothing.
bool Canvas::Usable(const QTransform& t) const {
    const double m[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    for (const double v : m) {
        if (!std::isfinite(v) || std::abs(v) > 1e12)
            return false;
    }
    // Perspective transforms are refused as well. The finiteness test has to come before Scale,
    // which would otherwise work on infinities.
    return t.type() <= QTransform::TxShear && Scale(t) > 1e-9;
}

void Canvas::Select(const GdiObject& object) {
    switch (object.kind) {
        case GdiObject::Kind::Pen:
            dc_.pen = object.pen;
            break;
        case GdiObject::Kind::Brush:
            dc_.brush = object.brush;
            break;
        case GdiObject::Kind::Font:
            dc_.font = object.font;
            break;
        case GdiObject::Kind::Other:
            break;
    }
}

void Canvas::SaveDc() {
    // Once 256 states are saved, a further save is ignored rather than treated as an error.
    if (saved_.size() < kMaxSavedStates)
        saved_.push_back(dc_);
}

// Restoring also drops the restored state and those saved after it. With three saved, -1 takes the
// third and keeps two, while 1 takes the first and keeps none. A number that matches no saved
// state changes nothing. The path bracket is not part of the state and stays as it is.
void Canvas::RestoreDc(int which) {
    std::size_t keep = 0;  // how many saved states stay saved
    if (which < 0) {
        // Widened before the sign change, because negating the smallest int would overflow.
        const auto back = static_cast<std::size_t>(-static_cast<long long>(which));
        if (back > saved_.size())
            return;
        keep = saved_.size() - back;
    } else if (which > 0 && static_cast<std::size_t>(which) <= saved_.size()) {
        keep = static_cast<std::size_t>(which) - 1;
    } else {
        return;
    }
    // The copy must precede the resize, which destroys this element.
    dc_ = saved_[keep];
    saved_.resize(keep);
}

QPen Canvas::DevicePen(const QTransform& t) const {
    const unsigned style = dc_.pen.style & gdi::kPsStyleMask;
    if (style == gdi::kPsNull)
        return QPen(Qt::NoPen);
    double width = dc_.pen.width * Scale(t);
    // A logical width of 1 at scale 1.2 becomes 0, Qt's cosmetic pen; at scale 2 it stays 2 pixels
    // wide.
    width = width < 1.5 ? 0 : std::min(width, kMaxPenPixels);  // 0: one pixel
    QPen pen(dc_.pen.color, width);
    switch (dc_.pen.style & gdi::kPsEndCapMask) {
        case gdi::kPsEndCapSquare:
            pen.setCapStyle(Qt::SquareCap);
            break;
        case gdi::kPsEndCapFlat:
            pen.setCapStyle(Qt::FlatCap);
            break;
        default:
            pen.setCapStyle(Qt::RoundCap);
            break;
    }
    switch (dc_.pen.style & gdi::kPsJoinMask) {
        case gdi::kPsJoinBevel:
            pen.setJoinStyle(Qt::BevelJoin);
            break;
        case gdi::kPsJoinMiter:
            pen.setJoinStyle(Qt::MiterJoin);
            break;
        default:
            pen.setJoinStyle(Qt::RoundJoin);
            break;
    }
    // Dashes exist only for one-pixel pens, as on Windows.
    if (width == 0) {
        // Qt counts dash patterns in pen widths, here single pixels. Setting a pattern also
        // changes the pen's style to a custom dash, which Draw looks for when it charges.
        switch (style) {
            case gdi::kPsDash:
                pen.setDashPattern({18, 6});
                break;
            case gdi::kPsDot:
                pen.setDashPattern({3, 3});
                break;
            case gdi::kPsDashDot:
                pen.setDashPattern({9, 6, 3, 6});
                break;
            case gdi::kPsDashDotDot:
                pen.setDashPattern({9, 3, 3, 3, 3, 3});
                break;
            default:
                break;
        }
    }
    return pen;
}

QBrush Canvas::DeviceBrush() const {
    switch (dc_.brush.style) {
        case gdi::kBsSolid:
            return QBrush(dc_.brush.color);
        case gdi::kBsHatched: {
            static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                          Qt::FDiagPattern, Qt::BDiagPattern,
                                                          Qt::CrossPattern, Qt::DiagCrossPattern};
            // The hatch number comes from the file, so it is checked before it indexes the table.
            return QBrush(dc_.brush.color,
                          dc_.brush.hatch < 6 ? kHatches[dc_.brush.hatch] : Qt::DiagCrossPattern);
        }
        default:  // hollow, and pattern brushes, whose bitmaps are not drawn
            return QBrush(Qt::NoBrush);
    }
}

// The charges come before drawPath, so an oversized figure is refused before time is spent on it.
// A 100 × 50 rectangle inside the image with a solid one-pixel pen pays 102 × 52 = 5304 for its
// fill and 300 for its outline, besides the call's cost.
void Canvas::Draw(const QPainterPath& path, const QTransform& t, bool fill, bool stroke) {
    Charge(kCallCost + static_cast<double>(path.elementCount()));
    const QPen pen = stroke ? DevicePen(t) : QPen(Qt::NoPen);
    const QBrush brush = fill ? DeviceBrush() : QBrush(Qt::NoBrush);
    const bool strokes = pen.style() != Qt::NoPen;
    const bool fills = brush.style() != Qt::NoBrush;
    if (!strokes && !fills)
        return;
    const double penWidth = std::max(1.0, pen.widthF());
    const QRectF box = path.controlPointRect().adjusted(-penWidth, -penWidth, penWidth, penWidth);
    if (!Finite(box))
        ThrowNotValid(kMetafileNotValid);
    // Only the part inside the image counts, so a huge figure pays for at most the whole image and
    // one wholly outside pays nothing for its fill.
    const QRectF visible = box.intersected(QRectF(image_.rect()));
    const double area = double(image_.width()) * image_.height();
    if (fills)
        Charge(visible.width() * visible.height());
    if (strokes) {
        const double length = OutlineLength(path);
        // The cap keeps an outline that runs far outside the image from being charged for pixels
        // it can't touch.
        Charge(std::min(length * penWidth, 4 * area));
        if (pen.style() != Qt::SolidLine)
            Charge(length);  // each dash is a piece of its own
    }
    painter_.setPen(pen);
    painter_.setBrush(brush);
    painter_.setBackgroundMode(dc_.bkMode == gdi::kOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    painter_.setBackground(dc_.bkColor);
    painter_.drawPath(path);
}

// Common end of the figure methods. Inside a bracket the path is stored in pixels under the
// mapping of this moment, and fill and stroke are ignored: FillPath chooses them later, with the
// pen and brush selected then.
void Canvas::Shape(const QPainterPath& logical, bool fill, bool stroke) {
    const QTransform t = Device();
    if (!Usable(t)) {
        // An undrawable figure still costs a call, so repeating it can't go on without limit.
        Charge(kCallCost);
        return;
    }
    QPainterPath device = t.map(logical);
    device.setFillRule(dc_.fillMode == gdi::kWinding ? Qt::WindingFill : Qt::OddEvenFill);
    if (inPath_) {
        Charge(kCallCost + static_cast<double>(device.elementCount()));
        path_.addPath(device);
        return;
    }
    Draw(device, t, fill, stroke);
}

void Canvas::MoveTo(QPointF p) {
    ChargeRecord();
    // The position is kept in logical units and moves even when the mapping is unusable, so a
    // later mapping applies to it afresh.
    dc_.position = p;
    if (inPath_) {
        const QTransform t = Device();
        if (Usable(t))
            path_.moveTo(t.map(p));
    }
}

void Canvas::LineTo(QPointF p) {
    PolylineTo(QPolygonF{p});
}

void Canvas::PolylineTo(const QPolygonF& points) {
    if (points.isEmpty())
        return ChargeRecord();
    QPolygonF line;
    line.reserve(points.size() + 1);
    // The old position must be copied in as the starting point before the next line overwrites it.
    line << dc_.position << points;
    dc_.position = points.back();
    if (inPath_) {
        const QTransform t = Device();
        Charge(kCallCost + static_cast<double>(points.size()));
        if (!Usable(t))
            return;
        // Lines extend the open figure instead of going through Shape, whose path would begin a
        // new subpath and leave CloseFigure only the last piece to close. Just an empty path needs
        // a starting point.
        if (path_.elementCount() == 0)
            path_.moveTo(t.map(line[0]));
        for (qsizetype i = 1; i < line.size(); ++i)
            path_.lineTo(t.map(line[i]));
        return;
    }
    Shape(PolygonPath(line, false), false, true);
}

void Canvas::Polyline(const QPolygonF& points) {
    if (inPath_ && !points.isEmpty()) {
        MoveTo(points[0]);
        return PolylineTo(points.mid(1));
    }
    Shape(PolygonPath(points, false), false, true);
}

void Canvas::PolyBezier(const QPolygonF& points, bool fromCurrent) {
    QPolygonF all;
    if (fromCurrent)
        all << dc_.position;
    all << points;
    // Whole curves need 3n + 1 points. Six points from the current position make seven, so two
    // curves, starting at i = 1 and i = 4.
    if (all.size() < 4 || (all.size() - 1) % 3 != 0)
        return ChargeRecord();  // not whole curves: drawn by nothing
    QPainterPath path;
    path.moveTo(all[0]);
    for (qsizetype i = 1; i + 2 < all.size(); i += 3)
        path.cubicTo(all[i], all[i + 1], all[i + 2]);
    if (fromCurrent)
        dc_.position = all.back();
    // Joins the curves to the figure already recorded; with an empty path, Shape below adds them
    // together with their starting move.
    if (inPath_ && fromCurrent && path_.elementCount() > 0) {
        const QTransform t = Device();
        Charge(kCallCost + static_cast<double>(all.size()));
        if (Usable(t)) {
            for (qsizetype i = 1; i + 2 < all.size(); i += 3)
                path_.cubicTo(t.map(all[i]), t.map(all[i + 1]), t.map(all[i + 2]));
        }
        return;
    }
    Shape(path, false, true);
}

void Canvas::Polygon(const QPolygonF& points) {
    if (points.size() < 2)
        return ChargeRecord();
    Shape(PolygonPath(points, true), true, true);
}

// All polygons go into one path so that the fill rule works across them: under the alternate rule,
// a polygon inside another leaves a hole.
void Canvas::PolyPolygon(const std::vector<QPolygonF>& polygons) {
    QPainterPath path;
    for (const QPolygonF& p : polygons)
        path.addPath(PolygonPath(p, true));
    Shape(path, true, true);
}

void Canvas::PolyPolyline(const std::vector<QPolygonF>& polylines) {
    QPainterPath path;
    for (const QPolygonF& p : polylines)
        path.addPath(PolygonPath(p, false));
    Shape(path, false, true);
}

void Canvas::Rectangle(const QRectF& box) {
    QPainterPath path;
    // Corners may come in reversed order; normalising makes width and height positive.
    path.addRect(box.normalized());
    Shape(path, true, true);
}

void Canvas::RoundRect(const QRectF& box, QSizeF corner) {
    QPainterPath path;
    // The corner gives the full width and height of the rounding ellipse while Qt wants radii: 20
    // × 10 becomes 10 and 5.
    path.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2,
                        std::abs(corner.height()) / 2);
    Shape(path, true, true);
}

void Canvas::Ellipse(const QRectF& box) {
    QPainterPath path;
    path.addEllipse(box.normalized());
    Shape(path, true, true);
}

// Only the reference point goes through the mapping; the glyphs are drawn upright at a computed
// pixel size, so an upward y axis does not mirror them. Inside a path bracket, or when the string
// holds glyph indices, the call is charged but draws nothing.
void Canvas::Text(QPointF reference, const QString& text, const std::vector<double>& dx,
                  unsigned options, const QRectF& rect) {
    Charge(kCallCost);
    const QTransform t = Device();
    if (inPath_ || !Usable(t) || (options & gdi::kEtoGlyphIndex) != 0)
        return;
    const bool updateCp = (dc_.textAlign & gdi::kTaUpdateCp) != 0;
    if (updateCp)
        reference = dc_.position;

    // The font at its size in pixels: along the mapped y axis, as Windows scales heights.
    const double scaleY = std::hypot(t.m21(), t.m22());
    const double scaleX = std::hypot(t.m11(), t.m12());
    QFont font;
    if (!dc_.font.face.isEmpty())
        font.setFamily(dc_.font.face);
    font.setWeight(static_cast<QFont::Weight>(
        std::clamp(dc_.font.weight == 0 ? 400 : dc_.font.weight, 1, 1000)));
    font.setItalic(dc_.font.italic);
    font.setUnderline(dc_.font.underline);
    font.setStrikeOut(dc_.font.strikeOut);
    double pixels = kDefaultFontPixels;
    if (dc_.font.height < 0) {
        pixels = -dc_.font.height * scaleY;
    } else if (dc_.font.height > 0) {
        // A cell height: the character height is what remains without the internal leading.
        font.setPixelSize(100);
        // Measures the face at 100 pixels to learn its ratio of cell to character height. If the
        // cell measures 120 there, a wanted cell of 24 pixels gives a 20-pixel font.
        const QFontMetricsF probe(font);
        pixels = dc_.font.height * scaleY * 100 / std::max(1.0, probe.ascent() + probe.descent());
    }
    // Written as a negation so that NaN also returns. From 0.5 up, rounding gives at least 1, the
    // smallest pixel size Qt accepts.
    if (!(pixels >= 0.5))
        return;
    pixels = std::min(pixels, kMaxFontPixels);
    font.setPixelSize(static_cast<int>(std::lround(pixels)));
    const QFontMetricsF metrics(font);
    const double area = double(image_.width()) * image_.height();
    // Ten characters at 20 pixels cost 10 * (256 + 400) = 6560, charged before any glyph is laid
    // out or drawn.
    Charge(static_cast<double>(text.size()) * (kCallCost + std::min(pixels * pixels, area)));

    // Character positions along the baseline, in pixels.
    std::vector<double> positions;
    double width = 0;
    if (!dx.empty()) {
        positions.reserve(dx.size());
        // Each position is the sum of the advances before it: 10 and 8 at a scale of 2 give
        // positions 0 and 20 and a width of 36.
        for (const double d : dx) {
            positions.push_back(width);
            width += d * scaleX;
        }
        if (!std::isfinite(width))
            return;
    } else {
        width = metrics.horizontalAdvance(text);
    }
    const double height = metrics.ascent() + metrics.descent();

    double x = 0, y = 0;
    switch (dc_.textAlign & gdi::kTaCenter) {
        case gdi::kTaCenter:
            x = -width / 2;
            break;
        case gdi::kTaRight:
            x = -width;
            break;
        default:
            break;
    }
    // drawText takes the baseline, so y is the baseline's distance from the reference point:
    // top-aligned text moves down by the ascent, bottom-aligned text up by the descent.
    switch (dc_.textAlign & gdi::kTaBaseline) {
        case gdi::kTaBaseline:
            break;
        case gdi::kTaBottom:
            y = -metrics.descent();
            break;
        default:
            y = metrics.ascent();
            break;
    }
    // The width goes back to logical units, hence the division and its guard. Centred text leaves
    // the position alone. The starting point was copied to reference earlier, so this does not
    // shift the text being drawn.
    if (updateCp && scaleX > 0) {
        const unsigned horizontal = dc_.textAlign & gdi::kTaCenter;
        if (horizontal == 0)
            dc_.position.rx() += width / scaleX;
        else if (horizontal == gdi::kTaRight)
            dc_.position.rx() -= width / scaleX;
    }

    const QPointF origin = t.map(reference);
    if (!std::isfinite(origin.x()) || !std::isfinite(origin.y()))
        return;
    painter_.save();
    // Draw may have left the painter in opaque mode; here the background is filled by hand
    // instead.
    painter_.setBackgroundMode(Qt::TransparentMode);
    if ((options & (gdi::kEtoOpaque | gdi::kEtoClipped)) != 0) {
        // The rectangle is in picture pixels, so it must be filled and set as the clip before the
        // painter is moved and rotated. The restore at the end removes the clip for later calls.
        const QRectF box = t.mapRect(rect.normalized());
        if (!Finite(box)) {
            painter_.restore();
            return;
        }
        if (options & gdi::kEtoOpaque)
            painter_.fillRect(box, dc_.bkColor);
        if (options & gdi::kEtoClipped)
            painter_.setClipRect(box);
    }
    painter_.translate(origin);
    // Qt turns clockwise for positive angles, the escapement counter-clockwise: 900 becomes -90
    // degrees.
    painter_.rotate(-(dc_.font.escapement / 10.0));
    if (dc_.bkMode == gdi::kOpaque && (options & gdi::kEtoOpaque) == 0)
        painter_.fillRect(QRectF(x, y - metrics.ascent(), width, height), dc_.bkColor);
    painter_.setFont(font);
    painter_.setPen(dc_.textColor);
    if (dx.empty()) {
        painter_.drawText(QPointF(x, y), text);
    } else {
        // One character (a surrogate pair counts as one) at each position.
        for (qsizetype i = 0; i < text.size() && static_cast<std::size_t>(i) < positions.size();) {
            // Positions are indexed by UTF-16 unit, so a pair is drawn at its first half's
            // position and the second half's is skipped. Characters beyond the last position are
            // not drawn.
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            painter_.drawText(QPointF(x + positions[static_cast<std::size_t>(i)], y),
                              text.mid(i, n));
            i += n;
        }
    }
    painter_.restore();
}

void Canvas::BeginPath() {
    ChargeRecord();
    inPath_ = true;
    // Starting a bracket discards a path that was recorded earlier but not drawn.
    path_ = QPainterPath();
}

void Canvas::EndPath() {
    ChargeRecord();
    // The path is kept, since FillPath draws it only once the bracket is closed.
    inPath_ = false;
}

void Canvas::AbortPath() {
    ChargeRecord();
    inPath_ = false;
    path_ = QPainterPath();
}

void Canvas::CloseFigure() {
    ChargeRecord();
    if (inPath_)
        path_.closeSubpath();
}

void Canvas::FillPath(bool fill, bool stroke) {
    if (inPath_)
        return ChargeRecord();  // only a closed bracket is drawn
    // Drawing uses the path up: a second FillPath finds an empty one. The member is assigned anew
    // because a moved-from path should not be relied on.
    QPainterPath path = std::move(path_);
    path_ = QPainterPath();
    path.setFillRule(dc_.fillMode == gdi::kWinding ? Qt::WindingFill : Qt::OddEvenFill);
    const QTransform t = Device();
    // The path is already in pixels, so the mapping serves only for the pen's width, and an
    // unusable one can be replaced by the identity.
    Draw(path, Usable(t) ? t : QTransform(), fill, stroke);
}

QImage Canvas::Finish() {
    // The painter must let go of the image before it is moved out. Afterwards the canvas has
    // nothing left to draw on.
    painter_.end();
    return std::move(image_);
}

}  // namespace pictures::detail
