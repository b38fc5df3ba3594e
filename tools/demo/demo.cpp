// Lays out a demo share under the given folder, as a teacher's computer would offer it:
//
//   <folder>/teacher/сеть/7кл … 11кл    the results share, one folder per class
//   <folder>/teacher/tests/demo.txt      a task in code page 1251, with its pictures beside it
//
// Build the program with NETWORK_ROOT=<folder> and the file dialog opens in <folder>/teacher.
// Running it again rewrites the task and its pictures and keeps any saved results.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "tools/picturegen/picturegen.h"

namespace {

namespace fs = std::filesystem;

struct Question {
    const char* text;
    const char* correct;
    const char* wrong[3];
    const char* picture;  // as the task names it
};

// Question 1's picture is opened from the task's folder; the later ones by their names from the
// current folder, which choosing the task makes the task's folder. One name is written as on
// Windows, with a backslash and in another case than the file on disk.
const Question kQuestions[] = {
    {"Какого цвета левая верхняя четверть рисунка?",
     "Красного",
     {"Зелёного", "Синего", "Белого"},
     "flag.bmp"},
    {"Какого цвета правая верхняя четверть значка?",
     "Зелёного",
     {"Красного", "Синего", "Чёрного"},
     "clock.ico"},
    {"Какая фигура на рисунке закрашена красным?",
     "Эллипс",
     {"Прямоугольник", "Треугольник", "Звезда"},
     "Pictures\\Scheme.WMF"},
    {"Какой город написан на рисунке?", "Москва", {"Казань", "Тула", "Омск"}, "city.emf"},
    {"Сколько будет 7 * 8?", "56", {"54", "48", "64"}, ""},
    {"Какая планета ближе всех к Солнцу?", "Меркурий", {"Венера", "Марс", "Юпитер"}, ""},
    {"Сколько дней в високосном году?", "366", {"365", "364", "360"}, ""},
    {"Кто написал роман \"Война и мир\"?",
     "Л. Н. Толстой",
     {"А. С. Пушкин", "Н. В. Гоголь", "Ф. М. Достоевский"},
     ""},
};

const char* const kClasses[] = {"7кл", "8кл", "9кл", "10кл", "11кл"};

std::string Cp1251(const std::string& utf8) {
    const std::optional<std::string> bytes = platform::Utf8ToCp1251(utf8);
    if (!bytes)
        throw std::runtime_error("no code page 1251 form for: " + utf8);
    return *bytes;
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

std::string TaskBytes() {
    std::string bytes;
    for (const Question& q : kQuestions) {
        for (const char* line : {q.text, q.correct, q.wrong[0], q.wrong[1], q.wrong[2], q.picture})
            bytes += Cp1251(line) + "\r\n";
    }
    return bytes;
}

void LayOut(const fs::path& root) {
    const fs::path host = root / "teacher";
    for (const char* klass : kClasses)
        fs::create_directories(host / "сеть" / klass);

    const fs::path tests = host / "tests";
    fs::create_directories(tests / "pictures");
    picturegen::BmpOptions bitmap;
    bitmap.width = 240;
    bitmap.height = 160;
    Write(tests / "flag.bmp", picturegen::Bmp(bitmap));
    Write(tests / "clock.ico", picturegen::Ico({picturegen::IconEntry{48, 32, false}}));
    picturegen::MetafileOptions scene;
    scene.width = 336;
    scene.height = 192;
    scene.text = "Схема";
    Write(tests / "pictures" / "scheme.wmf", picturegen::Wmf(scene));
    scene.text = "Москва";
    Write(tests / "city.emf", picturegen::Emf(scene));
    Write(tests / "demo.txt", TaskBytes());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "schooltest-demo");
        return 2;
    }
    try {
        LayOut(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "schooltest-demo: %s\n", error.what());
        return 1;
    }
    std::printf("demo share laid out in %s\n", argv[1]);
    return 0;
}
