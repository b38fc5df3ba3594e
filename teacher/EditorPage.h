// "Задания": the teacher writes a task without knowing its file format.
//
// On the left the questions (number and text), on the right the six fields of the selected one,
// its picture as the pupil's window shows it (own size, top left, cut at 353 × 218, loaded by the
// pupil's picture library, or the exact error the pupil would get), and what opening the file
// found that saving will change. Every edit is a command on a QUndoStack, so Ctrl+Z and
// Ctrl+Shift+Z undo and redo it; the fields' own undo is switched off in favour of it. Saving goes
// through the task model (teaching/TaskModel.h): the six-line format, the file's encoding, the
// atomic replace. The files opened last are remembered in QSettings. Shortly after every change
// the task check (teaching/Check.h) looks at the task as it stands, unsaved edits included, and
// its findings stand under the fields; choosing one goes to its question and field.
#pragma once

#include <QString>
#include <QWidget>

#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "teacher/Page.h"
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

class FindingsList;
class PreviewWindow;
class Prompts;
class TaskTransfer;
class QuestionList;

class EditorPage : public QWidget, public Page {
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

    const teaching::TaskModel& Model() const { return model_; }
    const QString& FilePath() const { return path_; }
    QUndoStack& UndoStack() const { return *undo_; }
    bool IsModified() const;
    // The selected question, 1..count; 0 when the task has none.
    int CurrentQuestion() const { return current_; }
    void SelectQuestion(int q);
    QStringList RecentFiles() const;
    PreviewWindow* Preview() const { return preview_; }
    // Import, export, variants and the paper copy (TaskTransfer.h).
    TaskTransfer& Transfer() const { return *transfer_; }
    // Checks the task as it stands now, unsaved edits included, and lists what the check found
    // under the fields. Runs by itself shortly after every change. The check runs on a thread of
    // its own over a copy of the task; its findings are shown only if the task has not changed
    // since (else it starts again).
    void CheckNow();
    // A check is running.
    bool IsChecking() const { return checkThread_ != nullptr; }

    // What the undo commands do and undo.
    void ApplyField(int q, teaching::TaskField field, const std::string& text);
    void ApplyInsert(int at, const teaching::TaskQuestion& question);
    teaching::TaskQuestion ApplyRemove(int q);
    void ApplyMove(int from, int to);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildActions();
    void BuildWidgets();
    void FieldEdited(teaching::TaskField field, const QString& text);
    void LoadModel(teaching::TaskModel model, const QString& path);
    bool SaveTo(const QString& path);
    // The pictures a save into `toFolder` must copy there for the task to find them, and the
    // names the task then gives them.
    struct CarriedPictures {
        struct Copy {
            QString from, to;
            bool done = false;
        };
        struct Rename {
            int q;
            std::string name;
            std::size_t copy;
        };
        std::vector<Copy> copies;
        std::vector<Rename> renames;
    };
    CarriedPictures CarryPictures(const QString& toFolder);
    // Makes question current_ the list's current row.
    void SelectCurrentRow();
    void ShowCurrent();
    void UpdatePicture();
    void UpdatePreview();
    void UpdateState();
    void UpdateNotice();
    void RememberRecent(const QString& path);
    void RebuildRecentMenu();
    void SetStatus(const QString& text);
    void ScheduleCheck();
    struct LiveCheck;
    void CheckDone(const LiveCheck& check);
    void FindingChosen(int q, qint64 line);
    QString TaskFolder() const;
    // The file the pupil's program opens for question q's picture, or "" when there is none.
    std::string PicturePathOf(int q) const;
    // A picture named relative to the task's folder, in a task not saved yet: it cannot be
    // looked up until the task has a file.
    bool PictureWaitsForTheFile(const std::string& name) const;

    Prompts& prompts_;
    engine::Settings settings_;
    teaching::TaskModel model_;
    QString path_;
    // The file as opened differs from what saving writes (Model().Changes()).
    bool pendingChanges_ = false;
    int current_ = 0;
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

    // The live check: the model's bytes go to a file of their own in a temporary folder, and the
    // check looks for the pictures in the task's folder.
    QTimer* checkTimer_ = nullptr;
    QThread* checkThread_ = nullptr;
    // Counts the changes of the task; a check's findings are for the one it started with.
    std::uint64_t revision_ = 0;
    bool checkAgain_ = false;
    QTemporaryDir checkFolder_;
    std::unique_ptr<teaching::fit::WindowPictures> checkPictures_;
    std::unique_ptr<teaching::fit::WindowFonts> checkFonts_;
    FindingsList* findings_ = nullptr;
    QLabel* findingsSummary_ = nullptr;

    std::unique_ptr<TaskTransfer> transfer_;
};

}  // namespace teacher
