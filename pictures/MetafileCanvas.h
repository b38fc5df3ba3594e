// The drawing surface that both metafile players play on: the state of a Windows device context
// (selected pen, brush and font, colours, modes, current position, mapping, saved states and a
// path bracket) over a QPainter on the picture. Players pass logical coordinates; the canvas
// maps them to the picture's pixels, draws, and charges every call against a work budget, so
// that no metafile, however many records it has, takes more than a bounded time.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <vector>

#include "pictures/MetafileRecords.h"

namespace pictures::detail {

struct Pen {
    unsigned style = 0;  // style, end cap and join bits
    double width = 0;    // logical units; 0 is one pixel
    QColor color = QColor(0, 0, 0);
};

struct Brush {
    unsigned style = gdi::kBsSolid;
    QColor color = QColor(255, 255, 255);
    unsigned hatch = 0;
};

struct Font {
    double height = 0;   // logical units: negative the character height, positive the cell's
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString face;
};

// An object of a metafile's object table. Palettes, regions and pattern brushes take a slot
// but are not drawn with: they are Other.
struct GdiObject {
    enum class Kind { Pen, Brush, Font, Other } kind = Kind::Other;
    Pen pen;
    Brush brush;
    Font font;
};

struct DcState {
    Pen pen;
    Brush brush;
    Font font;
    QColor textColor = QColor(0, 0, 0);
    QColor bkColor = QColor(255, 255, 255);
    int bkMode = gdi::kOpaque;
    unsigned textAlign = 0;
    int fillMode = gdi::kAlternate;
    QPointF position;  // logical
    int mapMode = gdi::kMmText;
    QPointF windowOrg, viewportOrg;
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
};

class Canvas {
  public:
    // `full` is the picture's size in pixels; the image is cut to kMaxSide in each direction.
    // `play` maps the reference device's pixels to the picture's, `pxPerMm` is that device's
    // resolution (for the metric mapping modes).
    Canvas(QSize full, const QTransform& play, QSizeF pxPerMm);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    static constexpr int kMaxSide = 4096;

    DcState& Dc() { return dc_; }
    void Select(const GdiObject& object);
    void SaveDc();
    void RestoreDc(int which);  // negative: relative to the last saved; positive: absolute

    void MoveTo(QPointF p);
    void LineTo(QPointF p);
    void Polyline(const QPolygonF& points);
    void PolylineTo(const QPolygonF& points);
    void PolyBezier(const QPolygonF& points, bool fromCurrent);
    void Polygon(const QPolygonF& points);
    void PolyPolygon(const std::vector<QPolygonF>& polygons);
    void PolyPolyline(const std::vector<QPolygonF>& polylines);
    void Rectangle(const QRectF& box);
    void RoundRect(const QRectF& box, QSizeF corner);
    void Ellipse(const QRectF& box);
    // `dx`: the advance of each character in logical units (empty: the font's own).
    void Text(QPointF reference, const QString& text, const std::vector<double>& dx,
              unsigned options, const QRectF& rect);

    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void FillPath(bool fill, bool stroke);

    // Charges the cost of one record that draws nothing.
    void ChargeRecord();
    // Charges `count` points a record is about to pass; more than kMaxPoints is not valid.
    void ChargePoints(std::uint64_t count);
    static constexpr std::uint64_t kMaxPoints = 1 << 18;

    QImage Finish();

  private:
    QTransform Device() const;
    bool Usable(const QTransform& t) const;
    void Charge(double cost);
    // The selected pen at its width in pixels under `t` (pen widths are logical).
    QPen DevicePen(const QTransform& t) const;
    QBrush DeviceBrush() const;
    // Draws a path already in pixels; `t` gives the pen's width.
    void Draw(const QPainterPath& devicePath, const QTransform& t, bool fill, bool stroke);
    void Shape(const QPainterPath& logical, bool fill, bool stroke);

    QImage image_;
    QPainter painter_;
    QTransform play_;
    QSizeF pxPerMm_;
    DcState dc_;
    std::vector<DcState> saved_;
    bool inPath_ = false;
    QPainterPath path_;  // in device pixels, as it was recorded
    double budget_;
};

}  // namespace pictures::detail
