// The task the loading benchmarks read: 1,000,000 questions (or as many as asked) in code page
// 1251, lines of about thirty bytes ended by CR LF, every fourth question with a picture, like a
// teacher's file.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/NullView.h"
#include "tests/support/TaskFile.h"

namespace benchtask {

inline constexpr int kQuestions = 1000000;

inline void WriteTask(const std::string& path, int questions = kQuestions, bool pictures = true) {
    std::ofstream out(path, std::ios::binary);
    auto cp = [](const std::string& utf8) { return *platform::Utf8ToCp1251(utf8); };
    const std::string question = cp("Вопрос номер "), tail = cp(": сколько будет сложить?");
    const std::string right = cp("Правильный ответ на вопрос, вариант "),
                      wrong = cp("Неверный ответ, вариант номер ");
    std::string buffer;
    for (int i = 1; i <= questions; ++i) {
        const std::string n = std::to_string(i);
        buffer += testsupport::TaskBytes(
            {{question + n + tail, right + n, wrong + "1", wrong + "2", wrong + "3",
              pictures && i % 4 == 0 ? "picture" + n + ".bmp" : ""}});
        if (buffer.size() > (1 << 20)) {
            out << buffer;
            buffer.clear();
        }
    }
    out << buffer;
}

using testsupport::NullView;

}  // namespace benchtask
