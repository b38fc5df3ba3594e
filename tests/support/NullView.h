// A TestView that shows nothing: for inputs too large to record, and for benchmarks.
#pragma once

#include <string>
#include <vector>

#include "engine/TestView.h"

namespace testsupport {

// Every override is an empty body, so the view holds no state and calls may come in whatever order
// and number. ShowPicture returns without opening the file, so a missing or damaged picture raises
// no error here; a test of such failures needs a view whose ShowPicture throws.
class NullView : public engine::TestView {
  public:
    void ShowQuestionText(const std::string&) override {}
    void ShowAnswer(int, const std::string&) override {}
    void ShowAnswerButtons() override {}
    void ShowPicture(const engine::PictureFile&) override {}
    void ClearPicture() override {}
    void HidePicture() override {}
    void ClearResult() override {}
    void AskStudentData() override {}
    void ShowAnswersHeading() override {}
    void SetResultColor(engine::Rgb) override {}
    void ShowResultLine(const std::string&) override {}
    void ShowStatistics(const std::string&) override {}
    void ShowErrorList(const std::vector<std::string>&) override {}
    void ShowSaveButton() override {}
    void DisableSaveButton() override {}
    void ShowNotice(const std::string&) override {}
};

}  // namespace testsupport
