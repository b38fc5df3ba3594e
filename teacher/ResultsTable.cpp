/*
 * Keeps a class's results as table rows that can be sorted, measured and updated in place, and
 * builds the bar chart of the marks. Rows stay in the order of the class's results, numbered p
 * below; order_ maps a shown row to its p, and position_ maps back. Show takes in a new read,
 * UpdateSortKeys and Move bring a changed row to its new place, and Order sorts from scratch.
 * TextWidths must run after a change before CountWiderThan and RowsWiderThan give answers, since
 * both rest on the widths it measures. Sorting compares integer keys, with texts replaced by their
 * rank in collation order.
 */
#include "teacher/ResultsTable.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFile>
#include <QRegularExpression>
#include <QValueAxis>

#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>

#include "teacher/ResultsPage.h"

namespace teacher {

using namespace results;

namespace {

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Paths on Linux are UTF-8 bytes, as Qt takes them too.
QString Native(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// How many of the texts that come closest to the widest by their letters are laid out exactly.
constexpr std::size_t kMeasured = 32;

}  // namespace

// Makes the text rich text, so that long lines wrap, while escaping shows angle brackets and
// ampersands as typed and pre-wrap keeps the text's own line breaks. An empty text stays empty
// rather than becoming an empty paragraph, so no tooltip appears.
QString PlainToolTip(const QString& text) {
    return text.isEmpty() ? QString()
                          : QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                                text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Paints the cell as a progress bar of kCountRole out of kOutOfRole, with the display text on it:
// a count of 3 out of 12 fills a quarter.
void BarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.minimum = 0;
    // At least 1, because a bar whose minimum and maximum are both 0 is drawn by Qt as a busy
    // indicator instead of an empty bar.
    bar.maximum = std::max(1, index.data(kOutOfRole).toInt());
    bar.progress = index.data(kCountRole).toInt();
    bar.text = index.data(Qt::DisplayRole).toString();
    bar.textVisible = true;
    // Styles take the bar's direction from State_Horizontal; without it the bar would count as a
    // vertical one.
    bar.state = option.state | QStyle::State_Horizontal;
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

QVariant ResultsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The view's row goes through order_ to reach the stored row; rows_ itself is never sorted.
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

// Takes in a read in one of two ways. With change.anew false, rows match rows_ one to one and just
// the positions in change.changed are remade, so selection and scroll position can survive.
// Otherwise the model is reset and the caller gets true, a sign that whatever it held by row is
// void.
bool ResultsTableModel::Show(const std::vector<teaching::ReportRow>& rows,
                             const teaching::RowsChange& change) {
    if (!change.anew) {
        if (change.changed.empty())
            return false;
        for (const std::size_t p : change.changed)
            rows_[p] = MakeRow(rows[p]);
        // Noted only while the widths are valid; otherwise the next TextWidths goes through all
        // the rows anyway.
        if (widthsValid_)
            changed_.insert(changed_.end(), change.changed.begin(), change.changed.end());
        // Must come before Move, which finds each changed row's new place by these keys.
        UpdateSortKeys(change.changed);
        // A changed row may now sort elsewhere: it moves there, the others keep their order.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Asked for after the signal, since its receivers may make persistent indexes of their own
        // in response. The rows behind them are noted as p, which stays the same while order_
        // changes.
        const QModelIndexList before = persistentIndexList();
        std::vector<std::size_t> kept;
        kept.reserve(static_cast<std::size_t>(before.size()));
        for (const QModelIndex& index : before)
            kept.push_back(order_[static_cast<std::size_t>(index.row())]);
        Move(change.changed);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            after.push_back(
                index(position_[kept[static_cast<std::size_t>(i)]], before[i].column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        // Sent after the move, so that the row numbers are those the view now has.
        for (const std::size_t p : change.changed) {
            const int r = position_[p];
            emit dataChanged(index(r, 0), index(r, kColumns - 1));
        }
        return false;
    }
    // The rows of the files still there, read the same, are kept as they were made.
    std::vector<Row> made;
    made.reserve(rows.size());
    for (std::size_t p = 0; p < rows.size(); ++p) {
        // change.before gives, for each new position, the row's former position, or a negative
        // number for a file not kept. A position past its end counts as new.
        const std::ptrdiff_t old = p < change.before.size() ? change.before[p] : -1;
        if (old >= 0 && static_cast<std::size_t>(old) < rows_.size()) {
            made.push_back(std::move(rows_[static_cast<std::size_t>(old)]));
            // The pupil's number may differ between reads though the file's texts are the same, so
            // it is taken afresh.
            made.back().pupil = static_cast<int>(rows[p].pupil);
        } else {
            made.push_back(MakeRow(rows[p]));
        }
    }
    beginResetModel();
    rows_ = std::move(made);
    sortKeysValid_.fill(false);
    widthsValid_ = false;
    changed_.clear();
    fitValid_ = false;
    remeasured_.clear();
    // Sorts before the reset ends, because views read through order_ as soon as endResetModel
    // tells them to.
    Order();
    endResetModel();
    return true;
}

// Qt passes -1 for "no sort column"; that and other columns out of range leave the present order
// and the remembered column as they are.
void ResultsTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kColumns)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    Reorder();
}

// Returns the row as shown now, or -1 when no row has this file. The number holds only until the
// next sort or Show.
int ResultsTableModel::RowOfFile(const QString& file) const {
    for (std::size_t r = 0; r < order_.size(); ++r) {
        if (rows_[order_[r]].file == file)
            return static_cast<int>(r);
    }
    return -1;
}

// Returns, for each column, the width of its widest text and of its widest single word. Laying out
// every text is slow, so each is first estimated by summing its letters, and only the kMeasured
// largest estimates are laid out exactly. A second call with the same font and no changed rows
// returns the stored result.
const ResultsTableModel::Widths& ResultsTableModel::TextWidths(const QFont& font) {
    const bool sameFont = letters_.Ready() && font == widthsFont_;
    if (widthsValid_ && sameFont && changed_.empty())
        return widths_;
    // Another font voids each row's measurements as well as the column widths, as both are in that
    // font's pixels.
    if (!sameFont) {
        widthsFont_ = font;
        letters_.Reset(QFontMetrics(font));
        for (Row& row : rows_)
            row.measured = false;
        widthsValid_ = false;
    }
    const auto measure = [this](Row& row) {
        if (row.measured)
            return;
        for (std::size_t c = 0; c < row.text.size(); ++c) {
            row.textWidth[c] = letters_.Width(row.text[c]);
            row.wordWidth[c] = letters_.WidestWord(row.text[c]);
        }
        row.measured = true;
    };
    if (widthsValid_) {
        for (const std::size_t p : changed_) {
            measure(rows_[p]);
            // Passed on to Fit, which then judges these rows again and leaves the others.
            remeasured_.push_back(p);
        }
    } else {
        for (Row& row : rows_)
            measure(row);
        fitValid_ = false;
        remeasured_.clear();
    }
    const QFontMetrics metrics(font);
    static const QRegularExpression kBreaks(QStringLiteral("[ -]"));
    std::vector<std::pair<int, std::size_t>> estimates;
    for (std::size_t c = 0; c < static_cast<std::size_t>(kColumns); ++c) {
        for (const bool words : {false, true}) {
            const auto estimate = [&](std::size_t r) {
                return std::pair<int, std::size_t>(
                    words ? rows_[r].wordWidth[c] : rows_[r].textWidth[c], r);
            };
            // The widest of a column stays what it was when no changed row was among the texts
            // that came closest, nor comes as close now.
            std::vector<std::pair<int, std::size_t>>& top = closest_[words][c];
            // With kMeasured rows or fewer, each row is among the closest, so any change means a
            // recount. With more, the last entry is the threshold: if it is 120, a changed row now
            // estimated at 119 that was not in the list leaves the column alone, while one at 125
            // has it recounted.
            bool kept = widthsValid_ && top.size() > kMeasured;
            for (std::size_t i = 0; kept && i < changed_.size(); ++i) {
                const std::size_t p = changed_[i];
                kept = !(top.back() < estimate(p)) &&
                       std::none_of(top.begin(), top.end(),
                                    [p](const auto& e) { return e.second == p; });
            }
            if (kept)
                continue;
            estimates.resize(rows_.size());
            for (std::size_t r = 0; r < rows_.size(); ++r)
                estimates[r] = estimate(r);
            // The texts closest to the widest, and the next one: no text not laid out is wider
            // by its letters than that one.
            const std::size_t closest = std::min(kMeasured + 1, estimates.size());
            std::partial_sort(estimates.begin(),
                              estimates.begin() + static_cast<std::ptrdiff_t>(closest),
                              estimates.end(), std::greater<>());
            top.assign(estimates.begin(), estimates.begin() + static_cast<std::ptrdiff_t>(closest));
            // Starts from the estimate of the first text not laid out, which stands for the rest.
            // With 40 rows, 32 are laid out and the 33rd estimate covers the other 8; if that is
            // 180 and the widest laid out text 178, the column gets 180. With 32 rows or fewer it
            // starts at 0.
            int widest = top.size() > kMeasured ? top[kMeasured].first : 0;
            for (std::size_t i = 0; i < std::min(kMeasured, top.size()); ++i) {
                const QString& text = rows_[top[i].second].text[c];
                if (!words) {
                    widest = std::max(widest, metrics.horizontalAdvance(text));
                    continue;
                }
                for (const QString& part : text.split(kBreaks))
                    widest = std::max(widest, metrics.horizontalAdvance(part));
            }
            (words ? widths_.word : widths_.text)[c] = widest;
        }
    }
    widthsValid_ = true;
    changed_.clear();
    return widths_;
}

// Judges each row against the room of the columns: wider_ tells whether some text may not fit on
// one line, filled_ how many times over the fullest column is filled. For the same room as last
// time just the remeasured rows are judged again; a different room starts afresh.
void ResultsTableModel::Fit(const std::array<int, kColumns>& room) {
    const auto fit = [&](std::size_t p) {
        const auto& widths = rows_[p].textWidth;
        bool wider = false;
        double most = 0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            // Letters summed may differ a little from the laid out text.
            wider = wider || widths[c] + widths[c] / 10 + 2 > room[c];
            most = std::max(most, static_cast<double>(widths[c]) / std::max(1, room[c]));
        }
        // The row's former answer is taken out of the count before the new one is added, so
        // judging a row twice does not count it twice.
        if (wider_[p] != 0)
            --widerCount_;
        if (wider)
            ++widerCount_;
        wider_[p] = static_cast<char>(wider);
        filled_[p] = most;
    };
    if (fitValid_ && room == fitRoom_ && wider_.size() == rows_.size()) {
        for (const std::size_t p : remeasured_)
            fit(p);
    } else {
        fitRoom_ = room;
        wider_.assign(rows_.size(), 0);
        widerCount_ = 0;
        filled_.assign(rows_.size(), 0);
        for (std::size_t p = 0; p < rows_.size(); ++p)
            fit(p);
        fitValid_ = true;
    }
    remeasured_.clear();
}

// Gives 0 while the widths are out of date, so TextWidths has to be called first.
std::size_t ResultsTableModel::CountWiderThan(const std::array<int, kColumns>& room) {
    if (!widthsValid_ || !changed_.empty())
        return 0;
    Fit(room);
    return widerCount_;
}

// Gives rows as shown, in ascending order. An empty list may also mean that the widths are out of
// date, as in CountWiderThan.
std::vector<int> ResultsTableModel::RowsWiderThan(const std::array<int, kColumns>& room) {
    std::vector<int> wider;
    if (!widthsValid_ || !changed_.empty())
        return wider;
    Fit(room);
    wider.reserve(widerCount_);
    for (std::size_t r = 0; r < order_.size(); ++r) {
        if (wider_[order_[r]] != 0)
            wider.push_back(static_cast<int>(r));
    }
    return wider;
}

// Gives up to kMeasured shown rows, the one that overfills a column most first: a text of 300 in a
// room of 100 ranks as 3, before one of 150 in the same room. The pair's second part settles ties,
// the lower row in the table coming first.
std::vector<int> ResultsTableModel::MostWrapped(const std::array<int, kColumns>& room) {
    std::vector<std::pair<double, int>> lines;
    lines.reserve(order_.size());
    if (widthsValid_ && changed_.empty()) {
        Fit(room);
        for (std::size_t r = 0; r < order_.size(); ++r)
            lines.emplace_back(filled_[order_[r]], static_cast<int>(r));
    } else {
        // With widths out of date the ratios are worked out from what the rows hold, leaving Fit's
        // stored answers untouched.
        for (std::size_t r = 0; r < order_.size(); ++r) {
            const auto& widths = rows_[order_[r]].textWidth;
            double most = 0;
            for (std::size_t c = 0; c < widths.size(); ++c)
                most = std::max(most, static_cast<double>(widths[c]) / std::max(1, room[c]));
            lines.emplace_back(most, static_cast<int>(r));
        }
    }
    const std::size_t measured = std::min(kMeasured, lines.size());
    std::partial_sort(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(measured),
                      lines.end(), std::greater<>());
    std::vector<int> most;
    for (std::size_t i = 0; i < measured; ++i)
        most.push_back(lines[i].second);
    return most;
}

ResultsTableModel::Row ResultsTableModel::MakeRow(const teaching::ReportRow& from) {
    Row row;
    row.pupil = static_cast<int>(from.pupil);
    // A new number for each row made. A row kept by Show keeps its number, so an equal number
    // means unchanged texts.
    row.made = ++made_;
    row.file = Native(from.fileName);
    row.text[kPupil] = Q(from.name);
    row.text[kMark] = Q(from.mark);
    row.text[kErrors] = Q(from.errors);
    row.text[kSaved] = Q(from.saved);
    row.text[kOwner] = Q(from.owner);
    row.text[kNote] = Q(from.note);
    row.markKey = from.markKey;
    row.errorsKey = from.errorsKey;
    row.savedKey = static_cast<qlonglong>(from.savedKey);
    // Names hardly repeat in a class: each has its own key, not looked up among the others.
    row.nameKey = std::make_shared<const QCollatorSortKey>(collator_.sortKey(row.text[kPupil]));
    row.ownerKey = Key(row.text[kOwner]);
    row.noteKey = Key(row.text[kNote]);
    return row;
}

// Rows with the same text share one key, which saves building it again and lets SortKeys see equal
// texts by comparing pointers.
std::shared_ptr<const QCollatorSortKey> ResultsTableModel::Key(const QString& text) {
    auto& known = keys_[text];
    if (!known)
        known = std::make_shared<const QCollatorSortKey>(collator_.sortKey(text));
    return known;
}

// Null for the columns sorted by number. Otherwise it points into the row itself, so it holds only
// as long as the row is neither replaced nor moved.
const std::shared_ptr<const QCollatorSortKey>* ResultsTableModel::TextKey(const Row& row,
                                                                          int column) {
    switch (column) {
        case kPupil:
            return &row.nameKey;
        case kOwner:
            return &row.ownerKey;
        case kNote:
            return &row.noteKey;
        default:
            return nullptr;
    }
}

namespace {

// The default is the saved time: both callers turn the text columns away before coming here.
std::int64_t NumberKey(int markKey, int errorsKey, qlonglong savedKey, int column) {
    switch (column) {
        case kMark:
            return markKey;
        case kErrors:
            return errorsKey;
        default:
            return savedKey;
    }
}

}  // namespace

// Gives one integer per row, indexed by p, built on first use and kept until voided. Text columns
// get ranks: owners Anna, Boris, Anna become 0, 1, 0. Later sorts, in either direction, then
// compare no texts.
const std::vector<std::int64_t>& ResultsTableModel::SortKeys(int column) {
    const auto c = static_cast<std::size_t>(column);
    std::vector<std::int64_t>& keys = sortKeys_[c];
    if (sortKeysValid_[c])
        return keys;
    keys.resize(rows_.size());
    if (column != kPupil && column != kOwner && column != kNote) {
        for (std::size_t r = 0; r < rows_.size(); ++r)
            keys[r] = NumberKey(rows_[r].markKey, rows_[r].errorsKey, rows_[r].savedKey, column);
        sortKeysValid_[c] = true;
        return keys;
    }
    // The distinct keys, sorted once; each row's key becomes its rank among them.
    std::vector<std::pair<const QCollatorSortKey*, std::size_t>> byKey(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r)
        byKey[r] = {TextKey(rows_[r], column)->get(), r};
    std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) {
        return a.first != b.first && a.first->compare(*b.first) < 0;
    });
    std::vector<std::shared_ptr<const QCollatorSortKey>>& collated = collated_[c];
    collated.clear();
    for (const auto& [key, r] : byKey) {
        // Texts that differ but collate as equal share a rank, so they count as ties. The distinct
        // keys stay in collated_, where UpdateSortKeys looks up the rank of a changed text.
        if (collated.empty() ||
            (collated.back().get() != key && collated.back()->compare(*key) != 0))
            collated.push_back(*TextKey(rows_[r], column));
        keys[r] = static_cast<std::int64_t>(collated.size() - 1);
    }
    sortKeysValid_[c] = true;
    return keys;
}

// Brings the keys already built up to date for the changed rows, without sorting the column again.
// Columns whose keys are not valid are left for SortKeys to build when needed.
void ResultsTableModel::UpdateSortKeys(const std::vector<std::size_t>& rows) {
    for (std::size_t c = 0; c < static_cast<std::size_t>(kColumns); ++c) {
        if (!sortKeysValid_[c])
            continue;
        std::vector<std::int64_t>& keys = sortKeys_[c];
        std::vector<std::shared_ptr<const QCollatorSortKey>>& collated = collated_[c];
        for (const std::size_t p : rows) {
            const Row& row = rows_[p];
            const std::shared_ptr<const QCollatorSortKey>* text = TextKey(row, static_cast<int>(c));
            if (text == nullptr) {
                keys[p] = NumberKey(row.markKey, row.errorsKey, row.savedKey, static_cast<int>(c));
                continue;
            }
            const auto place =
                std::lower_bound(collated.begin(), collated.end(), *text,
                                 [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
            const auto rank = static_cast<std::int64_t>(place - collated.begin());
            // A text new to the column takes a place among the ranks, and those from there on move
            // up by one. With Anna 0 and Clara 1, a new Boris gets 1 and Clara's rows become 2;
            // the order among the other rows does not change, which Move relies on.
            if (place == collated.end() || (*place)->compare(**text) != 0) {
                collated.insert(place, *text);
                for (std::int64_t& key : keys) {
                    if (key >= rank)
                        ++key;
                }
            }
            keys[p] = rank;
        }
        // Keys no row has any more are let go when they come to outnumber the rows.
        if (collated.size() > 2 * rows_.size() + 16) {
            sortKeysValid_[c] = false;
            collated.clear();
        }
    }
}

// Sorts all rows afresh and rebuilds position_. Starting from 0, 1, 2 and so on, the stable sort
// leaves equal keys in the order of the class's results, whatever the table was sorted by before.
void ResultsTableModel::Order() {
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    // Keys of texts that are no longer shown are let go.
    if (keys_.size() > 2 * rows_.size() + 16) {
        // The ranks hold shares of the keys too, so they are dropped first; a use count of 1 then
        // means that only keys_ still holds the key. Rows use keys_ for owner and note, at most
        // two each, so what remains is below the limit: 30 rows keep up to 60, and clearing starts
        // above 76.
        for (const int c : {kPupil, kOwner, kNote}) {
            sortKeysValid_[static_cast<std::size_t>(c)] = false;
            collated_[static_cast<std::size_t>(c)].clear();
        }
        for (auto key = keys_.begin(); key != keys_.end();)
            key = key->second.use_count() == 1 ? keys_.erase(key) : std::next(key);
    }
    const std::vector<std::int64_t>& keys = SortKeys(sortColumn_);
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return keys[b] < keys[a]; });
    position_.resize(order_.size());
    for (std::size_t r = 0; r < order_.size(); ++r)
        position_[order_[r]] = static_cast<int>(r);
}

bool ResultsTableModel::Before(const std::vector<std::int64_t>& keys, std::size_t a,
                               std::size_t b) const {
    // As Order sorts: by the key, equal keys in the order of the class's results.
    if (keys[a] != keys[b])
        return sortOrder_ == Qt::AscendingOrder ? keys[a] < keys[b] : keys[b] < keys[a];
    return a < b;
}

// Puts the changed rows where their new keys belong, with the same outcome as Order. The caller
// must have updated the keys and must announce the layout change itself.
void ResultsTableModel::Move(const std::vector<std::size_t>& rows) {
    if (keys_.size() > 2 * rows_.size() + 16) {
        Order();  // which lets go of the keys of texts no longer shown
        return;
    }
    const std::vector<std::int64_t>& keys = SortKeys(sortColumn_);
    std::vector<char> moving(rows_.size(), 0);
    for (const std::size_t p : rows)
        moving[p] = 1;
    // All changed rows are taken out before the first goes back in: the binary search needs the
    // remaining list sorted, and a row still at its old place with a new key would break that.
    order_.erase(
        std::remove_if(order_.begin(), order_.end(), [&](std::size_t p) { return moving[p] != 0; }),
        order_.end());
    for (const std::size_t p : rows) {
        if (moving[p] == 0)
            continue;  // named twice
        moving[p] = 0;
        order_.insert(
            std::lower_bound(order_.begin(), order_.end(), p,
                             [&](std::size_t a, std::size_t b) { return Before(keys, a, b); }),
            p);
    }
    for (std::size_t r = 0; r < order_.size(); ++r)
        position_[order_[r]] = static_cast<int>(r);
}

// Sorts anew while persistent indexes, such as those of the selection, follow their rows. Each is
// traced from its shown row to p before Order, and from p to the new shown row after it.
void ResultsTableModel::Reorder() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> rows;
    rows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        rows.push_back(order_[static_cast<std::size_t>(index.row())]);
    Order();
    std::vector<int> position(order_.size());
    for (std::size_t r = 0; r < order_.size(); ++r)
        position[order_[r]] = static_cast<int>(r);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(position[rows[static_cast<std::size_t>(i)]], before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Sets an axis from 0 with whole-number ticks and at most five steps, each 1, 2 or 5 times a power
// of ten. For a top of 12 the span is 13, a step of 2 reaches only 10, so the step is 5 and the
// axis runs to 15 with 4 ticks. A top of 0 gives an axis from 0 to 1.
void SetMarksAxis(QValueAxis* axis, int top) {
    constexpr int kMostSteps = 5;
    // One above the top leaves room for the count written over the tallest bar. The wider type
    // keeps the sum from overflowing for the largest int.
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

// Counts are given in the order of the marks, counts[0] being that of mark 2. The chart takes over
// the series and axes, and the series the bar set, so deleting the chart deletes them all and a
// pointer received through `set` must not be used after that.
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
    // An axis can be attached only once both it and the series belong to the chart, hence the
    // order of these calls.
    series->attachAxis(categories);
    auto* values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%d"));
    // Fitted to the counts given here. Changing the bar set later does not adjust the axis; that
    // takes another call of SetMarksAxis.
    SetMarksAxis(values, top);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    if (set != nullptr)
        *set = marks;
    return chart;
}

}  // namespace teacher
