// The item analysis against tables worked by hand, its CSV bytes, and the commands
// `schooltest-results --items` and `--record` on a share laid out in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "teaching/ItemAnalysis.h"
#include "teaching/Journal.h"
#include "teaching/JournalRegister.h"
#include "teaching/ResultsCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// One row of the table. The four expected vectors must have the same length, because the test
// takes the number of questions from rightCounts and indexes the others without a check. The
// questions can't be counted from the pupils' rows: "no pupils" has no rows but still expects two
// questions.
struct Worked {
    const char* what;
    std::vector<std::vector<bool>> right;  // pupils × questions
    // By hand: right counts, share right and discrimination ("" for none), each question; KR-20.
    std::vector<int> rightCounts;
    // Texts as DecimalText prints them, with a decimal comma and two digits, or "" where no figure
    // exists. Comparing texts fixes the precision: the .522 worked by hand becomes "0,52", so no
    // tolerance is needed.
    std::vector<std::string> shares;
    std::vector<std::string> discriminations;
    std::string kr20;
};

// The worked tables (σ² divided by the number of pupils; discrimination against the rest):
// 1. Totals 3, 2, 1, 0: mean 1.5, σ² = 1.25, Σpq = .1875 + .25 + .1875 = .625,
//    KR-20 = 3/2 · (1 − .625/1.25) = .75. Question 1: x = 1 1 1 0, rest = 2 1 0 0,
//    cov = .1875, var x = .1875, var rest = .6875, r = .1875/√(.1875 · .6875) = .522.
//    Question 2: x = 1 1 0 0, rest = 2 1 1 0, r = .25/√(.25 · .5) = .707. Question 3 as 1.
// 2. Two pupils right on 1 and 2, two only on 3: the rest of questions 1 and 2 is 1 for everyone
//    (no discrimination), question 3 against rest 2 2 0 0 gives −1; totals 2 2 1 1, σ² = .25,
//    Σpq = .75, KR-20 = 3/2 · (1 − 3) = −3.
// 3. Everyone right everywhere: nothing varies, neither discrimination nor KR-20 exists.
// 4. One question: no KR-20 (k − 1 = 0); its rest is always 0.
const Worked kWorked[] = {
    {"a staircase",
     {{true, true, true}, {true, true, false}, {true, false, false}, {false, false, false}},
     {3, 2, 1},
     {"0,75", "0,50", "0,25"},
     {"0,52", "0,71", "0,52"},
     "0,75"},
    {"a question that weak pupils get right",
     {{true, true, false}, {true, true, false}, {false, false, true}, {false, false, true}},
     {2, 2, 2},
     {"0,50", "0,50", "0,50"},
     {"", "", "-1,00"},
     "-3,00"},
    {"everyone right",
     {{true, true}, {true, true}, {true, true}},
     {3, 3},
     {"1,00", "1,00"},
     {"", ""},
     ""},
    {"one question", {{true}, {false}}, {1}, {"0,50"}, {""}, ""},
    {"no pupils", {}, {0, 0}, {"", ""}, {"", ""}, ""},
};

TEST(ItemAnalysis, FiguresOfHandWorkedTables) {
    for (const Worked& w : kWorked) {
        SCOPED_TRACE(w.what);
        std::vector<std::string> questions;
        for (std::size_t q = 0; q < w.rightCounts.size(); ++q)
            questions.push_back("В" + std::to_string(q + 1));
        // The question texts are only labels here (В1, В2 and so on); the figures come from the
        // table of right answers.
        const teaching::ItemAnalysis a = teaching::AnalyseItems(questions, w.right);
        // Must stop the test on a mismatch, since the loop below indexes a.items by question.
        ASSERT_EQ(a.items.size(), questions.size());
        EXPECT_EQ(a.pupils, static_cast<int>(w.right.size()));
        for (std::size_t q = 0; q < questions.size(); ++q) {
            SCOPED_TRACE(q + 1);
            EXPECT_EQ(a.items[q].number, static_cast<int>(q + 1));
            // The tables have no gaps, so the number who answered a question is the number of
            // pupils, also when that is 0.
            EXPECT_EQ(a.items[q].answered, static_cast<int>(w.right.size()));
            EXPECT_EQ(a.items[q].right, w.rightCounts[q]);
            EXPECT_EQ(teaching::DecimalText(a.items[q].share), w.shares[q]);
            EXPECT_EQ(teaching::DecimalText(a.items[q].discrimination), w.discriminations[q]);
        }
        EXPECT_EQ(teaching::DecimalText(a.kr20), w.kr20);
    }
}

// Pins the limits at which a remark appears, by feeding ItemRemark a share and a discrimination
// directly. The other fields of ItemFigures keep their defaults, so the remark can't depend on a
// real analysis here.
TEST(ItemAnalysis, WhatTheTeacherShouldDo) {
    struct Case {
        std::optional<double> share;
        std::optional<double> discrimination;
        const char* says;  // a part of the remark; "" for none
    };
    // Values on a limit matter most. Shares of 0.9 and 0.1 already earn a remark, while a
    // discrimination of 0.2 does not and 0.1 does. A negative discrimination gives the advice to
    // check the marked answer instead of the one about poor separation. The last case earns two
    // remarks, which are joined by "; " with the negative discrimination first.
    const Case cases[] = {
        {0.5, 0.6, ""},
        {0.95, std::nullopt, "Почти все ответили верно"},
        {0.9, 0.5, "Почти все ответили верно"},
        {0.05, 0.3, "Почти никто не ответил верно"},
        {0.1, 0.3, "Почти никто не ответил верно"},
        {0.5, 0.1, "Плохо отличает сильных учеников от слабых"},
        {0.5, 0.2, ""},
        {0.5, -0.3, "проверьте, тот ли ответ указан верным"},
        {0.95, -0.3, "проверьте, тот ли ответ указан верным; Почти все"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(teaching::DecimalText(c.share) + " " +
                     teaching::DecimalText(c.discrimination));
        teaching::ItemFigures item;
        item.share = c.share;
        item.discrimination = c.discrimination;
        const std::string remark = teaching::ItemRemark(item);
        // An empty expectation needs an exact comparison: find("") succeeds at position 0 of any
        // string, so the search below would accept an unwanted remark.
        if (std::string(c.says).empty())
            EXPECT_EQ(remark, "");
        else
            EXPECT_NE(remark.find(c.says), std::string::npos) << remark;
    }
}

// A share of two classes for the task of the first worked table, as the pupil's program leaves
// it (CR LF, UTF-8), with a file that is not a result and one from another task.
struct Share {
    // Must stay above task, whose initializer uses it: members are initialised in the order they
    // are declared.
    TempDir dir;
    std::string task = dir / "задание.txt";
    Share() {
        std::string text;
        // A question is its text, four answers with the right one first, and a blank line. The
        // first text holds a semicolon and quotes and the second starts with "=", so both need
        // special treatment in the CSV.
        for (const char* q : {"Первый; \"вопрос\"", "=Второй", "Третий"})
            text += std::string(q) + "\r\nверно\r\nнет\r\nнет\r\nнет\r\n\r\n";
        WriteFile(task, text);
        std::filesystem::create_directories(dir / "сеть/7кл");
        std::filesystem::create_directories(dir / "сеть/8кл");
        // A result file lists the questions answered wrongly, then the mark. Аня missed none, Боря
        // the third, Вера the last two and Гоша all three, which gives the rows 111, 110, 100 and
        // 000 of "a staircase". Changing one of these files changes the figures expected below.
        WriteFile(dir / "сеть/7кл/Аня.txt", "Ваша оценка - 5\r\n");
        WriteFile(dir / "сеть/7кл/Боря.txt", "Третий\r\nВаша оценка - 4\r\n");
        WriteFile(dir / "сеть/8кл/Вера.txt", "=Второй\r\nТретий\r\nВаша оценка - 3\r\n");
        WriteFile(dir / "сеть/8кл/Гоша.txt",
                  "Первый; \"вопрос\"\r\n=Второй\r\nТретий\r\nВаша оценка - 2\r\n");
        // Дима's file has no mark line, so it is no result at all. Егор's is a valid result, but
        // its question is not in the task. The analysis leaves out both, while the journal still
        // records Егор's.
        WriteFile(dir / "сеть/8кл/Дима.txt", "испорчен");
        WriteFile(dir / "сеть/8кл/Егор.txt", "Чужой вопрос\r\nВаша оценка - 4\r\n");
    }
};

// Runs the command in this process and returns its exit status. Both strings are overwritten on
// every call, so a check on out or err sees only the latest run. With terminal false the output is
// treated as going to a file.
int RunCommand(const std::vector<std::string>& args, std::string* out, std::string* err,
               bool terminal = false) {
    std::ostringstream o;
    std::ostringstream e;
    const int status = teaching::RunResultsCommand(args, o, e, terminal);
    *out = o.str();
    *err = e.str();
    return status;
}

TEST(ItemsCommand, TheAnalysisOfATaskOverClassFoldersAsCsv) {
    Share share;
    std::string out;
    std::string err;
    // Status 1 means the report was written but some files were left out. The second folder ends
    // in a slash to show that this form is accepted too.
    EXPECT_EQ(RunCommand({"--items", share.task, share.dir / "сеть/7кл", share.dir / "сеть/8кл/"},
                         &out, &err),
              1);
    // The texts show the CSV quoting: a field with a semicolon or quotes is quoted and its inner
    // quotes doubled, and the leading "=" gets an apostrophe so that a spreadsheet doesn't take it
    // for a formula. The last column is empty because shares of 0,25 to 0,75 with discriminations
    // above 0,5 earn no remark.
    EXPECT_EQ(out,
              "\xEF\xBB\xBF"
              "№;Вопрос;Ответили;Верно;Доля верных;Различение;Что сделать\r\n"
              "1;\"Первый; \"\"вопрос\"\"\";4;3;0,75;0,52;\r\n"
              "2;'=Второй;4;2;0,50;0,71;\r\n"
              "3;Третий;4;1;0,25;0,52;\r\n"
              "KR-20;0,75\r\n");
    EXPECT_EQ(err,
              "schooltest-results: не учтено файлов: 2 (не результаты теста или не из этого "
              "задания)\n");
    // Both files of this class belong to the task, so nothing is left out and the status is 0. The
    // calls after it can't produce a report and return 2: no class folder, no task file, and a
    // class folder that doesn't exist.
    EXPECT_EQ(RunCommand({"--items", share.task, share.dir / "сеть/7кл"}, &out, &err), 0) << err;
    EXPECT_EQ(RunCommand({"--items", share.task}, &out, &err), 2);
    EXPECT_EQ(RunCommand({"--items", share.dir / "нет.txt", share.dir / "сеть/7кл"}, &out, &err),
              2);
    EXPECT_EQ(RunCommand({"--items", share.task, share.dir / "сеть/9кл"}, &out, &err), 2);
    EXPECT_NE(err.find("папка класса не читается"), std::string::npos) << err;
}

// A folder named to steer the teacher's terminal, and a task text that would: escaped there, kept
// in a file.
TEST(ItemsCommand, EscapesNamesAndTextsOnTheTerminal) {
    Share share;
    // The folder is never created. The command therefore has to name it in an error message, which
    // is how the control bytes would reach the terminal.
    const std::string hostile = share.dir / "сеть/\x1b]0;owned\x07\x1b[2J";
    std::string out;
    std::string err;
    EXPECT_EQ(RunCommand({"--items", share.task, hostile}, &out, &err, true), 2);
    EXPECT_NE(err.find("\\x1b]0;owned\\x07\\x1b[2J: папка класса не читается"), std::string::npos)
        << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(RunCommand({"--record", hostile, "--journal", "sqlite:" + (share.dir / "j.sqlite")},
                         &out, &err, true),
              2);
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;

    // Replaces the task with a single question. Боря's result names "Третий", which this task
    // lacks, so his file is left out and the runs below return 1; Аня's lists no questions and
    // still counts.
    WriteFile(share.task, "Вопрос\x1b[31m\r\nда\r\nнет\r\nнет2\r\nнет3\r\n\r\n");
    EXPECT_EQ(RunCommand({"--items", share.task, share.dir / "сеть/7кл"}, &out, &err, true), 1);
    EXPECT_NE(out.find("1;Вопрос\\x1b[31m;"), std::string::npos) << out;
    EXPECT_EQ(RunCommand({"--items", share.task, share.dir / "сеть/7кл"}, &out, &err), 1);
    EXPECT_NE(out.find("1;Вопрос\x1b[31m;"), std::string::npos) << "a file keeps the bytes";
}

TEST(RecordCommand, RecordsEachResultOnceWithTheTaskAndSaysHowManyAreNew) {
    Share share;
    const std::string journal = "sqlite:" + (share.dir / "журнал.sqlite");
    std::string out;
    std::string err;
    EXPECT_EQ(
        RunCommand({"--record", share.dir / "сеть", "--task", share.task, "--journal", journal},
                   &out, &err),
        0)
        << err;
    // Five of the six files: Дима's is no result, and Егор's is recorded although it doesn't fit
    // the task.
    EXPECT_EQ(out, "Журнал " + (share.dir / "журнал.sqlite") + ": новых записей 5\n");
    // The same files again without --task: results already in the journal are recognised and not
    // added twice.
    EXPECT_EQ(RunCommand({"--record", share.dir / "сеть", "--journal", journal}, &out, &err), 0);
    EXPECT_EQ(out, "Журнал " + (share.dir / "журнал.sqlite") + ": новых записей 0\n");
    // A pupil saves again: one new entry, the old one kept, the class's last task taken.
    WriteFile(share.dir / "сеть/7кл/Боря.txt", "Ваша оценка - 5\r\n");
    EXPECT_EQ(RunCommand({"--record", share.dir / "сеть", "8кл", "7кл", "--journal", journal}, &out,
                         &err),
              0);
    EXPECT_EQ(out, "Журнал " + (share.dir / "журнал.sqlite") + ": новых записей 1\n");
    const auto entries = teaching::OpenJournal(journal)->Entries("7кл");
    // Аня's one entry and Боря's two, the older kept beside the newer. The newest was recorded
    // without --task, so the loop below also checks that it took over the task's name.
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries) {
        ASSERT_NE(entry.task, nullptr) << entry.pupil;
        EXPECT_EQ(entry.task->name, "задание.txt");
    }
    const auto eighth = teaching::OpenJournal(journal)->Entries("8кл");
    ASSERT_EQ(eighth.size(), 3u) << "the file that is not a result is not recorded";
    for (const auto& entry : eighth) {
        SCOPED_TRACE(entry.pupil);
        // Compares two truth values, so it fails both if Егор has a task and if Вера or Гоша has
        // none.
        EXPECT_EQ(entry.task == nullptr, entry.pupil == "Егор")
            << "Егор answered a question the task does not hold";
    }

    // A class missing from the share, then a missing share: both end with status 2.
    EXPECT_EQ(
        RunCommand({"--record", share.dir / "сеть", "11кл", "--journal", journal}, &out, &err), 2);
    EXPECT_EQ(RunCommand({"--record", share.dir / "нет", "--journal", journal}, &out, &err), 2);
    // A password written into the journal's address is refused, and the message must not repeat
    // it, since error output may end up on a screen or in a log.
    EXPECT_EQ(RunCommand({"--record", share.dir / "сеть", "--journal", "postgresql:password=x"},
                         &out, &err),
              2);
    EXPECT_EQ(err.find("password=x"), std::string::npos) << err;
    // The file PostgreSQL takes a password from only when no one else may read it.
    EXPECT_NE(err.find("~/.pgpass (права 600)"), std::string::npos) << err;
    // Wrong use of the command line: --journal without a value, then two commands at once.
    EXPECT_EQ(RunCommand({"--record", share.dir / "сеть", "--journal"}, &out, &err), 2);
    EXPECT_EQ(RunCommand({"--record", "--items", share.dir / "сеть"}, &out, &err), 2);

    // A class folder that may not be listed: the other class is recorded, and the status says so.
    const std::string shared = share.dir / "общий";
    // The journal gets a folder open to all, because the unprivileged user has to create its file
    // there. 0755 lets that user through the temporary folder, and 0733 takes away only the right
    // to list 8кл. Root would ignore these bits, so the command has to run as someone else.
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    ::chmod(share.dir.Path().c_str(), 0755);
    ::chmod((share.dir / "сеть/8кл").c_str(), 0733);
    const std::string seen = testsupport::AsUnprivileged([&] {
        const int status = RunCommand(
            {"--record", share.dir / "сеть", "7кл", "8кл", "--journal", "sqlite:" + shared + "/ж"},
            &out, &err);
        return std::to_string(status) + " " + out;
    });
    // Status 2 reports the unlisted class, yet Аня and Боря from 7кл are both new in this fresh
    // journal.
    EXPECT_EQ(seen, "2 Журнал " + shared + "/ж: новых записей 2\n");
}

TEST(JournalRegister, PupilsAgainstLessonsWithTheirMarks) {
    // One task object is shared by the entries that have a task, so they agree on its name.
    auto task =
        std::make_shared<const teaching::JournalTask>(teaching::JournalTask{"Дроби.txt", {"в"}});
    auto entry = [&](const char* pupil, int mark, std::int64_t saved, bool withTask) {
        teaching::JournalEntry e;
        e.pupil = pupil;
        e.mark = mark;
        e.savedSeconds = saved;
        if (withTask)
            e.task = task;
        return e;
    };
    // 1'800'000'000 is 15.01.2027 08:00 UTC; a day later the next lesson.
    const std::int64_t day1 = 1'800'000'000;
    const std::int64_t day2 = day1 + 86400;
    // Петров comes before Иванов here, while the register is expected to sort pupils by name.
    // Петров has two results in the same lesson, and the second day has one result without a task
    // and one with it.
    const std::vector<teaching::JournalEntry> entries = {
        entry("Петров", 3, day1, true),       entry("Иванов", 4, day1 + 60, true),
        entry("Петров", 5, day1 + 600, true), entry("Иванов", 2, day2, false),
        entry("Сидоров", 4, day2 + 60, true),
    };
    const teaching::JournalRegister r = teaching::MakeRegister("7кл", entries);
    EXPECT_EQ(r.pupils, (std::vector<std::string>{"Иванов", "Петров", "Сидоров"}));
    // A lesson is a day together with a task. The second day therefore makes two lessons, first
    // the one without a task and then "Дроби.txt".
    ASSERT_EQ(r.lessons.size(), 3u);
    EXPECT_EQ(r.lessons[0].task, "Дроби.txt");
    EXPECT_EQ(r.lessons[1].task, "");
    EXPECT_EQ(r.lessons[2].task, "Дроби.txt");
    // The day is compared with that of another register made from the same moment, so the test
    // doesn't depend on how a day is written or on the time zone.
    EXPECT_EQ(r.lessons[0].day,
              teaching::MakeRegister("", {entry("x", 5, day1, false)}).lessons[0].day);
    // Marks are indexed by pupil, then by lesson. Row 1 is Петров, whose two marks stay in one
    // cell in the order they were saved.
    EXPECT_EQ(teaching::MarksText(r.marks[1][0]), "3 5");
    EXPECT_EQ(teaching::MarksText(r.marks[0][0]), "4");
    EXPECT_EQ(teaching::MarksText(r.marks[0][1]), "2");
    EXPECT_EQ(teaching::MarksText(r.marks[2][2]), "4");
    EXPECT_TRUE(r.marks[2][0].empty());
    // (3 + 5) / 2 for Петров, and (4 + 2) / 2 for Иванов across two lessons: each mark counts
    // once, with one decimal.
    EXPECT_EQ(teaching::AverageText(r, 1), "4,0");
    EXPECT_EQ(teaching::AverageText(r, 0), "3,0");
    // Positions in the entries passed in, grouped by pupil: Петров's are the first and the third.
    EXPECT_EQ(r.entries[1], (std::vector<std::size_t>{0, 2}));
    const std::string csv = teaching::RegisterCsv(r);
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    // A lesson's heading is its task and day, with "Без задания" standing in for an empty task
    // name.
    EXPECT_NE(
        csv.find("Класс;Ученик;Дроби.txt, " + r.lessons[0].day + ";Без задания, " +
                 r.lessons[1].day + ";Дроби.txt, " + r.lessons[2].day + ";Средняя оценка\r\n"),
        std::string::npos)
        << csv;
    // Lessons Петров has no mark for stay as empty fields, so the average remains under its own
    // heading.
    EXPECT_NE(csv.find("7кл;Петров;3 5;;;4,0\r\n"), std::string::npos) << csv;
}

}  // namespace
