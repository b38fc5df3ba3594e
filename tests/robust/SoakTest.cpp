// Many tests in a row through one engine: tasks of random sizes, some of whose pictures fail,
// random answers, restarts in the middle, now and then a save. After every step the engine's
// test run must match a plain model of the rules, and over the run the peak memory must stay.
// SCHOOLTEST_SOAK_TESTS sets how many tests (500 unless told).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "engine/Engine.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "tests/support/Memory.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

namespace {

struct Question {
    std::string text;
    std::array<std::string, 4> answers;  // the first one is correct
    std::string picture;
};

// The test run as the rules have it, kept beside the engine's.
struct Model {
    std::vector<Question> task;  // the task in the store
    std::int32_t current = 0;
    std::int32_t correct = 0;
    std::int32_t errors = 0;
    std::vector<std::string> errorList;  // slots 1..errors
    bool running = false;
    bool finished = false;  // a result is on screen
    // The loaded task's test has started (its first picture loaded): answers count, and the
    // counts follow the questions.
    bool started = false;
};

class Soak {
  public:
    Soak(const testsupport::TempDir& dir, unsigned seed)
        : dir_(dir),
          random_(seed),
          engine_(view_, engine::Settings{dir / "net", "teacher"}, Deps()) {
        std::filesystem::create_directories(dir / "net/teacher/сеть/7кл");
        engine_.SetStudentName("Сидоров");
        engine_.SetStudentClass("7кл");
        // A picture whose name says so fails half the times it is shown.
        view_.loadPicture = [this](const std::string& path) {
            if (path.find("bad") != std::string::npos && Below(2) == 0)
                throw platform::EInvalidGraphic("Bitmap image is not valid");
        };
    }

    // One test from the start to its end or to a restart, of a task of random size.
    void OneTest() { OneTest(MakeTask(PickSize(), false)); }
    // The largest task the run makes.
    void LargestTest() { OneTest(MakeTask(kLargest, true)); }
    // The same small test every time, so that what the engine holds afterwards can be compared.
    void SmallTest() {
        Start(std::vector<Question>{{"q", {"a", "b", "c", "d"}, ""}});
        while (!model_.finished && !::testing::Test::HasFatalFailure())
            Click();
        view_.Clear();
    }

  private:
    static constexpr int kLargest = 2330;

    void OneTest(const std::vector<Question>& task) {
        Start(task);
        // Clicks until the result is shown, or a restart in the middle of the test.
        const bool restartEarly = Below(6) == 0;
        const int clicksBeforeRestart =
            static_cast<int>(Below(static_cast<unsigned>(task.size()) + 1));
        for (int clicks = 0; !::testing::Test::HasFatalFailure(); ++clicks) {
            if (model_.finished && Below(3) == 0)
                Click();  // a click after the result changes nothing
            if (model_.finished || (restartEarly && clicks >= clicksBeforeRestart) ||
                model_.task.empty() || clicks > 4 * static_cast<int>(task.size()) + 8) {
                break;
            }
            Click();
        }
        if (model_.finished && Below(10) == 0)
            Save();
        view_.Clear();
    }

    engine::Dependencies Deps() {
        engine::Dependencies deps;
        // The shuffle comes from the engine's own generator, seeded from a clock that moves on.
        deps.clock = [this] {
            ++tick_;
            return platform::TimeOfDay{
                static_cast<int>(tick_ / 3'600'000 % 24), static_cast<int>(tick_ / 60'000 % 60),
                static_cast<int>(tick_ / 1000 % 60), static_cast<int>(tick_ % 1000)};
        };
        return deps;
    }

    unsigned Below(unsigned bound) { return static_cast<unsigned>(random_() % bound); }

    int PickSize() {
        const unsigned kind = Below(100);
        if (kind < 3)
            return 0;
        if (kind < 80)
            return 1 + static_cast<int>(Below(30));
        if (kind < 97)
            return 31 + static_cast<int>(Below(300));
        return 331 + static_cast<int>(Below(kLargest - 330));
    }

    // A line in Cyrillic code page 1251 ("Вопрос"); one line in twenty at fixed places is
    // longer, up to 3,000 bytes more, all of them at their longest in `longest`.
    std::string Line(const char* stem, std::size_t number, bool longest) {
        std::string line = std::string(stem) + "\xC2\xEE\xEF\xF0\xEE\xF1 " + std::to_string(number);
        if (number % 20 == 7)
            line += std::string(longest ? 3000 : Below(3001), '\xFF');
        return line;
    }

    std::vector<Question> MakeTask(int size, bool longest) {
        std::vector<Question> task(static_cast<std::size_t>(size));
        for (std::size_t q = 0; q < task.size(); ++q) {
            // Now and then two questions share a text, or two answers.
            task[q].text = Below(15) == 0 && q > 0 ? task[q - 1].text : Line("", q + 1, longest);
            for (int k = 0; k < 4; ++k)
                task[q].answers[k] = Line(k == 0 ? "+" : "-", q * 4 + k, longest);
            if (Below(20) == 0)
                task[q].answers[1] = task[q].answers[0];
            const unsigned picture = Below(10);
            task[q].picture = picture < 6   ? ""
                              : picture < 9 ? "pic" + std::to_string(q) + ".bmp"
                                            : "bad" + std::to_string(q) + ".bmp";
        }
        return task;
    }

    // The task file: CR LF or lone CRs, sometimes a Ctrl-Z at the end, sometimes the last
    // question cut short (its missing lines then read as empty).
    std::string TaskFile(std::vector<Question>& task) {
        const std::string end = Below(4) == 0 ? "\r" : "\r\n";
        unsigned cutLines = 0;
        if (!task.empty() && Below(5) == 0) {
            Question& last = task.back();
            const unsigned kept = 1 + Below(5);
            std::array<std::string*, 6> lines = {&last.text,       &last.answers[0],
                                                 &last.answers[1], &last.answers[2],
                                                 &last.answers[3], &last.picture};
            for (unsigned i = kept; i < 6; ++i)
                lines[i]->clear();
            cutLines = 6 - kept;
        }
        std::vector<testsupport::Question> file;
        for (const Question& q : task) {
            file.push_back(
                {q.text, q.answers[0], q.answers[1], q.answers[2], q.answers[3], q.picture});
        }
        std::string bytes = testsupport::TaskBytes(file, end);
        bytes.resize(bytes.size() - cutLines * end.size());
        if (Below(5) == 0)
            bytes += "\x1A trailing bytes that are never read\r\n";
        return bytes;
    }

    void Start(std::vector<Question> task) {
        const std::string path = dir_ / (Below(2) == 0 ? "a.txt" : "b.txt");
        testsupport::WriteFile(path, TaskFile(task));
        engine_.SetTaskFilePath(path);
        view_.Clear();
        bool pictureFailed = false;
        try {
            engine_.StartTest();
        } catch (const platform::EInvalidGraphic&) {
            pictureFailed = true;
        }
        if (task.empty()) {
            // Nothing to start: a notice, and the earlier state stays.
            EXPECT_EQ(view_.Joined(), "ShowNotice(В файле с заданием нет вопросов!!!)\n");
            model_.task.clear();
            model_.started = false;
        } else {
            model_.task = task;
            model_.current = 1;
            if (!pictureFailed) {
                model_.running = true;
                model_.finished = false;
                model_.correct = 0;
                model_.errors = 0;
                model_.errorList.clear();
                model_.started = true;
            } else {
                model_.started = false;
            }
        }
        CheckStore();
        Check();
    }

    void Click() {
        const engine::QuestionStore& store = engine_.Store();
        const int n = 1 + static_cast<int>(Below(4));
        const std::int32_t q = model_.current;
        if (q < 1 || q > static_cast<std::int32_t>(model_.task.size()) || !model_.started) {
            view_.Clear();
            engine_.AnswerQuestion(n);
            EXPECT_EQ(view_.Joined(), "");
            Check();
            return;
        }
        const bool right = n == store.CorrectPosition(q);
        view_.Clear();
        bool pictureFailed = false;
        try {
            engine_.AnswerQuestion(n);
        } catch (const platform::EInvalidGraphic&) {
            pictureFailed = true;
        }
        if (model_.running) {
            if (right) {
                ++model_.correct;
            } else {
                ++model_.errors;
                model_.errorList.push_back(model_.task[static_cast<std::size_t>(q - 1)].text);
            }
        }
        if (q < static_cast<std::int32_t>(model_.task.size())) {
            EXPECT_EQ(view_.calls.front(),
                      "ShowQuestionText(" + platform::Cp1251ToUtf8(model_.task[q].text) + ")");
            // Also after a failed picture: the next click answers the question on screen.
            if (pictureFailed) {
                EXPECT_EQ(view_.calls.back(), "ClearPicture");
            }
            ++model_.current;
        } else {
            EXPECT_FALSE(pictureFailed);
            model_.running = false;
            model_.finished = true;
            EXPECT_EQ(view_.calls.back(), "ShowSaveButton");
        }
        Check();
    }

    void Save() {
        engine_.SaveResult();
        std::string expected;
        for (const auto& text : model_.errorList)
            expected += text + "\r\n";
        const std::string mark =
            engine_.Run().ResultLine.substr(engine_.Run().ResultLine.size() - 1);
        expected += testsupport::kMarkCp1251 + mark + "\r\n";
        EXPECT_EQ(testsupport::ReadFile(dir_ / "net/teacher/сеть/7кл/Сидоров.txt"), expected);
    }

    // The store holds the task as the file has it, every question's answers rearranged.
    void CheckStore() {
        const engine::QuestionStore& store = engine_.Store();
        if (model_.task.empty())
            return;
        ASSERT_EQ(store.QuestionCount(), static_cast<std::int32_t>(model_.task.size()));
        EXPECT_EQ(store.Encoding(), platform::TextEncoding::Cp1251);
        for (std::int32_t q = 1; q <= store.QuestionCount(); ++q) {
            const Question& question = model_.task[static_cast<std::size_t>(q - 1)];
            ASSERT_EQ(store.QuestionText(q), question.text) << q;
            ASSERT_EQ(store.PictureName(q), question.picture) << q;
            std::array<std::string, 4> shown;
            for (int k = 1; k <= 4; ++k) {
                ASSERT_EQ(store.FileAnswer(q, k), question.answers[k - 1]) << q;
                shown[k - 1] = std::string(store.ShownAnswer(q, k));
            }
            const std::int32_t position = store.CorrectPosition(q);
            ASSERT_TRUE(position >= 1 && position <= 4) << q;
            ASSERT_EQ(shown[position - 1], question.answers[0]) << q;
            std::array<std::string, 4> files = question.answers;
            std::sort(shown.begin(), shown.end());
            std::sort(files.begin(), files.end());
            ASSERT_EQ(shown, files) << q;
        }
    }

    void Check() {
        const engine::TestRun& run = engine_.Run();
        const std::int32_t count = static_cast<std::int32_t>(model_.task.size());
        if (!model_.task.empty()) {
            ASSERT_EQ(run.CurrentQuestion, model_.current);
        }
        ASSERT_EQ(run.TestRunning, model_.running);
        ASSERT_EQ(run.CorrectCount, model_.correct);
        ASSERT_EQ(run.ErrorCount, model_.errors);
        ASSERT_LE(static_cast<std::size_t>(run.ErrorCount), run.ErrorList.size());
        for (std::size_t i = 0; i < model_.errorList.size(); ++i)
            ASSERT_EQ(run.ErrorList[i], model_.errorList[i]) << "slot " << i + 1;
        if (model_.started && model_.running) {
            ASSERT_EQ(run.CorrectCount + run.ErrorCount, run.CurrentQuestion - 1);
        }
        if (model_.started && model_.finished) {
            ASSERT_EQ(run.CorrectCount + run.ErrorCount, count);
            ASSERT_EQ(run.CurrentQuestion, count);
        }
        if (model_.finished) {
            if (model_.started) {
                ASSERT_GE(run.Percent, 0.0);
                ASSERT_LE(run.Percent, 100.0);
            }
            ASSERT_TRUE(run.Grade == 2 || run.Grade == 3 || run.Grade == 4 || run.Grade == 5);
            ASSERT_EQ(run.ResultLine,
                      "Ваша оценка - " + std::to_string(static_cast<int>(run.Grade)));
        }
    }

    const testsupport::TempDir& dir_;
    std::mt19937 random_;
    std::uint64_t tick_ = 0;
    testsupport::RecordingView view_;
    engine::Engine engine_;
    Model model_;
};

int SoakTests() {
    const char* text = std::getenv("SCHOOLTEST_SOAK_TESTS");
    return text != nullptr && *text != '\0' ? std::atoi(text) : 500;
}

}  // namespace

TEST(SoakTest, ManyTestsInARowKeepTheRulesAndTheirMemory) {
    const int tests = SoakTests();
    testsupport::TempDir dir;
    Soak soak(dir, 31337);
    // The warm-up holds the largest task the run will see, and enough tests for the allocator
    // to have settled.
    const int warmUp = std::max(100, tests / 10);
    soak.LargestTest();
    for (int i = 1; i < warmUp && !HasFatalFailure(); ++i)
        soak.OneTest();
    soak.SmallTest();
    const std::size_t peakAfterWarmUp = testsupport::PeakMemory();
    const std::size_t heapAfterWarmUp = testsupport::HeapInUse();
    for (int i = warmUp; i < tests && !HasFatalFailure(); ++i) {
        soak.OneTest();
        ASSERT_FALSE(HasFailure()) << "test " << i;
    }
    soak.SmallTest();
    const std::size_t peak = testsupport::PeakMemory();
    const std::size_t heap = testsupport::HeapInUse();
    std::cout << "[   NOTE   ] " << tests
              << " tests; after the warm-up and at the end: peak memory " << peakAfterWarmUp / 1024
              << " and " << peak / 1024 << " KiB, memory in use " << heapAfterWarmUp / 1024
              << " and " << heap / 1024 << " KiB\n";
    if (testsupport::kAddressSanitizer) {
        std::cout << "[   NOTE   ] memory is not compared under AddressSanitizer, whose "
                     "quarantine keeps freed memory\n";
    } else {
        EXPECT_LT(peak - peakAfterWarmUp, std::size_t{1} << 20);
        // A leak hides under the warm-up's peak; it shows in what is still handed out.
        EXPECT_LT(static_cast<double>(heap) - static_cast<double>(heapAfterWarmUp), 256 * 1024.0);
    }
}
