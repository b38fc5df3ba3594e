// "Задания": the teacher writes a task without knowing its file format.
//
// On the left the questions (number and text), on the right the six fields of the selected one,
// its picture as the pupil's window shows it (own size, top left, cut at 353 × 218, loaded by the
// pupil's picture library, or the exact error the pupil would get), and what opening the file
// found that saving will change. Every edit is a step of the session on a QUndoStack, so Ctrl+Z
// and Ctrl+Shift+Z undo and redo it; the fields' own undo is switched off in favour of it. Saving
// goes through the session and its task model (teaching/TaskModel.h): the six-line format, the
// file's encoding, the atomic replace. The files opened last are remembered in QSettings. Shortly
// after every change the task check (teaching/Check.h) looks at the task as it stands, unsaved
// edits included, and its findings stand under the fields; choosing one goes to its question and
// field.
#pragma once

#include <QSettings>
#include <QString>
#include <QWidget>

#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "teacher/Page.h"
#include "teaching/EditorSession.h"
#include "teaching/TaskModel.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QThread;
class QTimer;
class QUndoStack;

namespace teaching::fit {
class WindowFonts;
class WindowPictures;
}  // namespace teaching::fit

namespace teacher {

// QSettings that write a change to the disk a moment later (kWriteDelay) rather than on the event
// loop's next turn, so that the write and its flush to the disk come after the frame that shows
// what the change was made for. Every QSettings of the program sees the change at once; it is on
// the disk at the latest when these settings go.
class LaterSettings final : public QSettings {
  public:
    static constexpr int kWriteDelay = 250;  // ms
    using QSettings::QSettings;

  protected:
    bool event(QEvent* event) override;

  private:
    int timer_ = 0;
};

class FindingsList;
class PreviewWindow;
class Prompts;
class TaskTransfer;
class QuestionList;

// Draws the editor's session (teaching/EditorSession.h) and wires it to Qt: the widgets, the
// menus, the undo stack, the dialogs, the pause before a check and its thread.
class EditorPage : public QWidget, public Page, private teaching::EditorView {
    Q_OBJECT

  public:
    EditorPage(Prompts& prompts, engine::Settings settings, QWidget* parent = nullptr);
    ~EditorPage() override;

    // Page
    QList<QMenu*> Menus() const override;
    bool MayClose() override;

    // The commands of the menus and buttons; each returns false when it did not happen.
    bool NewTask();
    bool OpenTask();
    bool OpenTask(const QString& path);
    bool SaveTask();
    bool SaveTaskAs();
    void AddQuestion();
    void DuplicateQuestion();
    void DeleteQuestion();
    void MoveQuestion(int by);
    void ChoosePicture();
    void ShowPreview();

    const teaching::EditorSession& Session() const { return session_; }
    const teaching::TaskModel& Model() const { return session_.Model(); }
    QString FilePath() const;
    QUndoStack& UndoStack() { return *undo_; }
    const QUndoStack& UndoStack() const { return *undo_; }
    bool IsModified() const { return session_.IsModified(); }
    // The selected question, 1..count; 0 when the task has none.
    int CurrentQuestion() const { return session_.CurrentQuestion(); }
    void SelectQuestion(int q) { session_.SelectQuestion(q); }
    QStringList RecentFiles() const;
    PreviewWindow* Preview() const { return preview_; }
    // Import, export, variants and the paper copy (TaskTransfer.h).
    TaskTransfer& Transfer() const { return *transfer_; }
    // Checks the task as it stands now, unsaved edits included, and lists what the check found
    // under the fields. Runs by itself shortly after every change. The check runs on a thread of
    // its own over a copy of the task; its findings are shown only if the task has not changed
    // since (else it starts again).
    void CheckNow() { session_.CheckNow(); }
    // A check is running.
    bool IsChecking() const { return session_.IsChecking(); }

    // What the undo commands do and undo.
    void ApplyField(int q, teaching::TaskField field, const std::string& text);
    void ApplyInsert(int at, const teaching::TaskQuestion& question);
    teaching::TaskQuestion ApplyRemove(int q);
    void ApplyMove(int from, int to);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // teaching::EditorView
    void ChangeQuestionList(ListChange kind, int q, int to,
                            const std::function<void()>& change) override;
    void ShowQuestionText(int q) override;
    void ShowQuestion(int q, int count, const teaching::TaskQuestion& question) override;
    void ShowField(teaching::TaskField field, const std::string& text) override;
    void ShowPicture(int q, const teaching::PictureLocation& picture) override;
    void FocusField(teaching::TaskField field) override;
    void ShowTitle(const std::string& name, bool modified) override;
    void ShowEncoding(const std::string& text) override;
    void ShowNotice(const std::string& text) override;
    void ShowStatus(const std::string& text) override;
    void ShowFindings(const teaching::EditorFindings& findings) override;
    void WaitToCheck() override;
    void StopWaitingToCheck() override;
    void StartCheck(const teaching::CheckRequest& request) override;
    void Recorded(const teaching::EditStep& step) override;
    void ForgetHistory() override;
    void HistorySaved() override;
    void Remember(const std::string& path) override;
    SaveAnswer AskSave(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    void Inform(const std::string& text) override;
    void Warn(const std::string& text) override;
    std::string ChooseTaskToOpen(const std::string& folder) override;
    std::string ChooseTaskToSave(const std::string& suggested) override;

    void BuildActions();
    void BuildWidgets();
    void FieldEdited(teaching::TaskField field, const QString& text);
    void UpdatePreview();
    void RememberRecent(const QString& path);
    void RebuildRecentMenu(const QStringList& recent);
    QString TaskFolder() const;

    Prompts& prompts_;
    engine::Settings settings_;
    LaterSettings preferences_;  // the files opened last
    teaching::EditorSession session_;
    bool updating_ = false;

    QUndoStack* undo_;
    QMenu* taskMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QListView* list_ = nullptr;
    QuestionList* questions_ = nullptr;
    std::array<QLineEdit*, teaching::kTaskFieldCount> fields_{};
    QLabel* notice_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* pictureNote_ = nullptr;
    QLabel* encoding_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* choosePicture_ = nullptr;
    QPushButton* removePicture_ = nullptr;
    std::array<QPushButton*, 5> questionButtons_{};
    PreviewWindow* preview_ = nullptr;

    // The live check: the model's bytes as saving would write them, checked in memory, with the
    // pictures looked up in the task's folder (for a task not saved yet, an empty temporary one).
    QTimer* checkTimer_ = nullptr;
    QThread* checkThread_ = nullptr;
    QTemporaryDir checkFolder_;
    std::unique_ptr<teaching::fit::WindowPictures> checkPictures_;
    std::unique_ptr<teaching::fit::WindowFonts> checkFonts_;
    FindingsList* findings_ = nullptr;
    QLabel* findingsSummary_ = nullptr;

    std::unique_ptr<TaskTransfer> transfer_;
};

}  // namespace teacher
