#include "tests/support/TaskFile.h"

namespace testsupport {

std::string TaskBytes(const std::vector<Question>& questions, std::string_view end) {
    std::string bytes;
    for (const Question& q : questions) {
        for (const std::string* line :
             {&q.text, &q.correct, &q.wrong1, &q.wrong2, &q.wrong3, &q.picture}) {
            bytes += *line;
            bytes += end;
        }
    }
    return bytes;
}

std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

}  // namespace testsupport
