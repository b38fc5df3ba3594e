#include "teacher/ResultsPage.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCollator>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "engine/ResultReport.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "teacher/ItemAnalysisView.h"
#include "teacher/Labels.h"
#include "teacher/Reports.h"
#include "teaching/ErrorText.h"
#include "teaching/PictureNames.h"
#include "ui/Program.h"
#include "ui/Unit2.h"

namespace teacher {

namespace {

// A read that takes longer than this shows its progress bar.
constexpr int kProgressDelayMs = 300;
constexpr int kSortRole = Qt::UserRole;
constexpr int kPupilRole = Qt::UserRole + 1;
constexpr int kFileRole = Qt::UserRole + 2;
constexpr int kFolderRole = Qt::UserRole;
constexpr int kCountRole = Qt::UserRole;
constexpr int kOutOfRole = Qt::UserRole + 1;

enum Column { kPupil, kMark, kErrors, kSaved, kOwner, kNote, kColumns };

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A tooltip that shows `text` as it is: Qt takes a tooltip that looks like markup for rich text.
QString PlainToolTip(const QString& text) {
    return text.isEmpty() ? QString()
                          : QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                                text.toHtmlEscaped() + QStringLiteral("</p>");
}

// A message box that shows its text as it is (it may name a file).
void Tell(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QString(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Paths on Linux are UTF-8 bytes, as Qt takes them too.
QString Native(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The count of a question's misses as a bar in its cell, drawn by the style as a progress bar.
class BarDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = std::max(1, index.data(kOutOfRole).toInt());
        bar.progress = index.data(kCountRole).toInt();
        bar.text = index.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        bar.state = option.state | QStyle::State_Horizontal;
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    }
};

// The selected pupil's wrong questions, one a row, made as they are shown: a result of a million
// lines is a model of a million rows, not a million items.
class WrongQuestionsModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // `numbers`: the questions' numbers in the task, 0 for one it does not hold; none without a
    // task.
    void Show(std::shared_ptr<const teaching::ParsedResult> result, std::vector<int> numbers) {
        beginResetModel();
        result_ = std::move(result);
        numbers_ = std::move(numbers);
        endResetModel();
    }
    void Clear() { Show(nullptr, {}); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || result_ == nullptr
                   ? 0
                   : static_cast<int>(result_->wrongQuestions.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const auto row = static_cast<std::size_t>(index.row());
        QString line = QString::fromUtf8(result_->wrongQuestions[row]);
        if (line.isEmpty())
            line = QStringLiteral("(вопрос без текста)");
        if (row < numbers_.size())
            line = numbers_[row] > 0 ? QStringLiteral("%1. %2").arg(numbers_[row]).arg(line)
                                     : line + QStringLiteral(" (нет в задании)");
        return role == Qt::ToolTipRole ? PlainToolTip(line) : line;
    }

  private:
    std::shared_ptr<const teaching::ParsedResult> result_;
    std::vector<int> numbers_;
};

QString NoteOf(const teaching::ClassReport& report, std::size_t p) {
    const teaching::PupilResult& pupil = report.results.pupils[p];
    std::string note = teaching::ProblemText(pupil);
    if (note.empty() && report.match)
        note = teaching::ForeignText(report.match->foreign[p]);
    return Q(note);
}

QString SavedText(const teaching::PupilResult& pupil) {
    return Q(teaching::FormatSavedTime(pupil.savedSeconds));
}

// The page's one rule for its figures: with a task chosen, a result that cannot come from it
// counts in none of them (the chart, the average, the questions' misses).
bool Counted(const teaching::ClassReport& report, std::size_t p) {
    return report.results.pupils[p].IsResult() && (!report.match || report.match->Belongs(p));
}

std::array<int, 4> CountedMarks(const teaching::ClassReport& report) {
    std::array<int, 4> counts{};
    for (std::size_t p = 0; p < report.results.pupils.size(); ++p) {
        if (Counted(report, p))
            ++counts[static_cast<std::size_t>(report.results.pupils[p].Mark() - 2)];
    }
    return counts;
}

QString MarksSummary(const teaching::ClassReport& report) {
    const std::array<int, 4> counts = CountedMarks(report);
    int count = 0;
    int sum = 0;
    for (int m = 0; m < 4; ++m) {
        count += counts[static_cast<std::size_t>(m)];
        sum += counts[static_cast<std::size_t>(m)] * (m + 2);
    }
    QString text = QStringLiteral("Результатов: %1").arg(count);
    if (count > 0)
        text +=
            QStringLiteral(", средняя оценка %1")
                .arg(QLocale(QLocale::Russian).toString(static_cast<double>(sum) / count, 'f', 1));
    const std::size_t problems = report.results.ProblemCount();
    if (problems > 0)
        text += QStringLiteral(", не прочитано как результат: %1").arg(problems);
    std::size_t foreign = 0;
    for (std::size_t p = 0; p < report.results.pupils.size(); ++p)
        foreign += report.results.pupils[p].IsResult() && !Counted(report, p) ? 1 : 0;
    if (foreign > 0)
        text += QStringLiteral(
                    ". Не из этого задания: %1 (в них есть вопросы, которых в задании нет); они "
                    "не учтены ни в оценках, ни в средней, ни в вопросах")
                    .arg(foreign);
    return text;
}

// A printed report on A4 pages: headings and lines of text, a picture, and tables that read like
// a printed class list (the header again on every page, no row split by a page break, each
// column as wide as its contents and one column wrapping in the room left).
class PdfReport {
  public:
    struct Table {
        QStringList headings;
        std::vector<bool> centred;
        std::vector<QStringList> rows;
        int flexible = -1;  // the column that takes the room left; -1: the last
    };

    PdfReport(QPdfWriter& writer, QString footer)
        : writer_(writer), painter_(&writer), footer_(std::move(footer)) {
        area_ =
            QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size());
        body_ = QFont(QStringLiteral("Liberation Sans"));
        body_.setPointSizeF(10);
        y_ = 0;
    }
    bool IsOpen() const { return painter_.isActive(); }

    void Heading(const QString& text, qreal points = 15) {
        QFont font = body_;
        font.setPointSizeF(points);
        font.setBold(true);
        Paragraph(text, font);
        y_ += Points(4);
    }
    void Line(const QString& text) { Paragraph(text, body_); }
    void Gap() { y_ += Points(14); }
    void Picture(const QImage& image, QSizeF size96) {
        QSizeF size = size96 * (writer_.resolution() / 96.0);
        if (size.width() > area_.width())
            size.scale(area_.width(), size.height(), Qt::KeepAspectRatio);
        y_ += Points(6);
        if (y_ + size.height() > area_.height())
            NewPage();
        painter_.drawImage(QRectF(QPointF(0, y_), size), image);
        y_ += size.height() + Points(8);
    }

    void Print(const Table& table) {
        const int columns = static_cast<int>(table.headings.size());
        const int flexible = table.flexible < 0 ? columns - 1 : table.flexible;
        QFont bold = body_;
        bold.setBold(true);
        const QFontMetricsF text(body_, &writer_);
        const QFontMetricsF heading(bold, &writer_);
        const qreal pad = Points(3);
        std::vector<qreal> widths(static_cast<std::size_t>(columns), 0);
        qreal fixed = 0;
        for (int c = 0; c < columns; ++c) {
            if (c == flexible)
                continue;
            // A heading wraps at its blanks; a cell is read on one line.
            qreal w = 0;
            for (const QString& word : table.headings[c].split(u' '))
                w = std::max(w, heading.horizontalAdvance(word));
            for (const QStringList& row : table.rows)
                w = std::max(w, text.horizontalAdvance(row[c]));
            // A point to spare: text laid out exactly to its width may wrap.
            widths[static_cast<std::size_t>(c)] = w + 2 * pad + Points(1);
            fixed += widths[static_cast<std::size_t>(c)];
        }
        // The wrapping column keeps at least a quarter of the width; the others share the rest.
        const qreal least = area_.width() / 4;
        if (fixed > area_.width() - least) {
            const qreal scale = (area_.width() - least) / fixed;
            for (int c = 0; c < columns; ++c)
                widths[static_cast<std::size_t>(c)] *= scale;
            fixed = area_.width() - least;
        }
        widths[static_cast<std::size_t>(flexible)] = area_.width() - fixed;

        const auto height = [&](const QStringList& cells, const QFontMetricsF& metrics) {
            qreal h = 0;
            for (int c = 0; c < columns; ++c) {
                const QRectF room(0, 0, widths[static_cast<std::size_t>(c)] - 2 * pad, 1e6);
                h = std::max(h, metrics.boundingRect(room, Qt::TextWordWrap, cells[c]).height());
            }
            return h + 2 * pad;
        };
        const auto draw = [&](const QStringList& cells, const QFont& font, qreal h, bool shade) {
            painter_.setFont(font);
            qreal x = 0;
            for (int c = 0; c < columns; ++c) {
                const QRectF cell(x, y_, widths[static_cast<std::size_t>(c)], h);
                if (shade)
                    painter_.fillRect(cell, QColor(230, 230, 230));
                painter_.setPen(QPen(Qt::black, Points(0.5)));
                painter_.drawRect(cell);
                const bool centre = shade || table.centred[static_cast<std::size_t>(c)];
                painter_.drawText(
                    cell.adjusted(pad, pad, -pad, -pad),
                    Qt::TextWordWrap | Qt::AlignTop | (centre ? Qt::AlignHCenter : Qt::AlignLeft),
                    cells[c]);
                x += cell.width();
            }
            y_ += h;
        };
        const qreal head = height(table.headings, heading);
        if (y_ + head + (table.rows.empty() ? 0 : height(table.rows.front(), text)) >
            area_.height())
            NewPage();
        draw(table.headings, bold, head, true);
        for (const QStringList& row : table.rows) {
            const qreal h = height(row, text);
            if (y_ + h > area_.height()) {
                NewPage();
                draw(table.headings, bold, head, true);
            }
            draw(row, body_, h, false);
        }
    }

    // Ends the last page; the number of pages written.
    int Finish() {
        Footer();
        painter_.end();
        return pages_;
    }

  private:
    qreal Points(qreal points) const { return points * writer_.resolution() / 72.0; }
    void Paragraph(const QString& text, const QFont& font) {
        const QFontMetricsF metrics(font, &writer_);
        const QRectF room(0, 0, area_.width(), 1e6);
        const qreal h = metrics.boundingRect(room, Qt::TextWordWrap, text).height();
        if (y_ + h > area_.height())
            NewPage();
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(0, y_, area_.width(), h), Qt::TextWordWrap, text);
        y_ += h;
    }
    void Footer() {
        QFont font = body_;
        font.setPointSizeF(8);
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        const qreal h = QFontMetricsF(font, &writer_).height();
        painter_.drawText(QRectF(0, area_.height() + Points(4), area_.width(), h), Qt::AlignRight,
                          footer_ + QStringLiteral(", страница %1").arg(pages_));
    }
    void NewPage() {
        Footer();
        writer_.newPage();
        ++pages_;
        y_ = 0;
    }

    QPdfWriter& writer_;
    QPainter painter_;
    QString footer_;
    QRectF area_;
    QFont body_;
    qreal y_ = 0;
    int pages_ = 1;
};

// The value axis of the marks chart for a tallest bar of `top`: at most five steps of 1, 2 or 5
// times a power of ten, a little above the tallest bar. The ticks are a fixed count, so no
// moment of the change ever lays out a tick per pupil: the axis costs the same whatever the
// counts.
void SetMarksAxis(QValueAxis* axis, int top) {
    constexpr int kMostSteps = 5;
    const long long span = static_cast<long long>(top) + 1;
    long long step = 1;
    for (long long power = 1;; power *= 10) {
        const long long candidates[] = {power, 2 * power, 5 * power};
        const long long* fits = std::find_if(std::begin(candidates), std::end(candidates),
                                             [&](long long c) { return span <= c * kMostSteps; });
        if (fits != std::end(candidates)) {
            step = *fits;
            break;
        }
    }
    const long long steps = (span + step - 1) / step;
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setTickCount(static_cast<int>(steps) + 1);
    axis->setRange(0, static_cast<qreal>(steps * step));
}

}  // namespace

// The class table: one row a file of the class, its texts made once when the file is first
// shown, and with them what the table is sorted by and how wide its texts are. A poll in which a
// few files changed remakes those rows only.
class ResultsTableModel : public QAbstractTableModel {
  public:
    struct Widths {
        std::array<int, kColumns> text{};  // the widest text of each column
        std::array<int, kColumns> word{};  // the widest word of each column ("[ -]" between)
    };

    explicit ResultsTableModel(QObject* parent) : QAbstractTableModel(parent) {
        headings_ = {QStringLiteral("Ученик"),         QStringLiteral("Оценка"),
                     QStringLiteral("Ошибок"),         QStringLiteral("Сохранено"),
                     QStringLiteral("Владелец файла"), QStringLiteral("Замечание")};
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(order_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kColumns;
    }
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < kColumns)
            return headings_[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Row& row = rows_[order_[static_cast<std::size_t>(index.row())]];
        const int column = index.column();
        switch (role) {
            case Qt::DisplayRole:
                return row.text[static_cast<std::size_t>(column)];
            case Qt::ToolTipRole:
                if (column == kPupil)
                    return PlainToolTip(row.file);
                if (column == kNote)
                    return PlainToolTip(row.text[kNote]);
                return {};
            case Qt::TextAlignmentRole:
                return column == kMark || column == kErrors
                           ? QVariant(Qt::AlignCenter)
                           : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
            case Qt::ForegroundRole:
                if (column == kNote && !row.text[kNote].isEmpty())
                    return QColor(0xa0, 0, 0);
                return {};
            case kPupilRole:
                return row.pupil;
            case kFileRole:
                return row.file;
            default:
                return {};
        }
    }

    // Shows the report's pupils (none for nullptr). True when the rows were made anew (files
    // came or went); false when only the rows of changed files were remade in their places.
    bool Show(const teaching::ClassReport* report) {
        widthsValid_ = false;
        if (report == nullptr) {
            beginResetModel();
            rows_.clear();
            order_.clear();
            endResetModel();
            return true;
        }
        const auto& pupils = report->results.pupils;
        // The same files as shown, in the same order: only the changed ones are made again.
        bool same = pupils.size() == rows_.size();
        for (std::size_t p = 0; same && p < pupils.size(); ++p)
            same = rows_[p].fileName == pupils[p].fileName;
        if (same) {
            std::vector<std::size_t> changed;
            for (std::size_t p = 0; p < pupils.size(); ++p) {
                if (!rows_[p].Shows(pupils[p], NoteOf(*report, p))) {
                    rows_[p] = MakeRow(*report, p);
                    changed.push_back(p);
                }
            }
            if (changed.empty())
                return false;
            // A changed row may now sort elsewhere: the order is made again from the keys.
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            const QModelIndexList before = persistentIndexList();
            std::vector<std::size_t> rowsBefore;
            rowsBefore.reserve(static_cast<std::size_t>(before.size()));
            for (const QModelIndex& index : before)
                rowsBefore.push_back(order_[static_cast<std::size_t>(index.row())]);
            Order();
            ChangePersistent(before, rowsBefore);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
            std::vector<int> position(order_.size());
            for (std::size_t r = 0; r < order_.size(); ++r)
                position[order_[r]] = static_cast<int>(r);
            for (const std::size_t p : changed) {
                const int r = position[p];
                emit dataChanged(index(r, 0), index(r, kColumns - 1));
            }
            return false;
        }
        // Files came or went: the rows of the files still there are kept as they were made.
        std::unordered_map<std::string, std::size_t> kept;
        kept.reserve(rows_.size());
        for (std::size_t r = 0; r < rows_.size(); ++r)
            kept.emplace(rows_[r].fileName, r);
        std::vector<Row> rows;
        rows.reserve(pupils.size());
        for (std::size_t p = 0; p < pupils.size(); ++p) {
            const auto old = kept.find(pupils[p].fileName);
            if (old != kept.end() && rows_[old->second].Shows(pupils[p], NoteOf(*report, p))) {
                rows.push_back(std::move(rows_[old->second]));
                rows.back().pupil = static_cast<int>(p);
            } else {
                rows.push_back(MakeRow(*report, p));
            }
        }
        beginResetModel();
        rows_ = std::move(rows);
        Order();
        endResetModel();
        return true;
    }

    void sort(int column, Qt::SortOrder order) override {
        if (column < 0 || column >= kColumns)
            return;
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<std::size_t> rowsBefore;
        rowsBefore.reserve(static_cast<std::size_t>(before.size()));
        for (const QModelIndex& index : before)
            rowsBefore.push_back(order_[static_cast<std::size_t>(index.row())]);
        sortColumn_ = column;
        sortOrder_ = order;
        Order();
        ChangePersistent(before, rowsBefore);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // The row that shows the file (the file name as Qt gives it), or -1.
    int RowOfFile(const QString& file) const {
        for (std::size_t r = 0; r < order_.size(); ++r) {
            if (rows_[order_[r]].file == file)
                return static_cast<int>(r);
        }
        return -1;
    }

    // The widest texts of each column in `font`: the sum of each letter's advance, and the
    // texts that come close to the widest laid out exactly, so that no text of a thousand rows
    // is laid out only to learn that another is wider.
    const Widths& TextWidths(const QFont& font) {
        if (widthsValid_ && font == widthsFont_)
            return widths_;
        if (!(font == widthsFont_) || !letters_.Ready()) {
            widthsFont_ = font;
            letters_.Reset(QFontMetrics(font));
            for (Row& row : rows_)
                row.measured = false;
        }
        widthsValid_ = true;
        for (Row& row : rows_) {
            if (row.measured)
                continue;
            for (std::size_t c = 0; c < row.text.size(); ++c) {
                row.textWidth[c] = letters_.Width(row.text[c]);
                row.wordWidth[c] = letters_.WidestWord(row.text[c]);
            }
            row.measured = true;
        }
        const QFontMetrics metrics(font);
        static const QRegularExpression kBreaks(QStringLiteral("[ -]"));
        std::vector<std::pair<int, std::size_t>> estimates(rows_.size());
        for (std::size_t c = 0; c < static_cast<std::size_t>(kColumns); ++c) {
            for (std::size_t r = 0; r < rows_.size(); ++r)
                estimates[r] = {rows_[r].textWidth[c], r};
            widths_.text[c] = Widest(estimates, [&](std::size_t r) {
                return metrics.horizontalAdvance(rows_[r].text[c]);
            });
            for (std::size_t r = 0; r < rows_.size(); ++r)
                estimates[r] = {rows_[r].wordWidth[c], r};
            widths_.word[c] = Widest(estimates, [&](std::size_t r) {
                int widest = 0;
                for (const QString& part : rows_[r].text[c].split(kBreaks))
                    widest = std::max(widest, metrics.horizontalAdvance(part));
                return widest;
            });
        }
        return widths_;
    }

    // The rows (shown positions, ascending) whose text may be wider than `room` in some column,
    // by TextWidths of the font last asked for.
    std::vector<int> RowsWiderThan(const std::array<int, kColumns>& room) const {
        std::vector<int> wider;
        if (!widthsValid_)
            return wider;
        for (std::size_t r = 0; r < order_.size(); ++r) {
            const auto& widths = rows_[order_[r]].textWidth;
            for (std::size_t c = 0; c < widths.size(); ++c) {
                // Letters summed may differ a little from the laid out text.
                if (widths[c] + widths[c] / 10 + 2 > room[c]) {
                    wider.push_back(static_cast<int>(r));
                    break;
                }
            }
        }
        return wider;
    }

    // The shown rows whose texts need the most lines in `room`, by their letters.
    std::vector<int> MostWrapped(const std::array<int, kColumns>& room) const {
        constexpr std::size_t kMeasured = 32;
        std::vector<std::pair<double, int>> lines;
        lines.reserve(order_.size());
        for (std::size_t r = 0; r < order_.size(); ++r) {
            const auto& widths = rows_[order_[r]].textWidth;
            double most = 0;
            for (std::size_t c = 0; c < widths.size(); ++c)
                most = std::max(most, static_cast<double>(widths[c]) / std::max(1, room[c]));
            lines.emplace_back(most, static_cast<int>(r));
        }
        const std::size_t measured = std::min(kMeasured, lines.size());
        std::partial_sort(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(measured),
                          lines.end(), std::greater<>());
        std::vector<int> most;
        for (std::size_t i = 0; i < measured; ++i)
            most.push_back(lines[i].second);
        return most;
    }

  private:
    // One file's row: its texts and what it sorts by.
    struct Row {
        std::string fileName;
        int pupil = 0;  // its index in the class's results
        QString file;   // the file's name for Qt
        std::array<QString, kColumns> text;
        // What the row was made from, to tell whether a new read changed it.
        std::shared_ptr<const teaching::ParsedResult> parsed;
        std::uint64_t size = 0;
        std::int64_t savedSeconds = 0;
        std::int32_t savedNanoseconds = 0;
        std::string owner;
        teaching::Problem problem = teaching::Problem::None;
        std::string error;
        // Sort keys, made once: numbers for the numbers, the collation of the texts.
        int markKey = 0;
        int errorsKey = 0;
        qlonglong savedKey = 0;
        std::shared_ptr<const QCollatorSortKey> nameKey, ownerKey, noteKey;
        // The widths of its texts and of their widest words, by their letters.
        bool measured = false;
        std::array<int, kColumns> textWidth{};
        std::array<int, kColumns> wordWidth{};

        bool Shows(const teaching::PupilResult& pupil, const QString& note) const {
            return pupil.parsed == parsed && pupil.size == size &&
                   pupil.savedSeconds == savedSeconds &&
                   pupil.savedNanoseconds == savedNanoseconds && pupil.owner == owner &&
                   pupil.problem == problem && pupil.error == error && note == text[kNote];
        }
    };

    // The advance of each letter, asked of the font once.
    class Letters {
      public:
        void Reset(const QFontMetrics& metrics) {
            metrics_.emplace(metrics);
            known_.fill(-1);
        }
        bool Ready() const { return metrics_.has_value(); }
        int Width(QStringView text) {
            int width = 0;
            for (const QChar ch : text)
                width += Of(ch);
            return width;
        }
        int WidestWord(QStringView text) {
            int widest = 0;
            int word = 0;
            for (const QChar ch : text) {
                if (ch == u' ' || ch == u'-') {
                    word = 0;
                    continue;
                }
                word += Of(ch);
                widest = std::max(widest, word);
            }
            return widest;
        }

      private:
        int Of(QChar ch) {
            // A letter of a script whose letters join or combine, or half of a pair, is given
            // room enough for the widest letter: such texts are then measured whole.
            if (ch.unicode() >= known_.size())
                return metrics_->maxWidth();
            int& width = known_[ch.unicode()];
            if (width < 0)
                width = metrics_->horizontalAdvance(ch);
            return width;
        }
        std::optional<QFontMetrics> metrics_;
        std::array<int, 0x0590> known_{};
    };

    // The widest of the texts: the few that come close by their letters are measured exactly.
    template <typename Exact>
    static int Widest(std::vector<std::pair<int, std::size_t>>& estimates, Exact exact) {
        constexpr std::size_t kMeasured = 32;
        const std::size_t measured = std::min(kMeasured, estimates.size());
        std::partial_sort(estimates.begin(),
                          estimates.begin() + static_cast<std::ptrdiff_t>(measured),
                          estimates.end(), std::greater<>());
        int widest = measured < estimates.size() ? estimates[measured].first : 0;
        for (std::size_t i = 0; i < measured; ++i)
            widest = std::max(widest, exact(estimates[i].second));
        return widest;
    }

    Row MakeRow(const teaching::ClassReport& report, std::size_t p) {
        const teaching::PupilResult& pupil = report.results.pupils[p];
        Row row;
        row.fileName = pupil.fileName;
        row.pupil = static_cast<int>(p);
        row.file = Native(pupil.fileName);
        row.parsed = pupil.parsed;
        row.size = pupil.size;
        row.savedSeconds = pupil.savedSeconds;
        row.savedNanoseconds = pupil.savedNanoseconds;
        row.owner = pupil.owner;
        row.problem = pupil.problem;
        row.error = pupil.error;
        row.text[kPupil] = Q(teaching::PupilDisplayName(pupil));
        row.text[kMark] = pupil.IsResult() ? QString::number(pupil.Mark()) : QStringLiteral("—");
        row.text[kErrors] =
            pupil.IsResult() ? QString::number(pupil.WrongCount()) : QStringLiteral("—");
        row.text[kSaved] = SavedText(pupil);
        row.text[kOwner] = Q(pupil.owner);
        row.text[kNote] = NoteOf(report, p);
        row.markKey = pupil.IsResult() ? pupil.Mark() : 0;
        row.errorsKey = pupil.IsResult() ? pupil.WrongCount() : -1;
        row.savedKey =
            static_cast<qlonglong>(pupil.savedSeconds) * 1000000000LL + pupil.savedNanoseconds;
        row.nameKey = Key(row.text[kPupil]);
        row.ownerKey = Key(row.text[kOwner]);
        row.noteKey = Key(row.text[kNote]);
        return row;
    }

    // A text's collation key; texts that repeat (owners, remarks) share one.
    std::shared_ptr<const QCollatorSortKey> Key(const QString& text) {
        auto& known = keys_[text];
        if (!known)
            known = std::make_shared<const QCollatorSortKey>(collator_.sortKey(text));
        return known;
    }

    // Orders the rows by the sort column; equal rows stay in the order of the class's results.
    void Order() {
        order_.resize(rows_.size());
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        // Keys of texts that are no longer shown are let go.
        if (keys_.size() > 2 * rows_.size() + 16) {
            for (auto key = keys_.begin(); key != keys_.end();)
                key = key->second.use_count() == 1 ? keys_.erase(key) : std::next(key);
        }
        const auto less = [this](std::size_t a, std::size_t b) {
            const Row& x = rows_[a];
            const Row& y = rows_[b];
            switch (sortColumn_) {
                case kPupil:
                    return x.nameKey->compare(*y.nameKey) < 0;
                case kMark:
                    return x.markKey < y.markKey;
                case kErrors:
                    return x.errorsKey < y.errorsKey;
                case kSaved:
                    return x.savedKey < y.savedKey;
                case kOwner:
                    return x.ownerKey->compare(*y.ownerKey) < 0;
                default:
                    return x.noteKey->compare(*y.noteKey) < 0;
            }
        };
        if (sortOrder_ == Qt::AscendingOrder)
            std::stable_sort(order_.begin(), order_.end(), less);
        else
            std::stable_sort(order_.begin(), order_.end(),
                             [&](std::size_t a, std::size_t b) { return less(b, a); });
    }

    void ChangePersistent(const QModelIndexList& before, const std::vector<std::size_t>& rows) {
        std::vector<int> position(order_.size());
        for (std::size_t r = 0; r < order_.size(); ++r)
            position[order_[r]] = static_cast<int>(r);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            after.push_back(index(position[rows[static_cast<std::size_t>(i)]], before[i].column()));
        changePersistentIndexList(before, after);
    }

    QStringList headings_;
    std::vector<Row> rows_;           // in the order of the class's results
    std::vector<std::size_t> order_;  // the rows as shown
    int sortColumn_ = kPupil;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QCollator collator_;
    std::unordered_map<QString, std::shared_ptr<const QCollatorSortKey>> keys_;
    Letters letters_;
    bool widthsValid_ = false;
    QFont widthsFont_;
    Widths widths_;
};

QChart* MakeMarksChart(const std::array<int, 4>& counts, QBarSet** set) {
    auto* marks = new QBarSet(QStringLiteral("Учеников"));
    int top = 0;
    for (const int count : counts) {
        *marks << count;
        top = std::max(top, count);
    }
    marks->setLabelColor(Qt::black);
    auto* series = new QBarSeries;
    series->append(marks);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(QStringLiteral("Оценки"));
    chart->legend()->hide();
    auto* categories = new QBarCategoryAxis;
    categories->append({"2", "3", "4", "5"});
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    auto* values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%d"));
    SetMarksAxis(values, top);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    if (set != nullptr)
        *set = marks;
    return chart;
}

// What the reading thread shares with the page: the reader that remembers what it read, the last
// task read with its stamp, and the progress of the running read.
struct ResultsPage::Reading {
    teaching::ResultsReader reader;
    std::optional<teaching::TaskQuestions> task;
    std::optional<teaching::FileStamp> taskStamp;
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> stop{false};
};

namespace {

// One read of the share, on the reading thread. Never throws: every failure is part of the
// snapshot.
std::shared_ptr<ResultsSnapshot> ReadShare(teaching::ResultsReader& reader,
                                           std::optional<teaching::TaskQuestions>& task,
                                           std::optional<teaching::FileStamp>& taskStamp,
                                           std::atomic<std::size_t>& done,
                                           std::atomic<std::size_t>& total,
                                           const std::atomic<bool>& stop, const std::string& share,
                                           const std::string& folder, const std::string& taskPath) {
    auto snapshot = std::make_shared<ResultsSnapshot>();
    snapshot->share = share;
    try {
        if (taskPath.empty()) {
            task.reset();
            taskStamp.reset();
        } else {
            // Read again only when the task file changed (the teacher may be editing it).
            const teaching::FileStamp stamp = teaching::StampOf(platform::StatusOf(taskPath));
            if (!task || task->path != taskPath || taskStamp != stamp) {
                task.reset();
                task = teaching::ReadTaskQuestions(taskPath);
                taskStamp = stamp;
            }
            snapshot->task = task;
        }
    } catch (const std::exception& error) {
        task.reset();
        taskStamp.reset();
        snapshot->taskError = teaching::WhyNotRead(error, taskPath, false);
    }
    try {
        snapshot->classes = reader.Classes(share);
    } catch (const std::exception& error) {
        snapshot->shareError = teaching::ErrorText(error, teaching::ErrorSubject::ResultsFolder);
        return snapshot;
    }
    if (folder.empty() || std::find(snapshot->classes.begin(), snapshot->classes.end(), folder) ==
                              snapshot->classes.end())
        return snapshot;
    try {
        std::optional<teaching::ClassResults> results =
            reader.ReadClass(share, folder, [&](std::size_t d, std::size_t t) {
                done = d;
                total = t;
                return !stop.load();
            });
        if (!results)
            return snapshot;
        teaching::ClassReport report{std::move(*results), std::nullopt};
        if (snapshot->task)
            report.match = teaching::MatchTask(*snapshot->task, report.results);
        snapshot->report = std::move(report);
    } catch (const std::exception& error) {
        snapshot->shareError = teaching::ErrorText(error, teaching::ErrorSubject::ResultsFolder);
    }
    return snapshot;
}

}  // namespace

namespace {
constexpr char kShareSetting[] = "results/share";
}  // namespace

ResultsPage::ResultsPage(const QString& share, QWidget* parent)
    : QWidget(parent),
      share_(!share.isEmpty()
                 ? share
                 : QSettings().value(QLatin1String(kShareSetting), DefaultShare()).toString()),
      reading_(std::make_shared<Reading>()) {
    setObjectName(QStringLiteral("resultsPage"));
    BuildLayout();
    poll_ = new QTimer(this);
    poll_->setObjectName(QStringLiteral("pollTimer"));
    poll_->setInterval(kPollIntervalMs);
    connect(poll_, &QTimer::timeout, this, &ResultsPage::StartRead);
    poll_->start();
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &ResultsPage::UpdateProgress);
    QTimer::singleShot(0, this, &ResultsPage::StartRead);
}

ResultsPage::~ResultsPage() {
    reading_->stop = true;
    if (thread_ != nullptr) {
        thread_->wait();
        delete thread_;
    }
}

QString ResultsPage::DefaultShare() {
    return QString::fromStdString(engine::ResultsShareFolder(ui::CompiledSettings()));
}

QString ResultsPage::Share() const {
    return share_;
}

void ResultsPage::SetShare(const QString& share) {
    share_ = share;
    QSettings().setValue(QLatin1String(kShareSetting), share_);
    currentClass_.clear();
    shareLabel_->SetText(share_);
    RefreshNow();
}

QString ResultsPage::CurrentClass() const {
    return Q(currentClass_);
}

void ResultsPage::SelectClass(const QString& folder) {
    SelectFolder(folder.toStdString());
}

void ResultsPage::SelectFolder(const std::string& folder) {
    if (folder == currentClass_)
        return;
    currentClass_ = folder;
    {
        const QSignalBlocker block(classList_);
        for (int i = 0; i < classList_->count(); ++i) {
            if (classList_->item(i)->data(kFolderRole).toByteArray().toStdString() == folder)
                classList_->setCurrentRow(i);
        }
    }
    RefreshNow();
}

void ResultsPage::SetTask(const QString& path) {
    task_ = path;
    taskLabel_->setText(path.isEmpty() ? QStringLiteral("Задание не выбрано")
                                       : QStringLiteral("Задание: ") + QFileInfo(path).fileName());
    taskLabel_->setToolTip(PlainToolTip(path));
    noTaskButton_->setEnabled(!path.isEmpty());
    RefreshNow();
}

void ResultsPage::SetPollInterval(int milliseconds) {
    poll_->setInterval(milliseconds);
}

void ResultsPage::RefreshNow() {
    if (thread_ != nullptr) {
        again_ = true;
        return;
    }
    StartRead();
}

void ResultsPage::BuildLayout() {
    auto* shareButton = new QPushButton(QStringLiteral("Папка результатов…"));
    shareButton->setObjectName(QStringLiteral("shareButton"));
    connect(shareButton, &QPushButton::clicked, this, &ResultsPage::ChooseShare);
    shareLabel_ = new ElidedLabel(share_);
    shareLabel_->setObjectName(QStringLiteral("shareLabel"));
    auto* taskButton = new QPushButton(QStringLiteral("Задание…"));
    taskButton->setObjectName(QStringLiteral("taskButton"));
    taskButton->setToolTip(
        QStringLiteral("Выбрать файл задания, чтобы увидеть, в каких вопросах ошибались"));
    connect(taskButton, &QPushButton::clicked, this, &ResultsPage::ChooseTask);
    noTaskButton_ = new QPushButton(QStringLiteral("Без задания"));
    noTaskButton_->setObjectName(QStringLiteral("noTaskButton"));
    noTaskButton_->setEnabled(false);
    connect(noTaskButton_, &QPushButton::clicked, this, [this] { SetTask({}); });
    taskLabel_ = new ElidedLabel(QStringLiteral("Задание не выбрано"));
    taskLabel_->setObjectName(QStringLiteral("taskLabel"));
    taskLabel_->setTextFormat(Qt::PlainText);
    auto* refreshButton = new QPushButton(QStringLiteral("Обновить"));
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setShortcut(QKeySequence::Refresh);
    refreshButton->setToolTip(QStringLiteral("Прочитать папку сейчас (F5)"));
    connect(refreshButton, &QPushButton::clicked, this, &ResultsPage::RefreshNow);
    refreshedLabel_ = new QLabel;
    refreshedLabel_->setObjectName(QStringLiteral("refreshedLabel"));
    refreshedLabel_->setTextFormat(Qt::PlainText);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("readProgress"));
    progress_->setFormat(QStringLiteral("Чтение: %v из %m"));
    progress_->setMaximumWidth(220);
    progress_->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(shareButton);
    top->addWidget(shareLabel_, 1);
    top->addWidget(taskButton);
    top->addWidget(noTaskButton_);
    top->addWidget(taskLabel_, 1);
    top->addWidget(progress_);
    top->addWidget(refreshedLabel_);
    top->addWidget(refreshButton);

    messageLabel_ = new WrappingLabel;
    messageLabel_->setObjectName(QStringLiteral("messageLabel"));
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setStyleSheet(QStringLiteral("color: #a00000"));
    messageLabel_->hide();

    missingLabel_ = new WrappingLabel;
    missingLabel_->setObjectName(QStringLiteral("missingClassesLabel"));
    missingLabel_->setStyleSheet(QStringLiteral("color: #a00000"));
    createButton_ = new QPushButton(QStringLiteral("Создать папки"));
    createButton_->setObjectName(QStringLiteral("createClassesButton"));
    connect(createButton_, &QPushButton::clicked, this, [this] { CreateMissingClasses(); });
    auto* missingRow = new QHBoxLayout;
    missingRow->addWidget(missingLabel_, 1);
    missingRow->addWidget(createButton_);

    classList_ = new QListWidget;
    classList_->setObjectName(QStringLiteral("classList"));
    classList_->setMaximumWidth(90);
    connect(classList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr)
            SelectFolder(item->data(kFolderRole).toByteArray().toStdString());
    });
    auto* classBox = new QVBoxLayout;
    auto* classCaption = new QLabel(QStringLiteral("Классы"));
    classBox->addWidget(classCaption);
    classBox->addWidget(classList_);

    model_ = new ResultsTableModel(this);
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("resultsTable"));
    table_->setModel(model_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(kPupil, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // The remarks take the room the other columns leave and wrap in it, so that the table
    // never scrolls sideways away from the names.
    table_->horizontalHeader()->setSectionResizeMode(kNote, QHeaderView::Stretch);
    table_->horizontalHeader()->setMinimumSectionSize(60);
    table_->horizontalHeader()->setDefaultAlignment(
        Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    table_->setWordWrap(true);
    // Rows are one line high; those whose texts wrap get the lines they need (FitRows), so that
    // a class of thousands is not measured row by row.
    // The headings are read whole even before the first class fills the table.
    table_->resizeColumnsToContents();
    table_->viewport()->installEventFilter(this);
    // A sort moves the rows that wrap.
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { FitRows(); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsPage::ShowPupil);
    summaryLabel_ = new QLabel;
    summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel_->setTextFormat(Qt::PlainText);
    summaryLabel_->setWordWrap(true);  // so that it never widens the table's side

    chartView_ = new QChartView(MakeMarksChart({0, 0, 0, 0}, &marks_));
    chartView_->setObjectName(QStringLiteral("marksChart"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumSize(230, 200);

    missed_ = new QTableWidget(0, 3);
    missed_->setObjectName(QStringLiteral("missedTable"));
    missed_->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Вопрос"), QStringLiteral("Ошиблись")});
    missed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    missed_->setSelectionMode(QAbstractItemView::NoSelection);
    missed_->verticalHeader()->hide();
    missed_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    missed_->setColumnWidth(2, 130);
    missed_->setItemDelegateForColumn(2, new BarDelegate(missed_));
    missedHint_ = new QLabel(QStringLiteral(
        "Выберите файл задания, и здесь будут его вопросы: сначала те, в которых ошиблись чаще."));
    missedHint_->setObjectName(QStringLiteral("missedHint"));
    missedHint_->setWordWrap(true);

    pupilLabel_ = new QLabel(QStringLiteral("Выберите ученика в таблице"));
    pupilLabel_->setObjectName(QStringLiteral("pupilLabel"));
    pupilLabel_->setTextFormat(Qt::PlainText);
    pupilLabel_->setWordWrap(true);
    wrongQuestions_ = new WrongQuestionsModel(this);
    wrongList_ = new QListView;
    wrongList_->setObjectName(QStringLiteral("wrongList"));
    wrongList_->setWordWrap(true);
    wrongList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wrongList_->setModel(wrongQuestions_);

    auto* csvButton = new QPushButton(QStringLiteral("Сохранить таблицу (CSV)…"));
    csvButton->setObjectName(QStringLiteral("csvButton"));
    connect(csvButton, &QPushButton::clicked, this, &ResultsPage::SaveCsv);
    auto* pdfButton = new QPushButton(QStringLiteral("Отчёт для печати (PDF)…"));
    pdfButton->setObjectName(QStringLiteral("pdfButton"));
    connect(pdfButton, &QPushButton::clicked, this, &ResultsPage::SavePdf);

    auto* itemsButton = new QPushButton(QStringLiteral("Какие вопросы удались…"));
    itemsButton->setObjectName(QStringLiteral("itemsButton"));
    connect(itemsButton, &QPushButton::clicked, this,
            [this] { OpenItemAnalysis(this, snapshot_); });

    auto* tableBox = new QVBoxLayout;
    tableBox->addWidget(table_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(summaryLabel_, 1);
    bottom->addWidget(itemsButton);
    bottom->addWidget(csvButton);
    bottom->addWidget(pdfButton);
    tableBox->addLayout(bottom);
    auto* tableWidget = new QWidget;
    tableWidget->setLayout(tableBox);
    tableBox->setContentsMargins(0, 0, 0, 0);

    auto* pupilBox = new QVBoxLayout;
    pupilBox->setContentsMargins(0, 0, 0, 0);
    pupilBox->addWidget(pupilLabel_);
    pupilBox->addWidget(wrongList_, 1);
    auto* pupilWidget = new QWidget;
    pupilWidget->setLayout(pupilBox);

    auto* missedBox = new QVBoxLayout;
    missedBox->setContentsMargins(0, 0, 0, 0);
    missedBox->addWidget(new QLabel(QStringLiteral("Вопросы, в которых ошиблись")));
    missedBox->addWidget(missedHint_);
    missedBox->addWidget(missed_, 1);
    auto* missedWidget = new QWidget;
    missedWidget->setLayout(missedBox);

    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(chartView_);
    right->addWidget(missedWidget);
    right->addWidget(pupilWidget);

    auto* middle = new QSplitter(Qt::Horizontal);
    middle->addWidget(tableWidget);
    middle->addWidget(right);
    middle->setStretchFactor(0, 3);
    middle->setStretchFactor(1, 2);
    middle->setSizes({680, 260});  // proportions until the teacher moves the handle
    right->setStretchFactor(0, 0);
    right->setStretchFactor(1, 2);
    right->setStretchFactor(2, 1);
    right->setSizes({220, 330, 200});

    auto* body = new QHBoxLayout;
    body->addLayout(classBox);
    body->addWidget(middle, 1);

    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(messageLabel_);
    page->addLayout(missingRow);
    page->addLayout(body, 1);
    ShowSnapshot();
}

void ResultsPage::StartRead() {
    if (thread_ != nullptr)
        return;
    again_ = false;
    reading_->done = 0;
    reading_->total = 0;
    readStarted_ = QDateTime::currentDateTime();
    progressTimer_->start();
    const std::shared_ptr<Reading> reading = reading_;
    const std::string share = Native(share_);
    const std::string folder = currentClass_;
    const std::string task = Native(task_);
    thread_ = QThread::create([this, reading, share, folder, task, recorder = recorder_] {
        std::shared_ptr<ResultsSnapshot> snapshot =
            ReadShare(reading->reader, reading->task, reading->taskStamp, reading->done,
                      reading->total, reading->stop, share, folder, task);
        if (recorder)
            recorder(*snapshot);
        QMetaObject::invokeMethod(
            this, [this, snapshot] { ReadDone(snapshot); }, Qt::QueuedConnection);
    });
    thread_->setObjectName(QStringLiteral("resultsReader"));
    thread_->start();
}

void ResultsPage::ReadDone(std::shared_ptr<ResultsSnapshot> snapshot) {
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    progressTimer_->stop();
    progress_->hide();
    lastRefreshed_ = QDateTime::currentDateTime();
    refreshedLabel_->setText(QStringLiteral("Обновлено в ") +
                             lastRefreshed_.toString(QStringLiteral("HH:mm:ss")));
    const bool stale = again_;
    if (stale) {
        journalAddedUnshown_ += snapshot->journalAdded;
    } else {
        snapshot_ = std::move(*snapshot);
        snapshot_.journalAdded += journalAddedUnshown_;
        journalAddedUnshown_ = 0;
        const std::string key = SnapshotKey(snapshot_);
        if (key != shownKey_) {
            shownKey_ = key;
            ShowSnapshot();
        }
    }
    emit refreshed();
    if (stale)
        StartRead();
}

void ResultsPage::UpdateProgress() {
    if (readStarted_.msecsTo(QDateTime::currentDateTime()) < kProgressDelayMs)
        return;
    const auto total = static_cast<int>(reading_->total.load());
    progress_->setRange(0, total);
    progress_->setValue(static_cast<int>(reading_->done.load()));
    progress_->show();
}

std::string ResultsPage::SnapshotKey(const ResultsSnapshot& s) const {
    std::string key =
        s.share + '\n' + s.shareError + '\n' + s.taskError + '\n' + s.journalError + '\n';
    for (const std::string& c : s.classes)
        key += c + '\t';
    key += '\n';
    if (s.task) {
        key += s.task->path + '\n';
        for (const std::string& q : s.task->texts)
            key += q + '\t';
    }
    if (s.report) {
        key += s.report->results.folder + '\n' + s.report->results.error + '\n';
        for (const teaching::PupilResult& p : s.report->results.pupils) {
            key += p.fileName + '\t' + std::to_string(p.size) + '\t' +
                   std::to_string(p.savedSeconds) + '.' + std::to_string(p.savedNanoseconds) +
                   '\t' + p.owner + '\t' + std::to_string(static_cast<int>(p.problem)) + '\t' +
                   p.error + '\n';
        }
    }
    return key;
}

void ResultsPage::ShowSnapshot() {
    QStringList problems;
    if (!snapshot_.shareError.empty())
        problems << QStringLiteral(
                        "Папка результатов %1 не читается: %2. Выберите её кнопкой "
                        "«Папка результатов…».")
                        .arg(share_, Q(snapshot_.shareError));
    if (!snapshot_.taskError.empty())
        problems
            << QStringLiteral("Задание %1 не прочитано: %2").arg(task_, Q(snapshot_.taskError));
    if (!snapshot_.journalError.empty())
        problems << QStringLiteral("В журнал не записано: %1").arg(Q(snapshot_.journalError));
    if (snapshot_.report && !snapshot_.report->results.error.empty())
        problems << QStringLiteral("Папка класса не читается: %1")
                        .arg(Q(snapshot_.report->results.error));
    messageLabel_->setText(problems.join('\n'));
    messageLabel_->setVisible(!problems.isEmpty());
    ShowMissingClasses();
    ShowClasses();
    ShowTable();
    ShowChart();
    ShowMissed();
    ShowPupil();
}

bool MayCreateFolders(const std::string& share) {
    return ::access(share.c_str(), W_OK | X_OK) == 0;
}

QStringList ResultsPage::MissingClasses() const {
    QStringList missing;
    if (!snapshot_.shareError.empty() || snapshot_.share.empty())
        return missing;
    for (const QString& name : ui::PupilClassList()) {
        // The pupil's program opens the class folder by the name exactly as picked.
        if (std::find(snapshot_.classes.begin(), snapshot_.classes.end(), Native(name)) ==
            snapshot_.classes.end())
            missing << name;
    }
    return missing;
}

void ResultsPage::ShowMissingClasses() {
    const QStringList missing = MissingClasses();
    // Where this account may make folders in the share, it makes them at a click.
    const bool mayCreate = !missing.isEmpty() && MayCreateFolders(snapshot_.share);
    QString text;
    if (missing.size() == 1) {
        text = QStringLiteral(
                   "На общей папке нет папки класса %1: учеников этого класса "
                   "программа не сможет сохранить.")
                   .arg(missing.front());
    } else if (missing.size() > 1) {
        text = QStringLiteral(
                   "На общей папке нет папок классов %1: учеников этих классов "
                   "программа не сможет сохранить.")
                   .arg(missing.join(QStringLiteral(", ")));
    }
    if (!missing.isEmpty() && !mayCreate)
        text += QStringLiteral(
            " Создать папки может владелец папки результатов: этой учётной "
            "записи создавать в ней папки нельзя.");
    missingLabel_->setText(text);
    missingLabel_->setVisible(!missing.isEmpty());
    createButton_->setVisible(mayCreate);
}

void ResultsPage::CreateMissingClasses() {
    QStringList failed;
    for (const QString& name : MissingClasses()) {
        const std::string path = snapshot_.share + "/" + Native(name);
        // The modes of a class folder: pupils create their files and open a file whose name
        // they know, but do not list the folder; only a file's owner and the teacher rename or
        // remove it; new files belong to the teacher's group. mkdir's mode is cut by the umask,
        // so the mode is set again.
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno != EEXIST)  // made meanwhile by someone else: left as it is
                failed << QStringLiteral("%1 (%2)").arg(name, Q(std::strerror(errno)));
            continue;
        }
        if (::chmod(path.c_str(),
                    S_ISGID | S_ISVTX | S_IRWXU | S_IWGRP | S_IXGRP | S_IWOTH | S_IXOTH) != 0)
            failed << QStringLiteral("%1 (%2)").arg(name, Q(std::strerror(errno)));
    }
    if (!failed.isEmpty())
        QMessageBox::warning(this, QString(),
                             QStringLiteral("Не удалось создать папки классов: %1")
                                 .arg(failed.join(QStringLiteral(", "))));
    RefreshNow();
}

void ResultsPage::ShowClasses() {
    const QSignalBlocker block(classList_);
    classList_->clear();
    for (const std::string& folder : snapshot_.classes) {
        auto* item = new QListWidgetItem(Q(teaching::DisplayFileName(folder)), classList_);
        item->setData(kFolderRole, QByteArray::fromStdString(folder));
        if (folder == currentClass_)
            classList_->setCurrentItem(item);
    }
    // The first class is shown until the teacher chooses another.
    if (classList_->currentItem() == nullptr && classList_->count() > 0) {
        classList_->setCurrentRow(0);
        currentClass_ = classList_->item(0)->data(kFolderRole).toByteArray().toStdString();
        QTimer::singleShot(0, this, &ResultsPage::RefreshNow);
    }
}

void ResultsPage::ShowTable() {
    // Keep the selected pupil across a refresh.
    QString selectedFile;
    if (const QModelIndexList rows = table_->selectionModel()->selectedRows(); !rows.isEmpty())
        selectedFile = rows.front().data(kFileRole).toString();

    if (!snapshot_.report) {
        model_->Show(nullptr);
        FitColumns();
        summaryLabel_->setText(currentClass_.empty() ? QString()
                                                     : QStringLiteral("Нет папки класса"));
        return;
    }
    const teaching::ClassReport& report = *snapshot_.report;
    const bool reset = model_->Show(&report);
    FitColumns();
    table_->horizontalScrollBar()->setValue(0);
    summaryLabel_->setText(MarksSummary(report));
    if (!selectedFile.isEmpty() && reset) {
        const int row = model_->RowOfFile(selectedFile);
        if (row >= 0)
            table_->selectRow(row);
    }
}

void ResultsPage::FitColumns() {
    QHeaderView* header = table_->horizontalHeader();
    header->setMinimumHeight(0);
    const ResultsTableModel::Widths& widths = model_->TextWidths(table_->font());
    // A cell is its text and the margins the style draws around it.
    const int margin =
        2 * (table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + table_->showGrid();
    for (int c = kPupil; c < kNote; ++c)  // the remarks take the room left
        table_->setColumnWidth(c, std::max(header->sectionSizeHint(c), widths.text[c] + margin));
    // Where the columns are wider than the table, the owners, then the times, then the names
    // wrap at their blanks, each only as far as needed for the remarks to keep a readable
    // width; no word is cut.
    const int width = table_->viewport()->width();
    const QFontMetrics heading = header->fontMetrics();
    const int remarks = widths.text[kNote] + 16;
    int others = 0;
    for (int c = kPupil; c < kNote; ++c)
        others += table_->columnWidth(c);
    int deficit = others + std::clamp(remarks, 100, std::max(100, width / 4)) - width;
    static const QRegularExpression kBreaks(QStringLiteral("[ -]"));
    for (const int c : {kOwner, kSaved, kPupil}) {
        if (deficit <= 0)
            break;
        int word = widths.word[c] + 16;
        for (const QString& part : model_->headerData(c, Qt::Horizontal).toString().split(kBreaks))
            word = std::max(word, heading.horizontalAdvance(part) + 24);
        const int cut = std::min(deficit, std::max(0, table_->columnWidth(c) - word));
        table_->setColumnWidth(c, table_->columnWidth(c) - cut);
        deficit -= cut;
    }
    // A heading that wraps gets the lines it needs.
    int lines = 0;
    for (int c = kPupil; c < kNote; ++c) {
        const QRect room(0, 0, std::max(1, table_->columnWidth(c) - 24), 1000);
        lines = std::max(lines, heading
                                    .boundingRect(room, Qt::TextWordWrap,
                                                  model_->headerData(c, Qt::Horizontal).toString())
                                    .height());
    }
    header->setMinimumHeight(std::max(header->sizeHint().height(), lines + 8));
    FitRows();
}

void ResultsPage::FitRows() {
    // Every row is one line high but those whose texts may not fit their columns: those are
    // measured as the view lays them out, and get the lines they need. Where more rows than a
    // screen's worth many times over wrap, every row is as high as the highest, so that a class
    // of thousands is never measured row by row.
    constexpr std::size_t kMeasuredRows = 500;
    QHeaderView* rows = table_->verticalHeader();
    auto* view = static_cast<QAbstractItemView*>(table_);
    const int margin = 2 * (table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    std::array<int, kColumns> room{};
    for (int c = kPupil; c < kColumns; ++c)
        room[static_cast<std::size_t>(c)] = table_->columnWidth(c) - margin;
    std::vector<int> tall = model_->RowsWiderThan(room);
    for (const int r : tallRows_) {
        if (r < model_->rowCount())
            rows->resizeSection(r, rows->defaultSectionSize());
    }
    tallRows_.clear();
    int line = 0;
    if (tall.size() > kMeasuredRows) {
        for (const int r : model_->MostWrapped(room))
            line = std::max(line, view->sizeHintForRow(r));
    } else {
        // One line high is what a row that wraps nowhere needs.
        for (int r = 0, t = 0; r < model_->rowCount(); ++r) {
            if (t < static_cast<int>(tall.size()) && tall[static_cast<std::size_t>(t)] == r) {
                ++t;
                continue;
            }
            line = view->sizeHintForRow(r);
            break;
        }
    }
    if (line > 0 && line != rows->defaultSectionSize())
        rows->setDefaultSectionSize(line);
    if (tall.size() > kMeasuredRows)
        return;
    for (const int r : tall)
        table_->resizeRowToContents(r);
    tallRows_ = std::move(tall);
}

bool ResultsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { FitColumns(); });
    return QWidget::eventFilter(watched, event);
}

void ResultsPage::ShowChart() {
    const std::array<int, 4> counts =
        snapshot_.report ? CountedMarks(*snapshot_.report) : std::array<int, 4>{0, 0, 0, 0};
    int top = 0;
    for (int m = 0; m < 4; ++m) {
        marks_->replace(m, counts[static_cast<std::size_t>(m)]);
        top = std::max(top, counts[static_cast<std::size_t>(m)]);
    }
    const QList<QAbstractAxis*> axes = chartView_->chart()->axes(Qt::Vertical);
    if (!axes.isEmpty()) {
        SetMarksAxis(static_cast<QValueAxis*>(axes.front()), top);
    }
    chartView_->chart()->setTitle(
        snapshot_.report  // a chart's title is rich text
            ? QStringLiteral("Оценки: %1").arg(Q(snapshot_.report->results.name).toHtmlEscaped())
            : QStringLiteral("Оценки"));
}

void ResultsPage::ShowMissed() {
    missed_->setRowCount(0);
    const bool withTask = snapshot_.report && snapshot_.report->match;
    missedHint_->setVisible(!withTask);
    missed_->setVisible(withTask);
    if (!withTask)
        return;
    const teaching::TaskMatch& match = *snapshot_.report->match;
    const std::vector<teaching::QuestionMisses> ranked = match.Ranked();
    missed_->setRowCount(static_cast<int>(ranked.size()));
    for (int r = 0; r < static_cast<int>(ranked.size()); ++r) {
        const teaching::QuestionMisses& q = ranked[static_cast<std::size_t>(r)];
        auto* number = new QTableWidgetItem(QString::number(q.number));
        number->setTextAlignment(Qt::AlignCenter);
        auto* text = new QTableWidgetItem(Q(q.text));
        text->setToolTip(PlainToolTip(Q(q.text)));
        auto* count =
            new QTableWidgetItem(QStringLiteral("%1 из %2").arg(q.wrongCount).arg(match.counted));
        count->setData(kCountRole, q.wrongCount);
        count->setData(kOutOfRole, match.counted);
        missed_->setItem(r, 0, number);
        missed_->setItem(r, 1, text);
        missed_->setItem(r, 2, count);
    }
    missed_->resizeColumnToContents(0);
}

int ResultsPage::SelectedPupil() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows(kPupil);
    if (rows.isEmpty())
        return -1;
    return rows.front().data(kPupilRole).toInt();
}

void ResultsPage::ShowPupil() {
    auto* wrong = static_cast<WrongQuestionsModel*>(wrongQuestions_);
    wrong->Clear();
    const int p = SelectedPupil();
    if (p < 0 || !snapshot_.report ||
        p >= static_cast<int>(snapshot_.report->results.pupils.size())) {
        pupilLabel_->setText(QStringLiteral("Выберите ученика в таблице"));
        return;
    }
    const teaching::ClassReport& report = *snapshot_.report;
    const teaching::PupilResult& pupil = report.results.pupils[static_cast<std::size_t>(p)];
    const QString name = Q(teaching::PupilDisplayName(pupil));
    if (!pupil.IsResult()) {
        pupilLabel_->setText(name + ": " + Q(teaching::ProblemText(pupil)));
        return;
    }
    if (pupil.WrongCount() == 0) {
        pupilLabel_->setText(name + QStringLiteral(": ошибок нет, оценка %1").arg(pupil.Mark()));
        return;
    }
    pupilLabel_->setText(name + QStringLiteral(": оценка %1, ошибки в вопросах (%2):")
                                    .arg(pupil.Mark())
                                    .arg(pupil.WrongCount()));
    // A long list is laid out by its first row alone, not measured row by row.
    constexpr int kMeasuredRows = 500;
    wrongList_->setUniformItemSizes(pupil.WrongCount() > kMeasuredRows);
    // With a task: each line with its question's number, or said to be no question of it.
    wrong->Show(pupil.parsed, report.match ? report.match->numbers[static_cast<std::size_t>(p)]
                                           : std::vector<int>{});
}

void ResultsPage::ChooseShare() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Папка результатов"), share_,
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!folder.isEmpty())
        SetShare(folder);
}

void ResultsPage::SetEditorTask(std::function<QString()> editorTask) {
    editorTask_ = std::move(editorTask);
}

QString ResultsPage::TaskDialogFolder() const {
    if (!task_.isEmpty())
        return QFileInfo(task_).path();
    // The task the teacher has open in the editor is most likely the one the class took.
    const QString open = editorTask_ ? editorTask_() : QString();
    if (!open.isEmpty())
        return QFileInfo(open).path();
    return QFileInfo(share_).path();
}

QString ResultsPage::SuggestedReportPath(const QString& extension) const {
    if (!snapshot_.report)
        return QString();
    // In the teacher's documents, not on the share the pupils write to; named by the class and
    // the day, so that a report of each lesson keeps its own file.
    const std::string name = teaching::SafePictureName(
        snapshot_.report->results.name + " " +
            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
        extension.mid(1).toStdString(), [](const std::string&) { return false; });
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(Q(name));
}

void ResultsPage::ChooseTask() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Файл задания"), TaskDialogFolder(),
                                     QStringLiteral("Задания (*.txt);;Все файлы (*)"), nullptr,
                                     QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        SetTask(path);
}

bool ResultsPage::ExportCsv(const QString& path, QString* error) {
    std::vector<teaching::ClassReport> reports;
    if (snapshot_.report)
        reports.push_back(*snapshot_.report);
    return SaveReportBytes(path, teaching::ResultsCsv(reports), error);
}

int ResultsPage::ExportPdf(const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error != nullptr)
            *error = why;
        return 0;
    };
    if (!snapshot_.report)
        return fail(QStringLiteral("Класс не выбран"));
    const teaching::ClassReport& report = *snapshot_.report;

    // The chart, drawn by Qt Charts into an image for the report.
    std::unique_ptr<QChart> chart(MakeMarksChart(CountedMarks(report)));
    chart->setAnimationOptions(QChart::NoAnimation);
    QGraphicsScene scene;
    scene.addItem(chart.get());
    // Drawn at the size it is printed (in 96 dots an inch) and three times as finely, so that
    // its labels keep their size and print sharp.
    const QSizeF chartSize(600, 300);
    chart->resize(chartSize);
    QImage image((chartSize * 3).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(3);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), chartSize), QRectF(QPointF(0, 0), chartSize));
    }
    scene.removeItem(chart.get());

    const QString title = QStringLiteral("Результаты теста: класс ") + Q(report.results.name);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("schooltest-teacher"));
    PdfReport pdf(writer, title);
    if (!pdf.IsOpen())
        return fail(QStringLiteral("Файл %1 не записан").arg(path));

    pdf.Heading(title);
    pdf.Line(QStringLiteral("Дата: ") +
             QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    if (snapshot_.task)
        pdf.Line(QStringLiteral("Задание: ") + QFileInfo(task_).fileName());
    pdf.Line(MarksSummary(report));
    pdf.Picture(image, chartSize);

    PdfReport::Table pupils;
    pupils.headings = {QStringLiteral("Ученик"),         QStringLiteral("Оценка"),
                       QStringLiteral("Ошибок"),         QStringLiteral("Сохранено"),
                       QStringLiteral("Владелец файла"), QStringLiteral("Замечание")};
    pupils.centred = {false, true, true, false, false, false};
    for (std::size_t p = 0; p < report.results.pupils.size(); ++p) {
        const teaching::PupilResult& pupil = report.results.pupils[p];
        pupils.rows.push_back(
            {Q(teaching::PupilDisplayName(pupil)),
             pupil.IsResult() ? QString::number(pupil.Mark()) : QStringLiteral("—"),
             pupil.IsResult() ? QString::number(pupil.WrongCount()) : QStringLiteral("—"),
             SavedText(pupil), Q(pupil.owner), NoteOf(report, p)});
    }
    pdf.Print(pupils);
    if (report.match) {
        PdfReport::Table missed;
        missed.headings = {QStringLiteral("№"), QStringLiteral("Вопрос"),
                           QStringLiteral("Ошиблись")};
        missed.centred = {true, false, true};
        missed.flexible = 1;
        for (const teaching::QuestionMisses& q : report.match->Ranked()) {
            if (q.wrongCount == 0)
                break;
            missed.rows.push_back(
                {QString::number(q.number), Q(q.text),
                 QStringLiteral("%1 из %2").arg(q.wrongCount).arg(report.match->counted)});
        }
        pdf.Gap();
        pdf.Heading(QStringLiteral("Вопросы, в которых ошибались чаще всего"), 12);
        pdf.Print(missed);
    }
    const int pages = pdf.Finish();
    // QPdfWriter reports no write error of its own: look at what it left.
    const QFileInfo written(path);
    if (!written.exists() || written.size() == 0)
        return fail(QStringLiteral("Файл %1 не записан").arg(path));
    return pages;
}

// The file the teacher saves the chosen class's report in, suggested beside the share under the
// class's name; empty when no class is chosen (the teacher is told) or the dialog was cancelled.
QString ResultsPage::AskReportPath(const QString& caption, const QString& extension,
                                   const QString& filter) {
    if (!snapshot_.report) {
        Tell(this, QMessageBox::Information, QStringLiteral("Сначала выберите класс."));
        return QString();
    }
    return QFileDialog::getSaveFileName(this, caption, SuggestedReportPath(extension), filter,
                                        nullptr, QFileDialog::DontUseNativeDialog);
}

void ResultsPage::SaveCsv() {
    const QString path = AskReportPath(QStringLiteral("Сохранить таблицу"), QStringLiteral(".csv"),
                                       QStringLiteral("Таблица CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportCsv(path, &error))
        Tell(this, QMessageBox::Warning, QStringLiteral("Таблица не сохранена: %1").arg(error));
}

void ResultsPage::SavePdf() {
    const QString path = AskReportPath(QStringLiteral("Отчёт для печати"), QStringLiteral(".pdf"),
                                       QStringLiteral("Документ PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (ExportPdf(path, &error) == 0)
        Tell(this, QMessageBox::Warning, QStringLiteral("Отчёт не сохранён: %1").arg(error));
}

}  // namespace teacher
