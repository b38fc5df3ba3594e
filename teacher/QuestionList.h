// The editor's list of questions as an item model over the task model: a row is drawn from the
// task when it is painted, so opening, editing or marking a task of any size costs the rows in
// sight, and every row is one line of one height (the view lays it out without asking each row).
// The editor tells it of every change to the task, around the change itself.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QListView>

#include <cstdint>
#include <functional>
#include <vector>

#include "teaching/TaskModel.h"

namespace teacher {

class QuestionList final : public QAbstractListModel {
  public:
    // What the check found in a question, the worst first.
    enum class Mark : std::uint8_t { None = 0, Warning = 1, Error = 2 };

    QuestionList(const teaching::TaskModel& model, QIcon warning, QIcon error,
                 QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // A view lays out every row by its index: made here without asking rowCount and
    // columnCount each time.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole "number. text"; Qt::DecorationRole the mark's icon, or a blank one of the
    // same size so that every row's text starts at the same place; Qt::UserRole the mark (int).
    QVariant data(const QModelIndex& index, int role) const override;

    // Each runs `change`, which alters the task so, between the model's notices. Questions from 1.
    void Reset(const std::function<void()>& change);
    void Insert(int at, const std::function<void()>& change);
    void Remove(int q, const std::function<void()>& change);
    void Move(int from, int to, const std::function<void()>& change);
    // Question q's text changed.
    void TextChanged(int q);
    // The marks of every question, 1..count (index 0 unused); shorter: the rest unmarked.
    void SetMarks(const std::vector<Mark>& marks);
    Mark MarkOf(int q) const;

  private:
    const teaching::TaskModel& model_;
    QIcon warning_;
    QIcon error_;
    QIcon blank_;
    std::vector<Mark> marks_;  // by row
};

// The view of the list: one line a row of one height. After a reset (a task opened) the rows are
// laid out a batch at a time, the rows in sight first and the others while events are handled,
// so the task's first frame does not wait for a hundred thousand rows; the scroll bar is the
// whole list's from the first frame on, and whatever needs a row's place (scrolling to it, the
// keys) lays out the rest at once first. Every other layout is made at once.
class QuestionListView final : public QListView {
  public:
    explicit QuestionListView(QWidget* parent = nullptr);

    void reset() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Whether every row has its place (tests).
    bool IsLaidOut() const;

  protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

  private:
    void FinishLayout();
};

}  // namespace teacher
