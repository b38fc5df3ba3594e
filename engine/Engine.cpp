#include "engine/Engine.h"

#include <algorithm>

#include "engine/Grading.h"
#include "engine/PicturePath.h"
#include "engine/ResultReport.h"
#include "engine/TaskLoader.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace engine {

Engine::Engine(TestView& view, Settings settings, Dependencies deps)
    : view_(view),
      settings_(std::move(settings)),
      clock_(deps.clock ? std::move(deps.clock) : &platform::TimeOfDayUtc),
      write_(deps.write),
      shuffle_(std::move(deps.draw)) {}

std::string Engine::Display(std::string_view text) const {
    if (store_.Encoding() == platform::TextEncoding::Utf8)
        return std::string(text);
    return platform::Cp1251ToUtf8(text);
}

void Engine::StartTest() {
    if (!platform::FileExists(taskFilePath_)) {
        // "Не правильно" is the program's own spelling, kept on purpose: do not correct it.
        view_.ShowNotice(taskFilePath_.empty() ? "Укажите файл с заданием!!!"
                                               : "Не правильно указан файл с заданием!!!");
        return;
    }
    LoadTask(taskFilePath_);
    if (store_.QuestionCount() == 0) {
        view_.ShowNotice("В файле с заданием нет вопросов!!!");
        return;
    }
    ComputeTaskFolder();
    ShowQuestionPicture(1);
    view_.ClearResult();
    testStarted_ = true;
    run_.TestRunning = true;
    run_.CorrectCount = 0;
    run_.ErrorCount = 0;
    // The list takes a slot with each wrong answer (AnswerQuestion), so that a task of a million
    // questions costs nothing here.
    run_.ErrorList.clear();
    view_.ShowAnswerButtons();
    view_.AskStudentData();
    view_.ShowAnswersHeading();
}

void Engine::LoadTask(const std::string& path) {
    // A new task takes no answer until its test has started.
    testStarted_ = false;
    TaskLoader::Read(path, store_);
    shuffle_.SeedShuffle(SeedFromTimeOfDay(clock_()));
    const std::int32_t count = store_.QuestionCount();
    shuffle_.ShuffleAnswersOfEach(count, TaskLoader::ShownOrders(store_));
    if (count == 0)
        return;
    // The error list is left alone: an earlier result that has not been saved yet stays whole
    // until the new test really starts.
    run_.CurrentQuestion = 1;
    ShowQuestion(1);
}

void Engine::ComputeTaskFolder() {
    taskFolder_ = TaskFolderOf(taskFilePath_);
}

void Engine::ShowQuestion(std::int32_t q) {
    view_.ShowQuestionText(Display(store_.QuestionText(q)));
    for (int n = 1; n <= kAnswerCount; ++n)
        view_.ShowAnswer(n, Display(store_.ShownAnswer(q, n)));
}

void Engine::ShowQuestionPicture(std::int32_t q) {
    const std::string_view name = store_.PictureName(q);
    if (name.empty()) {
        view_.HidePicture();
        return;
    }
    // Question 1's picture lies beside the task file; the later ones are opened by their names
    // as written, from the current folder.
    PictureFile picture =
        PictureOf(q, name, store_.Encoding(), {taskFolder_, settings_.networkRoot, {}});
    picture.path = platform::ResolveWithoutCase(picture.path);
    view_.ShowPicture(picture);
}

void Engine::ShowLaterPicture(std::int32_t q) {
    try {
        ShowQuestionPicture(q);
    } catch (...) {
        // The previous question's figure beside this one would mislead. The error goes on to
        // end the answer and be shown.
        view_.ClearPicture();
        throw;
    }
}

void Engine::AnswerQuestion(int n) {
    const std::int32_t q = run_.CurrentQuestion;
    // After a failed load there is no task to answer, and a task whose start failed (its first
    // picture) has no test to count for.
    if (!testStarted_ || !store_.Has(q) || n < 1 || n > kAnswerCount)
        return;
    run_.ChosenAnswer = n;
    if (run_.ChosenAnswer == store_.CorrectPosition(q)) {
        if (run_.TestRunning)
            ++run_.CorrectCount;
    } else if (run_.TestRunning) {
        // StartTest empties the list as it sets the count to 0: the two grow together.
        ++run_.ErrorCount;
        run_.ErrorList.push_back(std::string(store_.QuestionText(q)));
    }
    if (q < store_.QuestionCount()) {
        ShowQuestion(q + 1);
        // The question on screen is the one the next click answers, also when its picture
        // fails to load: each question is counted once and the test can be finished.
        run_.CurrentQuestion = q + 1;
        ShowLaterPicture(q + 1);
    } else {
        FinishTest();
    }
}

void Engine::FinishTest() {
    const std::int32_t count = store_.QuestionCount();
    run_.Percent = Percent(run_.CorrectCount, count);
    run_.Grade = Grade(run_.Percent);
    if (const auto color = GradeColor(run_.Grade))
        view_.SetResultColor(*color);
    view_.ShowQuestionText(std::string());
    run_.ResultLine = ResultLine(run_.Grade);
    view_.ShowResultLine(run_.ResultLine);
    view_.ShowStatistics(StatisticsLine(count, run_.CorrectCount));
    run_.ResultEncoding = store_.Encoding();
    if (run_.ErrorCount != 0) {
        const std::size_t shown =
            std::min(static_cast<std::size_t>(std::max(run_.ErrorCount, 0)), run_.ErrorList.size());
        std::vector<std::string> texts;
        texts.reserve(shown);
        for (std::size_t i = 0; i < shown; ++i)
            texts.push_back(Display(run_.ErrorList[i]));
        view_.ShowErrorList(texts);
    }
    view_.ShowSaveButton();
    run_.TestRunning = false;
}

std::string Engine::ResultFilePath() const {
    return engine::ResultFilePath(settings_, studentClass_, studentName_);
}

void Engine::SaveResult() {
    const std::string path = ResultFilePath();
    CheckResultNames(settings_, studentClass_, studentName_);
    // The share is mounted at <root>/<host>; a host that is not there cannot be reached.
    const std::string host = settings_.networkRoot + "/" + settings_.resultsHost;
    if (!platform::IsFolder(host))
        throw platform::EInOutError(platform::code::kBadNetPath);
    if (!platform::IsFolder(ResultsShareFolder(settings_)))
        throw platform::EInOutError(platform::code::kBadNetName);
    platform::ReplaceFile(
        path,
        ResultReportBytes(run_.ErrorList, run_.ErrorCount, run_.ResultLine, run_.ResultEncoding),
        write_);
    view_.DisableSaveButton();
}

void Engine::ReleaseTask() {
    shuffle_.Release();
    store_.Clear();
    std::vector<std::string>().swap(run_.ErrorList);
}

}  // namespace engine
