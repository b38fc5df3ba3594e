// The results page without its window: the share and the class and the task chosen, the reads
// of the share (a poll every few seconds, the task read again when its file changes), the page's
// figures and the one set of rows that the table, the CSV and the printed report show.
//
// The session sits behind a ResultsView as the engine sits behind TestView: it never draws, and
// it never waits for a read. A read is a piece of work the session hands to the view
// (StartRead); the view runs it away from the window and hands what it found back (ReadDone).
// Only then does the session tell the view what changed.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "teaching/Results.h"
#include "teaching/ResultsCsv.h"

namespace teaching {

// What one read of the share found; made on the reading thread, shown on the window's.
struct ResultsSnapshot {
    std::string share;
    std::string shareError;                       // the share could not be listed
    std::vector<std::string> classes;             // folder names, in natural order
    std::optional<teaching::ClassReport> report;  // the chosen class
    std::optional<teaching::TaskQuestions> task;
    std::string taskError;     // the chosen task could not be read
    std::string journalError;  // the results could not be recorded in the journal
    int journalAdded = 0;      // entries this read added to the journal
};

// Called on the reading thread after each read, with what it found (the class journal records
// it there); it may set the snapshot's journal fields.
using ResultsRecorder = std::function<void(ResultsSnapshot&)>;

// One read of the share, to be run away from the window; what it found.
using ResultsRead = std::function<std::shared_ptr<ResultsSnapshot>()>;

// One file of the chosen class as the table, the CSV and the printed report show it.
struct ReportRow {
    std::string fileName;   // the entry's name, as the file system has it
    std::size_t pupil = 0;  // its index in the class's results
    std::string name;       // Ученик
    std::string mark;       // Оценка: 2..5, "—" for a file that is no result
    std::string errors;     // Ошибок, or "—"
    std::string saved;      // Сохранено
    std::string owner;      // Владелец файла
    std::string note;       // Замечание: why it is no result, or why it is not of the task
    // What the table sorts by: numbers for the numbers (a file that is no result first).
    int markKey = 0;
    int errorsKey = -1;
    std::int64_t savedKey = 0;  // nanoseconds since 1970
    bool operator==(const ReportRow&) const = default;
};

// How the rows shown changed since the view last showed them.
struct RowsChange {
    // Files came or went: the rows are a new list. Else they are the same files in the same
    // order, and only the rows in `changed` differ.
    bool anew = true;
    std::vector<std::size_t> changed;
    // With `anew`: for each row, the index it had among the rows shown before when it is the
    // same file read the same, else -1.
    std::vector<std::ptrdiff_t> before;
};

// The page's figures of the chosen class. With a task chosen, a result that cannot come from it
// counts in none of them (the marks, the average, the questions' misses).
struct ResultsFigures {
    bool shown = false;          // a class's results are shown
    std::string className;       // for the screen
    std::array<int, 4> marks{};  // how many counted results give 2, 3, 4, 5
    int counted = 0;             // the results counted
    std::string average;         // "3,5"; empty without a result counted
    std::size_t problems = 0;    // files that are no result
    std::size_t leftOut = 0;     // results that are not of the task chosen
    // "Результатов: 3, средняя оценка 4,0, …"; "Нет папки класса" for a class chosen whose
    // folder is gone; empty with none chosen.
    std::string summary;
    bool withTask = false;  // a task is chosen and matched
    // The task's questions, most missed first (equal counts in task order), each out of
    // `outOf` results.
    std::vector<QuestionMisses> missed;
    int outOf = 0;
};

// The selected pupil, as the page tells of them.
struct PupilDetail {
    // "Иванов: оценка 3, ошибки в вопросах (2):", "Иванов: ошибок нет, оценка 5", …
    std::string text;
    // The wrong questions to list; none for a file that is no result or without a mistake.
    std::shared_ptr<const ParsedResult> wrong;
    // With a task: each wrong question's number in it, 0 for one it does not hold.
    std::vector<int> numbers;
};

// A folder of the share's list.
struct ClassEntry {
    std::string folder;  // as the file system has it
    std::string name;    // for the screen
};

// What the printed report holds besides its chart and its date.
struct Printout {
    std::string title;     // "Результаты теста: класс 7кл"
    std::string taskName;  // the task file's name; empty without a task
    std::string summary;
    const std::vector<ReportRow>* rows = nullptr;  // the session's, until its next read shows
    bool withTask = false;                         // a task is chosen and matched
    std::vector<QuestionMisses> missed;            // those missed at least once, most first
    int outOf = 0;
    std::array<int, 4> marks{};
};

class ResultsView {
  public:
    virtual ~ResultsView() = default;
    // Runs `read` away from the window, then hands what it returned to ResultsSession::ReadDone.
    virtual void StartRead(ResultsRead read) = 0;
    // The faults to tell the teacher (share, task, journal, class folder), one a line; none.
    virtual void ShowProblems(const std::vector<std::string>& problems) = 0;
    // The classes of the pupil's list that have no folder on the share.
    virtual void ShowMissingClasses(const std::vector<std::string>& missing) = 0;
    // The share's classes, with the chosen one (npos: none).
    virtual void ShowClasses(const std::vector<ClassEntry>& classes, std::size_t chosen) = 0;
    // The chosen class's rows, in the order of its results.
    virtual void ShowRows(const std::vector<ReportRow>& rows, const RowsChange& change) = 0;
    // After the rows: the figures of the class.
    virtual void ShowFigures(const ResultsFigures& figures) = 0;
    // What was shown before a read was shown, no longer needed: the view may let go of it away
    // from the window (a class's rows are thousands of blocks to free). Here it goes at once.
    virtual void Release(std::shared_ptr<const void> shown) { shown.reset(); }
};

class ResultsSession {
  public:
    // `pupilClasses`: the classes the pupil's program offers, whose folders the share should
    // hold. Reads nothing until Refresh.
    ResultsSession(ResultsView& view, std::string share, std::vector<std::string> pupilClasses);
    // Stops a read that runs: it ends soon, and its snapshot is never shown.
    ~ResultsSession();
    ResultsSession(const ResultsSession&) = delete;
    ResultsSession& operator=(const ResultsSession&) = delete;

    const std::string& Share() const { return share_; }
    // Another results folder; no class chosen in it yet.
    void SetShare(std::string share);
    // The chosen class, by its folder's name; empty: none chosen yet (the first is chosen then).
    const std::string& CurrentClass() const { return currentClass_; }
    void SelectClass(std::string folder);
    // A task file to match the results against; empty: none.
    const std::string& Task() const { return task_; }
    void SetTask(std::string path);
    // Every read from now on is handed to `recorder` before it is shown.
    void SetRecorder(ResultsRecorder recorder) { recorder_ = std::move(recorder); }

    // Starts a read now, or as soon as the running one ends (what it found is then stale).
    void Refresh();
    // Starts a read now unless one runs (a poll: the running read is not stale).
    void Poll();
    // Tells a running read to stop soon; its snapshot is never shown.
    void Stop();
    // What the read handed out by StartRead found.
    void ReadDone(std::shared_ptr<ResultsSnapshot> snapshot);
    bool Reading() const { return reading_; }
    // The files done and the files in all of the running read.
    std::pair<std::size_t, std::size_t> Progress() const;

    const ResultsSnapshot& Snapshot() const { return snapshot_; }
    const std::vector<ReportRow>& Rows() const { return rows_; }
    const ResultsFigures& Figures() const { return figures_; }
    std::vector<std::string> MissingClasses() const;
    // The pupil of the class's results at index `pupil`; nothing when there is none.
    std::optional<PupilDetail> Pupil(std::size_t pupil) const;

    // Where the choice of a task opens: at the chosen task, else at `editorTask` (the task open
    // in the editor), else beside the share.
    std::string TaskDialogFolder(const std::string& editorTask) const;
    // "<class>_<day><extension>", a name safe on any file system; empty when no class is shown.
    std::string SuggestedReportName(const std::string& day, const std::string& extension) const;
    // The shown class as CSV, from the rows: the same bytes as schooltest-results writes.
    std::string Csv() const;
    // The printed report's texts; nothing when no class is shown.
    std::optional<Printout> Report() const;

  private:
    struct Shared;
    // What a row was made from, to tell whether a new read changed it.
    struct RowSource {
        std::shared_ptr<const ParsedResult> parsed;
        std::uint64_t size = 0;
        std::int64_t savedSeconds = 0;
        std::int32_t savedNanoseconds = 0;
        std::string owner;
        Problem problem = Problem::None;
        std::string error;
        bool operator==(const RowSource&) const = default;
        // True when the row was made from `pupil` as it is.
        bool Of(const PupilResult& pupil) const {
            return parsed == pupil.parsed && size == pupil.size &&
                   savedSeconds == pupil.savedSeconds &&
                   savedNanoseconds == pupil.savedNanoseconds && problem == pupil.problem &&
                   owner == pupil.owner && error == pupil.error;
        }
    };

    // A row's part in the figures.
    enum class Tallied : std::uint8_t { Mark2, Mark3, Mark4, Mark5, LeftOut, NoResult };
    struct Tally {
        std::array<int, 4> marks{};
        std::size_t leftOut = 0;
        std::size_t problems = 0;
        void Add(Tallied part, int by);
    };

    // Shows the snapshot; true when it chose the first class, whose results are to be read.
    bool Show();
    std::vector<std::string> Problems() const;
    void ShowRows();
    void MakeFigures();
    // True when `snapshot` holds what the view shows: the same share, classes, task and files,
    // each file the same size, time, owner and problem. When it holds the same task and files
    // in the same order as the snapshot shown, `differing` gets the files that differ in any of
    // these or in what was read of them, and `known` is set.
    bool ShowsAsShown(const ResultsSnapshot& snapshot, std::vector<std::size_t>& differing,
                      bool& known) const;

    ResultsView& view_;
    std::string share_;
    std::vector<std::string> pupilClasses_;
    std::string currentClass_;
    std::string task_;
    ResultsRecorder recorder_;
    std::shared_ptr<Shared> shared_;
    bool reading_ = false;
    bool again_ = false;  // the share, class or task changed while a read ran
    // Entries a read recorded into the journal whose snapshot was not shown (it was stale):
    // told with the next snapshot shown.
    int journalAddedUnshown_ = 0;
    ResultsSnapshot snapshot_;
    bool shownAny_ = false;  // a snapshot was shown
    std::vector<ReportRow> rows_;
    std::vector<RowSource> sources_;
    // With `differingKnown_`: the only rows of the snapshot that may differ from the rows shown
    // (ascending); the rest are the same files read the same with the same task. Rows that
    // differed only in what was read of them, in a read that showed nothing, stay among them.
    std::vector<std::size_t> differing_;
    bool differingKnown_ = false;
    // Each shown row's part in the figures, and their sums.
    std::vector<Tallied> tallied_;
    Tally tally_;
    ResultsFigures figures_;
};

// The text the page shows for the classes without a folder; empty for none. `mayCreate`: this
// account may make them.
std::string MissingClassesText(const std::vector<std::string>& missing, bool mayCreate);

// The folder part of a path, as the file dialogs take it: "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace teaching
