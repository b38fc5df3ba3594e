// A TestView that writes every call down as one line of text, so a test can compare the whole
// road of a test at once. ShowPicture can be told to fail for chosen paths.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/TestView.h"

namespace testsupport {

class RecordingView : public engine::TestView {
  public:
    std::vector<std::string> calls;
    // Called by ShowPicture after it is recorded; throw from it to make the load fail.
    std::function<void(const std::string& path)> loadPicture;
    // Called by ShowNotice and AskStudentData after they are recorded.
    std::function<void()> onAskStudentData;

    std::string Joined() const {
        std::string out;
        for (const auto& c : calls)
            out += c + "\n";
        return out;
    }
    void Clear() { calls.clear(); }

    void ShowQuestionText(const std::string& text) override {
        Add("ShowQuestionText(" + text + ")");
    }
    void ShowAnswer(int n, const std::string& text) override {
        Add("ShowAnswer(" + std::to_string(n) + ", " + text + ")");
    }
    void ShowAnswerButtons() override { Add("ShowAnswerButtons"); }
    // Recorded as "ShowPicture(path, name)": the path loaded, the name the error texts use.
    void ShowPicture(const engine::PictureFile& picture) override {
        Add("ShowPicture(" + picture.path + ", " + picture.name + ")");
        if (loadPicture)
            loadPicture(picture.path);
    }
    void HidePicture() override { Add("HidePicture"); }
    void ClearPicture() override { Add("ClearPicture"); }
    void ClearResult() override { Add("ClearResult"); }
    void AskStudentData() override {
        Add("AskStudentData");
        if (onAskStudentData)
            onAskStudentData();
    }
    void ShowAnswersHeading() override { Add("ShowAnswersHeading"); }
    void SetResultColor(engine::Rgb c) override {
        Add("SetResultColor(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
            std::to_string(c.blue) + ")");
    }
    void ShowResultLine(const std::string& text) override { Add("ShowResultLine(" + text + ")"); }
    void ShowStatistics(const std::string& text) override { Add("ShowStatistics(" + text + ")"); }
    void ShowErrorList(const std::vector<std::string>& texts) override {
        std::string all;
        for (const auto& t : texts)
            all += (all.empty() ? "" : "|") + t;
        Add("ShowErrorList(" + all + ")");
    }
    void ShowSaveButton() override { Add("ShowSaveButton"); }
    void DisableSaveButton() override { Add("DisableSaveButton"); }
    void ShowNotice(const std::string& text) override { Add("ShowNotice(" + text + ")"); }

  private:
    void Add(std::string call) { calls.push_back(std::move(call)); }
};

}  // namespace testsupport
