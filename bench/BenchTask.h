// The task the loading benchmarks read: 1,000,000 questions in code page 1251, lines of about
// fifty bytes ended by CR LF, every fourth question with a picture, like a teacher's file; and a
// view that shows nothing.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "engine/TestView.h"
#include "platform/codepage.h"

namespace benchtask {

inline constexpr int kQuestions = 1000000;

inline void WriteTask(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    auto cp = [](const std::string& utf8) { return *platform::Utf8ToCp1251(utf8); };
    const std::string question = cp("Вопрос номер "), tail = cp(": сколько будет сложить?");
    const std::string right = cp("Правильный ответ на вопрос, вариант "),
                      wrong = cp("Неверный ответ, вариант номер ");
    std::string buffer;
    for (int i = 1; i <= kQuestions; ++i) {
        const std::string n = std::to_string(i);
        buffer += question + n + tail + "\r\n";
        buffer += right + n + "\r\n";
        for (int w = 1; w <= 3; ++w)
            buffer += wrong + std::to_string(w) + "\r\n";
        buffer += (i % 4 == 0 ? "picture" + n + ".bmp" : std::string()) + "\r\n";
        if (buffer.size() > (1 << 20)) {
            out << buffer;
            buffer.clear();
        }
    }
    out << buffer;
}

// Discards everything the engine shows.
class NullView : public engine::TestView {
  public:
    void ShowQuestionText(const std::string&) override {}
    void ShowAnswer(int, const std::string&) override {}
    void ShowAnswerButtons() override {}
    void ShowPicture(const std::string&) override {}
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

}  // namespace benchtask
