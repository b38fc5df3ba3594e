// The editor's session: everything the teacher's "Задания" page does that is not drawing.
//
//   EditorSession ── TaskModel      the document, its file (a native path) and the modified state
//                 ── the live check when to check, on which revision, what its findings say
//                 ── pictures       where each question's picture is, the copies a save carries
//                 ── EditorView&    the page, which draws, asks the teacher and keeps the undo
//                                   history
//
// The page calls the commands (New, Open, Save, SaveAs, EditField, AddQuestion …) and tells what
// the teacher chose; everything to be shown or asked goes through the EditorView it was given, as
// the engine speaks through its TestView. Every edit is a TaskEdit the session applies and hands
// to the view as one EditStep for its undo history; undoing a step is Apply of its inverse. Texts
// are UTF-8, paths native. This library links no Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "teaching/Check.h"
#include "teaching/TaskModel.h"

namespace teaching {

// One change of the document, with what undoing it needs.
struct TaskEdit {
    enum class Kind { Field, Insert, Remove, Move };
    Kind kind = Kind::Field;
    int q = 0;   // the question changed, inserted at, removed, or moved from
    int to = 0;  // Move: where question q goes
    TaskField field = TaskField::Question;
    std::string before, after;  // Field: the text before and after
    TaskQuestion question;      // Insert and Remove: the question inserted or removed

    // The edit that undoes this one.
    TaskEdit Inverse() const;

    static TaskEdit Field(int q, TaskField field, std::string before, std::string after);
    static TaskEdit Insert(int at, TaskQuestion question);
    static TaskEdit Remove(int q, TaskQuestion question);
    static TaskEdit Move(int from, int to);
};

// One step of undo: the edits in the order they were applied, and what the step is called
// ("изменение вопроса 2").
struct EditStep {
    std::string name;
    std::vector<TaskEdit> edits;
    // Typed into a field: a step that the typing on in the same field merges into.
    bool typing = false;
};

// Typing on in the same field of the same question makes one step: true when `next` was merged
// into `step`. A step whose field is back to its text before then changes nothing (IsEmpty).
bool MergeSteps(EditStep& step, const EditStep& next);
bool IsEmpty(const EditStep& step);

// What the check found, as the page lists it.
struct FindingRow {
    Severity severity = Severity::Warning;
    int question = 0;       // 0: the whole task
    std::int64_t line = 0;  // the line of the file as saved; 0: none
    std::string text;
};

// What the question list marks in a question, the worst first.
enum class QuestionMark : std::uint8_t { None = 0, Warning = 1, Error = 2 };

// The rows replace those listed before.
struct EditorFindings {
    std::vector<FindingRow> rows;
    std::string summary;
    // marks[q] for question q (index 0 unused); empty: every question unmarked.
    std::vector<QuestionMark> marks;
    // False: the marks of the list stay as they are (no check ran on this state of the task).
    bool newMarks = true;
};

// A check the page runs on a thread of its own: a copy of the task as it stands and where its
// pictures are looked up.
struct CheckRequest {
    std::shared_ptr<const TaskModel> task;
    std::string pictureFolder;  // empty: a task not saved yet
    std::string networkRoot;    // as the pupil's program is set up
    std::uint64_t revision = 0;
};

// What a check brings back to the session.
struct CheckOutcome {
    std::uint64_t revision = 0;
    std::string refused;  // the task cannot be saved: why
    // A letter code page 1251 has no form for: why the task was checked as UTF-8.
    std::string encodingNote;
    std::string failed;  // the check could not read its copy: the error's text
    CheckReport report;
    // blank[q]: question q has nothing written in it yet.
    std::vector<bool> blank;
};

// The check of a request: the task's bytes as saving would write them, checked in memory, with
// the pictures and the fonts given (either may be null). A task not saved yet has its pictures
// looked up in `emptyFolder`, so that none is found by chance in the program's current folder.
// Runs on any thread; throws nothing.
CheckOutcome RunCheck(const CheckRequest& request, const std::string& emptyFolder,
                      const PictureProbe* pictures, const TextMeasure* measure);

// Where a question's picture is.
struct PictureLocation {
    std::string name;  // as the task writes it; empty: no picture
    std::string path;  // the native file the pupil's program opens; empty: none or not yet
    // Named relative to the task's folder in a task not saved yet: there is no folder to look
    // it up in until the task has a file.
    bool waitsForTheFile = false;
};

// What the editor and its preview say of a question's picture the pupil will see or not: none,
// one waiting for the task's file, one loaded (`load`: its size; larger than the picture area,
// only its top-left part is seen), or the error the pupil's window shows instead of it.
std::string PictureNote(const PictureLocation& picture, const PictureProbe::Result& load,
                        int areaWidth, int areaHeight);
std::string PictureErrorNote(const std::string& error);
std::string PictureWaitsNote();

// The pictures a save into another folder copies there, and the names the task then gives them.
struct CarriedPictures {
    struct Copy {
        std::string from, to;  // native paths
        bool done = false;
    };
    struct Rename {
        int q;
        std::string name;  // the question's picture name after the save
        std::size_t copy;  // the copy it needs
    };
    std::vector<Copy> copies;
    std::vector<Rename> renames;
};

// Above this many questions the task is checked only when the teacher asks: a check would keep a
// core busy for a second after every pause of the typing.
inline constexpr int kLiveCheckLimit = 100000;

class EditorView {
  public:
    enum class ListChange { Reset, Insert, Remove, Move };
    enum class SaveAnswer { Save, Discard, Cancel };

    virtual ~EditorView() = default;

    // The list of questions changes so; `change` alters the document and runs between the
    // list's notices. Reset: everything; Insert: question q is new; Remove: question q goes;
    // Move: question q becomes question `to`.
    virtual void ChangeQuestionList(ListChange kind, int q, int to,
                                    const std::function<void()>& change) = 0;
    // The text of question q changed (its row in the list).
    virtual void ShowQuestionText(int q) = 0;
    // Question q (0: none) is the selected one: its row, its six fields and what can be done
    // with it. `count` is the number of questions.
    virtual void ShowQuestion(int q, int count, const TaskQuestion& question) = 0;
    // One field of the question shown holds this text now.
    virtual void ShowField(TaskField field, const std::string& text) = 0;
    // The picture of the question shown (its name, its file), and of the preview if it is open.
    virtual void ShowPicture(int q, const PictureLocation& picture) = 0;
    // The field gets the keyboard.
    virtual void FocusField(TaskField field) = 0;

    // The window's title (the file's name) and whether there is something to save.
    virtual void ShowTitle(const std::string& name, bool modified) = 0;
    // The encoding the file is or will be saved in, and the number of questions.
    virtual void ShowEncoding(const std::string& text) = 0;
    // What saving will change in the file as opened; empty: nothing, the notice goes.
    virtual void ShowNotice(const std::string& text) = 0;
    // One line of what just happened.
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void ShowFindings(const EditorFindings& findings) = 0;

    // The live check: wait the pause after a change, then call CheckNow; or do not wait.
    virtual void WaitToCheck() = 0;
    virtual void StopWaitingToCheck() = 0;
    // Runs the check on a thread of its own and hands its outcome to CheckDone.
    virtual void StartCheck(const CheckRequest& request) = 0;

    // The undo history: a step the session has applied, to be undone later by Apply of its
    // edits' inverses in reverse order; the history forgotten (another task); the state now is
    // the one saved.
    virtual void Recorded(const EditStep& step) = 0;
    virtual void ForgetHistory() = 0;
    virtual void HistorySaved() = 0;

    // The file opened or saved, for the list of recent files.
    virtual void Remember(const std::string& path) = 0;

    // Asking the teacher. Paths are native; an empty one: cancelled.
    virtual SaveAnswer AskSave(const std::string& text) = 0;
    virtual bool Confirm(const std::string& text) = 0;
    virtual void Inform(const std::string& text) = 0;
    virtual void Warn(const std::string& text) = 0;
    // The task file to open, starting in `folder` (empty: the page's own choice).
    virtual std::string ChooseTaskToOpen(const std::string& folder) = 0;
    // The file to save as, offering `suggested` (empty: a new task, the page's own choice).
    virtual std::string ChooseTaskToSave(const std::string& suggested) = 0;
};

class EditorSession {
  public:
    EditorSession(EditorView& view, engine::Settings settings);

    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // The commands; each returns false when it did not happen. A new task, an open and a save
    // as another file ask first about unsaved changes (MayClose).
    bool MayClose();
    bool New();
    bool Open();
    bool Open(const std::string& path);
    bool Save();
    bool SaveAs();
    void AddQuestion();
    void DuplicateQuestion();
    void DeleteQuestion();
    void MoveQuestion(int by);
    // The teacher typed `text` into a field of the question shown. A text of several lines
    // becomes one line; returns the text the field takes.
    std::string EditField(TaskField field, const std::string& text);
    // Question q becomes the one shown (a question that is not there is ignored).
    void SelectQuestion(int q);
    // The teacher chose a finding: its question is shown, its line's field gets the keyboard.
    void ChooseFinding(int question, std::int64_t line);
    // Pictures are put beside the task file: a task not saved yet is saved first, if the
    // teacher agrees. True when the task has a folder.
    bool EnsureTaskFolder();

    // What the undo history does with a step's edits.
    void Apply(const TaskEdit& edit);
    // The undo history is at the state saved last (or loaded), or not.
    void SetHistoryClean(bool clean);

    // The live check. CheckNow checks at once (after a running check if there is one);
    // CheckDone takes the outcome of the check StartCheck ran.
    void CheckNow();
    void CheckDone(const CheckOutcome& outcome);
    bool IsChecking() const { return checking_; }

    const TaskModel& Model() const { return model_; }
    const std::string& FilePath() const { return path_; }
    // The task file's folder; empty for a task not saved yet.
    std::string TaskFolder() const;
    bool IsModified() const { return pendingChanges_ || !historyClean_; }
    // The question shown, 1..count; 0 when the task has none.
    int CurrentQuestion() const { return current_; }
    PictureLocation PictureOf(int q) const;
    const engine::Settings& GetSettings() const { return settings_; }

  private:
    void Load(TaskModel model, const std::string& path);
    CarriedPictures CarryPictures(const std::string& toFolder) const;
    bool SaveTo(const std::string& path);
    void Record(EditStep step);
    void ShowCurrent();
    void ShowState();
    void ShowNotice();
    void TaskChanged();

    EditorView& view_;
    engine::Settings settings_;
    TaskModel model_;
    std::string path_;
    // The file as opened differs from what saving writes (Model().Changes()).
    bool pendingChanges_ = false;
    bool historyClean_ = true;
    int current_ = 0;
    // Counts the changes of the task; a check's findings are for the one it started with.
    std::uint64_t revision_ = 0;
    bool checking_ = false;
    bool checkAgain_ = false;
};

}  // namespace teaching
