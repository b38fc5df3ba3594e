/*
 * Builds task files as bytes, in memory through TaskBytes or straight to disk through WriteTask,
 * which makes one question at a time with the same TaskBytes.
 */
#include "tests/support/TaskFile.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

std::string TaskBytes(const std::vector<Question>& questions, std::string_view end) {
    std::string bytes;
    for (const Question& q : questions) {
        // The order of the lines is the file's format; an empty picture still gets its line,
        // keeping six to a question.
        for (const std::string* line :
             {&q.text, &q.correct, &q.wrong1, &q.wrong2, &q.wrong3, &q.picture}) {
            bytes += *line;
            bytes += end;
        }
    }
    return bytes;
}

void WriteTask(const std::string& path, int count, const std::function<Question(int)>& question,
               std::string_view end) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string buffer;
    for (int i = 1; i <= count; ++i) {
        buffer += TaskBytes({question(i)}, end);
        if (buffer.size() > (1 << 20)) {
            out << buffer;
            buffer.clear();
        }
    }
    out << buffer;
    // Closing flushes the last bytes, so the check after it also catches a disk that filled up at
    // the end.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

}  // namespace testsupport
