// Task files far beyond what a teacher writes: one line of 100 MB, a million questions. They
// load and run, and the memory they take stays a small multiple of the file's size.
#include <gtest/gtest.h>

#include <iostream>

#include "engine/Engine.h"
#include "tests/support/FixedDependencies.h"
#include "tests/support/Memory.h"
#include "tests/support/NullView.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kMiB = 1 << 20;

void Report(const char* what, std::size_t fileSize, std::size_t load, std::size_t run) {
    std::cout << "[   NOTE   ] " << what << ": file " << fileSize / kMiB
              << " MiB; memory at its peak " << load / kMiB << " MiB for the load, " << run / kMiB
              << " MiB with the answers ("
              << static_cast<double>(run) / static_cast<double>(fileSize) << " times the file)"
              << (testsupport::kAddressSanitizer ? " under AddressSanitizer" : "") << "\n";
}

}  // namespace

TEST(HugeInputTest, OneLineOf100MegabytesIsOneQuestion) {
    constexpr std::size_t kSize = 100u << 20;
    testsupport::TempDir dir;
    // Cyrillic "я" (code page 1251), two bytes each on the screen; no line break at all.
    testsupport::WriteFile(dir / "line.txt", std::string(kSize, '\xFF'));
    testsupport::NullView view;
    engine::Engine engine(view, engine::Settings{dir / "net", "teacher"},
                          testsupport::FixedDependencies());
    engine.SetTaskFilePath(dir / "line.txt");

    const testsupport::PeakGrowth growth;
    engine.StartTest();
    ASSERT_EQ(engine.Store().QuestionCount(), 1);
    EXPECT_EQ(engine.Store().QuestionText(1).size(), kSize);
    EXPECT_EQ(engine.Store().FileAnswer(1, 1), "");
    const std::size_t load = growth.Bytes();
    engine.AnswerQuestion(1);  // wrong: the whole line goes to the error list
    EXPECT_FALSE(engine.Run().TestRunning);
    ASSERT_EQ(engine.Run().ErrorCount, 1);
    EXPECT_EQ(engine.Run().ErrorList[0].size(), kSize);
    const std::size_t run = growth.Bytes();
    Report("one line", kSize, load, run);
    // The file's bytes, the line on the screen (twice as long in UTF-8), its copy in the error
    // list and that list on the screen.
    EXPECT_LE(load, 3 * kSize + (16u << 20) + testsupport::SanitizerSlack(kSize));
    EXPECT_LE(run, 6 * kSize + (16u << 20) + testsupport::SanitizerSlack(kSize));
}

TEST(HugeInputTest, AMillionQuestionsLoadAndRun) {
    constexpr int kQuestions = 1'000'000;
    testsupport::TempDir dir;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kQuestions) * 90);
    for (int q = 1; q <= kQuestions; ++q) {
        const std::string n = std::to_string(q);
        bytes += testsupport::TaskBytes(
            {{"\xC2\xEE\xEF\xF0\xEE\xF1 " + n + "?", "\xE4\xE0 " + n, "\xED\xE5\xF2 " + n,
              "\xEC\xEE\xE6\xE5\xF2", "\xED\xE8\xEA\xEE\xE3\xE4\xE0",
              q % 10 == 0 ? "pic" + n + ".bmp" : ""}});
    }
    testsupport::WriteFile(dir / "million.txt", bytes);
    const std::size_t size = bytes.size();
    std::string().swap(bytes);
    testsupport::NullView view;
    engine::Engine engine(view, engine::Settings{dir / "net", "teacher"},
                          testsupport::FixedDependencies());
    engine.SetTaskFilePath(dir / "million.txt");

    const testsupport::PeakGrowth growth;
    engine.StartTest();
    ASSERT_EQ(engine.Store().QuestionCount(), kQuestions);
    EXPECT_EQ(engine.Store().QuestionText(kQuestions), "\xC2\xEE\xEF\xF0\xEE\xF1 1000000?");
    EXPECT_EQ(engine.Store().PictureName(kQuestions), "pic1000000.bmp");
    const std::size_t load = growth.Bytes();
    // A thousand answers, half of them wrong, then a restart in the middle.
    for (int i = 0; i < 1000; ++i)
        engine.AnswerQuestion(i % 2 == 0 ? 4 : 1);
    EXPECT_EQ(engine.Run().CorrectCount, 500);
    EXPECT_EQ(engine.Run().ErrorCount, 500);
    engine.StartTest();
    EXPECT_EQ(engine.Run().CurrentQuestion, 1);
    const std::size_t run = growth.Bytes();
    Report("a million questions", size, load, run);
    // The file's bytes, and five bytes a question: where it starts and its shown order. The
    // error list takes a slot only for a wrong answer.
    EXPECT_LE(load, size + size / 4 + (16u << 20) + testsupport::SanitizerSlack(size));
    EXPECT_LE(run, size + size / 4 + (16u << 20) + testsupport::SanitizerSlack(size));
}
