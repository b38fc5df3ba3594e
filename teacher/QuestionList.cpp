/*
 * Presents a task's questions to Qt as list rows and lays those rows out in batches. Questions
 * count from 1 and rows from 0, so the model converts between them at its edges. Texts are read
 * from the task on each data() call; only the marks are kept here, one a row, and they have to
 * move together with the rows. Each editing method puts the caller's change between Qt's begin and
 * end notices and adjusts the marks before the end notice goes out. The view turns to batches on a
 * reset and back to a single pass once the last row has its place.
 */
#include "teacher/QuestionList.h"

#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace teacher {

namespace {

constexpr int kIconSide = 16;
// Rows laid out at a time after a reset: more than a screen holds, a fraction of a millisecond.
constexpr int kLayoutBatch = 2000;

// Runs a change between a begin and an end notice; a change that throws leaves the views reset
// to whatever the task now holds.
template <typename End, typename Reset>
void Between(const std::function<void()>& change, End end, Reset reset) {
    // Qt's begin and end notices must pair, so the end runs after a throwing change too; the reset
    // then matches rows and marks to the task's real count before the exception goes on.
    try {
        change();
    } catch (...) {
        end();
        reset();
        throw;
    }
    end();
}

}  // namespace

// The task is held by reference and has to outlive the list.
QuestionList::QuestionList(const teaching::TaskModel& model, QIcon warning, QIcon error,
                           QObject* parent)
    : QAbstractListModel(parent),
      model_(model),
      warning_(std::move(warning)),
      error_(std::move(error)) {
    QPixmap blank(kIconSide, kIconSide);
    blank.fill(Qt::transparent);
    blank_ = QIcon(blank);
    marks_.resize(static_cast<std::size_t>(model_.QuestionCount()), Mark::None);
}

int QuestionList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : model_.QuestionCount();
}

QModelIndex QuestionList::index(int row, int column, const QModelIndex& parent) const {
    return row >= 0 && row < model_.QuestionCount() && column == 0 && !parent.isValid()
               ? createIndex(row, 0)
               : QModelIndex();
}

QVariant QuestionList::data(const QModelIndex& index, int role) const {
    const int q = index.row() + 1;
    // An index kept from before the task shrank may lie past its end.
    if (!index.isValid() || q > model_.QuestionCount())
        return {};
    switch (role) {
        case Qt::DisplayRole: {
            const QString text =
                QString::fromStdString(model_.Field(q, teaching::TaskField::Question));
            // The text is put in last, so a question that itself contains %1 is not filled in
            // again.
            return QStringLiteral("%1. %2").arg(q).arg(
                text.isEmpty() ? QStringLiteral("(пустой вопрос)") : text);
        }
        case Qt::DecorationRole:
            switch (MarkOf(q)) {
                case Mark::Error:
                    return error_;
                case Mark::Warning:
                    return warning_;
                case Mark::None:
                    return blank_;
            }
            return blank_;
        case Qt::UserRole:
            return static_cast<int>(MarkOf(q));
        default:
            return {};
    }
}

void QuestionList::Reset(const std::function<void()>& change) {
    beginResetModel();
    Between(
        change,
        [this] {
            // Old marks say nothing about the new questions, so all are dropped. This runs after a
            // throwing change as well, which leaves the extra reset step with nothing to do.
            marks_.assign(static_cast<std::size_t>(model_.QuestionCount()), Mark::None);
            endResetModel();
        },
        [] {});
}

void QuestionList::Insert(int at, const std::function<void()>& change) {
    beginInsertRows({}, at - 1, at - 1);
    Between(
        change,
        [this, at] {
            marks_.insert(marks_.begin() + (at - 1), Mark::None);
            endInsertRows();
        },
        [this] { Reset([] {}); });
}

void QuestionList::Remove(int q, const std::function<void()>& change) {
    beginRemoveRows({}, q - 1, q - 1);
    Between(
        change,
        [this, q] {
            marks_.erase(marks_.begin() + (q - 1));
            endRemoveRows();
        },
        [this] { Reset([] {}); });
}

void QuestionList::Move(int from, int to, const std::function<void()>& change) {
    // Qt refuses a move that leaves the row in place, so the change runs without notices.
    if (from == to) {
        change();
        return;
    }
    // Qt names the place before which the row lands, counted before the move.
    const int before = to > from ? to : to - 1;
    // Question 2 moved to place 5 gives before = 5; question 5 moved to place 2 gives before = 1.
    beginMoveRows({}, from - 1, from - 1, {}, before);
    Between(
        change,
        [this, from, to] {
            const auto i = marks_.begin() + (from - 1);
            const auto j = marks_.begin() + (to - 1);
            // Marks A B C D moved from 1 to 3 become B C A D; from 3 to 1 they become C A B D.
            if (from < to)
                std::rotate(i, i + 1, j + 1);
            else
                std::rotate(j, i, i + 1);
            endMoveRows();
        },
        [this] { Reset([] {}); });
}

void QuestionList::TextChanged(int q) {
    const QModelIndex at = index(q - 1);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

void QuestionList::SetMarks(const std::vector<Mark>& marks) {
    const std::size_t rows = marks_.size();
    // Row 0 takes marks[1], so {None, Error} marks the first question and clears the others.
    for (std::size_t row = 0; row < rows; ++row)
        marks_[row] = row + 1 < marks.size() ? marks[row + 1] : Mark::None;
    if (rows > 0)
        emit dataChanged(index(0), index(static_cast<int>(rows) - 1),
                         {Qt::DecorationRole, Qt::UserRole});
}

QuestionList::Mark QuestionList::MarkOf(int q) const {
    return q >= 1 && static_cast<std::size_t>(q) <= marks_.size()
               ? marks_[static_cast<std::size_t>(q - 1)]
               : Mark::None;
}

QuestionListView::QuestionListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    // By rows the view would list every row's place for its scroll bar at each layout.
    setVerticalScrollMode(ScrollPerPixel);
    setBatchSize(kLayoutBatch);
}

void QuestionListView::reset() {
    // Set before the base reset, so that the layout following it is already done in batches.
    setLayoutMode(Batched);
    QListView::reset();
}

bool QuestionListView::IsLaidOut() const {
    const int rows = model() == nullptr ? 0 : model()->rowCount();
    // Rows get their places from first to last, so a place for the last one means all have theirs.
    return rows == 0 || rectForIndex(model()->index(rows - 1, 0)).isValid();
}

void QuestionListView::FinishLayout() {
    if (layoutMode() == Batched && !IsLaidOut()) {
        // In batched mode doItemsLayout would place one batch and leave the rest to later events.
        setLayoutMode(SinglePass);
        doItemsLayout();
    }
}

void QuestionListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.isValid() && !rectForIndex(index).isValid())
        FinishLayout();
    QListView::scrollTo(index, hint);
}

QModelIndex QuestionListView::moveCursor(CursorAction cursorAction,
                                         Qt::KeyboardModifiers modifiers) {
    // The base class finds the target row from the rows' places, so they must exist first.
    FinishLayout();
    return QListView::moveCursor(cursorAction, modifiers);
}

void QuestionListView::updateGeometries() {
    QListView::updateGeometries();
    if (layoutMode() != Batched)
        return;
    if (IsLaidOut()) {
        // The last batch: every later layout is made at once.
        setLayoutMode(SinglePass);
        return;
    }
    // Rows of one height: the whole list's height without waiting for the last batch.
    const int rows = model()->rowCount();
    // IsLaidOut was false, so there is a model with at least one row.
    const int height = rectForIndex(model()->index(0, 0)).height();
    QScrollBar* bar = verticalScrollBar();
    // The base call set the range for the rows placed so far; this widens it. 1000 rows of 20
    // pixels in a viewport 500 high give 19500.
    bar->setRange(0, std::max(0, rows * height - viewport()->height()));
}

}  // namespace teacher
