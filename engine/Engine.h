// The test engine: one object owns everything a test needs and drives a TestView.
//
//   Engine ── QuestionStore   the loaded task (TaskLoader.cpp reads it line by line)
//          ── Shuffle         the permutation and its generator (Shuffle.h)
//          ── TestRun         counts, error list and the result (Grading.h decides the mark)
//          ── texts           TaskFilePath, TaskFolder, StudentName, StudentClass
//
// The user interface calls StartTest, AnswerQuestion and SaveResult, writes the task path and the
// pupil's data, and calls ReleaseTask when its window closes. Everything the engine wants shown
// goes through the TestView it was given. Errors are thrown (platform/Errors.h) and end the
// operation at the failing step; nothing here stops them (a later question's failed picture is
// caught only to empty the picture area, and thrown on).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/QuestionStore.h"
#include "engine/Settings.h"
#include "engine/Shuffle.h"
#include "engine/TestView.h"
#include "platform/Clock.h"
#include "platform/SaveFile.h"

namespace engine {

// What tests may replace. Empty members mean the real thing.
struct Dependencies {
    DrawFunction draw;  // a whole number 0..m-1; default: the seeded generator
    std::function<platform::TimeOfDay()> clock;  // default: the system clock, UTC
    platform::WriteFunction write = nullptr;     // default: ::write
};

struct TestRun {
    std::int32_t CurrentQuestion = 0;
    std::int32_t ChosenAnswer = 0;
    std::int32_t CorrectCount = 0;
    std::int32_t ErrorCount = 0;
    // Slot k (from 1) is ErrorList[k - 1]: the task's own bytes of the k-th wrongly answered
    // question. A test's list holds ErrorCount slots; ReleaseTask empties it.
    std::vector<std::string> ErrorList;
    bool TestRunning = false;
    double Percent = 0;
    double Grade = 0;
    std::string ResultLine;  // UTF-8
    // The encoding of the task whose test gave the result: the result file is written in it.
    platform::TextEncoding ResultEncoding = platform::TextEncoding::Cp1251;
};

class Engine {
  public:
    Engine(TestView& view, Settings settings, Dependencies deps = {});

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // "Тестирование" > "Начать".
    void StartTest();
    // A click on answer button n (1..4).
    void AnswerQuestion(int n);
    // "Сохранить": writes the pupil's result file, then disables the save button.
    void SaveResult();
    // The main window closes: empties the permutation, the store and the error list.
    void ReleaseTask();

    // The steps StartTest is made of, callable on their own.
    void LoadTask(const std::string& path);
    void ComputeTaskFolder();

    // The native path of the pupil's result file for the current name and class.
    std::string ResultFilePath() const;

    // Texts the windows write: the chosen task file (a native path) and the pupil's entries.
    void SetTaskFilePath(std::string path) { taskFilePath_ = std::move(path); }
    void SetStudentName(std::string name) { studentName_ = std::move(name); }
    void SetStudentClass(std::string klass) { studentClass_ = std::move(klass); }

    const std::string& TaskFilePath() const { return taskFilePath_; }
    const std::string& TaskFolder() const { return taskFolder_; }
    const std::string& StudentName() const { return studentName_; }
    const std::string& StudentClass() const { return studentClass_; }
    const QuestionStore& Store() const { return store_; }
    const TestRun& Run() const { return run_; }
    const std::vector<std::int32_t>& Permutation() const { return shuffle_.Permutation(); }
    const Settings& GetSettings() const { return settings_; }

  private:
    void ShowQuestion(std::int32_t q);
    void ShowQuestionPicture(std::int32_t q);
    // A picture of question 2 and on: a failed load leaves the area empty, then passes on.
    void ShowLaterPicture(std::int32_t q);
    void FinishTest();
    std::string Display(std::string_view text) const;

    TestView& view_;
    Settings settings_;
    std::function<platform::TimeOfDay()> clock_;
    platform::WriteFunction write_;

    QuestionStore store_;
    Shuffle shuffle_;
    TestRun run_;
    std::string taskFilePath_;
    std::string taskFolder_;
    std::string studentName_;
    std::string studentClass_;
    // The loaded task's test has been started (StartTest ran to its end); answers count only then.
    bool testStarted_ = false;
};

}  // namespace engine
