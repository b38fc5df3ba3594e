// A saving process killed at random moments: the pupil's file must always hold one whole
// result, the earlier or the new one, never a mix or a part.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>

#include "engine/Engine.h"
#include "tests/support/FixedDependencies.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// A text shorter than the prefix never matches, since compare then sees fewer characters than the
// prefix has. An empty prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The name the saver gives its temporary file: .schooltest-, 16 hex digits, .tmp.
bool IsTemporaryName(const std::string& name) {
    const std::string head = ".schooltest-";
    const std::string tail = ".tmp";
    // The length comes first: it must be 12 + 16 + 4 = 32, or the compare at offset 28 could start
    // past the end and throw. The dot of the tail is no hex digit, so the search for one stops at
    // exactly 28 when all 16 digits are valid.
    return name.size() == head.size() + 16 + tail.size() && StartsWith(name, head) &&
           name.compare(head.size() + 16, tail.size(), tail) == 0 &&
           name.find_first_not_of("0123456789abcdef", head.size()) == head.size() + 16;
}

}  // namespace

TEST(KillTest, ASaveKilledAtAnyMomentLeavesOneWholeResult) {
    constexpr int kRounds = 200;
    testsupport::TempDir dir;
    const std::string classFolder = dir / "net/teacher/сеть/7кл";
    std::filesystem::create_directories(classFolder);
    const std::string target = classFolder + "/Петров.txt";

    // A one-line result, and one of 3,000 wrongly answered questions (about 200 KB), so that a
    // kill often falls inside a write.
    std::string longTask;
    for (int q = 1; q <= 3000; ++q) {
        longTask += testsupport::TaskBytes(
            {{"Question " + std::to_string(q) + std::string(50, 'x'), "a", "b", "c", "d", ""}});
    }
    WriteFile(dir / "short.txt", "q\r\na\r\nb\r\nc\r\nd\r\n\r\n");
    WriteFile(dir / "long.txt", longTask);
    testsupport::RecordingView view;
    engine::Engine shortResult(view, engine::Settings{dir / "net", "teacher"},
                               testsupport::FixedDependencies());
    engine::Engine longResult(view, engine::Settings{dir / "net", "teacher"},
                              testsupport::FixedDependencies());
    shortResult.SetTaskFilePath(dir / "short.txt");
    shortResult.StartTest();
    shortResult.AnswerQuestion(4);
    longResult.SetTaskFilePath(dir / "long.txt");
    longResult.StartTest();
    while (longResult.Run().TestRunning)
        longResult.AnswerQuestion(1);
    // Both engines save under the same name and class, so each save replaces the result of the
    // other in the one target file.
    for (auto* e : {&shortResult, &longResult}) {
        e->SetStudentName("Петров");
        e->SetStudentClass("7кл");
    }
    // These two saves give the reference bytes, and they also put a whole result in place before
    // the first kill, so a child killed before it has saved anything still leaves a valid file.
    longResult.SaveResult();
    const std::string longBytes = ReadFile(target);
    shortResult.SaveResult();
    const std::string shortBytes = ReadFile(target);
    ASSERT_GT(longBytes.size(), 150'000u);
    view.Clear();

    // The fixed seed repeats the same delays in each run, though where a kill lands still depends
    // on scheduling.
    std::mt19937 random(20240611);
    int shortSeen = 0;
    int longSeen = 0;
    std::set<std::string> leftovers;  // temporary files already looked at
    for (int round = 0; round < kRounds; ++round) {
        // The child gets a copy of both engines, tests already run, and can save at once; the
        // parent's own engines stay as they are.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                // The loop has no normal end. A failed save leaves through _exit, so the child
                // neither runs the destructors of the copied objects nor returns into the test
                // runner.
                try {
                    longResult.SaveResult();
                    shortResult.SaveResult();
                } catch (...) {
                    ::_exit(1);
                }
                view.Clear();
            }
        }
        ::usleep(static_cast<useconds_t>(random() % 4000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // An exit code here means that a save threw before the kill arrived.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself in round " << round;

        // The child has been reaped by now, so nothing can change the file during the read.
        const std::string bytes = ReadFile(target);
        ASSERT_TRUE(bytes == shortBytes || bytes == longBytes)
            << "round " << round << ": the file holds " << bytes.size() << " bytes";
        (bytes == shortBytes ? shortSeen : longSeen) += 1;
        // What a killed save may leave: its own temporary file, holding part of a result.
        for (const auto& entry : std::filesystem::directory_iterator(classFolder)) {
            const std::string name = entry.path().filename().string();
            // Leftovers stay in the folder from round to round; insert reports a known name, so
            // each is read just once.
            if (name == "Петров.txt" || !leftovers.insert(name).second)
                continue;
            ASSERT_TRUE(IsTemporaryName(name)) << name;
            // An empty file passes too, being a prefix of both results.
            const std::string part = ReadFile(entry.path().string());
            EXPECT_TRUE(StartsWith(shortBytes, part) || StartsWith(longBytes, part)) << name;
        }
    }
    std::cout << "[   NOTE   ] " << kRounds << " kills: the earlier or new result whole "
              << shortSeen << " and " << longSeen << " times; " << leftovers.size()
              << " temporary files of killed saves left in the class folder\n";
}
