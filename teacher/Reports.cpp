/*
 * Draws an A4 report as a PDF in memory and writes it to disk in one piece. All drawing goes
 * through Pages, whose y is the next free position on the current page; each drawing call moves it
 * down and starts a new page when the next piece does not fit. Lengths are in the writer's pixels,
 * 300 to an inch. Save finishes the last page, ends the painter and passes the bytes to Replace,
 * so nothing can be drawn after it and a second Save returns 0.
 */
#include "teacher/Reports.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>

#include "platform/Errors.h"
#include "platform/SaveFile.h"

namespace teacher {

namespace {

// Paths on Linux are UTF-8 bytes, as Qt takes them too.
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool Replace(const QString& path, std::string_view bytes, QString* error) {
    // Only EInOutError turns into a message and false; other exceptions pass on to the caller.
    try {
        // A folder of the teacher's own choosing: a link there is followed.
        platform::ReplaceFile(Native(path), bytes, nullptr, platform::FolderLink::Followed);
    } catch (const platform::EInOutError& failed) {
        if (error != nullptr)
            *error = QStringLiteral("Файл %1 не записан: %2")
                         .arg(path, QString::fromStdString(failed.what()));
        return false;
    }
    return true;
}

}  // namespace

// The document in memory, drawn page by page.
struct PdfReport::Pages {
    explicit Pages(const QString& title) : buffer(&bytes), writer(&buffer), footer(title) {
        buffer.open(QIODevice::WriteOnly);
        // Size, margins and resolution come before painter.begin, so that the first page already
        // has them and the area below is worked out from them.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("schooltest-teacher"));
        // A failure to begin is not reported here: Save finds the painter inactive and returns 0.
        painter.begin(&writer);
        area =
            QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size());
        body = QFont(QStringLiteral("Liberation Sans"));
        body.setPointSizeF(10);
    }

    // At 300 dots an inch 72 points are 300 pixels, so 6 points are 25.
    qreal Points(qreal points) const { return points * writer.resolution() / 72.0; }
    void Paragraph(const QString& text, const QFont& font) {
        // Measured for the writer's resolution, not the screen's. The room is practically endless
        // in height, so only the page's width makes the text wrap.
        const QFontMetricsF metrics(font, &writer);
        const QRectF room(0, 0, area.width(), 1e6);
        const qreal h = metrics.boundingRect(room, Qt::TextWordWrap, text).height();
        // A paragraph goes to the next page whole rather than being split.
        if (y + h > area.height())
            NewPage();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, y, area.width(), h), Qt::TextWordWrap, text);
        y += h;
    }
    void Footer() {
        QFont font = body;
        font.setPointSizeF(8);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const qreal h = QFontMetricsF(font, &writer).height();
        // Drawn below the area, in the bottom margin, so it takes no room from the contents and
        // leaves y alone. The number is put into the literal alone, so a % sign in the title is
        // left as it is.
        painter.drawText(QRectF(0, area.height() + Points(4), area.width(), h), Qt::AlignRight,
                         footer + QStringLiteral(", страница %1").arg(pages));
    }
    void NewPage() {
        // The footer belongs to the page being left, so it is drawn before the writer turns the
        // page and the number grows.
        Footer();
        writer.newPage();
        ++pages;
        y = 0;
    }

    // The order of these members matters: buffer points at bytes and writer at buffer, so each is
    // built after what it uses and destroyed before it. The painter, last of the four, goes before
    // its writer.
    QByteArray bytes;
    QBuffer buffer;
    QPdfWriter writer;
    QPainter painter;
    QString footer;
    QRectF area;
    QFont body;
    qreal y = 0;
    int pages = 1;
};

PdfReport::PdfReport(const QString& title) : pages_(std::make_unique<Pages>(title)) {}

PdfReport::~PdfReport() = default;

void PdfReport::Heading(const QString& text, qreal points) {
    QFont font = pages_->body;
    font.setPointSizeF(points);
    font.setBold(true);
    pages_->Paragraph(text, font);
    pages_->y += pages_->Points(4);
}

void PdfReport::Line(const QString& text) {
    pages_->Paragraph(text, pages_->body);
}

void PdfReport::Gap() {
    pages_->y += pages_->Points(14);
}

void PdfReport::Picture(const QImage& image, QSizeF size96) {
    Pages& d = *pages_;
    // A width of 600 at 96 dots an inch becomes 1875 pixels at 300.
    QSizeF size = size96 * (d.writer.resolution() / 96.0);
    // The old height is kept as the other bound, so the width decides and the height shrinks in
    // proportion.
    if (size.width() > d.area.width())
        size.scale(d.area.width(), size.height(), Qt::KeepAspectRatio);
    d.y += d.Points(6);
    if (d.y + size.height() > d.area.height())
        d.NewPage();
    d.painter.drawImage(QRectF(QPointF(0, d.y), size), image);
    d.y += size.height() + d.Points(8);
}

void PdfReport::Print(const Table& table) {
    Pages& d = *pages_;
    // Every row needs a cell, and centred a flag, for each heading: they are read by column
    // number.
    const int columns = static_cast<int>(table.headings.size());
    const int flexible = table.flexible < 0 ? columns - 1 : table.flexible;
    QFont bold = d.body;
    bold.setBold(true);
    const QFontMetricsF text(d.body, &d.writer);
    const QFontMetricsF heading(bold, &d.writer);
    const qreal pad = d.Points(3);
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    std::vector<qreal> widths(static_cast<std::size_t>(columns), 0);
    qreal fixed = 0;
    for (int c = 0; c < columns; ++c) {
        if (c == flexible)
            continue;
        // A heading wraps at its blanks; a cell is read on one line.
        qreal w = 0;
        for (const QString& word : table.headings[c].split(kBlanks))
            w = std::max(w, heading.horizontalAdvance(word));
        for (const QStringList& row : table.rows)
            w = std::max(w, text.horizontalAdvance(row[c]));
        // A point to spare: text laid out exactly to its width may wrap.
        widths[static_cast<std::size_t>(c)] = w + 2 * pad + d.Points(1);
        fixed += widths[static_cast<std::size_t>(c)];
    }
    // The wrapping column keeps at least a quarter of the width; the others share the rest.
    const qreal least = d.area.width() / 4;
    // With a page 2000 wide the fixed columns may take 1500; if they want 2400, the scale is 0.625
    // and a column of 400 becomes 250. The wrapping column's width is still 0 here, so scaling
    // does not touch it.
    if (fixed > d.area.width() - least) {
        const qreal scale = (d.area.width() - least) / fixed;
        for (int c = 0; c < columns; ++c)
            widths[static_cast<std::size_t>(c)] *= scale;
        fixed = d.area.width() - least;
    }
    widths[static_cast<std::size_t>(flexible)] = d.area.width() - fixed;

    // A row is as high as its tallest wrapped cell, with padding above and below.
    const auto height = [&](const QStringList& cells, const QFontMetricsF& metrics) {
        qreal h = 0;
        for (int c = 0; c < columns; ++c) {
            const QRectF room(0, 0, widths[static_cast<std::size_t>(c)] - 2 * pad, 1e6);
            h = std::max(h, metrics.boundingRect(room, Qt::TextWordWrap, cells[c]).height());
        }
        return h + 2 * pad;
    };
    // Draws one row at y and moves y below it. Shade marks the heading row, whose cells are grey
    // and centred whatever the column's own flag says.
    const auto draw = [&](const QStringList& cells, const QFont& font, qreal h, bool shade) {
        d.painter.setFont(font);
        qreal x = 0;
        for (int c = 0; c < columns; ++c) {
            const QRectF cell(x, d.y, widths[static_cast<std::size_t>(c)], h);
            if (shade)
                d.painter.fillRect(cell, QColor(230, 230, 230));
            d.painter.setPen(QPen(Qt::black, d.Points(0.5)));
            d.painter.drawRect(cell);
            const bool centre = shade || table.centred[static_cast<std::size_t>(c)];
            d.painter.drawText(
                cell.adjusted(pad, pad, -pad, -pad),
                Qt::TextWordWrap | Qt::AlignTop | (centre ? Qt::AlignHCenter : Qt::AlignLeft),
                cells[c]);
            x += cell.width();
        }
        d.y += h;
    };
    const qreal head = height(table.headings, heading);
    // The heading needs room for the first row too, so it is never left alone at the foot of a
    // page.
    if (d.y + head + (table.rows.empty() ? 0 : height(table.rows.front(), text)) > d.area.height())
        d.NewPage();
    draw(table.headings, bold, head, true);
    for (const QStringList& row : table.rows) {
        const qreal h = height(row, text);
        if (d.y + h > d.area.height()) {
            d.NewPage();
            draw(table.headings, bold, head, true);
        }
        draw(row, d.body, h, false);
    }
}

int PdfReport::Save(const QString& path, QString* error) {
    Pages& d = *pages_;
    if (!d.painter.isActive()) {
        if (error != nullptr)
            *error = QStringLiteral("Файл %1 не записан").arg(path);
        return 0;
    }
    // NewPage draws footers only for pages that are left, so the last page gets its own here.
    d.Footer();
    // Ending the painter writes the closing part of the PDF, so the bytes are complete only after
    // this.
    d.painter.end();
    d.buffer.close();
    if (!Replace(path,
                 std::string_view(d.bytes.constData(), static_cast<std::size_t>(d.bytes.size())),
                 error))
        return 0;
    return d.pages;
}

bool SaveReportBytes(const QString& path, const std::string& bytes, QString* error) {
    return Replace(path, bytes, error);
}

}  // namespace teacher
