// The table of journal cases, run against every database (the program that links this file says
// which, through MakePlace).
#include <gtest/gtest.h>

#include <algorithm>

#include "teaching/Journal.h"
#include "tests/journal/JournalCases.h"

// The pupil's name is the file name less its last four bytes, so "Иванов.txt" gives "Иванов". The
// wrong questions are packed into one text together with the place where each begins, the form
// that ResultLines takes.
teaching::PupilResult journaltest::Pupil(const std::string& file, int mark,
                                         std::vector<std::string> wrong, std::int64_t saved,
                                         std::string owner) {
    teaching::PupilResult pupil;
    pupil.fileName = file;
    pupil.pupil = file.substr(0, file.size() - 4);
    pupil.owner = std::move(owner);
    pupil.savedSeconds = saved;
    pupil.savedNanoseconds = 250;
    teaching::ParsedResult parsed;
    parsed.mark = mark;
    std::string text;
    std::vector<std::uint32_t> starts;
    // The start is noted before the question is added: {"a", "b"} gives the text "a\r\nb\r\n" and
    // the starts 0 and 3. With no wrong questions both stay empty.
    for (const std::string& question : wrong) {
        starts.push_back(static_cast<std::uint32_t>(text.size()));
        text += question + "\r\n";
    }
    parsed.wrongQuestions = teaching::ResultLines(std::move(text), std::move(starts));
    pupil.SetParsed(std::move(parsed));
    return pupil;
}

teaching::ClassResults journaltest::Class(const std::string& name,
                                          std::vector<teaching::PupilResult> pupils) {
    teaching::ClassResults results;
    results.folder = name;
    results.name = name;
    results.pupils = std::move(pupils);
    return results;
}

namespace {

using teaching::ClassResults;
using teaching::JournalEntry;
using teaching::JournalRecord;
using teaching::JournalTask;
using teaching::ParsedResult;
using teaching::PupilResult;
using teaching::TaskQuestions;

using journaltest::Class;
using journaltest::Pupil;

// The path is a full one, while the first case expects just "Дроби.txt" back from the journal. The
// third question carries quotes and SQL, so a text pasted into a statement instead of bound to it
// would break that case.
const TaskQuestions kTask{"/школа/задания/Дроби.txt",
                          {"Сколько будет 1/2 + 1/4?", "Что больше: 2/3 или 3/5?",
                           "Вопрос с \"кавычками\" и '); DROP TABLE entries; --"}};

class JournalCase : public ::testing::Test {
  protected:
    void SetUp() override {
        place_ = journaltest::MakePlace();
        // GTEST_SKIP leaves SetUp and the test body is then not run, so the cases use journal_
        // without checking it for null.
        if (place_ == nullptr)
            GTEST_SKIP() << "no database";
        journal_ = place_->Open();
    }
    // Members are destroyed in reverse order, so the journal is closed before the place that holds
    // its database goes.
    std::unique_ptr<journaltest::JournalPlace> place_;
    std::unique_ptr<teaching::Journal> journal_;
};

TEST_F(JournalCase, KeepsEveryFieldOfAResultAndItsTaskAsItWas) {
    const ClassResults results =
        Class("7кл", {Pupil("Иванов.txt", 4, {kTask.texts[2]}, 1'800'000'000, "ivanov"),
                      Pupil("Петрова.txt", 5, {}, 1'800'000'060, "petrova")});
    EXPECT_EQ(teaching::RecordClass(*journal_, results, &kTask, 1'800'000'100), 2);

    // Read through a second journal object, so that the values come from the database and not from
    // anything the first one may remember.
    const std::vector<JournalEntry> entries = place_->Open()->Entries("7кл");
    ASSERT_EQ(entries.size(), 2u);
    const JournalEntry& first = entries[0];
    EXPECT_EQ(first.className, "7кл");
    EXPECT_EQ(first.fileName, "Иванов.txt");
    EXPECT_EQ(first.pupil, "Иванов");
    EXPECT_EQ(first.owner, "ivanov");
    EXPECT_EQ(first.mark, 4);
    EXPECT_EQ(first.wrongQuestions, std::vector<std::string>{kTask.texts[2]});
    EXPECT_EQ(first.savedSeconds, 1'800'000'000);
    EXPECT_EQ(first.savedNanoseconds, 250);
    EXPECT_EQ(first.firstSeenSeconds, 1'800'000'100);
    ASSERT_NE(first.task, nullptr);
    EXPECT_EQ(*first.task, (JournalTask{"Дроби.txt", kTask.texts}));
    EXPECT_EQ(entries[1].pupil, "Петрова");
    EXPECT_TRUE(entries[1].wrongQuestions.empty());
    // This compares pointers, not texts: Entries has to hand out one JournalTask object for both,
    // even though the second pupil got nothing wrong.
    EXPECT_EQ(entries[1].task, first.task) << "one task, shared by its entries";
}

TEST_F(JournalCase, TheSameFileIsOneEntryAnOverwrittenOneANewEntryAndTheOldOneStays) {
    struct Step {
        const char* what;
        PupilResult pupil;
        int added;
        std::size_t entries;
    };
    // The rows build on each other in one journal, so their order matters. A row adds an entry
    // when it differs from those before it in file, time or content: the count goes 1, 1, 2, 3, 4
    // and stays at 4 when the first result comes back.
    const Step steps[] = {
        {"first seen", Pupil("Иванов.txt", 3, {"a", "b"}, 100), 1, 1},
        {"seen again", Pupil("Иванов.txt", 3, {"a", "b"}, 100), 0, 1},
        {"saved anew, the same answers", Pupil("Иванов.txt", 3, {"a", "b"}, 200), 1, 2},
        {"the same time, other content", Pupil("Иванов.txt", 5, {}, 200), 1, 3},
        {"another pupil at that time", Pupil("Сидоров.txt", 3, {"a", "b"}, 200), 1, 4},
        {"the first one again", Pupil("Иванов.txt", 3, {"a", "b"}, 100), 0, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(teaching::RecordClass(*journal_, Class("8кл", {step.pupil}), nullptr, 1000),
                  step.added);
        EXPECT_EQ(journal_->Entries("8кл").size(), step.entries);
    }
    const std::vector<JournalEntry> entries = journal_->Entries("8кл");
    EXPECT_EQ(entries.front().wrongQuestions, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(entries.front().savedSeconds, 100);
}

TEST_F(JournalCase, AnEditedTaskIsANewTaskAndTheOldEntriesKeepTheirQuestions) {
    teaching::RecordClass(*journal_, Class("9кл", {Pupil("А.txt", 4, {kTask.texts[0]}, 100)}),
                          &kTask, 150);
    // The copy keeps the file's name and changes one question, so the texts alone tell the two
    // tasks apart.
    TaskQuestions edited = kTask;
    edited.texts[0] = "Сколько будет 1/2 + 1/3?";
    teaching::RecordClass(*journal_, Class("9кл", {Pupil("Б.txt", 4, {edited.texts[0]}, 200)}),
                          &edited, 250);
    const std::vector<JournalEntry> entries = journal_->Entries("9кл");
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[0].task && entries[1].task);
    EXPECT_EQ(entries[0].task->questions, kTask.texts);
    EXPECT_EQ(entries[1].task->questions, edited.texts);
    EXPECT_EQ(journal_->LastTask("9кл")->questions, edited.texts);
}

TEST_F(JournalCase, AResultGetsTheClassesLastTaskWhenItFitsAndLearnsItsTaskLater) {
    // Recorded with no task known yet.
    const PupilResult early = Pupil("А.txt", 4, {kTask.texts[1]}, 100);
    teaching::RecordClass(*journal_, Class("10кл", {early}), nullptr, 110);
    EXPECT_EQ(journal_->Entries("10кл").front().task, nullptr);
    EXPECT_FALSE(journal_->LastTask("10кл"));
    // The teacher chooses the task: the entry learns it, and is still one entry.
    EXPECT_EQ(teaching::RecordClass(*journal_, Class("10кл", {early}), &kTask, 120), 0);
    ASSERT_NE(journal_->Entries("10кл").front().task, nullptr);
    // A timer then records without a task: a result that fits takes the class's last task, one
    // with a question the task does not hold takes none.
    teaching::RecordClass(*journal_,
                          Class("10кл", {Pupil("Б.txt", 3, {kTask.texts[0], kTask.texts[2]}, 130),
                                         Pupil("В.txt", 3, {"Чужой вопрос"}, 130)}),
                          nullptr, 140);
    const std::vector<JournalEntry> entries = journal_->Entries("10кл");
    ASSERT_EQ(entries.size(), 3u);
    for (const JournalEntry& entry : entries) {
        SCOPED_TRACE(entry.pupil);
        // "А" learned its task above, "Б" has both its questions in the class's last task, and "В"
        // has one that is not there, so it alone stays without.
        EXPECT_EQ(entry.task != nullptr, entry.pupil != "В");
    }
}

TEST_F(JournalCase, HostileTextsAreKeptAsTextAndClassesComeInNaturalOrder) {
    // The last name's bytes are not valid UTF-8; in code page 1251 they read "Абв", the name the
    // checks below look for.
    const std::vector<std::string> names = {
        "11кл",         "7кл",
        "10кл",         "Robert'); DROP TABLE entries;--",
        "$1 \\ % _ \"", std::string("\xC0\xE1\xE2", 3),  // a folder written in code page 1251
    };
    for (const std::string& name : names) {
        // The explicit length 3 keeps the NUL inside the string; built from the literal alone it
        // would end after "a".
        const std::string withNul = std::string("a\0b", 3) + name;
        EXPECT_EQ(teaching::RecordClass(
                      *journal_, Class(name, {Pupil("x.txt", 2, {withNul, "строка\nс LF"}, 1)}),
                      nullptr, 2),
                  1);
    }
    // Numbers in names are compared as numbers, so 7 comes before 10 and 11, where a comparison
    // byte by byte would put it after them.
    const std::vector<std::string> expected = {
        "$1 \\ % _ \"", "7кл", "10кл", "11кл", "Robert'); DROP TABLE entries;--", "Абв"};
    std::vector<std::string> classes = journal_->Classes();
    EXPECT_EQ(classes, expected);
    const std::vector<JournalEntry> entries = journal_->Entries("Абв");
    ASSERT_EQ(entries.size(), 1u);
    // The literal is cut after \xBD because "b" is a hex digit and would be taken into the escape.
    // The LF in the second text does not split it into two questions.
    EXPECT_EQ(entries[0].wrongQuestions, (std::vector<std::string>{"a\xEF\xBF\xBD"
                                                                   "bАбв",
                                                                   "строка\nс LF"}))
        << "a NUL becomes U+FFFD; the bytes after it were not valid UTF-8, so the whole line "
           "was read as code page 1251 first";
    EXPECT_TRUE(journal_->Entries("Абв'").empty());
}

TEST_F(JournalCase, TheSchemaIsAtItsVersionAndAnOlderJournalIsBroughtUpToIt) {
    EXPECT_EQ(journal_->SchemaVersion(), teaching::kJournalSchemaVersion);
    teaching::RecordClass(*journal_, Class("7кл", {Pupil("А.txt", 5, {}, 1)}), nullptr, 2);
    // Closed before the tables are changed from outside, so the next Open meets the older schema
    // as a newly started program would.
    journal_.reset();
    // A journal as the first version left it: no indexes yet.
    place_->RunRaw("DROP INDEX entries_by_class");
    place_->RunRaw("DROP INDEX entries_by_task");
    place_->RunRaw("UPDATE schema_version SET version = 1");
    const std::unique_ptr<teaching::Journal> journal = place_->Open();
    // The literal 2 has to move with kJournalSchemaVersion, as does the one in the next case that
    // puts the version back.
    EXPECT_EQ(journal->SchemaVersion(), 2);
    EXPECT_EQ(journal->Entries("7кл").size(), 1u);
    place_->RunRaw("DROP INDEX entries_by_class");  // made again by the step to version 2
}

TEST_F(JournalCase, AJournalOfANewerProgramIsRefusedAndLeftAlone) {
    teaching::RecordClass(*journal_, Class("7кл", {Pupil("А.txt", 5, {}, 1)}), nullptr, 2);
    journal_.reset();
    place_->RunRaw("UPDATE schema_version SET version = 99");
    try {
        place_->Open();
        FAIL() << "opened";
    } catch (const teaching::JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("более новой версией программы (схема 99"),
                  std::string::npos)
            << error.what();
    }
    // With the version put back the entry can be read again, which shows that the refused Open did
    // not remove it.
    place_->RunRaw("UPDATE schema_version SET version = 2");
    EXPECT_EQ(place_->Open()->Entries("7кл").size(), 1u);
}

}  // namespace
