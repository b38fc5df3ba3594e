// The check of a task file without Qt: one small task per trap, each with the exact finding it
// gives; a clean task with pictures gives none; files that cannot be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "teaching/Check.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "tools/picturegen/picturegen.h"

namespace teaching {
// Printed by GoogleTest when a comparison fails.
void PrintTo(const Finding& f, std::ostream* out) {
    *out << "{" << (f.severity == Severity::Error ? "Error" : "Warning") << ", q" << f.question
         << ", line " << f.line << ", \"" << f.message << "\"}";
}
// Lets whole vectors of findings be compared, with severity, question, line and exact wording all
// counting. It has to be in the namespace of Finding: the vector's own comparison finds it through
// the argument's type and would not see it in the unnamed namespace below.
bool operator==(const Finding& a, const Finding& b) {
    return a.severity == b.severity && a.question == b.question && a.line == b.line &&
           a.message == b.message;
}
}  // namespace teaching

namespace {

using teaching::CheckReport;
using teaching::CheckTaskFile;
using teaching::Finding;
using teaching::Severity;
using testsupport::TempDir;
using testsupport::WriteFile;

// Short names that keep the table of expected findings readable.
constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;

// The sources are UTF-8, while most tasks here are code page 1251. A character that the code page
// lacks makes value() throw, so a mistake in a test's text shows at once and not as a strange
// finding.
std::string Cp1251(std::string_view utf8) {
    return platform::Utf8ToCp1251(utf8).value();
}

// The defaults make a question with no findings, so a test changes just the field that holds its
// trap. In code page 1251 with CR LF the six lines take 22 + 8 + 5 + 6 + 7 + 2 = 50 bytes, the
// number the findings about byte 26 quote.
struct Question {
    std::string text = "Сколько будет 2 + 2?";
    std::string correct = "Четыре";
    std::string wrong1 = "Три";
    std::string wrong2 = "Пять";
    std::string wrong3 = "Шесть";
    std::string picture;
};

// The six lines of every question, each followed by `lineEnd`, in code page 1251.
std::string Task(const std::vector<Question>& questions, std::string_view lineEnd = "\r\n") {
    std::string out;
    for (const Question& q : questions) {
        // The order of this list is the order of lines in the file. An empty picture still gets
        // its line end, without which the next question would start one line too early.
        for (const std::string* line :
             {&q.text, &q.correct, &q.wrong1, &q.wrong2, &q.wrong3, &q.picture}) {
            out += Cp1251(*line);
            out += lineEnd;
        }
    }
    return out;
}

Question WithPicture(std::string name) {
    Question q;
    q.picture = std::move(name);
    return q;
}

// The same lines in UTF-8.
std::string Utf8Task(const std::vector<Question>& questions) {
    // The text is copied without any conversion, so a deliberately broken byte put into a field
    // reaches the file as it is.
    std::string out;
    for (const Question& q : questions) {
        for (const std::string* line :
             {&q.text, &q.correct, &q.wrong1, &q.wrong2, &q.wrong3, &q.picture})
            out += *line + "\r\n";
    }
    return out;
}

// One row of the table: the name printed when the row fails, the exact bytes of the file and the
// findings in the order the report must give them. An empty list means a clean task.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<Finding> findings;
};

// Pictures that the tasks of the table name: flag.bmp, Scheme.WMF in the subfolder pics, and
// one beside the task's folder.
void LayOutPictures(const TempDir& dir) {
    ::mkdir((dir / "task").c_str(), 0755);
    ::mkdir((dir / "task/pics").c_str(), 0755);
    // What is laid out here decides what the table expects. Since photo.png exists, its finding
    // does not add that the file is missing, as the one for scan.jpg does; other.bmp exists
    // outside the task's folder, so it gives a warning and no error.
    WriteFile(dir / "task/flag.bmp", picturegen::Bmp({}));
    WriteFile(dir / "task/pics/Scheme.WMF", picturegen::Wmf({}));
    WriteFile(dir / "task/photo.png", picturegen::Png(8, 8));
    WriteFile(dir / "other.bmp", picturegen::Bmp({}));
}

// Builds the table for one temporary folder, because some messages quote full paths. It must be
// the folder that LayOutPictures filled, or the rows with pictures would give other findings.
std::vector<Case> Cases(const TempDir& dir) {
    const Question plain;
    // Used again by several rows below; each sets it back to plain first so that no trap carries
    // over from the row before.
    Question q;
    std::vector<Case> cases;

    cases.push_back({"clean task with pictures",
                     Task({WithPicture("flag.bmp"), plain, WithPicture("pics/Scheme.WMF"),
                           WithPicture("flag.bmp")}),
                     {}});
    // The three bytes in front are the UTF-8 byte order mark. They must not count as part of the
    // first question's text.
    cases.push_back({"clean task in UTF-8 with a mark",
                     "\xEF\xBB\xBF" + Utf8Task({plain, WithPicture("flag.bmp")}),
                     {}});
    {
        // The first and last character of each length of sequence, and dashes and signs a
        // teacher types.
        Question wide = plain;
        // U+0080 and U+07FF bound the two-byte sequences, U+0800 starts the three-byte ones and
        // U+10000 to U+10FFFF are the four-byte ones. U+D7FF and U+E000 stand on either side of
        // the surrogates, which UTF-8 does not encode, so a check that is one off there would
        // report a clean file.
        wide.text =
            "Сколько будет 2 + 2 — \u0080\u07FF\u0800\uD7FF\uE000\uFFFD\U00010000\U0010FFFF?";
        wide.correct = "4 € «ровно» 🙂";
        cases.push_back(
            {"clean task in UTF-8 with characters of every length", Utf8Task({wide, plain}), {}});
    }
    // Nothing follows the byte, so no question is lost and there is no finding; the rows below
    // place the same byte where it does cut something off.
    cases.push_back({"byte 26 right after the last line break", Task({plain}) + "\x1A", {}});

    // When no line ends in a way the program sees, one finding for the whole file replaces those
    // that would follow from it, such as the four empty answers.
    cases.push_back({"LF only",
                     Task({plain, plain}, "\n"),
                     {
                         {E, 1, 1,
                          "Строки файла разделены только знаком LF (так сохраняют редакторы Linux "
                          "и macOS), а программа видит конец строки только в CR LF или CR: для неё "
                          "весь файл — один вопрос, в тексте которого все строки файла, и четыре "
                          "пустых ответа. Сохраните файл с концами строк Windows (CR LF)."},
                     }});
    {
        std::string bytes = Task({plain, plain});
        bytes.erase(bytes.find("\r\n", bytes.find(Cp1251("Пять"))), 1);  // question 1, line 4
        cases.push_back(
            {"one lone LF among CR LF",
             bytes,
             {
                 {E, 1, 4,
                  "Вопрос 1, неверный ответ 2: строка кончается одним знаком LF, без CR. Программа "
                  "не видит здесь конца строки: следующая строка станет частью этой, и все вопросы "
                  "ниже сдвинутся на строку. Сохраните файл с концами строк Windows (CR LF)."},
                 {W, 1, 6,
                  "Вопрос 1, неверный ответ 3: ответ пуст — ученик увидит пустую кнопку. Напишите "
                  "ответ."},
                 {E, 1, 7,
                  "Вопрос 1, рисунок «Сколько будет 2 + 2?»: у имени нет расширения, а программа "
                  "показывает только рисунки BMP, ICO, WMF и EMF. Ученик увидит ошибку «Unknown "
                  "picture file extension (.)», и тест не начнётся. Сохраните рисунок в формате "
                  "BMP (редактор заданий переведёт его сам); к тому же такого файла нет."},
                 {W, 2, 12,
                  "Вопрос 2, неверный ответ 3: ответ пуст — ученик увидит пустую кнопку. Напишите "
                  "ответ."},
             }});
    }
    // Two questions of six lines give 12 lone CRs, reported once, at the first, with their number.
    // The program does split lines at CR, so this is a warning and the questions are read
    // properly.
    cases.push_back(
        {"lone CR",
         Task({plain, plain}, "\r"),
         {
             {W, 1, 1,
              "Вопрос 1, текст вопроса: строка кончается одним знаком CR, без LF (таких строк в "
              "файле 12, это первая). Программа считает это концом строки, но многие редакторы "
              "покажут эту строку и следующую одной строкой, и при правке легко сдвинуть вопросы. "
              "Сохраните файл с концами строк Windows (CR LF)."},
         }});
    cases.push_back(
        {"byte 26 before the end",
         Task({plain}) + "\x1A" + Task({plain}),
         {
             {E, 0, 7,
              "Здесь стоит знак с кодом 26 (Ctrl-Z). На нём программа считает файл законченным: "
              "всё, что после него (50 байт), ученик не увидит. Удалите этот знак."},
         }});
    {
        Question cut = plain;
        cut.wrong1 = "Три\x1A";
        cases.push_back({"byte 26 inside a line",
                         Task({plain, cut}),
                         {
                             {E, 2, 7,
                              "Вопрос 2: файл кончается посреди вопроса, в нём 3 строки из шести. "
                              "Ученик увидит пустые кнопки вместо недостающих ответов. Допишите "
                              "вопрос до конца: вопрос, правильный ответ, три неверных ответа и "
                              "имя рисунка (или пустая строка)."},
                             {E, 2, 9,
                              "Вопрос 2, неверный ответ 1: здесь стоит знак с кодом 26 (Ctrl-Z). "
                              "На нём программа считает файл законченным: всё, что после него (17 "
                              "байт), ученик не увидит. Удалите этот знак."},
                         }});
    }
    {
        // 0xE9 opens a three-byte sequence in UTF-8, but here the line end follows it. The line is
        // the fourth of question 2, so 6 + 4 = 10.
        Question utf8 = plain;
        utf8.wrong2 = "Пять \xE9";
        cases.push_back(
            {"UTF-8 with a stray code page 1251 byte",
             Utf8Task({plain, utf8}),
             {
                 {E, 2, 10,
                  "Вопрос 2, неверный ответ 2: файл записан в UTF-8, но здесь стоит байт 0xE9, "
                  "которого в UTF-8 так не бывает (такой байт бывает буквой в кодировке "
                  "Windows-1251). Из-за него программа прочтёт весь файл в кодировке Windows-1251, "
                  "и ученик увидит вместо русских букв непонятные знаки, например «РЎРєРѕР»СЊРєРѕ "
                  "Р±СѓРґРµС‚ 2 + 2?». Наберите эту букву заново и сохраните файл в UTF-8."},
             }});
        // The same stray byte costs less here. The mark settles that the file is UTF-8, so one
        // character is lost and the finding is a warning; without the mark the whole file would be
        // read in the other code page, which is an error.
        cases.push_back({"UTF-8 with a mark and a stray byte",
                         "\xEF\xBB\xBF" + Utf8Task({plain, utf8}),
                         {
                             {W, 2, 10,
                              "Вопрос 2, неверный ответ 2: файл записан в UTF-8, но здесь стоит "
                              "байт 0xE9, которого в UTF-8 так не бывает: ученик увидит на его "
                              "месте знак «�». Наберите эту букву заново."},
                         }});
    }
    {
        std::string bytes = Task({plain});
        bytes.insert(bytes.find(Cp1251("Три")), "\x98");
        cases.push_back({"byte 0x98 in code page 1251",
                         bytes,
                         {
                             {W, 1, 3,
                              "Вопрос 1, неверный ответ 1: байт 0x98 в кодировке Windows-1251 не "
                              "означает никакой буквы: ученик увидит на его месте знак «�». "
                              "Удалите его или наберите букву заново."},
                         }});
        bytes = Task({plain, plain});
        bytes.insert(bytes.rfind(Cp1251("Шесть")), std::string("\0\0", 2));
        cases.push_back({"control bytes",
                         bytes,
                         {
                             {W, 2, 11,
                              "Вопрос 2, неверный ответ 3: здесь стоит невидимый управляющий знак "
                              "(байт 0x00), всего таких знаков в файле 2: ученик увидит на его "
                              "месте пустой квадрат или пропуск. Удалите его."},
                         }});
    }
    cases.push_back(
        {"empty file",
         "",
         {
             {E, 0, 0,
              "В файле нет ни одного вопроса: ученик увидит сообщение «В файле с заданием нет "
              "вопросов!!!». Каждый вопрос занимает шесть строк: вопрос, правильный ответ, три "
              "неверных ответа и имя рисунка (или пустая строка)."},
         }});
    cases.push_back(
        {"only byte 26",
         "\x1A" + Task({plain}),
         {
             {E, 0, 0,
              "В файле нет ни одного вопроса: ученик увидит сообщение «В файле с заданием нет "
              "вопросов!!!». Каждый вопрос занимает шесть строк: вопрос, правильный ответ, три "
              "неверных ответа и имя рисунка (или пустая строка)."},
             {E, 0, 1,
              "Здесь стоит знак с кодом 26 (Ctrl-Z). На нём программа считает файл законченным: "
              "всё, что после него (50 байт), ученик не увидит. Удалите этот знак."},
         }});
    cases.push_back({"one empty line too many",
                     Task({plain, plain}) + "\r\n",
                     {
                         {E, 3, 13,
                          "Вопрос 3: в конце файла лишние пустые строки (1). Программа сделает из "
                          "них вопрос без текста и с пустыми ответами и засчитает его в оценку. "
                          "Удалите пустые строки в конце файла."},
                     }});
    // A line holding just a space counts as empty too. The three lines make one finding about
    // extra lines at the end, not one about a question cut short.
    cases.push_back({"three empty lines too many",
                     Task({plain}) + "\r\n \r\n\r\n",
                     {
                         {E, 2, 7,
                          "Вопрос 2: в конце файла лишние пустые строки (3). Программа сделает из "
                          "них вопрос без текста и с пустыми ответами и засчитает его в оценку. "
                          "Удалите пустые строки в конце файла."},
                     }});
    {
        std::string bytes = Task({plain, plain});
        // The two questions take 100 bytes, so the search from byte 50 skips the first «Три» and
        // finds question 2's, at 50 + 22 + 8 = 80. Cutting there leaves its text and right answer
        // with their line ends, two lines of six.
        bytes.resize(bytes.find(Cp1251("Три"), bytes.size() / 2));  // question 2 ends after line 8
        cases.push_back({"last question cut short",
                         bytes,
                         {
                             {E, 2, 7,
                              "Вопрос 2: файл кончается посреди вопроса, в нём 2 строки из шести. "
                              "Ученик увидит пустые кнопки вместо недостающих ответов. Допишите "
                              "вопрос до конца: вопрос, правильный ответ, три неверных ответа и "
                              "имя рисунка (или пустая строка)."},
                         }});
        bytes = Task({plain});
        // Dropping the last CR LF leaves 48 bytes and five lines. A last question without its
        // picture line is complete, unlike one without an answer.
        bytes.resize(bytes.size() - 2);  // no picture line: a whole question without a picture
        cases.push_back({"no picture line at the end", bytes, {}});
    }
    q = plain;
    // An empty first line is an error, since it often means that a line was added or lost above
    // it. All six lines are still there, so the question after it would keep its place.
    q.text = "";
    cases.push_back({"empty question",
                     Task({plain, q}),
                     {
                         {E, 2, 7,
                          "Вопрос 2, текст вопроса: строка пуста — ученик увидит пустое поле "
                          "вопроса. Если выше в файле лишняя или пропущенная строка, все вопросы "
                          "ниже сдвинулись: в каждом вопросе должно быть ровно шесть строк."},
                     }});
    q = plain;
    q.correct = "";
    // An empty right answer is an error and a blank wrong one a warning. Both look empty on the
    // buttons, yet no finding about equal answers is expected as well.
    q.wrong3 = "   ";
    cases.push_back({"empty answers",
                     Task({q}),
                     {
                         {E, 1, 2,
                          "Вопрос 1, правильный ответ: ответ пуст — ученик увидит пустую кнопку, и "
                          "верным будет только её нажатие. Напишите правильный ответ."},
                         {W, 1, 5,
                          "Вопрос 1, неверный ответ 3: в ответе одни пробелы — ученик увидит "
                          "пустую кнопку. Напишите ответ."},
                     }});
    q = plain;
    // The trailing space does not show on a button, so answers are compared without blanks at
    // their ends. The finding goes to the wrong answer's line, 6 + 4 = 10.
    q.wrong2 = "Четыре ";
    cases.push_back({"correct answer equal to a wrong one",
                     Task({plain, q}),
                     {
                         {E, 2, 10,
                          "Вопрос 2: правильный ответ и неверный ответ 2 одинаковы («Четыре») — "
                          "они отличаются только пробелом в начале или в конце, а на кнопке его "
                          "не видно: ученик увидит две одинаковые кнопки, и верной будет только "
                          "одна из них. Исправьте один из ответов."},
                     }});
    q = plain;
    q.wrong3 = "&Три";
    cases.push_back({"two wrong answers the same",
                     Task({q}),
                     {
                         {W, 1, 5,
                          "Вопрос 1, неверный ответ 3: знак «&» на кнопке не виден, а знак «Т» "
                          "после него будет подчёркнут (и Alt+Т нажмёт эту кнопку). Чтобы на "
                          "кнопке был знак «&», напишите «&&»."},
                         {W, 1, 5,
                          "Вопрос 1: неверные ответы 1 и 3 одинаковы («Три»): ученик увидит две "
                          "одинаковые кнопки. Исправьте один из ответов."},
                     }});
    q = plain;
    q.wrong1 = "Ток & напряжение";
    q.wrong2 = "Кот&ёнок";
    // A doubled «&&» shows as one sign on the button, so this answer gives no finding, while the
    // two above it give one each.
    q.wrong3 = "R&&D";
    cases.push_back(
        {"ampersands",
         Task({q}),
         {
             {W, 1, 3,
              "Вопрос 1, неверный ответ 1: знак «&» на кнопке не виден, а пробел после него станет "
              "подчёркиванием. Чтобы на кнопке был знак «&», напишите «&&»."},
             {W, 1, 4,
              "Вопрос 1, неверный ответ 2: знак «&» на кнопке не виден, а знак «ё» после него "
              "будет подчёркнут (и Alt+ё нажмёт эту кнопку). Чтобы на кнопке был знак «&», "
              "напишите «&&»."},
         }});
    // Both names miss the file by one space but fail in different ways. The trailing space becomes
    // part of the extension, which is then unknown; the leading one leaves the extension good, and
    // the file cannot be opened. The consequence also depends on the question: a bad picture in
    // question 1 keeps the test from starting, one in question 2 upsets the scoring after question
    // 1 is answered.
    cases.push_back(
        {"blanks around a picture name",
         Task({WithPicture("flag.bmp "), WithPicture(" flag.bmp")}),
         {{E, 1, 6,
           "Вопрос 1, рисунок «flag.bmp »: в начале или в конце имени стоят пробелы, и программа "
           "ищет файл с ними. Ученик увидит ошибку «Unknown picture file extension (.bmp )», и "
           "тест не начнётся. Удалите лишние пробелы."},
          {E, 2, 12,
           "Вопрос 2, рисунок « flag.bmp»: в начале или в конце имени стоят пробелы, и программа "
           "ищет файл с ними. Ученик увидит ошибку «Cannot open file  flag.bmp.», и после ответа "
           "на вопрос 1 тест собьётся: следующий ответ будет засчитан снова вопросу 1. Удалите "
           "лишние пробелы."}}});
    // The name has 5000 + 4 = 5004 bytes, over the limit of 4096 that the finding states. The
    // message speaks of the picture line and does not quote the name, which would fill the report.
    cases.push_back({"picture name longer than any path",
                     Task({plain, WithPicture(std::string(5000, 'a') + ".bmp")}),
                     {{E, 2, 12,
                       "Вопрос 2, строка рисунка: строка длиннее 4096 байт: файла с таким именем "
                       "быть не может, ученик увидит ошибку, и после ответа на вопрос 1 тест "
                       "собьётся: следующий ответ будет засчитан снова вопросу 1. Напишите в этой "
                       "строке имя файла рисунка."}}});
    // Blanks are a picture name to the program, while a truly empty line means no picture. That
    // makes this an error, though the line looks empty in an editor.
    cases.push_back(
        {"picture line of blanks",
         Task({plain, WithPicture("  ")}),
         {
             {E, 2, 12,
              "Вопрос 2, строка рисунка: в строке одни пробелы, и программа примет их за имя "
              "рисунка: ученик увидит ошибку «Unknown picture file extension (.)», и после ответа "
              "на вопрос 1 тест собьётся: следующий ответ будет засчитан снова вопросу 1. Если "
              "рисунка нет, оставьте строку совсем пустой."},
         }});
    // The first file exists and the second does not, so just the second finding ends by saying
    // that the file is missing as well.
    cases.push_back(
        {"PNG picture",
         Task({WithPicture("photo.png"), WithPicture("scan.jpg")}),
         {
             {E, 1, 6,
              "Вопрос 1, рисунок «photo.png»: рисунки .png программа не показывает, только рисунки "
              "BMP, ICO, WMF и EMF. Ученик увидит ошибку «Unknown picture file extension (.png)», "
              "и тест не начнётся. Сохраните рисунок в формате BMP (редактор заданий переведёт его "
              "сам)."},
             {E, 2, 12,
              "Вопрос 2, рисунок «scan.jpg»: рисунки .jpg программа не показывает, только рисунки "
              "BMP, ICO, WMF и EMF. Ученик увидит ошибку «Unknown picture file extension (.jpg)», "
              "и после ответа на вопрос 1 тест собьётся: следующий ответ будет засчитан снова "
              "вопросу 1. Сохраните рисунок в формате BMP (редактор заданий переведёт его сам); к "
              "тому же такого файла нет."},
         }});
    // A flag.bmp does lie in the folder, but the check does not guess an extension, as the program
    // would not either.
    cases.push_back(
        {"picture without an extension",
         Task({plain, WithPicture("flag")}),
         {
             {E, 2, 12,
              "Вопрос 2, рисунок «flag»: у имени нет расширения, а программа показывает только "
              "рисунки BMP, ICO, WMF и EMF. Ученик увидит ошибку «Unknown picture file extension "
              "(.)», и после ответа на вопрос 1 тест собьётся: следующий ответ будет засчитан "
              "снова вопросу 1. Сохраните рисунок в формате BMP (редактор заданий переведёт его "
              "сам); к тому же такого файла нет."},
         }});
    // The finding gives the full path that was tried, so the expected text has to be built from
    // the temporary folder. The quoted program error keeps the name as the task wrote it.
    cases.push_back(
        {"missing picture",
         Task({plain, WithPicture("flags.bmp")}),
         {
             {E, 2, 12,
              "Вопрос 2, рисунок «flags.bmp»: файла нет: " + dir.Path() +
                  "/task/flags.bmp. Ученик увидит ошибку «Cannot open file flags.bmp.», и после "
                  "ответа на вопрос 1 тест собьётся: следующий ответ будет засчитан снова вопросу "
                  "1. Положите рисунок в папку задания или исправьте имя."},
         }});
    // The file is found when case is ignored, so this is a warning that names the real file, not
    // an error about a missing one.
    cases.push_back(
        {"picture in another case",
         Task({WithPicture("FLAG.Bmp")}),
         {
             {W, 1, 6,
              "Вопрос 1, рисунок «FLAG.Bmp»: такого файла нет, есть «flag.bmp» — большие и "
              "маленькие буквы не совпадают. Здесь программа его найдёт, но на другом компьютере "
              "может и не найти. Напишите имя так, как называется файл."},
         }});
    // In the C++ literal «\\» is one backslash. The picture is found in the subfolder, which
    // leaves a warning about how the name is written.
    cases.push_back(
        {"picture through a backslash",
         Task({plain, WithPicture("pics\\Scheme.WMF")}),
         {
             {W, 2, 12,
              "Вопрос 2, рисунок «pics\\Scheme.WMF»: папки в имени разделены знаком «\\». "
              "Программа здесь читает его как «/», и рисунок найдётся, но не всякая программа на "
              "другом компьютере так сделает. Пишите «/»: так имя понимают везде."},
         }});
    cases.push_back(
        {"picture outside the task's folder",
         Task({plain, WithPicture("../other.bmp"), WithPicture("//teacher/pics/x.bmp")}),
         {
             {W, 2, 12,
              "Вопрос 2, рисунок «../other.bmp»: рисунок лежит не в папке задания. Если задание "
              "перенести на другой компьютер или в другую папку, рисунка там не будет. Положите "
              "рисунок в папку задания (или в её подпапку) и напишите имя от неё."},
             {E, 3, 18,
              "Вопрос 3, рисунок «//teacher/pics/x.bmp»: файла нет: " + dir.Path() +
                  "/net/teacher/pics/x.bmp. Ученик увидит ошибку «Cannot open file "
                  "//teacher/pics/x.bmp.», и после ответа на вопрос 2 тест собьётся: следующий "
                  "ответ будет засчитан снова вопросу 2. Положите рисунок в папку задания или "
                  "исправьте имя."},
             {W, 3, 18,
              "Вопрос 3, рисунок «//teacher/pics/x.bmp»: рисунок лежит не в папке задания. Если "
              "задание перенести на другой компьютер или в другую папку, рисунка там не будет. "
              "Положите рисунок в папку задания (или в её подпапку) и напишите имя от неё."},
         }});
    // Question 1's name is joined to the task's folder even with a drive letter in front. The path
    // that was tried has forward slashes, while the quoted program error keeps the backslashes of
    // the task.
    cases.push_back(
        {"absolute picture for question 1",
         Task({WithPicture("C:\\pics\\a.bmp")}),
         {
             {E, 1, 6,
              "Вопрос 1, рисунок «C:\\pics\\a.bmp»: файла нет: " + dir.Path() +
                  "/task/C:/pics/a.bmp. Ученик увидит ошибку «Cannot open file " + dir.Path() +
                  "/task/C:\\pics\\a.bmp.», и тест не начнётся. Положите рисунок в папку задания "
                  "или исправьте имя."},
             {W, 1, 6,
              "Вопрос 1, рисунок «C:\\pics\\a.bmp»: рисунок лежит не в папке задания. Если задание "
              "перенести на другой компьютер или в другую папку, рисунка там не будет. Положите "
              "рисунок в папку задания (или в её подпапку) и напишите имя от неё."},
         }});
    // Question 1's name is joined to the task's folder whatever it starts with, a later one's
    // is not: question 1's picture is found, and its name is told to be written from the task's
    // folder.
    cases.push_back(
        {"question 1 named from the root",
         Task({WithPicture("/pics/Scheme.WMF"), WithPicture("/pics/Scheme.WMF")}),
         {
             {W, 1, 6,
              "Вопрос 1, рисунок «/pics/Scheme.WMF»: имя начинается с «\\» или «/». Рисунок "
              "первого вопроса программа ищет в папке задания и найдёт его, но на месте другого "
              "вопроса будет искать от корня диска. Напишите имя от папки задания: "
              "«pics/Scheme.WMF»."},
             {E, 2, 12,
              "Вопрос 2, рисунок «/pics/Scheme.WMF»: файла нет: /pics/Scheme.WMF. Ученик увидит "
              "ошибку «Cannot open file /pics/Scheme.WMF.», и после ответа на вопрос 1 тест "
              "собьётся: следующий ответ будет засчитан снова вопросу 1. Положите рисунок в папку "
              "задания или исправьте имя."},
             {W, 2, 12,
              "Вопрос 2, рисунок «/pics/Scheme.WMF»: "
              "рисунок лежит не в папке задания. Если задание перенести на другой компьютер или в "
              "другую папку, рисунка там не будет. Положите рисунок в папку задания (или в её "
              "подпапку) и напишите имя от неё."},
         }});
    // Being question 1's, this name does not go to the network root as in the row for question 3
    // above. The task's folder and its slash are put before the two of the name, which makes the
    // three slashes in the path, and no warning about another folder is expected.
    cases.push_back(
        {"question 1 named by a network path",
         Task({WithPicture("\\\\teacher\\pics\\x.bmp")}),
         {
             {E, 1, 6,
              "Вопрос 1, рисунок «\\\\teacher\\pics\\x.bmp»: файла нет: " + dir.Path() +
                  "/task///teacher/pics/x.bmp. Ученик увидит ошибку «Cannot open file " +
                  dir.Path() +
                  "/task/\\\\teacher\\pics\\x.bmp.», и тест не начнётся. Рисунок первого вопроса "
                  "программа ищет в папке задания, даже если имя начинается с «\\» или с «/». "
                  "Положите рисунок в папку задания или исправьте имя."},
         }});
    return cases;
}

// Each task checked from its file and from its bytes, as the editor checks a task not saved.
TEST(TaskCheck, EveryTrapGivesItsFinding) {
    const TempDir dir;
    LayOutPictures(dir);
    teaching::CheckOptions options;
    // Names that begin with two slashes are looked up under this folder, so the table does not
    // depend on what the machine running the test has mounted.
    options.networkRoot = dir / "net";
    // Each row overwrites the same task.txt, whose folder holds the pictures. The name of the row
    // goes into the failure text, and a failed row does not stop the ones after it.
    for (const Case& c : Cases(dir)) {
        const std::string path = dir / "task/task.txt";
        WriteFile(path, c.bytes);
        const CheckReport report = CheckTaskFile(path, options);
        EXPECT_EQ(report.findings, c.findings) << c.name;
        // Bytes carry no path, so the task's folder is given separately. The findings must not
        // differ from those for the file, and neither may the question count, encoding and mark
        // compared below.
        const CheckReport fromBytes = teaching::CheckTask(c.bytes, dir / "task", options);
        EXPECT_EQ(fromBytes.findings, c.findings) << c.name << ", from its bytes";
        EXPECT_EQ(fromBytes.questionCount, report.questionCount) << c.name;
        EXPECT_EQ(fromBytes.encoding, report.encoding) << c.name;
        EXPECT_EQ(fromBytes.byteOrderMark, report.byteOrderMark) << c.name;
    }
}

// The editor checks the task's bytes as if they lay in the task's folder.
TEST(TaskCheck, PicturesAreLookedUpInTheFolderGiven) {
    const TempDir dir;
    LayOutPictures(dir);
    ::mkdir((dir / "scratch").c_str(), 0755);
    const std::string bytes = Task({WithPicture("flag.bmp"), WithPicture("pics/Scheme.WMF")});
    EXPECT_EQ(teaching::CheckTask(bytes, dir / "task").findings, std::vector<Finding>{});
    // A slash at the end of the folder must not change the result.
    EXPECT_EQ(teaching::CheckTask(bytes, dir / "task/").findings, std::vector<Finding>{});
    // From another folder the pictures are missing.
    const CheckReport report = teaching::CheckTask(bytes, dir / "scratch");
    // An ASSERT, because the lines below index the findings and would read past the end of a
    // shorter list.
    ASSERT_EQ(report.findings.size(), 2u);
    EXPECT_EQ(report.findings[0].line, 6);
    EXPECT_EQ(report.findings[1].line, 12);
}

// What checking `path` gives for a user without rights.
std::string OutcomeWithoutRights(const std::string& path) {
    // Returns text for both outcomes, so the caller compares one string: "read" when the check got
    // through, otherwise the message of the error.
    return testsupport::AsUnprivileged([&]() -> std::string {
        try {
            CheckTaskFile(path);
            return "read";
        } catch (const platform::EInOutError& error) {
            return error.what();
        }
    });
}

TEST(TaskCheck, FileThatCannotBeReadThrows) {
    // The folder is opened to everybody so that a user without rights can reach locked.txt. The
    // refusal then comes from the file's own mode of 0 and not from the folder around it.
    const TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    ::mkfifo((dir / "fifo.txt").c_str(),
             0644);  // nobody ever writes it: a blocking open would hang
    ::mkdir((dir / "folder.txt").c_str(), 0755);
    WriteFile(dir / "locked.txt", Task({Question{}}));
    ::chmod((dir / "locked.txt").c_str(), 0);
    // A missing file in a folder that exists has a different code from a missing folder. A folder
    // and a pipe do exist but cannot be a task, so they count as access denied. The file
    // locked.txt is left out of this table, because root may read it whatever its mode.
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {dir / "missing.txt", platform::code::kFileNotFound},
        {dir / "no/such/folder.txt", platform::code::kPathNotFound},
        {dir / "folder.txt", platform::code::kAccessDenied},
        {dir / "fifo.txt", platform::code::kAccessDenied},
    };
    for (const auto& c : cases) {
        try {
            CheckTaskFile(c.path);
            // Reached when the call has not thrown. It records the failure and lets the remaining
            // paths be tried.
            ADD_FAILURE() << c.path << " was read";
        } catch (const platform::EInOutError& error) {
            EXPECT_EQ(error.Code(), c.code) << c.path;
        }
    }
    // Run without rights, since the superuser is not stopped by a file's mode.
    EXPECT_EQ(OutcomeWithoutRights(dir / "locked.txt"), "File access denied");
}

TEST(TaskCheck, ReportTellsCountEncodingAndMark) {
    const TempDir dir;
    WriteFile(dir / "a.txt", Task({Question{}, Question{}, Question{}}));
    CheckReport report = CheckTaskFile(dir / "a.txt");
    EXPECT_EQ(report.questionCount, 3);
    EXPECT_EQ(report.encoding, platform::TextEncoding::Cp1251);
    EXPECT_FALSE(report.byteOrderMark);
    EXPECT_FALSE(report.HasErrors());

    // The extra CR LF after two whole questions starts a third, so the count is 3. That same line
    // is the one error of the report, which makes a single file enough to check the mark, the
    // encoding and the counts.
    WriteFile(dir / "b.txt", "\xEF\xBB\xBF" + Utf8Task({Question{}, Question{}}) + "\r\n");
    report = CheckTaskFile(dir / "b.txt");
    EXPECT_EQ(report.questionCount, 3);
    EXPECT_EQ(report.encoding, platform::TextEncoding::Utf8);
    EXPECT_TRUE(report.byteOrderMark);
    EXPECT_TRUE(report.HasErrors());
    EXPECT_EQ(report.ErrorCount(), 1);
    EXPECT_EQ(report.WarningCount(), 0);
}

// A task with a trap in every question: the first findings are kept and the rest counted.
TEST(TaskCheck, ManyFindingsAreCountedBeyondTheLimit) {
    const TempDir dir;
    Question q;
    q.correct = "";
    q.wrong1 = "";
    // Each question has an error for its right answer and a warning for its first wrong one, so
    // 800 questions give 1600 findings.
    WriteFile(dir / "many.txt", Task(std::vector<Question>(800, q)));
    const CheckReport report = CheckTaskFile(dir / "many.txt");
    EXPECT_EQ(report.findings.size(), teaching::kMaxFindings);
    EXPECT_EQ(report.ErrorCount(), 800);
    EXPECT_EQ(report.WarningCount(), 800);
    EXPECT_EQ(report.omittedErrors + report.omittedWarnings, 600);
    EXPECT_EQ(report.findings.back().line, 6 * 499 + 3);  // question 500's first wrong answer
}

// The questions are checked before the pass over the bytes gives their lines: a line break the
// program does not see moves every later line, the whole file's finding still comes first, and
// the limit counts it, from a file and from bytes alike.
TEST(TaskCheck, QuestionsFindingsTakeTheirLinesAfterTheWholeFilesOnes) {
    const TempDir dir;
    Question q;
    q.correct = "";
    q.wrong1 = "";
    std::vector<Question> questions(800, q);
    // The LF inside the text is no line break to the program, so the questions keep their six
    // lines each. An editor does show a new line there, and every later line number grows by one.
    questions[0].text = "Первая строка\nвторая строка";
    const std::string bytes = Task(questions);
    WriteFile(dir / "many.txt", bytes);
    for (const CheckReport& report :
         {CheckTaskFile(dir / "many.txt"), teaching::CheckTask(bytes, dir.Path())}) {
        // An ASSERT, as the checks below take the first, the fourth and the last finding.
        ASSERT_EQ(report.findings.size(), teaching::kMaxFindings);
        EXPECT_EQ(report.findings.front().line, 1);
        EXPECT_NE(report.findings.front().message.find("знаком LF"), std::string::npos);
        // The lone LF adds one error to the 800 of the empty right answers. The list keeps 1000 of
        // the 1601: that error, both findings of questions 1 to 499 and the error of question 500.
        // So 501 errors and 499 warnings are kept, and 300 and 301 are omitted.
        EXPECT_EQ(report.ErrorCount(), 801);
        EXPECT_EQ(report.WarningCount(), 800);
        EXPECT_EQ(report.omittedErrors, 300);
        EXPECT_EQ(report.omittedWarnings, 301);
        // Question 2's correct answer, a line below where the program counts it.
        EXPECT_EQ(report.findings[3], (Finding{E, 2, 6 + 2 + 1,
                                               "Вопрос 2, правильный ответ: ответ пуст — ученик "
                                               "увидит пустую кнопку, и верным будет только её "
                                               "нажатие. Напишите правильный ответ."}));
        // Question 500's correct answer is the last kept.
        EXPECT_EQ(report.findings.back().question, 500);
        // Question 500 starts after 499 * 6 = 2994 lines, its right answer is the second line, and
        // the LF in question 1 adds one: 2997.
        EXPECT_EQ(report.findings.back().line, 6 * 499 + 2 + 1);
    }
}

// The word's form follows the number's last two digits, as the summaries and findings count.
TEST(TaskCheck, CountsTakeTheWordFormOfTheirNumber) {
    // The rows cover each form and its exceptions. Numbers ending in 1 take the first form and
    // those ending in 2 to 4 the second, as 21 and 22 show, but 11, 12, 14 and 111 take the third
    // because their last two digits lie between 11 and 14. For 101 those digits are 01, so it is
    // back to the first form.
    const struct {
        std::int64_t n;
        const char* text;
    } cases[] = {
        {0, "0 вопросов"},       {1, "1 вопрос"},     {2, "2 вопроса"},      {4, "4 вопроса"},
        {5, "5 вопросов"},       {11, "11 вопросов"}, {12, "12 вопросов"},   {14, "14 вопросов"},
        {21, "21 вопрос"},       {22, "22 вопроса"},  {111, "111 вопросов"}, {101, "101 вопрос"},
        {1000, "1000 вопросов"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(teaching::Plural(c.n, "вопрос", "вопроса", "вопросов"), c.text) << c.n;
}

}  // namespace
