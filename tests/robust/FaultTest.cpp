// Real faults while saving a result and loading a task, one test per fault. Each case lays out a
// results share with an earlier result and two task files, brings the fault about on the real
// file system, and runs the engine in a child process that has no root rights (root would
// write through a read-only folder). The failing step must give its exact text and change
// nothing but what it may; once the fault is gone, the same step must succeed with the right
// bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>

#include "engine/Engine.h"
#include "platform/Errors.h"
#include "tests/robust/ChildProcess.h"
#include "tests/robust/SmallFileSystem.h"
#include "tests/robust/TreeSnapshot.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

namespace {

using robust::Snapshot;
using robust::Tree;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Every draw 0: the correct answer is on button 4.
constexpr int kRight = 4;
constexpr int kWrong = 1;

// Task A, three questions in code page 1251 ("Вопрос один", "Вопрос два", "Вопрос три"),
// answered wrong, right, wrong; task B, two questions, both answered wrongly.
const std::string kTaskA =
    "\xC2\xEE\xEF\xF0\xEE\xF1 \xEE\xE4\xE8\xED\r\na\r\nb\r\nc\r\nd\r\n\r\n"
    "\xC2\xEE\xEF\xF0\xEE\xF1 \xE4\xE2\xE0\r\na\r\nb\r\nc\r\nd\r\n\r\n"
    "\xC2\xEE\xEF\xF0\xEE\xF1 \xF2\xF0\xE8\r\na\r\nb\r\nc\r\nd\r\n\r\n";
const std::string kTaskB = "b1\r\na\r\nb\r\nc\r\nd\r\n\r\nb2\r\na\r\nb\r\nc\r\nd\r\n\r\n";
const std::string kResultA =
    "\xC2\xEE\xEF\xF0\xEE\xF1 \xEE\xE4\xE8\xED\r\n"
    "\xC2\xEE\xEF\xF0\xEE\xF1 \xF2\xF0\xE8\r\n" +
    testsupport::kMarkCp1251 + "2\r\n";
const std::string kResultB = "b1\r\nb2\r\n" + testsupport::kMarkCp1251 + "2\r\n";
const std::string kEarlier = "earlier\r\n" + testsupport::kMarkCp1251 + "4\r\n";

ssize_t DiskFull(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

// The results share and the task files of one case.
struct Layout {
    testsupport::TempDir dir;
    const std::string net = dir / "net";
    const std::string host = net + "/teacher";
    const std::string classFolder = host + "/сеть/7кл";
    const std::string target = classFolder + "/Иванов.txt";
    const std::string taskA = dir / "tasks/a.txt";
    const std::string taskB = dir / "tasks/b.txt";
    const std::string aside = dir / "aside";
    // Set by a fault: the write call of the save, and the stat of task B after which the task
    // is removed (0: never).
    platform::WriteFunction write = nullptr;
    int removeTaskBAfterStat = 0;
    // Destroyed before `dir`, so that the folder is unmounted before it is removed.
    std::unique_ptr<robust::SmallFileSystem> smallFileSystem;

    Layout() {
        std::filesystem::create_directories(classFolder);
        std::filesystem::create_directories(dir / "tasks");
        std::filesystem::create_directories(aside);
        WriteFile(taskA, kTaskA);
        WriteFile(taskB, kTaskB);
        WriteFile(target, kEarlier);
        for (const auto& file : {taskA, taskB, target})
            ::chmod(file.c_str(), 0644);
        robust::HandTreeOver(dir.Path());
    }
};

enum class Step { Save, Load };

struct Fault {
    const char* name;
    Step step;
    void (*bringAbout)(Layout&);
    void (*takeAway)(Layout&);
    // What the failing step gives: the error, or what the view was asked to do.
    std::string outcome;
};

engine::Engine MakeEngine(testsupport::RecordingView& view, const Layout& layout) {
    engine::Dependencies deps;
    deps.draw = [](std::int32_t) { return 0; };
    deps.clock = [] { return platform::TimeOfDay{10, 20, 30, 400}; };
    deps.write = layout.write;
    return engine::Engine(view, engine::Settings{layout.net, "teacher"}, std::move(deps));
}

std::string ErrorLine(const platform::EInOutError& e) {
    return "EInOutError " + std::to_string(e.Code()) + ": " + e.what() + "\n";
}

// The step as the program runs it, in a process of its own: task A is taken and finished;
// then either its result is saved, or task B is started — and when B starts it is finished and
// saved, else A's result, still on screen, is saved.
std::string RunStep(Step step, const Layout& layout) {
    testsupport::RecordingView view;
    engine::Engine engine = MakeEngine(view, layout);
    engine.SetTaskFilePath(layout.taskA);
    engine.StartTest();
    engine.SetStudentName("Иванов");
    engine.SetStudentClass("7кл");
    for (const int n : {kWrong, kRight, kWrong})
        engine.AnswerQuestion(n);
    view.Clear();
    if (step == Step::Save) {
        try {
            engine.SaveResult();
            return "saved\n" + view.Joined();
        } catch (const platform::EInOutError& e) {
            return ErrorLine(e) + view.Joined();
        }
    }
    std::string outcome;
    engine.SetTaskFilePath(layout.taskB);
    try {
        engine.StartTest();
        const bool started = engine.Run().TestRunning && engine.Store().QuestionCount() == 2;
        outcome = started ? "started\n" : "not started\n" + view.Joined();
        if (started) {
            for (const int n : {kWrong, kWrong})
                engine.AnswerQuestion(n);
        }
    } catch (const platform::EInOutError& e) {
        outcome = ErrorLine(e) + view.Joined();
    }
    try {
        engine.SaveResult();
    } catch (const platform::EInOutError& e) {
        outcome += "then the save failed: " + ErrorLine(e);
    }
    return outcome;
}

std::string RunStepInChild(Step step, const Layout& layout) {
    robust::ChildOptions options;
    if (layout.removeTaskBAfterStat > 0) {
        options.trace = [&](pid_t child) {
            return robust::RemoveAfterStat(child, layout.taskB, layout.removeTaskBAfterStat);
        };
    }
    return robust::RunInChild([&] { return RunStep(step, layout); }, options);
}

void Move(const std::string& from, const std::string& to) {
    std::filesystem::rename(from, to);
}

void FillTheDisk(Layout& l) {
    // The class folder becomes a file system of 64 KiB holding the earlier result, then filled.
    struct stat folder {};
    ::stat(l.classFolder.c_str(), &folder);
    l.smallFileSystem =
        std::make_unique<robust::SmallFileSystem>(l.classFolder, 64, folder.st_mode & 07777);
    if (!l.smallFileSystem->Mounted()) {
        std::cout << "[   NOTE   ] no small file system can be mounted here ("
                  << l.smallFileSystem->Error()
                  << "): the disk-full case fails the save's write call with ENOSPC instead\n";
        l.smallFileSystem.reset();
        l.write = &DiskFull;
        return;
    }
    WriteFile(l.target, kEarlier);
    ::chmod(l.target.c_str(), 0644);
    robust::FillUp(l.classFolder + "/filler");
}

void FreeTheDisk(Layout& l) {
    l.write = nullptr;
    std::filesystem::remove(l.classFolder + "/filler");
}

void PutTaskBBack(Layout& l) {
    l.removeTaskBAfterStat = 0;
    WriteFile(l.taskB, kTaskB);
    ::chmod(l.taskB.c_str(), 0644);
}

const Fault kFaults[] = {
    {"ClassFolderMissing", Step::Save, [](Layout& l) { Move(l.classFolder, l.aside + "/7кл"); },
     [](Layout& l) { Move(l.aside + "/7кл", l.classFolder); }, "EInOutError 3: Invalid filename\n"},
    {"ShareRootMissing", Step::Save, [](Layout& l) { Move(l.host, l.aside + "/teacher"); },
     [](Layout& l) { Move(l.aside + "/teacher", l.host); }, "EInOutError 53: I/O error 53\n"},
    {"ClassFolderReadOnly", Step::Save, [](Layout& l) { ::chmod(l.classFolder.c_str(), 0555); },
     [](Layout& l) { ::chmod(l.classFolder.c_str(), 0755); },
     "EInOutError 5: File access denied\n"},
    {"TargetIsAFolder", Step::Save,
     [](Layout& l) {
         std::filesystem::remove(l.target);
         std::filesystem::create_directory(l.target);
         WriteFile(l.target + "/inside.txt", "inside");
     },
     [](Layout& l) {
         std::filesystem::remove_all(l.target);
         WriteFile(l.target, kEarlier);
         ::chmod(l.target.c_str(), 0644);
     },
     "EInOutError 5: File access denied\n"},
    {"TargetReadOnly", Step::Save, [](Layout& l) { ::chmod(l.target.c_str(), 0444); },
     [](Layout& l) { ::chmod(l.target.c_str(), 0644); }, "EInOutError 5: File access denied\n"},
    {"DiskFull", Step::Save, &FillTheDisk, &FreeTheDisk, "EInOutError 112: I/O error 112\n"},
    {"TaskFileUnreadable", Step::Load, [](Layout& l) { ::chmod(l.taskB.c_str(), 0); },
     [](Layout& l) { ::chmod(l.taskB.c_str(), 0644); }, "EInOutError 5: File access denied\n"},
    // StartTest has found the file; the loader no longer does, and reads nothing.
    {"TaskFileDeletedAfterStartTestsCheck", Step::Load,
     [](Layout& l) { l.removeTaskBAfterStat = 1; }, &PutTaskBBack,
     "not started\nShowNotice(В файле с заданием нет вопросов!!!)\n"},
    // The loader has found the file too; it is gone when the loader opens it.
    {"TaskFileDeletedAfterTheLoadersCheck", Step::Load,
     [](Layout& l) { l.removeTaskBAfterStat = 2; }, &PutTaskBBack,
     "EInOutError 2: File not found\n"},
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

class FaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultTest, GivesItsTextLosesNothingAndARetrySucceeds) {
    const Fault& fault = GetParam();
    Layout layout;
    const std::string root = layout.dir.Path();
    const std::string targetKey = "net/teacher/сеть/7кл/Иванов.txt";
    const std::string taskBKey = "tasks/b.txt";
    const Tree good = Snapshot(root);

    fault.bringAbout(layout);
    robust::HandTreeOver(root);
    if (layout.removeTaskBAfterStat > 0 && !robust::CanTraceChildren())
        GTEST_SKIP() << "this machine lets no process follow a child's system calls";
    const Tree faulty = Snapshot(root);
    EXPECT_EQ(RunStepInChild(fault.step, layout), fault.outcome);

    // A failed save changes nothing at all; a failed load leaves the result on screen, which
    // is then saved whole.
    Tree expected = faulty;
    if (fault.step == Step::Load) {
        expected[targetKey].bytes = kResultA;
        if (layout.removeTaskBAfterStat > 0)
            expected.erase(taskBKey);
    }
    EXPECT_EQ(robust::Difference(expected, Snapshot(root)), "");

    fault.takeAway(layout);
    robust::HandTreeOver(root);
    if (fault.step == Step::Load)
        WriteFile(layout.target, kEarlier);
    ASSERT_EQ(robust::Difference(good, Snapshot(root)), "") << "the fault was not taken away";

    EXPECT_EQ(RunStepInChild(fault.step, layout),
              fault.step == Step::Save ? "saved\nDisableSaveButton\n" : "started\n");
    expected = good;
    expected[targetKey].bytes = fault.step == Step::Save ? kResultA : kResultB;
    EXPECT_EQ(robust::Difference(expected, Snapshot(root)), "");
}

INSTANTIATE_TEST_SUITE_P(RealFaults, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
