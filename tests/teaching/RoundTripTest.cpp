// The round trip: a task in every encoding the loader knows, taken and saved by the pupil's own
// engine, then read back by the results reader with its pupil, mark and wrong questions exactly
// as the pupil saw them, and matched against the same task.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/CodePage.h"
#include "teaching/Results.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::Question;

// The recording view that also keeps the list of wrong answers the pupil was shown.
class PupilView : public testsupport::RecordingView {
  public:
    // Holds the last list only, since a later call replaces it. The texts are kept as the engine
    // passed them, bytes that are not UTF-8 included, so the comparison has to mend them first.
    std::vector<std::string> shownErrors;
    std::string shownResult;
    void ShowErrorList(const std::vector<std::string>& texts) override {
        shownErrors = texts;
        // The base still gets the call, so its own recording goes on beside this copy.
        RecordingView::ShowErrorList(texts);
    }
    void ShowResultLine(const std::string& text) override {
        shownResult = text;
        RecordingView::ShowResultLine(text);
    }
};

// The right answer stands first and the three wrong ones are alike. The last field stays empty.
Question Q(std::string text) {
    return {std::move(text), "да", "нет", "нет", "нет", ""};
}

// The result is dereferenced unchecked, so the text must have a form in code page 1251. The rows
// with U+FEFF or a raw byte 0xA4 therefore do not come through here.
std::string Cp1251(const std::string& utf8) {
    return *platform::Utf8ToCp1251(utf8);
}

// The same questions with their answers in code page 1251.
std::vector<Question> InCp1251(std::vector<Question> questions) {
    for (Question& q : questions) {
        // The sixth field is not converted; Q leaves it empty.
        for (std::string* field : {&q.text, &q.correct, &q.wrong1, &q.wrong2, &q.wrong3})
            *field = Cp1251(*field);
    }
    return questions;
}

// An aggregate, so a row may leave out the name and get the default.
struct Trip {
    const char* what;
    std::string task;          // the task file's bytes
    // There must be as many entries as the task has questions, because the test presses one button
    // for each entry.
    std::vector<int> answers;  // the buttons pressed, one a question: 4 is right (every draw 0)
    std::string name = "Иванов";
};

// The UTF-8 form of U+FEFF. Put before a whole file it is the byte-order mark; put inside Q it is
// part of the question's text.
const std::string kMark = "\xEF\xBB\xBF";

// Expected values come from what the view was shown and from the buttons pressed, not from
// constants. Each trip has its own directory, so exactly one result can be in the class folder.
TEST(RoundTrip, EverySaveOfThePupilsProgramReadsBackAsThePupilSawIt) {
    const std::vector<Question> cyrillic = {Q("Столица Франции?"), Q("Сколько будет 2 + 2?"),
                                            Q("Кто написал «Муму»?")};
    const std::vector<Trip> trips = {
        {"code page 1251", testsupport::TaskBytes(InCp1251(cyrillic)), {1, 2, 3}},
        {"code page 1251, one wrong", testsupport::TaskBytes(InCp1251(cyrillic)), {4, 1, 4}},
        {"code page 1251, none wrong", testsupport::TaskBytes(InCp1251(cyrillic)), {4, 4, 4}},
        {"plain ASCII (code page 1251)", testsupport::TaskBytes({Q("2+2?"), Q("3*3?")}), {1, 1}},
        {"UTF-8", testsupport::TaskBytes(cyrillic), {1, 4, 2}},
        {"UTF-8 with a mark", kMark + testsupport::TaskBytes(cyrillic), {1, 2, 3}},
        {"UTF-8 with a mark and a byte that is not UTF-8",
         kMark + testsupport::TaskBytes(
                     {Q("Столица Франции?"), Q("Цена: 100 \xA4?"), Q("Кто написал «Муму»?")}),
         {1, 1, 4}},
        {"question 1 beginning with U+FEFF after the mark",
         kMark + testsupport::TaskBytes({Q(kMark + "Столица Франции?"), Q("Второй?")}),
         {1, 1}},
        {"question 1 beginning with U+FEFF, UTF-8 without a mark",
         testsupport::TaskBytes({Q("Второй?"), Q(kMark + "Столица?")}),
         {2, 3}},
        {"code page 1251 texts holding a lone LF",
         testsupport::TaskBytes(InCp1251({Q("Первая строка\nвторая строка"), Q("\n")})),
         {1, 1}},
        {"UTF-8 texts holding a lone LF",
         testsupport::TaskBytes({Q("Первая строка\nвторая строка"), Q("Столица?\n")}),
         {1, 1}},
        {"an empty question", testsupport::TaskBytes(InCp1251({Q(""), Q("Вопрос")})), {1, 1}},
        {"a question that reads like the result line",
         testsupport::TaskBytes({Q("Ваша оценка - 5"), Q("Вопрос")}),
         {1, 4}},
        {"a name a pupil chose", testsupport::TaskBytes(cyrillic), {1, 4, 4}, "<b>Петров <i>5"},
    };
    for (const Trip& trip : trips) {
        SCOPED_TRACE(trip.what);
        const testsupport::TempDir dir;
        // The engine is given only "net" and "teacher", while the reader gets this whole path, so
        // its last part must be the folder the engine saves under.
        const std::string share = dir / "net/teacher/сеть";
        std::filesystem::create_directories(share + "/7кл");
        const std::string taskPath = dir / "task.txt";
        testsupport::WriteFile(taskPath, trip.task);

        PupilView view;
        engine::Dependencies deps;
        // A constant draw keeps the right answer on button 4, which the answers of every trip rely
        // on.
        deps.draw = [](std::int32_t) { return 0; };
        deps.clock = [] { return platform::TimeOfDay{10, 20, 30, 400}; };
        // The view is declared before the engine and so outlives it. The dependencies are moved
        // from here and must not be used again.
        engine::Engine engine(view, engine::Settings{dir / "net", "teacher"}, std::move(deps));
        engine.SetTaskFilePath(taskPath);
        engine.StartTest();
        engine.SetStudentName(trip.name);
        engine.SetStudentClass("7кл");
        std::vector<int> wrongNumbers;
        for (std::size_t q = 0; q < trip.answers.size(); ++q) {
            engine.AnswerQuestion(trip.answers[q]);
            // Buttons 4, 1, 4 give the list {2}: the index counts from 0, question numbers from 1.
            // This relies on questions being asked in file order.
            if (trip.answers[q] != 4)
                wrongNumbers.push_back(static_cast<int>(q) + 1);
        }
        engine.SaveResult();
        // The mark is the single last character. With an empty line the length wraps round to
        // npos, the prefix is empty and the assertion ends the test before back() is reached.
        ASSERT_EQ(view.shownResult.substr(0, view.shownResult.size() - 1), "Ваша оценка - ");
        const int mark = view.shownResult.back() - '0';

        teaching::ResultsReader reader;
        const teaching::ClassResults results = *reader.ReadClass(share, "7кл");
        // Needed before front(), and it makes index 0 below this pupil.
        ASSERT_EQ(results.pupils.size(), 1u);
        const teaching::PupilResult& pupil = results.pupils.front();
        EXPECT_EQ(teaching::PupilDisplayName(pupil), trip.name);
        // Stops here with the reader's own reason, because the mark and wrong questions are read
        // only from a result.
        ASSERT_TRUE(pupil.IsResult()) << teaching::ProblemText(pupil);
        EXPECT_EQ(pupil.Mark(), mark);
        std::vector<std::string> seen;
        // In the trip with byte 0xA4 the task's text is not valid UTF-8, so the reader's text is
        // compared with the mended form.
        for (const std::string& text : view.shownErrors)
            seen.push_back(platform::MendUtf8(text));
        EXPECT_EQ(
            std::vector<std::string>(pupil.WrongQuestions().begin(), pupil.WrongQuestions().end()),
            seen);

        // The task file is read afresh, apart from the engine's copy.
        const teaching::TaskMatch match =
            teaching::MatchTask(teaching::ReadTaskQuestions(taskPath), results);
        EXPECT_TRUE(match.Belongs(0)) << teaching::ProblemText(pupil);
        EXPECT_EQ(match.numbers[0], wrongNumbers);
        // A pupil with no wrong answers counts too: the trip 4, 4, 4 also expects 1.
        EXPECT_EQ(match.counted, 1);
    }
}

// A file a person changed by hand in an editor that puts a byte-order mark in front: its first
// line still matches the task's question.
TEST(RoundTrip, AMarkAnEditorPutBeforeTheFirstLineIsNotPartOfTheQuestion) {
    const testsupport::TempDir dir;
    const std::string share = dir / "сеть";
    std::filesystem::create_directories(share + "/7кл");
    // The result is written by hand, without the engine: two wrong questions, then the result
    // line. Were the mark kept as text, the first line would differ from "Первый?" by three bytes
    // and not match.
    testsupport::WriteFile(share + "/7кл/Иванов.txt",
                           kMark + "Первый?\r\nВторой?\r\nВаша оценка - 3\r\n");
    // The third question is absent from the result, so the match must pick out 1 and 2 and not
    // simply number the whole task.
    testsupport::WriteFile(dir / "task.txt",
                           testsupport::TaskBytes({Q("Первый?"), Q("Второй?"), Q("Третий?")}));
    teaching::ResultsReader reader;
    const teaching::ClassResults results = *reader.ReadClass(share, "7кл");
    const teaching::TaskMatch match =
        teaching::MatchTask(teaching::ReadTaskQuestions(dir / "task.txt"), results);
    EXPECT_TRUE(match.Belongs(0));
    // The inner parentheses keep the macro from splitting its argument at the comma in the braces.
    EXPECT_EQ(match.numbers[0], (std::vector<int>{1, 2}));
}

}  // namespace
