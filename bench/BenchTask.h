// The task the loading benchmarks read: 1,000,000 questions (or as many as asked) in code page
// 1251, lines of about thirty bytes ended by CR LF, every fourth question with a picture, like a
// teacher's file.
#pragma once

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "tests/support/NullView.h"
#include "tests/support/TaskFile.h"

namespace benchtask {

inline constexpr int kQuestions = 1000000;

inline void WriteTask(const std::string& path, int questions = kQuestions, bool pictures = true) {
    auto cp = [](const std::string& utf8) { return *platform::Utf8ToCp1251(utf8); };
    const std::string question = cp("Вопрос номер "), tail = cp(": сколько будет сложить?");
    const std::string right = cp("Правильный ответ на вопрос, вариант "),
                      wrong = cp("Неверный ответ, вариант номер ");
    testsupport::WriteTask(path, questions, [&](int i) {
        const std::string n = std::to_string(i);
        return testsupport::Question{
            question + n + tail, right + n,   wrong + "1",
            wrong + "2",         wrong + "3", pictures && i % 4 == 0 ? "picture" + n + ".bmp" : ""};
    });
}

using testsupport::NullView;

}  // namespace benchtask
