#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "tests/engine/EngineFixture.h"

using testsupport::EngineTest;
using testsupport::Question;
using testsupport::TaskBytes;

namespace {

const std::vector<Question> kThree = {
    {"q1", "a1", "b1", "c1", "d1", "a.bmp"},
    {"q2", "a2", "b2", "c2", "d2", "b.bmp"},
    {"q3", "a3", "b3", "c3", "d3", ""},
};

// With every draw 0 the correct answer is on button 4.
constexpr int kRight = 4;
constexpr int kWrong = 1;

}  // namespace

TEST_F(EngineTest, OneWholeTestCallsTheViewInOrder) {
    Start(TaskBytes(kThree));
    EXPECT_EQ(view.Joined(),
              "ShowQuestionText(q1)\nShowAnswer(1, b1)\nShowAnswer(2, c1)\nShowAnswer(3, d1)\n"
              "ShowAnswer(4, a1)\nShowPicture(" +
                  dir.Path() + "/a.bmp, " + dir.Path() +
                  "/a.bmp)\nClearResult\n"
                  "ShowAnswerButtons\nAskStudentData\nShowAnswersHeading\n");
    EXPECT_TRUE(engine().Run().TestRunning);
    EXPECT_EQ(engine().TaskFolder(), dir.Path() + "/");

    view.Clear();
    engine().AnswerQuestion(kRight);
    EXPECT_EQ(view.Joined(),
              "ShowQuestionText(q2)\nShowAnswer(1, b2)\nShowAnswer(2, c2)\nShowAnswer(3, d2)\n"
              "ShowAnswer(4, a2)\nShowPicture(b.bmp, b.bmp)\n");
    view.Clear();
    engine().AnswerQuestion(kWrong);
    EXPECT_EQ(view.Joined(),
              "ShowQuestionText(q3)\nShowAnswer(1, b3)\nShowAnswer(2, c3)\nShowAnswer(3, d3)\n"
              "ShowAnswer(4, a3)\nHidePicture\n");
    view.Clear();
    engine().AnswerQuestion(2);
    const std::string finish =
        "ShowQuestionText()\nShowResultLine(Ваша оценка - 2)\n"
        "ShowStatistics(Количество вопросов - 3   Количестов ошибок - 2)\n"
        "ShowErrorList(q2|q3)\nShowSaveButton\n";
    EXPECT_EQ(view.Joined(), finish);
    const auto& run = engine().Run();
    EXPECT_FALSE(run.TestRunning);
    EXPECT_EQ(run.CorrectCount, 1);
    EXPECT_EQ(run.ErrorCount, 2);
    EXPECT_EQ(run.CurrentQuestion, 3);
    EXPECT_EQ(run.Percent, 33.33);
    EXPECT_EQ(run.ResultLine, "Ваша оценка - 2");

    // A click after the result counts nothing and shows the same result again.
    view.Clear();
    engine().AnswerQuestion(kRight);
    EXPECT_EQ(view.Joined(), finish);
    EXPECT_EQ(engine().Run().CorrectCount, 1);
    EXPECT_EQ(engine().Run().ErrorCount, 2);
}

TEST_F(EngineTest, MarksThreeToFiveSetTheirColorAndNoWrongAnswerShowsNoList) {
    Start(TaskBytes({kThree[2]}));
    view.Clear();
    engine().AnswerQuestion(kRight);
    EXPECT_EQ(view.Joined(),
              "SetResultColor(255,0,0)\nShowQuestionText()\nShowResultLine(Ваша оценка - 5)\n"
              "ShowStatistics(Количество вопросов - 1   Количестов ошибок - 0)\nShowSaveButton\n");
}

TEST_F(EngineTest, NoticesWhenThereIsNoTaskToStart) {
    struct Case {
        const char* name;
        std::string path;
        std::string notice;
    };
    std::filesystem::create_directory(dir / "folder");
    WriteTask("empty.txt", "");
    WriteTask("ctrlz.txt",
              "\x1A"
              "q\r\n");
    const Case cases[] = {
        {"nothing chosen", "", "Укажите файл с заданием!!!"},
        {"file gone", dir / "gone.txt", "Не правильно указан файл с заданием!!!"},
        {"a folder", dir / "folder", "Не правильно указан файл с заданием!!!"},
        {"no question in it", dir / "empty.txt", "В файле с заданием нет вопросов!!!"},
        {"byte 26 first", dir / "ctrlz.txt", "В файле с заданием нет вопросов!!!"},
    };
    for (const auto& c : cases) {
        view.Clear();
        engine().SetTaskFilePath(c.path);
        engine().StartTest();
        EXPECT_EQ(view.Joined(), "ShowNotice(" + c.notice + ")\n") << c.name;
        EXPECT_FALSE(engine().Run().TestRunning) << c.name;
        EXPECT_EQ(engine().Run().CurrentQuestion, 0) << c.name;
    }
}

TEST_F(EngineTest, FirstPictureFailingStopsTheStartAfterQuestionOne) {
    Start(TaskBytes(kThree));
    engine().AnswerQuestion(kWrong);  // a running test with one wrong answer
    view.Clear();
    view.loadPicture = [](const std::string& path) {
        throw platform::EFOpenError("Cannot open file " + path);
    };
    EXPECT_THROW(engine().StartTest(), platform::EFOpenError);
    EXPECT_EQ(view.Joined(),
              "ShowQuestionText(q1)\nShowAnswer(1, b1)\nShowAnswer(2, c1)\nShowAnswer(3, d1)\n"
              "ShowAnswer(4, a1)\nShowPicture(" +
                  dir.Path() + "/a.bmp, " + dir.Path() + "/a.bmp)\n");
    // The counts and the flag are those of the interrupted test; the dialog was not opened.
    EXPECT_TRUE(engine().Run().TestRunning);
    EXPECT_EQ(engine().Run().ErrorCount, 1);
    EXPECT_EQ(engine().Run().CurrentQuestion, 1);

    // The new task's test has not started: no click counts for it or shows anything.
    view.Clear();
    for (int n = 1; n <= 4; ++n)
        engine().AnswerQuestion(n);
    EXPECT_EQ(view.Joined(), "");
    EXPECT_EQ(engine().Run().CorrectCount, 0);
    EXPECT_EQ(engine().Run().ErrorCount, 1);
    EXPECT_EQ(engine().Run().CurrentQuestion, 1);

    // Once the picture loads, the test starts and counts from 0.
    view.loadPicture = nullptr;
    engine().StartTest();
    engine().AnswerQuestion(kRight);
    EXPECT_EQ(engine().Run().CorrectCount, 1);
    EXPECT_EQ(engine().Run().ErrorCount, 0);
}

// The answer is counted once, the question on screen is the one the next click answers, and
// the picture area is emptied; the test runs to its end with every question counted once.
TEST_F(EngineTest, LaterPictureFailingEmptiesTheAreaAndTheTestGoesOn) {
    Start(TaskBytes(kThree));
    view.Clear();
    view.loadPicture = [](const std::string& path) {
        if (path == "b.bmp")
            throw platform::EInvalidGraphic("Bitmap image is not valid");
    };
    EXPECT_THROW(engine().AnswerQuestion(kRight), platform::EInvalidGraphic);
    EXPECT_EQ(view.Joined(),
              "ShowQuestionText(q2)\nShowAnswer(1, b2)\nShowAnswer(2, c2)\nShowAnswer(3, d2)\n"
              "ShowAnswer(4, a2)\nShowPicture(b.bmp, b.bmp)\nClearPicture\n");
    EXPECT_EQ(engine().Run().CorrectCount, 1);
    EXPECT_EQ(engine().Run().CurrentQuestion, 2);
    EXPECT_TRUE(engine().Run().TestRunning);

    engine().AnswerQuestion(kWrong);  // q2
    EXPECT_EQ(engine().Run().CurrentQuestion, 3);
    engine().AnswerQuestion(kWrong);  // q3, the last
    const auto& run = engine().Run();
    EXPECT_FALSE(run.TestRunning);
    EXPECT_EQ(run.CorrectCount, 1);
    EXPECT_EQ(run.ErrorCount, 2);
    EXPECT_EQ(run.CorrectCount + run.ErrorCount, engine().Store().QuestionCount());
    EXPECT_EQ(view.calls[view.calls.size() - 2], "ShowErrorList(q2|q3)");
    EXPECT_EQ(view.calls.back(), "ShowSaveButton");
}

TEST_F(EngineTest, RestartingCountsFromZero) {
    Start(TaskBytes(kThree));
    engine().AnswerQuestion(kWrong);
    engine().AnswerQuestion(kWrong);
    engine().StartTest();
    EXPECT_EQ(engine().Run().ErrorCount, 0);
    EXPECT_EQ(engine().Run().CurrentQuestion, 1);
    engine().AnswerQuestion(kRight);
    engine().AnswerQuestion(kWrong);
    EXPECT_EQ(engine().Run().ErrorCount, 1);
    EXPECT_EQ(engine().Run().ErrorList[0], "q2");
}

TEST_F(EngineTest, AfterAFailedLoadClicksChangeNothing) {
    Start(TaskBytes(kThree));
    engine().AnswerQuestion(kWrong);
    engine().SetTaskFilePath("/proc/self/mem");  // opens, then fails to read
    EXPECT_THROW(engine().StartTest(), platform::EInOutError);
    const auto before = engine().Run();
    view.Clear();
    for (int n = 1; n <= 4; ++n)
        engine().AnswerQuestion(n);
    EXPECT_EQ(view.Joined(), "");
    EXPECT_EQ(engine().Run().ErrorCount, before.ErrorCount);
    EXPECT_EQ(engine().Run().CorrectCount, before.CorrectCount);
    EXPECT_EQ(engine().Run().CurrentQuestion, before.CurrentQuestion);
}

TEST_F(EngineTest, ReleaseEmptiesTheLists) {
    Start(TaskBytes(kThree));
    engine().ReleaseTask();
    EXPECT_TRUE(engine().Permutation().empty());
    EXPECT_TRUE(engine().Run().ErrorList.empty());
    EXPECT_EQ(engine().Store().QuestionCount(), 0);

    // With nothing left to read, an answer shows nothing and counts nothing.
    const engine::TestRun before = engine().Run();
    view.Clear();
    engine().AnswerQuestion(kRight);
    EXPECT_EQ(view.Joined(), "");
    EXPECT_EQ(engine().Run().CurrentQuestion, before.CurrentQuestion);
    EXPECT_EQ(engine().Run().CorrectCount, before.CorrectCount);
    EXPECT_EQ(engine().Run().ErrorCount, before.ErrorCount);
    EXPECT_EQ(engine().Run().ChosenAnswer, before.ChosenAnswer);
}

// Question 1's name is joined to the task's folder as it is, also when it starts from the root
// or names a network share: the picture is looked for inside the task's folder.
TEST_F(EngineTest, Question1NamedByAnAbsoluteOrNetworkPathIsLookedUpInTheTaskFolder) {
    std::filesystem::create_directories(dir / "pics");
    testsupport::WriteFile(dir / "pics/two.bmp", "");
    const std::string folder = dir.Path() + "/";
    const struct {
        const char* name;
        std::string path;   // opened
        std::string shown;  // named in the error texts
    } cases[] = {
        {"\\pics\\two.bmp", folder + "/pics/two.bmp", folder + "\\pics\\two.bmp"},
        {"/pics/TWO.bmp", folder + "pics/two.bmp", folder + "/pics/TWO.bmp"},
        {"\\\\teacher\\tests\\3.wmf", folder + "//teacher/tests/3.wmf",
         folder + "\\\\teacher\\tests\\3.wmf"},
    };
    for (const auto& c : cases) {
        view.Clear();
        Start(TaskBytes({{"q1", "a", "b", "c", "d", c.name}}));
        ASSERT_GT(view.calls.size(), 5u) << c.name;
        EXPECT_EQ(view.calls[5], "ShowPicture(" + c.path + ", " + c.shown + ")") << c.name;
    }
}

TEST_F(EngineTest, PicturePathsFollowTheTaskFolderAndTheCurrentFolder) {
    // Question 1 from the task's folder, matched without regard to case; question 2 by its
    // name as written, with Windows separators; a network name under the network root.
    std::filesystem::create_directories(dir / "pics");
    testsupport::WriteFile(dir / "pics/Рис1.BMP", "");
    Start(TaskBytes({{"q1", "a", "b", "c", "d", "PICS\\\xF0\xE8\xF1\x31.bmp"},
                     {"q2", "a", "b", "c", "d", "pics\\two.bmp"},
                     {"q3", "a", "b", "c", "d", "\\\\teacher\\tests\\3.wmf"}}));
    // Each is loaded from the path found and named, in the error texts, as the task writes it.
    EXPECT_EQ(view.calls[5],
              "ShowPicture(" + dir.Path() + "/pics/Рис1.BMP, " + dir.Path() + "/PICS\\рис1.bmp)");
    view.Clear();
    engine().AnswerQuestion(kRight);
    EXPECT_EQ(view.calls.back(), "ShowPicture(pics/two.bmp, pics\\two.bmp)");
    engine().AnswerQuestion(kRight);
    EXPECT_EQ(view.calls.back(),
              "ShowPicture(" + dir.Path() + "/net/teacher/tests/3.wmf, \\\\teacher\\tests\\3.wmf)");
}
