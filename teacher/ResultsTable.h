// The results page's table and lists: the class table's model (its texts made once a file, its
// sort keys and the widths of its texts), the selected pupil's wrong questions as a model, the
// misses' bar cells, and the marks chart. Qt only: what they show comes from the results
// session.
#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QCollator>
#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "teaching/ResultsSession.h"

class QValueAxis;

namespace teacher {

namespace results {

enum Column { kPupil, kMark, kErrors, kSaved, kOwner, kNote, kColumns };
// The class table's own data: the pupil's index in the class's results, the file's name.
inline constexpr int kPupilRole = Qt::UserRole + 1;
inline constexpr int kFileRole = Qt::UserRole + 2;
// A misses cell's count and what it is out of.
inline constexpr int kCountRole = Qt::UserRole;
inline constexpr int kOutOfRole = Qt::UserRole + 1;

}  // namespace results

// A tooltip that shows `text` as it is: Qt takes a tooltip that looks like markup for rich text.
QString PlainToolTip(const QString& text);

// The count of a question's misses as a bar in its cell, drawn by the style as a progress bar.
class BarDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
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

// The class table: one row a file of the class, its texts made once when the file is first
// shown, and with them what the table is sorted by and how wide its texts are. A poll in which a
// few files changed remakes those rows only.
class ResultsTableModel : public QAbstractTableModel {
  public:
    struct Widths {
        std::array<int, results::kColumns> text{};  // the widest text of each column
        std::array<int, results::kColumns>
            word{};  // the widest word of each column ("[ -]" between)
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
        return parent.isValid() ? 0 : results::kColumns;
    }
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < results::kColumns)
            return headings_[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override;

    // Shows the session's rows. True when the rows were made anew (files came or went);
    // false when only the rows of changed files were remade in their places.
    bool Show(const std::vector<teaching::ReportRow>& rows, const teaching::RowsChange& change);

    void sort(int column, Qt::SortOrder order) override;

    // The row that shows the file (the file name as Qt gives it), or -1.
    int RowOfFile(const QString& file) const;

    // The widest texts of each column in `font`: the sum of each letter's advance, and the
    // texts that come close to the widest laid out exactly, so that no text of a thousand rows
    // is laid out only to learn that another is wider.
    const Widths& TextWidths(const QFont& font);

    // The rows (shown positions, ascending) whose text may be wider than `room` in some column,
    // by TextWidths of the font last asked for.
    std::vector<int> RowsWiderThan(const std::array<int, results::kColumns>& room);
    // How many rows RowsWiderThan gives.
    std::size_t CountWiderThan(const std::array<int, results::kColumns>& room);

    // The shown rows whose texts need the most lines in `room`, by their letters.
    std::vector<int> MostWrapped(const std::array<int, results::kColumns>& room);
    // What tells the shown row's texts from any others it had or will have: a row made again
    // for a file saved again gets another.
    std::uint64_t Made(int row) const { return rows_[order_[static_cast<std::size_t>(row)]].made; }

  private:
    // One file's row: its texts and what it sorts by.
    struct Row {
        int pupil = 0;           // its index in the class's results
        std::uint64_t made = 0;  // of the rows made, which one
        QString file;            // the file's name for Qt
        std::array<QString, results::kColumns> text;
        // Sort keys, made once: numbers for the numbers, the collation of the texts.
        int markKey = 0;
        int errorsKey = 0;
        qlonglong savedKey = 0;
        std::shared_ptr<const QCollatorSortKey> nameKey, ownerKey, noteKey;
        // The widths of its texts and of their widest words, by their letters.
        bool measured = false;
        std::array<int, results::kColumns> textWidth{};
        std::array<int, results::kColumns> wordWidth{};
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

    Row MakeRow(const teaching::ReportRow& from);

    // A text's collation key; texts that repeat (owners, remarks) share one.
    std::shared_ptr<const QCollatorSortKey> Key(const QString& text);

    // The row's collation key of a column of texts (pupil, owner, remark); null for a number.
    static const std::shared_ptr<const QCollatorSortKey>* TextKey(const Row& row, int column);

    // What each row sorts by in `column`, in the order of the class's results: the number, or
    // for texts the rank of the row's collation key among the keys of the column (equal texts
    // equal ranks). Made when the column is first sorted by, then kept: the keys are compared
    // once for all sorts, and a changed row is put in by a binary search.
    const std::vector<std::int64_t>& SortKeys(int column);
    // The sort keys of the changed rows `rows` (already remade) set anew.
    void UpdateSortKeys(const std::vector<std::size_t>& rows);

    // Orders the rows by the sort column; equal rows stay in the order of the class's results.
    void Order();
    // Puts the rows `rows` (remade in their places, their sort keys set) where they now sort
    // among the others, which keep their order.
    void Move(const std::vector<std::size_t>& rows);
    // Row `a` of the class's results is shown before row `b`.
    bool Before(const std::vector<std::int64_t>& keys, std::size_t a, std::size_t b) const;

    // The rows' fit to the room last asked for (RowsWiderThan, MostWrapped), kept for that
    // room and brought up to date for the rows measured again since.
    void Fit(const std::array<int, results::kColumns>& room);

    // Orders the rows again, the selection and the current index staying with their rows.
    void Reorder();

    QStringList headings_;
    std::vector<Row> rows_;           // in the order of the class's results
    std::uint64_t made_ = 0;          // rows made so far
    std::vector<std::size_t> order_;  // the rows as shown
    std::vector<int> position_;       // of each row, where it is shown
    int sortColumn_ = results::kPupil;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QCollator collator_;
    std::unordered_map<QString, std::shared_ptr<const QCollatorSortKey>> keys_;
    std::array<std::vector<std::int64_t>, results::kColumns> sortKeys_;
    std::array<bool, results::kColumns> sortKeysValid_{};
    // Of each column of texts whose sort keys are made: its distinct collation keys, ascending;
    // a row's sort key is the index of its key here.
    std::array<std::vector<std::shared_ptr<const QCollatorSortKey>>, results::kColumns> collated_;
    Letters letters_;
    bool widthsValid_ = false;
    // Rows remade in their places since the widths were last taken.
    std::vector<std::size_t> changed_;
    // Of each column, for its texts [0] and its words [1]: the rows whose letters came closest
    // to the widest, widest first, as (letters' width, row).
    std::array<std::array<std::vector<std::pair<int, std::size_t>>, results::kColumns>, 2> closest_;
    QFont widthsFont_;
    Widths widths_;
    // Of each row, for the room `fitRoom_`: whether a text may be wider than its column, and
    // the most its letters fill a column (the lines it may need). Rows measured again since.
    bool fitValid_ = false;
    std::array<int, results::kColumns> fitRoom_{};
    std::vector<char> wider_;
    std::size_t widerCount_ = 0;
    std::vector<double> filled_;
    std::vector<std::size_t> remeasured_;
};

// The value axis of the marks chart for a tallest bar of `top`: at most five steps of 1, 2 or 5
// times a power of ten, a little above the tallest bar. The ticks are a fixed count, so no
// moment of the change ever lays out a tick per pupil: the axis costs the same whatever the
// counts.
void SetMarksAxis(QValueAxis* axis, int top);

}  // namespace teacher
