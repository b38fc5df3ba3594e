// Writes the seed inputs of the fuzz targets: a few small task files that walk the line rules, and
// name and class pairs at the edges of what a save accepts. Run it to remake fuzz/corpus:
//   fuzz_make_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TaskFile.h"

namespace {

using testsupport::Repeat;

std::string Question(const std::string& text, const std::string& picture = "",
                     const std::string& end = "\r\n") {
    return testsupport::TaskBytes(
        {{text, "right", "wrong one", "wrong two", "wrong three", picture}}, end);
}

std::vector<std::pair<std::string, std::string>> TaskFiles() {
    // "Вопрос" and "Ответ" in code page 1251 and in UTF-8.
    const std::string cp1251 = "\xC2\xEE\xEF\xF0\xEE\xF1";
    const std::string answer1251 = "\xCE\xF2\xE2\xE5\xF2";
    const std::string utf8 = "Вопрос";
    const std::string twelve = Question("q1", "p1.bmp") + Question("q2", "p2.bmp");
    std::string fifty;
    for (int q = 1; q <= 50; ++q)
        fifty += Question(cp1251 + " " + std::to_string(q), q % 7 == 0 ? "pic.wmf" : "");
    return {
        {"empty", ""},
        {"twelve-lines", twelve},
        {"thirteenth-empty-line", twelve + "\r\n"},
        {"no-final-break", twelve.substr(0, twelve.size() - 2)},
        {"eight-lines", Question("q1") + "q2\r\na2\r\n"},
        {"lone-cr", Question("q1", "a.bmp", "\r") + Question("q2", "", "\r")},
        {"lone-lf", Question("q1", "a.bmp", "\n")},
        {"ctrl-z-after", twelve + "\x1A"},
        {"ctrl-z-inside", "q1\r\nri\x1Aght\r\nnever read\r\n"},
        {"ctrl-z-first", "\x1Aq1\r\n"},
        {"code-page-1251", Question(cp1251 + "?", "") + answer1251 + "\r\n"},
        {"utf8-mark", "\xEF\xBB\xBF" + Question(utf8 + "?", "рисунок.bmp")},
        {"utf8-no-mark", Question(utf8 + "?") + Question("второй")},
        {"mark-then-1251", "\xEF\xBB\xBF" + Question(cp1251)},
        {"blank-picture", Question("q1", " ")},
        {"equal-answers", "q\r\nsame\r\nsame\r\nsame\r\nother\r\n\r\n"},
        {"failing-first-picture", Question("q1", "bad!.bmp") + Question("q2")},
        {"failing-later-picture", Question("q1") + Question("q2", "bad!.emf") + Question("q3")},
        {"network-picture", Question("q1") + Question("q2", "\\\\teacher\\tests\\a.bmp")},
        {"cr-cr-lf", "q1\r\r\na\r\nb\r\nc\r\nd\r\n\r\n"},
        {"nul-bytes", std::string("q\0\r\na\0b\r\n", 8)},
        {"long-line", Repeat("x", 1000) + "\r\n" + Repeat("\xFF", 500) + "\r\n"},
        {"fifty-questions", fifty},
    };
}

// A class and a name as fuzz_result_path reads them: the class up to a backslash that is not
// doubled (a backslash of its own is written twice), the name to the end.
std::string PathInput(const std::string& klass, const std::string& name) {
    std::string out;
    for (const char ch : klass) {
        out += ch;
        if (ch == '\\')
            out += '\\';
    }
    return out + "\\ " + name;
}

std::vector<std::pair<std::string, std::string>> PathInputs() {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"7кл", "Иванов"},
        {"", ""},
        {".", "x"},
        {"..", "x"},
        {"...", "x"},
        {" . ", "x"},
        {"7кл", ".."},
        {"7кл", "../x"},
        {"a\\b", "x"},
        {"7кл", "a\\b"},
        {"a/b", "x"},
        {"C:", "x"},
        {"7кл", "a:b"},
        {std::string(1, '\0'), "x"},
        {"7кл", std::string("a\0b", 3)},
        {"7кл.", "name. "},
        {" 7 кл ", " Петя "},
        {"~", "*"},
        {"\"7\"", "'x'"},
        {"\t\n\x01", "\x7F\x1F"},
        {"中文", "😀 Ελληνικά"},
        {"\xFF\xFE", "\xC0\xAF"},
        {"7кл", "x.txt"},
        {Repeat("a", 255), "x"},
        {Repeat("a", 256), ""},
        {Repeat("я", 127), "x"},
        {Repeat("я", 128), "x"},
        {"7кл", Repeat("n", 236)},
        {"7кл", Repeat("n", 237)},
        {"7кл", Repeat("я", 125)},
        {"7кл", Repeat("я", 126)},
        {"7кл", Repeat("😀", 62)},
    };
    std::vector<std::pair<std::string, std::string>> inputs;
    int n = 0;
    for (const auto& [klass, name] : pairs) {
        char label[16];
        std::snprintf(label, sizeof label, "pair-%02d", ++n);
        inputs.emplace_back(label, PathInput(klass, name));
    }
    return inputs;
}

// Result files as the pupil's program writes them, and a few damaged ones, for the teacher's
// reader. "Вопрос" and "Ваша оценка - " in code page 1251 and in UTF-8.
std::vector<std::pair<std::string, std::string>> ResultFiles() {
    const std::string question1251 = "\xC2\xEE\xEF\xF0\xEE\xF1";
    const std::string mark1251 = "\xC2\xE0\xF8\xE0 \xEE\xF6\xE5\xED\xEA\xE0 - ";
    const std::string mark8 = "Ваша оценка - ";
    return {
        {"cp1251", question1251 + "\r\n" + question1251 + " 2\r\n" + mark1251 + "3\r\n"},
        {"utf8", "Вопрос\r\n" + mark8 + "4\r\n"},
        {"only-mark", mark1251 + "5\r\n"},
        {"empty-question", "\r\n" + mark1251 + "2\r\n"},
        {"bom", "\xEF\xBB\xBF" + mark8 + "5\r\n"},
        {"lone-lf", "a\nb\r\n" + mark8 + "4"},
        {"out-of-range", mark1251 + "7\r\n"},
        {"no-result", question1251 + "\r\n"},
        {"quotes", "\"=;\"\r\n" + mark8 + "3\r\n"},
    };
}

void WriteAll(const std::filesystem::path& folder,
              const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    // The task check and the editor's model read task files as the test does: the same seeds.
    for (const char* target : {"fuzz_task_file", "fuzz_task_check", "fuzz_task_model"})
        WriteAll(corpus / target, TaskFiles());
    WriteAll(corpus / "fuzz_result_path", PathInputs());
    WriteAll(corpus / "fuzz_result_file", ResultFiles());
    return 0;
}
