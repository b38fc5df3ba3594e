// Task files and result files as tests write and expect them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// One question as the task file holds it: the text, the correct answer, the three wrong ones and
// the picture's name (empty for none), each as the bytes of its line.
struct Question {
    std::string text, correct, wrong1, wrong2, wrong3, picture;
};

// The bytes of a task file: the six lines of every question, each ended by `end`.
std::string TaskBytes(const std::vector<Question>& questions, std::string_view end = "\r\n");

// Writes a task of `count` questions to `path`, question i (from 1) as `question(i)` makes it, a
// megabyte at a time, so that a task of millions of questions is never whole in memory.
void WriteTask(const std::string& path, int count, const std::function<Question(int)>& question,
               std::string_view end = "\r\n");

// "Ваша оценка - " in code page 1251, as a result file holds it before the mark.
inline const std::string kMarkCp1251 = "\xC2\xE0\xF8\xE0 \xEE\xF6\xE5\xED\xEA\xE0 - ";

// `piece` `times` times over.
std::string Repeat(std::string_view piece, int times);

}  // namespace testsupport
