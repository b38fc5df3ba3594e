// The results session without a window: a recording view runs each read where the test says and
// keeps what the session showed, on a share laid out in a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "teaching/Results.h"
#include "teaching/ResultsCsv.h"
#include "teaching/ResultsSession.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

namespace {

using teaching::ReportRow;
using teaching::ResultsSession;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string Cp1251(const std::string& utf8) {
    return *platform::Utf8ToCp1251(utf8);
}

// A result file as the pupil's program writes it, in code page 1251.
std::string Result(const std::vector<std::string>& wrong, int mark) {
    std::string utf8;
    for (const std::string& line : wrong)
        utf8 += line + "\r\n";
    return Cp1251(utf8 + "Ваша оценка - " + std::to_string(mark) + "\r\n");
}

// A task of these questions, each with the answers "да", "нет", "нет", "нет".
std::string Task(const std::vector<std::string>& questions) {
    std::vector<testsupport::Question> task;
    for (const std::string& q : questions)
        task.push_back({Cp1251(q), Cp1251("да"), Cp1251("нет"), Cp1251("нет"), Cp1251("нет"), ""});
    return testsupport::TaskBytes(task);
}

// Keeps what the session shows; a read waits until the test runs it.
class RecordingView final : public teaching::ResultsView {
  public:
    void StartRead(teaching::ResultsRead read) override {
        EXPECT_FALSE(pending) << "a second read while one runs";
        pending = std::move(read);
        ++reads;
    }
    void ShowProblems(const std::vector<std::string>& shown) override {
        calls.push_back("problems");
        problems = shown;
    }
    void ShowMissingClasses(const std::vector<std::string>& shown) override {
        calls.push_back("missing");
        missing = shown;
    }
    void ShowClasses(const std::vector<teaching::ClassEntry>& shown, std::size_t which) override {
        calls.push_back("classes");
        classes.clear();
        for (const teaching::ClassEntry& entry : shown)
            classes.push_back(entry.name);
        chosen = which;
    }
    void ShowRows(const std::vector<ReportRow>& shown, const teaching::RowsChange& how) override {
        calls.push_back("rows");
        rows = shown;
        change = how;
    }
    void ShowFigures(const teaching::ResultsFigures& shown) override {
        calls.push_back("figures");
        figures = shown;
    }

    // The pupils' names of the rows shown.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const ReportRow& row : rows)
            names.push_back(row.name);
        return names;
    }

    teaching::ResultsRead pending;
    int reads = 0;
    std::vector<std::string> calls;
    std::vector<std::string> problems, missing, classes;
    std::size_t chosen = std::string::npos;
    std::vector<ReportRow> rows;
    teaching::RowsChange change;
    teaching::ResultsFigures figures;
};

// Runs the reads the session hands out until it asks for none.
void Settle(ResultsSession& session, RecordingView& view) {
    for (int i = 0; i < 10 && view.pending; ++i) {
        teaching::ResultsRead read = std::move(view.pending);
        view.pending = nullptr;
        session.ReadDone(read());
    }
    ASSERT_FALSE(view.pending) << "the session never stops reading";
}

class ResultsSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        share_ = dir_ / "сеть";
        for (const char* folder : {"сеть", "сеть/7кл", "сеть/8кл", "сеть/10кл"})
            std::filesystem::create_directory(dir_ / folder);
        Write("7кл/Иванов.txt", Result({"Первый?", "Третий?"}, 3));
        Write("7кл/Петрова.txt", Result({"Третий?"}, 4));
        Write("7кл/Сидоров.txt", Result({}, 5));
        Write("7кл/Сломан.txt", Cp1251("Первый?\r\n"));
        Write("8кл/Орлов.txt", Result({"Чужой?"}, 2));
        Write("8кл/Козлова.txt", Result({}, 5));
        task_ = dir_ / "задание.txt";
        WriteFile(task_, Task({"Первый?", "Второй?", "Третий?"}));
    }

    void Write(const std::string& file, const std::string& bytes) {
        WriteFile(share_ + "/" + file, bytes);
    }

    void Settle() { ::Settle(*session_, view_); }

    std::unique_ptr<ResultsSession> Start(std::vector<std::string> pupilClasses = {}) {
        auto session = std::make_unique<ResultsSession>(view_, share_, std::move(pupilClasses));
        session_ = session.get();
        session_->Refresh();
        Settle();
        return session;
    }

    TempDir dir_;
    std::string share_;
    std::string task_;
    RecordingView view_;
    ResultsSession* session_ = nullptr;
};

TEST_F(ResultsSessionTest, ShowsTheFirstClassUntilAnotherIsChosen) {
    const auto session = Start({"7кл", "9кл", "10кл"});
    EXPECT_EQ(view_.classes, (std::vector<std::string>{"7кл", "8кл", "10кл"}));
    EXPECT_EQ(view_.chosen, 0u);
    EXPECT_EQ(session->CurrentClass(), "7кл");
    EXPECT_EQ(view_.Names(), (std::vector<std::string>{"Иванов", "Петрова", "Сидоров", "Сломан"}));
    EXPECT_EQ(view_.missing, std::vector<std::string>{"9кл"});
    EXPECT_TRUE(view_.problems.empty());
    // The view is told in one order: what went wrong, the classes, the rows, the figures.
    EXPECT_EQ(std::vector<std::string>(view_.calls.end() - 5, view_.calls.end()),
              (std::vector<std::string>{"problems", "missing", "classes", "rows", "figures"}));

    session->SelectClass("8кл");
    Settle();
    EXPECT_EQ(view_.chosen, 1u);
    EXPECT_EQ(view_.Names(), (std::vector<std::string>{"Козлова", "Орлов"}));
    EXPECT_EQ(view_.figures.className, "8кл");
    EXPECT_EQ(view_.figures.marks, (std::array<int, 4>{1, 0, 0, 1}));

    // A class whose folder went away: the first class again.
    std::filesystem::remove_all(share_ + "/8кл");
    session->Refresh();
    Settle();
    EXPECT_EQ(session->CurrentClass(), "7кл");
    EXPECT_EQ(view_.Names().size(), 4u);

    // Another share: no class of it chosen yet, then its first.
    std::filesystem::create_directories(dir_ / "другая/5кл");
    session->SetShare(dir_ / "другая");
    Settle();
    EXPECT_EQ(view_.classes, std::vector<std::string>{"5кл"});
    EXPECT_EQ(session->CurrentClass(), "5кл");
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_EQ(view_.figures.summary, "Результатов: 0");
}

// The figures of a class, with and without a task: a result that cannot come from the task
// counts in none of them.
TEST_F(ResultsSessionTest, FiguresLeaveOutWhatIsNotOfTheTask) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // in 9кл
        bool withTask;
        std::array<int, 4> marks;
        std::string summary;
        std::vector<int> missed;  // the missed counts of questions 1, 2, 3
        int outOf;
    };
    const std::string leftOut =
        ". Не из этого задания: 1 (в них есть вопросы, которых в задании нет); они не учтены ни "
        "в оценках, ни в средней, ни в вопросах";
    // A result of the task, one with a question the task does not hold, a damaged file.
    const std::vector<std::pair<std::string, std::string>> mixed = {
        {"А.txt", Result({"Первый?"}, 4)},
        {"Б.txt", Result({"Чужой?", "Первый?"}, 2)},
        {"В.txt", Cp1251("Первый?\r\n")}};
    const std::vector<Case> cases = {
        {"no task: every result counts, a damaged file is said",
         mixed,
         false,
         {1, 0, 1, 0},
         "Результатов: 2, средняя оценка 3,0, не прочитано как результат: 1",
         {},
         0},
        {"a task: the result with a question it does not hold is left out everywhere",
         mixed,
         true,
         {0, 0, 1, 0},
         "Результатов: 1, средняя оценка 4,0, не прочитано как результат: 1" + leftOut,
         {1, 0, 0},
         1},
        {"a half rounds up",
         {{"А.txt", Result({}, 3)},
          {"Б.txt", Result({}, 3)},
          {"В.txt", Result({}, 3)},
          {"Г.txt", Result({}, 4)}},
         false,
         {0, 3, 1, 0},
         "Результатов: 4, средняя оценка 3,3",
         {},
         0},
        {"thirds",
         {{"А.txt", Result({}, 5)}, {"Б.txt", Result({}, 5)}, {"В.txt", Result({}, 4)}},
         true,
         {0, 0, 1, 2},
         "Результатов: 3, средняя оценка 4,7",
         {0, 0, 0},
         3},
        {"no result at all",
         {{"А.txt", ""}},
         true,
         {0, 0, 0, 0},
         "Результатов: 0, не прочитано как результат: 1",
         {0, 0, 0},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(share_ + "/9кл");
        std::filesystem::create_directory(share_ + "/9кл");
        for (const auto& [name, bytes] : c.files)
            Write("9кл/" + name, bytes);
        RecordingView view;
        ResultsSession session(view, share_, {});
        session.SelectClass("9кл");
        session.SetTask(c.withTask ? task_ : "");
        ::Settle(session, view);
        const teaching::ResultsFigures& figures = view.figures;
        EXPECT_TRUE(figures.shown);
        EXPECT_EQ(figures.marks, c.marks);
        EXPECT_EQ(figures.summary, c.summary);
        EXPECT_EQ(figures.withTask, c.withTask);
        std::vector<int> missed(c.missed.size());
        for (const teaching::QuestionMisses& q : figures.missed)
            missed.at(static_cast<std::size_t>(q.number - 1)) = q.wrongCount;
        EXPECT_EQ(missed, c.missed);
        EXPECT_EQ(figures.outOf, c.outOf);
        EXPECT_EQ(session.Figures().summary, figures.summary);
        // The printed report says the same.
        EXPECT_EQ(session.Report()->summary, c.summary);
        EXPECT_EQ(session.Report()->marks, c.marks);
    }
}

// The missed questions: most missed first, equal counts in the task's order, in the page's
// figure and in the printed report (which leaves out those nobody missed).
TEST_F(ResultsSessionTest, MissedQuestionsOfEqualCountsStayInTaskOrder) {
    Write("10кл/А.txt", Result({"Третий?", "Второй?"}, 3));
    Write("10кл/Б.txt", Result({"Третий?"}, 4));
    Write("10кл/В.txt", Result({"Первый?"}, 4));
    WriteFile(task_, Task({"Первый?", "Второй?", "Третий?", "Четвёртый?"}));
    const auto session = Start();
    session->SelectClass("10кл");
    session->SetTask(task_);
    Settle();
    std::vector<int> order;
    for (const teaching::QuestionMisses& q : view_.figures.missed)
        order.push_back(q.number);
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 4}));
    std::vector<int> printed;
    const std::optional<teaching::Printout> report = session->Report();
    for (const teaching::QuestionMisses& q : report->missed)
        printed.push_back(q.number);
    EXPECT_EQ(printed, (std::vector<int>{3, 1, 2}));
}

// A poll in which one pupil saved again remakes that row only; one in which nothing changed
// shows nothing; a file that came makes the rows anew, keeping those read the same.
TEST_F(ResultsSessionTest, AChangedFileChangesItsRowOnly) {
    const auto session = Start();
    ASSERT_EQ(view_.Names(), (std::vector<std::string>{"Иванов", "Петрова", "Сидоров", "Сломан"}));
    const std::vector<ReportRow> before = view_.rows;

    const std::size_t calls = view_.calls.size();
    session->Refresh();
    Settle();
    EXPECT_EQ(view_.calls.size(), calls) << "a read that found nothing new showed something";

    Write("7кл/Петрова.txt", Result({"Первый?", "Второй?", "Третий?"}, 2));
    session->Refresh();
    Settle();
    EXPECT_FALSE(view_.change.anew);
    EXPECT_EQ(view_.change.changed, std::vector<std::size_t>{1});
    EXPECT_EQ(view_.rows[1].mark, "2");
    EXPECT_EQ(view_.rows[1].errors, "3");
    for (const std::size_t r : {0u, 2u, 3u}) {
        EXPECT_EQ(view_.rows[r], before[r]);
    }
    EXPECT_EQ(view_.figures.marks, (std::array<int, 4>{1, 1, 0, 1}));

    Write("7кл/Алексеев.txt", Result({}, 5));
    session->Refresh();
    Settle();
    EXPECT_TRUE(view_.change.anew);
    EXPECT_EQ(view_.Names(),
              (std::vector<std::string>{"Алексеев", "Иванов", "Петрова", "Сидоров", "Сломан"}));
    EXPECT_EQ(view_.change.before, (std::vector<std::ptrdiff_t>{-1, 0, 1, 2, 3}));
    for (std::size_t r = 0; r < view_.rows.size(); ++r)
        EXPECT_EQ(view_.rows[r].pupil, r);
}

// Files saved again read after read, with a task chosen: after each read the rows and the
// figures are those a session that reads the class for the first time shows, though only the
// rows of the files that changed were looked at again.
TEST_F(ResultsSessionTest, FilesSavedAgainShowWhatAFirstReadShows) {
    struct Step {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // written in 7кл
        std::vector<std::size_t> changed;                        // the rows remade
    };
    const std::vector<Step> steps = {
        {"a result saved again with another mark",
         {{"Петрова.txt", Result({"Первый?", "Второй?", "Третий?"}, 2)}},
         {1}},
        {"a result that becomes a damaged file", {{"Сидоров.txt", Cp1251("Второй?\r\n")}}, {2}},
        {"a damaged file that becomes a result", {{"Сломан.txt", Result({}, 5)}}, {3}},
        {"a result with a question the task does not hold",
         {{"Иванов.txt", Result({"Чужой?", "Первый?"}, 3)}},
         {0}},
        {"two files in one read",
         {{"Иванов.txt", Result({"Первый?"}, 4)}, {"Сломан.txt", Result({"Второй?"}, 4)}},
         {0, 3}},
        {"nothing", {}, {}},
        {"a file that comes", {{"Алексеев.txt", Result({}, 5)}}, {}},
        {"then one saved again", {{"Алексеев.txt", Result({"Третий?"}, 4)}}, {0}},
    };
    const auto session = Start();
    session->SetTask(task_);
    Settle();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& [name, bytes] : step.files)
            Write("7кл/" + name, bytes);
        session->Refresh();
        Settle();
        if (!step.files.empty() && step.changed.empty()) {
            EXPECT_TRUE(view_.change.anew);
        } else if (!step.files.empty()) {
            EXPECT_FALSE(view_.change.anew);
            EXPECT_EQ(view_.change.changed, step.changed);
        }

        RecordingView fresh;
        ResultsSession first(fresh, share_, {});
        first.SelectClass("7кл");
        first.SetTask(task_);
        ::Settle(first, fresh);
        EXPECT_EQ(view_.rows, fresh.rows);
        EXPECT_EQ(session->Rows(), fresh.rows);
        const teaching::ResultsFigures& a = view_.figures;
        const teaching::ResultsFigures& b = fresh.figures;
        EXPECT_EQ(a.marks, b.marks);
        EXPECT_EQ(a.counted, b.counted);
        EXPECT_EQ(a.average, b.average);
        EXPECT_EQ(a.problems, b.problems);
        EXPECT_EQ(a.leftOut, b.leftOut);
        EXPECT_EQ(a.summary, b.summary);
        EXPECT_EQ(a.outOf, b.outOf);
        ASSERT_EQ(a.missed.size(), b.missed.size());
        for (std::size_t q = 0; q < a.missed.size(); ++q) {
            EXPECT_EQ(a.missed[q].number, b.missed[q].number);
            EXPECT_EQ(a.missed[q].wrongCount, b.missed[q].wrongCount);
        }
        EXPECT_EQ(session->Csv(), first.Csv());
        EXPECT_EQ(session->Report()->marks, b.marks);
    }
    // Where the steps left the class: Алексеев 4, Иванов 4, Петрова 2, Сидоров damaged,
    // Сломан 4.
    EXPECT_EQ(view_.figures.marks, (std::array<int, 4>{1, 0, 3, 0}));
    EXPECT_EQ(view_.figures.summary,
              "Результатов: 4, средняя оценка 3,5, не прочитано как результат: 1");
}

// The teacher edits the task while the page shows it: the next read reads it again, and the
// figures follow the new task.
TEST_F(ResultsSessionTest, TheTaskEditedWhileShownIsReadAgain) {
    const auto session = Start();
    session->SetTask(task_);
    Settle();
    ASSERT_EQ(view_.figures.missed.size(), 3u);
    EXPECT_EQ(view_.figures.outOf, 3);
    EXPECT_EQ(view_.rows[1].note, "");

    // "Третий?" becomes "Третий вопрос?": the results that missed it no longer belong.
    WriteFile(task_, Task({"Первый?", "Второй?", "Третий вопрос?", "Четвёртый?"}));
    session->Refresh();
    Settle();
    ASSERT_TRUE(session->Snapshot().task);
    EXPECT_EQ(session->Snapshot().task->texts.size(), 4u);
    std::vector<std::string> texts;
    for (const teaching::QuestionMisses& q : view_.figures.missed)
        texts.push_back(q.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Первый?", "Второй?", "Третий вопрос?", "Четвёртый?"}));
    for (const teaching::QuestionMisses& q : view_.figures.missed)
        EXPECT_EQ(q.wrongCount, 0) << q.text;
    EXPECT_EQ(view_.figures.outOf, 1);  // Сидоров alone
    EXPECT_EQ(view_.figures.marks, (std::array<int, 4>{0, 0, 0, 1}));
    EXPECT_EQ(view_.rows[1].note, "Не из этого задания: нет вопроса «Третий?»");
    EXPECT_EQ(view_.change.changed, (std::vector<std::size_t>{0, 1}));

    // No task: every result counts again.
    session->SetTask("");
    Settle();
    EXPECT_FALSE(view_.figures.withTask);
    EXPECT_EQ(view_.figures.marks, (std::array<int, 4>{0, 1, 1, 1}));
}

// A read that the teacher overtook (another class, task or share chosen while it ran) is never
// shown, and what it recorded in the journal is told with the next one shown; a poll while a
// read runs waits for it.
TEST_F(ResultsSessionTest, AReadOvertakenIsNotShownAndItsJournalEntriesAreTold) {
    ResultsSession session(view_, share_, {});
    session_ = &session;
    session.SetRecorder([](teaching::ResultsSnapshot& snapshot) { snapshot.journalAdded = 1; });
    session.SelectClass("7кл");
    session.Poll();  // the read runs already: no second one
    EXPECT_EQ(view_.reads, 1);
    session.SelectClass("8кл");
    EXPECT_TRUE(session.Reading());
    {
        teaching::ResultsRead read = std::move(view_.pending);
        view_.pending = nullptr;
        session.ReadDone(read());
    }
    EXPECT_TRUE(view_.calls.empty()) << "the overtaken read was shown";
    EXPECT_EQ(view_.reads, 2);
    Settle();
    EXPECT_EQ(view_.Names(), (std::vector<std::string>{"Козлова", "Орлов"}));
    EXPECT_EQ(session.Snapshot().journalAdded, 2);
    EXPECT_FALSE(session.Reading());

    // The poll's read is not overtaken by the teacher's own.
    session.Refresh();
    session.Poll();
    {
        teaching::ResultsRead read = std::move(view_.pending);
        view_.pending = nullptr;
        session.ReadDone(read());
    }
    EXPECT_FALSE(view_.pending);
    EXPECT_EQ(view_.reads, 3);
}

TEST_F(ResultsSessionTest, WhatCannotBeReadIsSaid) {
    struct Case {
        const char* what;
        std::string share, task;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"no share", dir_ / "нет", "",
         "Папка результатов " + (dir_ / "нет") +
             " не читается: такой папки нет (File not found). Выберите её кнопкой «Папка "
             "результатов…»."},
        {"no task", share_, dir_ / "нет.txt",
         "Задание " + (dir_ / "нет.txt") + " не прочитано: такого файла нет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingView view;
        ResultsSession session(view, c.share, {"9кл"});
        session.SetTask(c.task);
        ::Settle(session, view);
        EXPECT_EQ(view.problems, std::vector<std::string>{c.problem});
        // A share that cannot be listed names no class as missing.
        EXPECT_EQ(view.missing.empty(), c.share != share_);
    }
}

// One set of rows: the table's, the printed report's and the CSV's, which is byte for byte the
// CSV of schooltest-results.
TEST_F(ResultsSessionTest, TheTableTheCsvAndTheReportShowTheSameRows) {
    Write("7кл/=Хакер.txt", Result({"Первый?", "Он сказал \"да\"; а я?"}, 2));
    Write("7кл/Чужой.txt", Result({"Чужой?"}, 5));
    Write("7кл/Пусто.txt", "");
    const auto session = Start();
    session->SetTask(task_);
    Settle();
    ASSERT_TRUE(session->Snapshot().report);
    EXPECT_EQ(view_.rows, session->Rows());
    EXPECT_EQ(session->Report()->rows, &session->Rows());
    EXPECT_EQ(session->Csv(), teaching::ResultsCsv({*session->Snapshot().report}));
    EXPECT_EQ(session->Report()->title, "Результаты теста: класс 7кл");
    EXPECT_EQ(session->Report()->taskName, "задание.txt");

    struct Row {
        std::string name, mark, errors, note;  // a file that is no result: its problem's note
    };
    const std::vector<Row> expected = {
        {"=Хакер", "2", "2", "Не из этого задания: нет вопроса «Он сказал \"да\"; а я?»"},
        {"Иванов", "3", "2", ""},
        {"Петрова", "4", "1", ""},
        {"Пусто", "—", "—", "?"},
        {"Сидоров", "5", "0", ""},
        {"Сломан", "—", "—", "?"},
        {"Чужой", "5", "1", "Не из этого задания: нет вопроса «Чужой?»"},
    };
    ASSERT_EQ(view_.rows.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        SCOPED_TRACE(expected[r].name);
        EXPECT_EQ(view_.rows[r].name, expected[r].name);
        EXPECT_EQ(view_.rows[r].mark, expected[r].mark);
        EXPECT_EQ(view_.rows[r].errors, expected[r].errors);
        const teaching::PupilResult& pupil = session->Snapshot().report->results.pupils[r];
        EXPECT_EQ(view_.rows[r].note,
                  expected[r].note == "?" ? teaching::ProblemText(pupil) : expected[r].note);
        EXPECT_EQ(expected[r].note == "?", !pupil.IsResult());
        EXPECT_EQ(view_.rows[r].pupil, r);
    }
    // What the table sorts by: no result before any mark, then the marks.
    EXPECT_EQ(view_.rows[3].markKey, 0);
    EXPECT_EQ(view_.rows[3].errorsKey, -1);
    EXPECT_EQ(view_.rows[0].markKey, 2);
    EXPECT_LT(view_.rows[4].errorsKey, view_.rows[1].errorsKey);
}

TEST_F(ResultsSessionTest, TheSelectedPupil) {
    const auto session = Start();
    session->SetTask(task_);
    Settle();
    struct Case {
        std::size_t pupil;
        std::string text;
        std::vector<int> numbers;
        bool listed;
    };
    const std::vector<Case> cases = {
        {0, "Иванов: оценка 3, ошибки в вопросах (2):", {1, 3}, true},
        {2, "Сидоров: ошибок нет, оценка 5", {}, false},
        {3,
         "Сломан: " + teaching::ProblemText(session->Snapshot().report->results.pupils[3]),
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<teaching::PupilDetail> pupil = session->Pupil(c.pupil);
        ASSERT_TRUE(pupil);
        EXPECT_EQ(pupil->text, c.text);
        EXPECT_EQ(pupil->numbers, c.numbers);
        EXPECT_EQ(pupil->wrong != nullptr, c.listed);
    }
    EXPECT_FALSE(session->Pupil(4));
}

TEST_F(ResultsSessionTest, WhereTheDialogsOpenAndWhatAReportIsCalled) {
    struct Case {
        std::string task, editorTask, expected;
    };
    const std::vector<Case> cases = {
        {"", "", dir_.Path()},  // beside the share
        {"", "/уроки/т.txt", "/уроки"},
        {"/задания/а.txt", "/уроки/т.txt", "/задания"},
        {"а.txt", "", "."},
        {"/а.txt", "", "/"},
    };
    RecordingView view;
    ResultsSession session(view, share_, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task + " | " + c.editorTask);
        session.SetTask(c.task);
        EXPECT_EQ(session.TaskDialogFolder(c.editorTask), c.expected);
    }
    EXPECT_EQ(session.SuggestedReportName("2026-12-26", ".csv"), "");  // no class shown
    const auto shown = Start();
    EXPECT_EQ(shown->SuggestedReportName("2026-12-26", ".csv"), "7кл_2026-12-26.csv");
    EXPECT_EQ(shown->SuggestedReportName("2026-12-26", ".pdf"), "7кл_2026-12-26.pdf");
}

}  // namespace
