// The check with its Qt Gui layer: pictures loaded by the picture library, texts measured in the
// pupil's window's fonts.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "teaching/fit/Fit.h"
#include "tests/support/QtTestSetup.h"
#include "tests/support/TempDir.h"
#include "tools/picturegen/picturegen.h"

namespace {

using teaching::CheckReport;
using teaching::Finding;
using teaching::Severity;
using testsupport::TempDir;
using testsupport::WriteFile;

// Turns the UTF-8 of this source into the Windows-1251 bytes and CRLF ending of a task file line.
// Empty text still gives a line, which keeps the line numbers of later questions right.
std::string Line(std::string_view utf8) {
    return platform::Utf8ToCp1251(utf8).value() + "\r\n";
}

std::string Question(std::string_view text, std::string_view correct, std::string_view wrong1,
                     std::string_view picture = "", std::string_view wrong2 = "Пять") {
    return Line(text) + Line(correct) + Line(wrong1) + Line(wrong2) + Line("Шесть") + Line(picture);
}

// Flattens a report to one text line per finding: severity letter, question, file line, message.
// Comparing the whole string checks the order of findings too, and an extra or missing one fails
// the test.
std::string Messages(const CheckReport& report) {
    std::string out;
    for (const Finding& f : report.findings) {
        out += (f.severity == Severity::Error ? "E " : "W ") + std::to_string(f.question) + " " +
               std::to_string(f.line) + " " + f.message + "\n";
    }
    return out;
}

TEST(TaskCheckFit, CleanTaskWithEveryKindOfPictureGivesNoFinding) {
    const TempDir dir;
    ::mkdir((dir / "pics").c_str(), 0755);
    // Exactly the 353 × 218 picture area quoted in the size warnings, so a picture that just fills
    // the area must pass.
    WriteFile(dir / "flag.bmp", picturegen::Bmp({353, 218, 24}));
    WriteFile(dir / "clock.ico", picturegen::Ico({{32, 32, false}}));
    WriteFile(dir / "pics/scheme.wmf", picturegen::Wmf({}));
    WriteFile(dir / "city.emf", picturegen::Emf({}));
    WriteFile(dir / "task.txt", Question("Какого цвета флаг?", "Красного", "Синего", "flag.bmp") +
                                    Question("Который час?", "Полдень", "Полночь", "clock.ico") +
                                    Question("Что на схеме?", "Эллипс", "Круг", "pics/scheme.wmf") +
                                    Question("Какой город?", "Москва", "Тула", "city.emf") +
                                    Question("Сколько будет 7 * 8?", "56", "54"));
    EXPECT_EQ(Messages(teaching::fit::CheckTaskFileFully(dir / "task.txt", dir / "net")), "");
}

// An unreadable picture is an error and an oversized one a warning. The place of the unreadable
// one matters: at question 1 the test does not start, at question 2 the next answer is counted for
// question 1 again, so the two messages differ.
TEST(TaskCheckFit, PicturesThatFailOrAreTooLarge) {
    const TempDir dir;
    WriteFile(dir / "text.bmp", "это не рисунок");
    WriteFile(dir / "cut.ico", picturegen::Truncated(picturegen::Ico({{32, 32, false}}), 30));
    // Beyond the area lie 1400 − 353 = 1047 pixels on the right and 1000 − 218 = 782 below. The
    // visible 353 × 218 is about 5.5 % of the picture, hence 95 % hidden.
    WriteFile(dir / "scan.bmp", picturegen::Bmp({1400, 1000, 24}));
    // Too wide only: 47 of 400 columns are hidden, 11.75 %, given as 12 %, and the message must
    // leave out the part about the bottom.
    WriteFile(dir / "wide.bmp", picturegen::Bmp({400, 100, 24}));
    WriteFile(dir / "task.txt", Question("Первый", "Да", "Нет", "text.bmp") +
                                    Question("Второй", "Да", "Нет", "cut.ico") +
                                    Question("Третий", "Да", "Нет", "scan.bmp") +
                                    Question("Четвёртый", "Да", "Нет", "wide.bmp") +
                                    Question("Пятый", "Да", "Нет", "scan.bmp"));
    // scan.bmp is used by questions 3 and 5 and must be reported for both, each with its own line.
    EXPECT_EQ(
        Messages(teaching::fit::CheckTaskFileFully(dir / "task.txt", dir / "net")),
        "E 1 6 Вопрос 1, рисунок «text.bmp»: файл не читается как рисунок. Ученик увидит ошибку "
        "«Bitmap image is not valid.», и тест не начнётся. Сохраните рисунок заново в графическом "
        "редакторе.\n"
        "E 2 12 Вопрос 2, рисунок «cut.ico»: файл не читается как рисунок. Ученик увидит ошибку "
        "«Stream read error.», и после ответа на вопрос 1 тест собьётся: следующий ответ будет "
        "засчитан снова вопросу 1. Сохраните рисунок заново в графическом редакторе.\n"
        "W 3 18 Вопрос 3, рисунок «scan.bmp» размером 1400 × 1000 больше области рисунка 353 × "
        "218: ученик увидит только его левый верхний угол, не видно 95 % рисунка (справа 1047 "
        "пикселей, снизу 782 пикселя). Уменьшите рисунок до 353 × 218 или меньше.\n"
        "W 4 24 Вопрос 4, рисунок «wide.bmp» размером 400 × 100 больше области рисунка 353 × 218: "
        "ученик увидит только его левый верхний угол, не видно 12 % рисунка (справа 47 пикселей). "
        "Уменьшите рисунок до 353 × 218 или меньше.\n"
        "W 5 30 Вопрос 5, рисунок «scan.bmp» размером 1400 × 1000 больше области рисунка 353 × "
        "218: ученик увидит только его левый верхний угол, не видно 95 % рисунка (справа 1047 "
        "пикселей, снизу 782 пикселя). Уменьшите рисунок до 353 × 218 или меньше.\n");
}

TEST(TaskCheckFit, TextsThatDoNotFit) {
    const TempDir dir;
    const std::string longAnswer =
        "Очень длинный ответ, который никак не поместится на кнопке ответа";
    // Digits are all of one width: the two answers differ only where the buttons cut them.
    const std::string middle = "ответ, который никак не поместится на кнопке, как его ни пиши";
    // The digits stand at both ends of the two answers of question 3 because a wide answer loses
    // both its ends on the button. What stays visible is then the same text. The last answer, over
    // 20000 characters long, calls for a message with neither a pixel count nor a visible part.
    WriteFile(
        dir / "task.txt",
        Question("Короткий вопрос", longAnswer, "Нет") +
            Question("Вопрос, в котором слов так много, что они не поместятся в поле "
                     "вопроса даже в четыре строки, ведь поле вопроса шириной всего 780 "
                     "точек, а высотой 105, и прокрутки в нём нет, так что конец этого "
                     "вопроса ученик не увидит никогда, как бы он ни старался его прочесть "
                     "до конца, до самой последней строки, сколько бы раз он ни перечитывал его "
                     "начало и середину, и даже если учитель подскажет ему, о чём этот вопрос",
                     "Да", "Нет") +
            Question("Два ответа", "1 " + middle + " 1", "2 " + middle + " 2", "",
                     "Сорок тысяч букв " + std::string(20000, 'a')));
    EXPECT_EQ(
        Messages(teaching::fit::CheckTaskFileFully(dir / "task.txt", dir / "net")),
        "W 1 2 Вопрос 1, правильный ответ: ответ шире кнопки на 159 пикселей: ученик увидит его "
        "обрезанным с обеих сторон, примерно так: «нный ответ, который никак не поместится на "
        "кно». Сократите ответ.\n"
        "W 2 7 Вопрос 2, текст вопроса: вопрос не помещается в поле вопроса: в нём 6 строк, а "
        "видно только 4, и ученик не увидит текст начиная с «перечитывал его начало и середину, и "
        "даж» (прокрутки в поле нет). Сократите вопрос.\n"
        "W 3 14 Вопрос 3, правильный ответ: ответ шире кнопки на 131 пиксель: ученик увидит его "
        "обрезанным с обеих сторон, примерно так: «оторый никак не поместится на кнопке, как его "
        "н». Сократите ответ.\n"
        "E 3 15 Вопрос 3: правильный ответ и неверный ответ 1 обрезаны на кнопках так, что "
        "читаются одинаково («оторый никак не поместится на кнопке, как его н»): ученик увидит две "
        "одинаковые кнопки, и верной будет только одна из них. Исправьте один из ответов.\n"
        "W 3 15 Вопрос 3, неверный ответ 1: ответ шире кнопки на 131 пиксель: ученик увидит его "
        "обрезанным с обеих сторон, примерно так: «оторый никак не поместится на кнопке, как его "
        "н». Сократите ответ.\n"
        "W 3 16 Вопрос 3, неверный ответ 2: ответ намного шире кнопки: ученик увидит его "
        "обрезанным с обеих сторон. Сократите ответ.\n");
}

// The quick measure against the layout, on texts of every kind growing past the edge of their
// room one piece at a time: it may leave a text to the layout, but it never says "fits" where
// the layout says it does not; and it does say "fits" for texts well inside their room.
TEST(TaskCheckFit, TheQuickMeasureNeverSaysFitsWhereTheLayoutDoesNot) {
    // Needs the QGuiApplication that main creates, as Qt's fonts do not work without one.
    const teaching::fit::WindowFonts fonts;
    // Read once from an empty answer and used as the limit for all the widths below.
    const int room = fonts.Answer("").room;
    // Pairs such as "AV" and "To" may be kerned and "ff fi" may form ligatures, so the width of a
    // whole text can differ from the sum of its letters. Repeating one piece adds up any such
    // difference until it shows at the edge.
    std::vector<std::string> pieces = {
        "Ж",
        "W",
        "i",
        "AV",
        "To",
        "Те",
        "1",
        "«ы»",
        "Москва и ",
        "—",
        "ff fi ",
        "ЯЮ.",
        " ",
        "Ww",
        "ёЁ",
        "…",
        "г. ",
        "LT",
        "rv",
        "Ӂ",
        "ΔΩ",
        // Words long enough to leave much of a question line empty where it wraps.
        "Электрификация ",
        "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖ ",
        "WWWWWWWWWWWWWWWWWW ",
        "Ш ШШШШШШШШШШШШШШШШ ",
    };
    // Words of more than half a question line, one to a line: the widest word bounds how full a
    // line gets.
    for (const int letters : {20, 24, 28, 32}) {
        std::string word;
        for (int i = 0; i < letters; ++i)
            word += "Ж";
        pieces.push_back(word + " ");
    }
    // These counters show that the loops really reached the cases of interest. Without them the
    // one-sided checks could pass having compared almost nothing.
    int quick = 0;
    int nearEdge = 0;
    for (const std::string& piece : pieces) {
        std::string text;
        // Stops once the text is over 20 pixels too wide; the cap of 399 pieces ends the loop for
        // a piece whose width does not get there.
        for (int k = 1; k < 400; ++k) {
            text += piece;
            const int width = fonts.Answer(text).width;
            if (fonts.AnswerSurelyFits(text)) {
                ++quick;
                EXPECT_LE(width, room) << text;
            } else {
                // A refusal is accepted from 80 % of the room upwards, and for texts that are too
                // wide. With a room of 300, say, refusing a width of 239 fails the test and
                // refusing 240 does not.
                EXPECT_FALSE(width * 10 < room * 8)
                    << "left to the layout though far inside: " << text << ", " << width;
            }
            // Counts layout widths in the last ten pixels that still fit: 291 to 300 for a room of
            // 300.
            nearEdge += width > room - 10 && width <= room ? 1 : 0;
            if (width > room + 20)
                break;
        }
        text.clear();
        for (int k = 1; k < 400; ++k) {
            text += piece;
            const auto fit = fonts.Question(text);
            // Only a "fits" is checked against the layout here; a refusal passes without a check,
            // so the total of quick answers below is what limits needless refusals.
            if (fonts.QuestionSurelyFits(text)) {
                ++quick;
                EXPECT_LE(fit.lines, fit.visibleLines) << text;
            }
            // Goes on one line past the visible ones, so that texts just over the limit are tried
            // as well.
            if (fit.lines > fit.visibleLines + 1)
                break;
        }
    }
    EXPECT_GT(nearEdge, 10);
    // Answers and questions add to the same counter.
    EXPECT_GT(quick, 500);
    // Paragraphs count their lines each; "&" and characters outside the cache go to the layout.
    EXPECT_TRUE(fonts.QuestionSurelyFits("Первая строка\nвторая"));
    EXPECT_FALSE(fonts.QuestionSurelyFits("1\n2\n3\n4\n5\n6\n7\n8"));
    EXPECT_FALSE(fonts.AnswerSurelyFits("R&D"));
    EXPECT_FALSE(fonts.AnswerSurelyFits("日本"));
    // An "e" followed by a combining accent: two code points drawn as one letter.
    EXPECT_FALSE(fonts.AnswerSurelyFits("e\u0301"));
    // An ordinary word must still pass, which shows that the refusals above come from their
    // characters.
    EXPECT_TRUE(fonts.AnswerSurelyFits("Москва"));
}

}  // namespace

// The tests need their own main because the application object must exist before they measure text
// and must outlive them. Qt takes its own options out of argc and argv first, and GoogleTest then
// reads what is left.
int main(int argc, char** argv) {
    // Declared before the application, so it is set up first and destroyed last.
    testsupport::QtTestSetup setup;
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
