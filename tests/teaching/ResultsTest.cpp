// The results reader: result files as the pupil's program writes them (both encodings, CR LF)
// and damaged ones, a share laid out in a temporary folder, matching against a task, the CSV
// bytes and the command.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/Folders.h"
#include "teaching/Results.h"
#include "teaching/ResultsCommand.h"
#include "teaching/ResultsCsv.h"
#include "tests/support/Memory.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using platform::TextEncoding;
using teaching::Problem;
using testsupport::AsUnprivileged;
using testsupport::TempDir;
using testsupport::WriteFile;

// The result is dereferenced without a check, so a caller must pass valid UTF-8 whose characters
// all exist in code page 1251, as Russian letters, ASCII and line breaks do.
std::string Cp1251(const std::string& utf8) {
    return *platform::Utf8ToCp1251(utf8);
}

// A result file as the pupil's program writes it: the wrong questions, then the mark line, every
// line ended by CR LF, in the task's encoding.
std::string ResultFile(const std::vector<std::string>& wrong, int mark,
                       TextEncoding encoding = TextEncoding::Cp1251) {
    // The text is put together in UTF-8 and converted once at the end. No questions give the mark
    // line alone, and an empty question gives a bare CR LF. The mark is not checked, which lets
    // the tests make files with marks such as 1, 7 or 999999.
    std::string utf8;
    for (const std::string& line : wrong)
        utf8 += line + "\r\n";
    utf8 += "Ваша оценка - " + std::to_string(mark) + "\r\n";
    return encoding == TextEncoding::Cp1251 ? Cp1251(utf8) : utf8;
}

// Copies the lines into strings of their own, so that they compare with a plain list and stay
// valid after the result they came from is gone.
std::vector<std::string> Lines(const teaching::ResultLines& lines) {
    return std::vector<std::string>(lines.begin(), lines.end());
}

// ---- the bytes of one file -------------------------------------------------------------------

struct ParseCase {
    // Goes into SCOPED_TRACE, because the cases share one loop and a failed expectation would not
    // otherwise say which file it was about.
    const char* what;
    std::string bytes;
    Problem problem;
    // 0 whenever problem is not None. A mark out of range, such as 6, is not handed on as a mark.
    int mark;
    // In UTF-8 whatever the encoding of the bytes. Empty when the file is not a result, even if
    // good question lines stood in it.
    std::vector<std::string> wrong;
    // Expected for damaged files too: an empty file counts as Cp1251, a lone byte-order mark as
    // Utf8.
    TextEncoding encoding;
};

// The mark has to stand on the very last line, in the exact wording, with a blank after the dash
// and nothing after the number; one empty line after it already makes the file NoResultLine. Up to
// six digits are read as a number, so 000004 is mark 4, while 0000004 has seven digits and is out
// of range whatever its value.
TEST(ParseResult, ResultFilesOfBothEncodingsAndDamagedOnes) {
    const std::string utf8Bom = "\xEF\xBB\xBF";
    std::vector<std::string> twenty;
    // Question q ends in q question marks, so the twenty lines all differ in length and text. A
    // line cut at the wrong place or given in the wrong order then shows up in the comparison.
    for (int q = 1; q <= 20; ++q)
        twenty.push_back("Вопрос " + std::to_string(q) +
                         std::string(static_cast<std::size_t>(q), '?'));
    // The result line decides the encoding of the whole file, not the bytes before it. D0 90
    // before a code page 1251 result line is two characters of that page, which are D0 A0 D1 92 in
    // UTF-8. E0 before a UTF-8 result line is no valid sequence and becomes the replacement
    // character EF BF BD, and the file is still a result.
    const std::vector<ParseCase> cases = {
        {"code page 1251, two wrong questions",
         ResultFile({"Столица Франции?", "Сколько будет 2 + 2?"}, 3),
         Problem::None,
         3,
         {"Столица Франции?", "Сколько будет 2 + 2?"},
         TextEncoding::Cp1251},
        {"UTF-8 (a UTF-8 task)",
         ResultFile({"Столица Франции?"}, 4, TextEncoding::Utf8),
         Problem::None,
         4,
         {"Столица Франции?"},
         TextEncoding::Utf8},
        {"ASCII questions of a code page 1251 task",
         ResultFile({"2+2?", "3*3?"}, 2),
         Problem::None,
         2,
         {"2+2?", "3*3?"},
         TextEncoding::Cp1251},
        {"ASCII questions of a UTF-8 task",
         ResultFile({"2+2?"}, 4, TextEncoding::Utf8),
         Problem::None,
         4,
         {"2+2?"},
         TextEncoding::Utf8},
        {"no wrong answer: the mark line alone",
         ResultFile({}, 5),
         Problem::None,
         5,
         {},
         TextEncoding::Cp1251},
        {"a byte-order mark before the first line belongs to it (MatchTask takes it for an "
         "editor's)",
         utf8Bom + ResultFile({"Вопрос"}, 4, TextEncoding::Utf8),
         Problem::None,
         4,
         {utf8Bom + "Вопрос"},
         TextEncoding::Utf8},
        {"a byte-order mark added by an editor before the result line alone",
         utf8Bom + ResultFile({}, 5, TextEncoding::Utf8),
         Problem::None,
         5,
         {},
         TextEncoding::Utf8},
        {"a UTF-8 result line with a byte that is not UTF-8 before it",
         "\xE0?\r\n" + ResultFile({}, 4, TextEncoding::Utf8),
         Problem::None,
         4,
         {"\xEF\xBF\xBD?"},
         TextEncoding::Utf8},
        {"a code page 1251 result line after UTF-8 bytes",
         "\xD0\x90\r\n" + ResultFile({}, 3),
         Problem::None,
         3,
         {"\xD0\xA0\xD1\x92"},
         TextEncoding::Cp1251},
        {"a lone LF is part of a question",
         Cp1251("Первая\nвторая\r\nВаша оценка - 4\r\n"),
         Problem::None,
         4,
         {"Первая\nвторая"},
         TextEncoding::Cp1251},
        {"a lone CR ends a line",
         Cp1251("Вопрос\rВаша оценка - 4\r\n"),
         Problem::None,
         4,
         {"Вопрос"},
         TextEncoding::Cp1251},
        {"an empty question (the blank last question of a task)",
         ResultFile({""}, 2),
         Problem::None,
         2,
         {""},
         TextEncoding::Cp1251},
        {"no line break after the mark",
         Cp1251("Вопрос\r\nВаша оценка - 3"),
         Problem::None,
         3,
         {"Вопрос"},
         TextEncoding::Cp1251},
        {"an empty file", "", Problem::Empty, 0, {}, TextEncoding::Cp1251},
        {"only a byte-order mark", utf8Bom, Problem::Empty, 0, {}, TextEncoding::Utf8},
        {"no result line",
         Cp1251("Вопрос 1\r\nВопрос 2\r\n"),
         Problem::NoResultLine,
         0,
         {},
         TextEncoding::Cp1251},
        {"an empty line after the mark",
         ResultFile({"Вопрос"}, 4) + "\r\n",
         Problem::NoResultLine,
         0,
         {},
         TextEncoding::Cp1251},
        {"no blank after the dash",
         Cp1251("Ваша оценка -5\r\n"),
         Problem::NoResultLine,
         0,
         {},
         TextEncoding::Cp1251},
        {"a word for a mark",
         Cp1251("Ваша оценка - пять\r\n"),
         Problem::NoResultLine,
         0,
         {},
         TextEncoding::Cp1251},
        {"a blank after the mark",
         Cp1251("Ваша оценка - 5 \r\n"),
         Problem::NoResultLine,
         0,
         {},
         TextEncoding::Cp1251},
        {"mark 1", ResultFile({}, 1), Problem::MarkOutOfRange, 0, {}, TextEncoding::Cp1251},
        {"mark 6",
         ResultFile({"Вопрос"}, 6, TextEncoding::Utf8),
         Problem::MarkOutOfRange,
         0,
         {},
         TextEncoding::Utf8},
        {"mark 10", ResultFile({}, 10), Problem::MarkOutOfRange, 0, {}, TextEncoding::Cp1251},
        {"a negative mark",
         Cp1251("Ваша оценка - -3\r\n"),
         Problem::MarkOutOfRange,
         0,
         {},
         TextEncoding::Cp1251},
        {"a mark with a nought before it",
         Cp1251("Ваша оценка - 05\r\n"),
         Problem::None,
         5,
         {},
         TextEncoding::Cp1251},
        {"a mark in six digits",
         Cp1251("Ваша оценка - 000004\r\n"),
         Problem::None,
         4,
         {},
         TextEncoding::Cp1251},
        {"a mark in seven digits",
         Cp1251("Ваша оценка - 0000004\r\n"),
         Problem::MarkOutOfRange,
         0,
         {},
         TextEncoding::Cp1251},
        {"the largest mark of six digits",
         ResultFile({}, 999999, TextEncoding::Utf8),
         Problem::MarkOutOfRange,
         0,
         {},
         TextEncoding::Utf8},
        {"a mark of a hundred digits",
         Cp1251("Ваша оценка - " + std::string(100, '9') + "\r\n"),
         Problem::MarkOutOfRange,
         0,
         {},
         TextEncoding::Cp1251},
        {"twenty wrong questions", ResultFile(twenty, 2), Problem::None, 2, twenty,
         TextEncoding::Cp1251},
        {"twenty wrong questions of a UTF-8 task", ResultFile(twenty, 2, TextEncoding::Utf8),
         Problem::None, 2, twenty, TextEncoding::Utf8},
        {"binary bytes",
         std::string("\x00\x01\x02\xFF\r\n\x00", 6),
         Problem::NoResultLine,
         0,
         {},
         TextEncoding::Cp1251},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const teaching::ParsedResult parsed = teaching::ParseResult(c.bytes);
        EXPECT_EQ(parsed.problem, c.problem);
        EXPECT_EQ(parsed.mark, c.mark);
        EXPECT_EQ(Lines(parsed.wrongQuestions), c.wrong);
        EXPECT_EQ(parsed.encoding, c.encoding);

        // As the reader keeps it (the text beside the result), with room used before.
        std::string room = "прежний текст";
        // ReadResult must agree with ParseResult on every case. The room starts with other text in
        // it, so anything left over from an earlier file would show in the lines or in the last
        // line.
        const std::shared_ptr<const teaching::ParsedResult> kept =
            teaching::ReadResult(c.bytes, room);
        EXPECT_EQ(kept->problem, c.problem);
        EXPECT_EQ(kept->mark, c.mark);
        EXPECT_EQ(Lines(kept->wrongQuestions), c.wrong);
        EXPECT_EQ(kept->encoding, c.encoding);
        EXPECT_EQ(kept->lastLine, parsed.lastLine);
    }
}

// Guards the copying of ResultLines: a list taken from a kept result by assignment, or by moving
// from a copy, must need neither the kept block nor the room. Both are destroyed or overwritten
// before the lines are compared.
TEST(ParseResult, LinesKeptBesideTheirResultAreCopiedWithTheirText) {
    const std::vector<std::string> wrong = {"Первый вопрос", "", "Третий вопрос"};
    // One room serves both encodings, so the second pass decodes into a string that already holds
    // 4096 characters from the first.
    std::string room;
    for (const TextEncoding encoding : {TextEncoding::Cp1251, TextEncoding::Utf8}) {
        std::shared_ptr<const teaching::ParsedResult> kept =
            teaching::ReadResult(ResultFile(wrong, 3, encoding), room);
        // A reference into the block that kept owns, so it must not be used once kept is reset
        // below.
        const teaching::ResultLines& lines = kept->wrongQuestions;
        // The bound is the text in UTF-8 for both encodings: 25 + 2 bytes for the first question,
        // 2 for the empty one and 25 + 2 for the third, 56 in all. The code page 1251 file itself
        // is shorter, as its Cyrillic letters take one byte each.
        EXPECT_GE(lines.Bytes(), std::string("Первый вопрос\r\n\r\nТретий вопрос\r\n").size());
        teaching::ParsedResult copy = *kept;
        teaching::ResultLines assigned;
        assigned = lines;
        // The move is made from a copy, since kept points to a const result. The moved-from list
        // must be empty afterwards, which is checked at the end of the loop.
        teaching::ResultLines moved = std::move(copy.wrongQuestions);
        EXPECT_NE(assigned[0].data(), lines[0].data());  // a text of its own
        EXPECT_NE(moved[0].data(), lines[0].data());
        room.assign(4096, 'x');  // what the text was decoded in, written over
        kept.reset();            // and the block it was kept in gone
        EXPECT_EQ(Lines(assigned), wrong);
        EXPECT_EQ(Lines(moved), wrong);
        EXPECT_TRUE(copy.wrongQuestions.empty());
    }
}

// A mark out of range leaves the parsed mark at 0, so the 7 in the message cannot come from there.
// SetParsed has to carry over enough of the result line for ProblemText to quote it.
TEST(ParseResult, AWrongMarkIsShownAsItStands) {
    const teaching::ParsedResult parsed = teaching::ParseResult(ResultFile({}, 7));
    teaching::PupilResult pupil;
    pupil.SetParsed(parsed);
    EXPECT_EQ(teaching::ProblemText(pupil), "Оценка не от 2 до 5: «Ваша оценка - 7»");
}

// Runs of digits compare by value and the rest byte by byte. "7а" and "07б" both begin with the
// number 7, so the letters decide and "7а" comes first; a comparison by bytes alone would put
// "07б" and "10кл" before "7а".
TEST(NaturalLess, DigitsCompareAsNumbers) {
    std::vector<std::string> classes = {"11кл", "7кл", "10кл", "9кл", "8кл", "7а", "07б"};
    std::sort(classes.begin(), classes.end(), teaching::NaturalLess);
    EXPECT_EQ(classes,
              (std::vector<std::string>{"7а", "07б", "7кл", "8кл", "9кл", "10кл", "11кл"}));
}

// The order by the plain rule, a character at a time from the start: what NaturalLess must give
// whatever start the two texts share.
bool NaturalLessByHand(std::string_view a, std::string_view b) {
    // Tests for ASCII digits directly, which is free of the locale and well defined for the
    // negative char values that Cyrillic bytes may have.
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // A number is compared as one only where both texts have a digit at the same step. A digit
        // against a letter falls through to the byte comparison below.
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && digit(a[ie]))
                ++ie;
            while (je < b.size() && digit(b[je]))
                ++je;
            std::string_view na = a.substr(i, ie - i);
            std::string_view nb = b.substr(j, je - j);
            // Leading noughts do not count, but the last digit is kept, so "000" becomes "0" and
            // not an empty number.
            while (na.size() > 1 && na.front() == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0')
                nb.remove_prefix(1);
            // Without leading noughts the number with more digits is the larger one, and equal
            // lengths compare as text. Nothing is converted to an integer, so numbers of 20 and 21
            // digits, as in the list of texts below, cannot overflow.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            // Equal numbers may take up different lengths, as "07" and "7" do, so each text moves
            // on past its own run of digits.
            i = ie;
            j = je;
            continue;
        }
        // Compared as unsigned bytes. With a signed char the lead bytes of Cyrillic letters would
        // be negative and sort before ASCII.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one text has ended here, so the one with less left comes first. "Ученик" has 0
    // bytes left against 2 for "Ученик 1".
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    // Reached when the texts differ in leading noughts at most. Comparing the plain bytes puts
    // "01" before "1" and "0" before "00", so that two different texts are never equal in the
    // order; std::sort then gives one definite result.
    return a < b;
}

TEST(NaturalLess, TextsWithACommonStartOrderAsByThePlainRule) {
    // Pairs that share a start ending in a letter, inside a number, right before one, at a
    // nought, and texts that are the start of one another.
    const std::vector<std::string> texts = {
        "", "1", "9", "10", "01", "001", "0", "00", "a", "a1", "a9", "a10", "a01", "a1b", "a10b",
        "a1b2", "a1b10", "a12", "a123", "a12x", "a12x3", "a120", "a012", "ab", "a", "a1a",
        "Ученик 1", "Ученик 2", "Ученик 10", "Ученик 12", "Ученик 012", "Ученик 1 (2)",
        "Ученик 1 (10)", "Ученик", "Ученик ", "Ученица 3", "Ученик 99999999999999999999",
        "Ученик 100000000000000000000", "7кл", "07кл", "7кл школа 10", "7кл школа 9", "1a", "1a2",
        "12a", "x0", "x00", "x000", "x0a", "x00a",
        // texts that differ before, at and after an eighth and a sixteenth byte
        "abcdefg", "abcdefgh", "abcdefgi", "abcdefghi", "abcdefgh1", "abcdefg1", "abcdefg12",
        "abcdefghijklmnop", "abcdefghijklmnoq", "abcdefghijklmnop1", "abcdefghijklmnop2",
        "abcdefghijklmno10", "abcdefghijklmno9", "школа номер 1234567 класс 5",
        "школа номер 1234567 класс 6", "школа номер 1234568 класс 5"};
    // Takes the pairs in both orders and each text with itself. "a" is in the list twice, so equal
    // contents in two separate strings are covered as well.
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            SCOPED_TRACE("«" + a + "» and «" + b + "»");
            EXPECT_EQ(teaching::NaturalLess(a, b), NaturalLessByHand(a, b));
            // a total order: texts that differ are never taken for one another
            EXPECT_EQ(!teaching::NaturalLess(a, b) && !teaching::NaturalLess(b, a), a == b);
        }
    }
}

// ---- a share on the disk ---------------------------------------------------------------------

class ShareTest : public ::testing::Test {
  protected:
    // Mode 0755 lets other accounts enter the temporary folder, which the tests run through
    // AsUnprivileged depend on. The three class folders start out empty and are made in an order
    // that is neither natural nor that of their bytes.
    void SetUp() override {
        ::chmod(dir_.Path().c_str(), 0755);
        share_ = dir_ / "сеть";
        std::filesystem::create_directories(share_ + "/7кл");
        std::filesystem::create_directories(share_ + "/10кл");
        std::filesystem::create_directories(share_ + "/8кл");
    }
    // Builds the path only and creates nothing. The name is joined byte for byte.
    std::string Class(const std::string& name) const { return share_ + "/" + name; }

    TempDir dir_;
    // A folder inside dir_, not dir_ itself, so a task file can lie in dir_ without being part of
    // the share.
    std::string share_;
};

// Returns a pointer into the rows of results, valid only as long as those rows are. Null means
// that the file is not listed, so a test that is not sure of the row has to check before using it.
const teaching::PupilResult* Find(const teaching::ClassResults& results, const std::string& file) {
    for (const auto& pupil : results.pupils) {
        if (pupil.fileName == file)
            return &pupil;
    }
    return nullptr;
}

TEST_F(ShareTest, ClassesAreTheFoldersInNaturalOrderLinksAndFilesAreNot) {
    WriteFile(share_ + "/readme.txt", "not a class");
    std::filesystem::create_directory_symlink(Class("7кл"), Class("12кл"));
    teaching::ResultsReader reader;
    // "10кл" comes last because 10 is greater than 8. The link "12кл" is missing although it leads
    // to a real class folder, and so is the plain file.
    EXPECT_EQ(reader.Classes(share_), (std::vector<std::string>{"7кл", "8кл", "10кл"}));
    // Written with try and catch instead of EXPECT_THROW because the error code matters too: a
    // missing share must be reported as not found, not returned as an empty list.
    try {
        reader.Classes(dir_ / "нет");
        FAIL() << "a missing share was listed";
    } catch (const platform::EInOutError& error) {
        EXPECT_EQ(error.Code(), platform::code::kFileNotFound);
    }
}

// A file that is no result still gets a row with a reason, so that a teacher sees it. What is left
// out altogether is decided by the name: it must end in ".txt".
TEST_F(ShareTest, EveryTxtIsListedResultsAndNonResultsWithTheirReasons) {
    const std::string c = Class("7кл");
    WriteFile(c + "/Иванов Пётр.txt", ResultFile({"Столица Франции?"}, 4));
    WriteFile(c + "/Смирнова.txt", ResultFile({"Сколько будет 2 + 2?"}, 3, TextEncoding::Utf8));
    WriteFile(c + "/.txt", ResultFile({}, 5));
    WriteFile(c + "/Пустой.txt", "");
    WriteFile(c + "/Сломан.txt", Cp1251("Вопрос\r\n"));
    WriteFile(c + "/Семёрка.txt", ResultFile({}, 7));
    // One byte over the limit is the smallest size that has to be refused.
    WriteFile(c + "/Большой.txt", std::string(teaching::kResultSizeLimit + 1, 'x'));
    std::filesystem::create_directory(c + "/Папка.txt");
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does. A reader that opened it like an ordinary file would hang this test.
    ASSERT_EQ(::mkfifo((c + "/Канал.txt").c_str(), 0644), 0);
    std::filesystem::create_symlink("/etc/passwd", c + "/Ссылка.txt");
    // Left out: the save's temporary file and files of other kinds.
    WriteFile(c + "/.schooltest-0123456789abcdef.tmp", ResultFile({}, 2));
    WriteFile(c + "/заметки.doc", "x");

    teaching::ResultsReader reader;
    const teaching::ClassResults results = *reader.ReadClass(share_, "7кл");
    EXPECT_EQ(results.name, "7кл");
    EXPECT_TRUE(results.error.empty());
    std::vector<std::string> files;
    for (const auto& pupil : results.pupils)
        files.push_back(pupil.fileName);
    // The order is that of the pupils' names without ".txt", so the file with an empty name comes
    // first.
    EXPECT_EQ(files, (std::vector<std::string>{
                         ".txt", "Большой.txt", "Иванов Пётр.txt", "Канал.txt", "Папка.txt",
                         "Пустой.txt", "Семёрка.txt", "Сломан.txt", "Смирнова.txt", "Ссылка.txt"}));

    // What one row must show. The reason is the text of ProblemText, and it is empty for a file
    // that is a result.
    struct Expected {
        std::string file;
        std::string name;
        Problem problem;
        int mark;
        std::vector<std::string> wrong;
        std::string reason;
    };
    const std::vector<Expected> expected = {
        {".txt", "(без имени)", Problem::None, 5, {}, ""},
        {"Иванов Пётр.txt", "Иванов Пётр", Problem::None, 4, {"Столица Франции?"}, ""},
        {"Смирнова.txt", "Смирнова", Problem::None, 3, {"Сколько будет 2 + 2?"}, ""},
        {"Пустой.txt", "Пустой", Problem::Empty, 0, {}, "Файл пуст"},
        {"Сломан.txt",
         "Сломан",
         Problem::NoResultLine,
         0,
         {},
         "Нет строки «Ваша оценка - N» в конце файла"},
        {"Семёрка.txt",
         "Семёрка",
         Problem::MarkOutOfRange,
         0,
         {},
         "Оценка не от 2 до 5: «Ваша оценка - 7»"},
        {"Большой.txt",
         "Большой",
         Problem::TooLarge,
         0,
         {},
         "Файл больше 1 МБ: это не результат теста"},
        {"Папка.txt", "Папка", Problem::NotAFile, 0, {}, "Это не файл, а папка или устройство"},
        {"Канал.txt", "Канал", Problem::NotAFile, 0, {}, "Это не файл, а папка или устройство"},
        {"Ссылка.txt",
         "Ссылка",
         Problem::Link,
         0,
         {},
         "Это ссылка на другой файл: она не открывается"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file);
        const teaching::PupilResult* pupil = Find(results, e.file);
        // Stops the test here when the row is missing, because the pointer is dereferenced right
        // below.
        ASSERT_NE(pupil, nullptr);
        EXPECT_EQ(teaching::PupilDisplayName(*pupil), e.name);
        EXPECT_EQ(pupil->problem, e.problem);
        EXPECT_EQ(pupil->Mark(), e.mark);
        EXPECT_EQ(Lines(pupil->WrongQuestions()), e.wrong);
        EXPECT_EQ(teaching::ProblemText(*pupil), e.reason);
    }
    // The two counts split the ten listed files: three results and seven with a problem.
    EXPECT_EQ(results.ResultCount(), 3u);
    EXPECT_EQ(results.ProblemCount(), 7u);
    // The four places are for marks 2 to 5 in that order: no 2, and one each of 3, 4 and 5. The
    // file with mark 7 is not in any of them.
    EXPECT_EQ(teaching::MarkCounts(results), (std::array<int, 4>{0, 1, 1, 1}));
}

TEST_F(ShareTest, SavedTimeAndOwnerAreTheFilesOwn) {
    const std::string path = Class("7кл") + "/Петров.txt";
    WriteFile(path, ResultFile({}, 4));
    // The first entry is the access time and the second the modification time. They differ in
    // nanoseconds only, so taking the wrong one would give 0 instead of 250000000.
    const struct timespec times[2] = {{1766397600, 0}, {1766397600, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    // Copied into a string because getpwuid may reuse its storage on the next call, and the branch
    // for root calls it again.
    std::string owner = me->pw_name;
    if (::geteuid() == 0) {  // a pupil's account: root can give the file away
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        owner = ::getpwuid(65534)->pw_name;
    }
    teaching::ResultsReader reader;
    const teaching::ClassResults results = *reader.ReadClass(share_, "7кл");
    ASSERT_EQ(results.pupils.size(), 1u);
    EXPECT_EQ(results.pupils[0].savedSeconds, 1766397600);
    EXPECT_EQ(results.pupils[0].savedNanoseconds, 250000000);
    EXPECT_EQ(results.pupils[0].owner, owner);
    EXPECT_EQ(results.pupils[0].size, ResultFile({}, 4).size());
}

// A pupil's program that holds a lease on its file (a Samba client's oplock does) makes the open
// fail at once; the row still has the file's owner and time, from the folder's own status.
TEST_F(ShareTest, AFileUnderALeaseKeepsItsOwnerAndTime) {
    const std::string path = Class("7кл") + "/Петров.txt";
    WriteFile(path, ResultFile({}, 4));
    const struct timespec times[2] = {{1766397600, 0}, {1766397600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // Breaking the lease signals its holder, this test: the signal is not to end it.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGIO, &ignore, &before), 0);
    // A write lease is granted only when nobody else has the file open, so it is taken before the
    // reader starts. The descriptor has to stay open during the read, as closing it would give up
    // the lease.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        ::close(fd);
        ::sigaction(SIGIO, &before, nullptr);
        GTEST_SKIP() << "this file system takes no lease: " << std::strerror(errno);
    }
    teaching::ResultsReader reader;
    // The reader opens the file separately, which conflicts with the lease even within one
    // process. An open that waits would hold up the very thread that has to release the lease,
    // until the kernel's time limit ran out.
    const teaching::ClassResults results = *reader.ReadClass(share_, "7кл");
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    ::sigaction(SIGIO, &before, nullptr);

    // The assertions come after the lease and the signal handler have been put back. A failed
    // ASSERT leaves the function at once, and SIGIO would stay ignored for the tests that follow.
    ASSERT_EQ(results.pupils.size(), 1u);
    const teaching::PupilResult& pupil = results.pupils[0];
    EXPECT_EQ(pupil.problem, Problem::Unreadable);
    EXPECT_EQ(pupil.savedSeconds, 1766397600);
    EXPECT_EQ(pupil.ownerId, ::geteuid());
    EXPECT_EQ(pupil.owner, ::getpwuid(::geteuid())->pw_name);
    EXPECT_EQ(pupil.size, ResultFile({}, 4).size());
}

// Tells two failures apart. A closed file costs its own row only, and its neighbour is still read;
// a closed folder gives a class with an error and no rows. The read runs through AsUnprivileged
// because root is not held back by permission bits.
TEST_F(ShareTest, AnUnreadableFileAndClassFolderAreSaidSo) {
    WriteFile(Class("7кл") + "/Закрыт.txt", ResultFile({}, 4));
    WriteFile(Class("7кл") + "/Открыт.txt", ResultFile({}, 3));
    ::chmod((Class("7кл") + "/Закрыт.txt").c_str(), 0);
    ::chmod(Class("7кл").c_str(), 0755);
    ::chmod(share_.c_str(), 0755);
    std::filesystem::create_directory(Class("9кл"));
    ::chmod(Class("9кл").c_str(), 0733);  // pupils may write, not list
    const std::string seen = AsUnprivileged([&] {
        teaching::ResultsReader reader;
        std::string text;
        // The classes come back in the order they were asked for, which the expected text relies
        // on.
        const auto classes = reader.ReadShare(share_, {"7кл", "9кл"});
        for (const auto& results : *classes) {
            text += results.folder + ": " + results.error + "\n";
            for (const auto& pupil : results.pupils)
                text += pupil.fileName + " " + teaching::ProblemText(pupil) + "\n";
        }
        return text;
    });
    EXPECT_EQ(seen,
              "7кл: \nЗакрыт.txt Файл не читается: File access denied\nОткрыт.txt \n"
              "9кл: нет права её читать (File access denied)\n");
}

// FilesRead adds up over the life of the reader: 5 after the first read, still 5 after the second,
// then 7, as one file was replaced and one is new. A removal costs no read.
TEST_F(ShareTest, ReadingAgainReadsOnlyWhatChanged) {
    const std::string c = Class("7кл");
    for (int i = 1; i <= 5; ++i)
        WriteFile(c + "/Ученик " + std::to_string(i) + ".txt", ResultFile({"Вопрос"}, 4));
    teaching::ResultsReader reader;
    ASSERT_EQ(reader.ReadClass(share_, "7кл")->pupils.size(), 5u);
    EXPECT_EQ(reader.FilesRead(), 5u);

    EXPECT_EQ(reader.ReadClass(share_, "7кл")->pupils.size(), 5u);
    EXPECT_EQ(reader.FilesRead(), 5u) << "an unchanged file was read again";

    // A pupil saves again (a new file renamed over the old one), another pupil saves, one file
    // is removed.
    WriteFile(c + "/.schooltest-a.tmp", ResultFile({}, 5));
    // The rename puts a different file under a known name, the way a save through a temporary file
    // does. What is remembered under that name must not be used for it.
    std::filesystem::rename(c + "/.schooltest-a.tmp", c + "/Ученик 2.txt");
    WriteFile(c + "/Ученик 6.txt", ResultFile({}, 3));
    std::filesystem::remove(c + "/Ученик 5.txt");
    const teaching::ClassResults results = *reader.ReadClass(share_, "7кл");
    EXPECT_EQ(reader.FilesRead(), 7u);
    // Five files, less one removed and plus one new, are five again. A reader that judged by the
    // count alone would miss the change.
    ASSERT_EQ(results.pupils.size(), 5u);
    EXPECT_EQ(Find(results, "Ученик 2.txt")->Mark(), 5);
    EXPECT_EQ(Find(results, "Ученик 6.txt")->Mark(), 3);
    EXPECT_EQ(Find(results, "Ученик 5.txt"), nullptr);
    // Seven files have been read by now, but just the five still in the folder may be remembered;
    // otherwise a reader kept running would grow with every file that comes and goes.
    EXPECT_EQ(reader.FilesKnown(), 5u) << "a removed file is still remembered";
    // As many files as before, one of them another: the new one in its place by name.
    std::vector<std::string> pupils;
    for (const teaching::PupilResult& pupil : results.pupils)
        pupils.push_back(pupil.pupil);
    EXPECT_EQ(pupils, (std::vector<std::string>{"Ученик 1", "Ученик 2", "Ученик 3", "Ученик 4",
                                                "Ученик 6"}));

    // A class of one pupil whose file gives way to another's: the other's name and mark.
    const std::string d = Class("8кл");
    WriteFile(d + "/Аня.txt", ResultFile({}, 5));
    ASSERT_EQ(reader.ReadClass(share_, "8кл")->pupils.at(0).pupil, "Аня");
    std::filesystem::remove(d + "/Аня.txt");
    WriteFile(d + "/Боря.txt", ResultFile({"Вопрос"}, 3));
    // The folder again holds one file at the same place in the list, so the old row must be told
    // apart by its name and not by its position.
    const teaching::ClassResults other = *reader.ReadClass(share_, "8кл");
    ASSERT_EQ(other.pupils.size(), 1u);
    EXPECT_EQ(other.pupils[0].pupil, "Боря");
    EXPECT_EQ(other.pupils[0].Mark(), 3);
}

// The rows a read gives are shared with the reader: a class read again unchanged gives the very
// same rows, a change gives new ones, and rows once given never change (a link and a folder
// among the files too, which are looked at again at every read).
TEST_F(ShareTest, AClassReadAgainUnchangedGivesTheSameRows) {
    const std::string c = Class("7кл");
    WriteFile(c + "/Ученик 1.txt", ResultFile({"Вопрос"}, 4));
    WriteFile(c + "/Ученик 2.txt", ResultFile({}, 5));
    std::filesystem::create_symlink("/etc/passwd", c + "/Ссылка.txt");
    std::filesystem::create_directory(c + "/Папка.txt");
    teaching::ResultsReader reader;
    const teaching::ClassResults first = *reader.ReadClass(share_, "7кл");
    ASSERT_EQ(first.pupils.size(), 4u);
    const teaching::ClassResults again = *reader.ReadClass(share_, "7кл");
    // SameRows asks whether the two lists share their rows, not whether the rows are equal. Both
    // results were copied out of what the reader returned, and copying must not break the sharing.
    EXPECT_TRUE(again.pupils.SameRows(first.pupils));
    // The link and the folder get their rows without being read, so only the two ordinary files
    // count.
    EXPECT_EQ(reader.FilesRead(), 2u);

    WriteFile(c + "/.schooltest-a.tmp", ResultFile({}, 3));
    std::filesystem::rename(c + "/.schooltest-a.tmp", c + "/Ученик 1.txt");
    const teaching::ClassResults changed = *reader.ReadClass(share_, "7кл");
    EXPECT_FALSE(changed.pupils.SameRows(first.pupils));
    EXPECT_EQ(Find(changed, "Ученик 1.txt")->Mark(), 3);
    // The first result was taken before the file was replaced. The reader has to build new rows
    // for a change instead of writing into those it has already given out.
    EXPECT_EQ(Find(first, "Ученик 1.txt")->Mark(), 4) << "rows given before changed";
    EXPECT_EQ(Find(changed, "Ученик 2.txt")->parsed, Find(first, "Ученик 2.txt")->parsed);
    EXPECT_EQ(Find(changed, "Ссылка.txt")->problem, teaching::Problem::Link);
    EXPECT_EQ(Find(changed, "Папка.txt")->problem, teaching::Problem::NotAFile);
    EXPECT_TRUE(reader.ReadClass(share_, "7кл")->pupils.SameRows(changed.pupils));
    // The files that did not change keep the very rows given before.
    ASSERT_EQ(changed.pupils.size(), first.pupils.size());
    for (std::size_t i = 0; i < changed.pupils.size(); ++i) {
        // The same index can be used on both sides because the file names, and with them the
        // order, are the same in both reads. Only the row of the replaced file may be a different
        // one.
        EXPECT_EQ(changed.pupils.SameRow(i, first.pupils, i),
                  changed.pupils[i].fileName != "Ученик 1.txt")
            << changed.pupils[i].fileName;
    }

    // A change to a copy of the rows is the copy's own.
    teaching::ClassResults copy = changed;
    // The copy shares its rows until it is changed. Adding a row must give it a list of its own,
    // or both changed and the reader's next answer would have five rows.
    copy.pupils.push_back(copy.pupils.front());
    EXPECT_EQ(copy.pupils.size(), 5u);
    EXPECT_EQ(changed.pupils.size(), 4u);
    EXPECT_EQ(reader.ReadClass(share_, "7кл")->pupils.size(), 4u);

    // A class named twice in one read is read twice alike.
    const auto twice = reader.ReadShare(share_, {"7кл", "7кл"});
    ASSERT_TRUE(twice);
    // Naming a class a second time must not use up or drop what is remembered of its files: both
    // entries have the full four rows.
    ASSERT_EQ(twice->size(), 2u);
    EXPECT_EQ((*twice)[0].pupils.size(), 4u);
    EXPECT_EQ((*twice)[1].pupils.size(), 4u);
    EXPECT_EQ(Find((*twice)[1], "Ученик 1.txt")->Mark(), 3);
}

// A file gone from the middle of a listing: what is known of the files listed before and after
// it is kept, and none of them is read again.
TEST_F(ShareTest, AFileGoneFromAListingKeepsWhatIsKnownOfTheOthers) {
    const std::string c = Class("7кл");
    // 2 + i % 4 gives the marks 3, 4, 5 and 2, so each of the files is a valid result.
    for (int i = 1; i <= 4; ++i)
        WriteFile(c + "/Ученик " + std::to_string(i) + ".txt", ResultFile({}, 2 + i % 4));
    teaching::ResultsReader reader;
    ASSERT_EQ(reader.ReadClass(share_, "7кл")->pupils.size(), 4u);
    std::vector<std::string> listed;
    // The names are taken in the order the folder lists them, which need not be alphabetical. That
    // way listed[1] really has one file before it and two after it in that order.
    for (const platform::FolderEntry& entry : platform::ListFolder(c))
        listed.push_back(entry.name);
    ASSERT_EQ(listed.size(), 4u);
    std::filesystem::remove(c + "/" + listed[1]);

    const teaching::ClassResults results = *reader.ReadClass(share_, "7кл");
    // The count stays at the four reads of the first pass. Matching the new listing to the old one
    // strictly by position would lose track of the files after the gap.
    EXPECT_EQ(reader.FilesRead(), 4u) << "a file was read again";
    ASSERT_EQ(results.pupils.size(), 3u);
    for (const std::size_t i : {0u, 2u, 3u}) {
        const teaching::PupilResult* pupil = Find(results, listed[i]);
        ASSERT_NE(pupil, nullptr) << listed[i];
        EXPECT_TRUE(pupil->IsResult()) << listed[i];
    }
    EXPECT_EQ(Find(results, listed[1]), nullptr);
}

TEST_F(ShareTest, NamesWrittenInCodePage1251AreShownInCyrillic) {
    // A folder and a file named by a Windows machine without a UTF-8 mount option.
    const std::string klass = Cp1251("9кл");
    std::filesystem::create_directory(share_ + "/" + klass);
    WriteFile(share_ + "/" + klass + "/" + Cp1251("Ёжиков") + ".txt", ResultFile({}, 5));
    teaching::ResultsReader reader;
    const std::vector<std::string> classes = reader.Classes(share_);
    ASSERT_EQ(classes.size(), 4u);
    // The name is returned as the bytes on the disk, because they are needed to open the folder. 9
    // lies between 8 and 10, so the encoding of the letters after the number does not affect its
    // place.
    EXPECT_EQ(classes[2], klass);
    const teaching::ClassResults results = *reader.ReadClass(share_, klass);
    // For showing, the names of the class and of the pupil are converted to UTF-8, unlike the list
    // of classes above.
    EXPECT_EQ(results.name, "9кл");
    ASSERT_EQ(results.pupils.size(), 1u);
    EXPECT_EQ(results.pupils[0].pupil, "Ёжиков");
    EXPECT_EQ(results.pupils[0].Mark(), 5);
}

TEST_F(ShareTest, RowsAreInTheNaturalOrderOfPupilsThenByTheFileName) {
    // "Ученик 1" three times (in UTF-8, in code page 1251, with a nought), names that are the
    // start of one another, and the file of no name.
    const std::vector<std::string> files = {"Ученик 1.txt",   Cp1251("Ученик 1") + ".txt",
                                            "Ученик 01.txt",  "Ученик 1а.txt",
                                            "Ученик.txt",     "Ученик 10.txt",
                                            "Ученик 2.txt",   "ученик 2.txt",
                                            "Ученик 1 а.txt", ".txt",
                                            "Ученик 1 .txt",  "Ученик 001.txt"};
    for (const std::string& file : files)
        WriteFile(Class("7кл") + "/" + file, ResultFile({}, 4));
    std::vector<std::pair<std::string, std::string>> expected;  // pupil, file
    // Cuts off the four bytes of ".txt", which leaves an empty name for the file called just that.
    // EitherToUtf8 brings both encodings to the same text, so the two spellings of "Ученик 1"
    // become equal pupils.
    for (const std::string& file : files)
        expected.emplace_back(platform::EitherToUtf8(file.substr(0, file.size() - 4)), file);
    std::sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) {
        // NaturalLessByHand finds two names equal only when they are identical, so the file name
        // decides just between twins. "Ученик 01" and "Ученик 1" are different names and are
        // already in order by the first rule.
        if (NaturalLessByHand(x.first, y.first) || NaturalLessByHand(y.first, x.first))
            return NaturalLessByHand(x.first, y.first);
        return x.second < y.second;
    });
    teaching::ResultsReader reader;
    const teaching::ClassResults results = *reader.ReadClass(share_, "7кл");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const teaching::PupilResult& pupil : results.pupils)
        rows.emplace_back(pupil.pupil, pupil.fileName);
    EXPECT_EQ(rows, expected);
    // The twins of one pupil side by side, by the bytes of their names: UTF-8's Cyrillic letters
    // start with 0xD0, code page 1251's "У" is 0xD3.
    const auto twin = std::find(rows.begin(), rows.end(),
                                std::pair<std::string, std::string>("Ученик 1", "Ученик 1.txt"));
    ASSERT_LT(twin + 1, rows.end());
    EXPECT_EQ((twin + 1)->second, Cp1251("Ученик 1") + ".txt");
}

TEST_F(ShareTest, ProgressCountsEveryFileAndCanStopTheRead) {
    for (int i = 1; i <= 3; ++i) {
        WriteFile(Class("7кл") + "/" + std::to_string(i) + ".txt", ResultFile({}, 4));
        WriteFile(Class("8кл") + "/" + std::to_string(i) + ".txt", ResultFile({}, 4));
    }
    teaching::ResultsReader reader;
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    // An empty list of names stands for the whole share, so the empty class "10кл" is among the
    // three results too. The callback is called once for each of the six files, with the total
    // covering both classes that have any, and returning true lets the read go on.
    const auto all = reader.ReadShare(share_, {}, [&](std::size_t done, std::size_t total) {
        seen.emplace_back(done, total);
        return true;
    });
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
    for (const teaching::ClassResults& results : *all) {
        for (const teaching::PupilResult& pupil : results.pupils)
            EXPECT_EQ(pupil.Mark(), 4) << results.folder << "/" << pupil.fileName;
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.back(), (std::pair<std::size_t, std::size_t>{6, 6}));
    // The callback answers false as soon as done reaches 2. A stopped read gives no result at all,
    // not the classes read so far.
    EXPECT_FALSE(
        reader.ReadShare(share_, {}, [](std::size_t done, std::size_t) { return done < 2; }));
}

// ---- a task --------------------------------------------------------------------------------

std::string TaskFile(const std::vector<std::string>& questions, TextEncoding encoding) {
    // Each question takes six lines: its text, four answers and an empty line.
    std::string utf8;
    for (const std::string& q : questions)
        utf8 += q + "\r\nверно\r\nневерно\r\nневерно\r\nневерно\r\n\r\n";
    return encoding == TextEncoding::Cp1251 ? Cp1251(utf8) : utf8;
}

// A pupil can fill a result of up to 1 MiB with line breaks: a million empty wrong questions a
// file. What the reader keeps of it stays within a small multiple of the files' size.
TEST_F(ShareTest, AResultOfAMillionLinesCostsAFewTimesItsSize) {
    const std::string mark = Cp1251("Ваша оценка - 2\r\n");
    // Each lone CR ends an empty line, so the file holds as many empty questions as it has bytes
    // before the mark line. With the mark line it is exactly kResultSizeLimit long, the largest
    // size that is still read.
    const std::string bytes = std::string(teaching::kResultSizeLimit - mark.size(), '\r') + mark;
    constexpr int kFiles = 8;
    for (int i = 0; i < kFiles; ++i)
        WriteFile(Class("7кл") + "/Ученик " + std::to_string(i) + ".txt", bytes);
    const std::string task = dir_ / "task.txt";
    WriteFile(task, Cp1251("Вопрос\r\nда\r\nнет\r\nнет\r\nнет\r\n\r\n"));
    const teaching::TaskQuestions questions = teaching::ReadTaskQuestions(task);

    // Taken after the task has been read, so that the difference covers the reader, its results
    // and the match. All three are still alive when the second measurement is made.
    const std::size_t before = testsupport::HeapInUse();
    teaching::ResultsReader reader;
    const teaching::ClassResults results = *reader.ReadClass(share_, "7кл");
    const teaching::TaskMatch match = teaching::MatchTask(questions, results);
    const std::size_t held = testsupport::HeapInUse() - before;

    ASSERT_EQ(results.pupils.size(), static_cast<std::size_t>(kFiles));
    for (const teaching::PupilResult& pupil : results.pupils) {
        ASSERT_TRUE(pupil.IsResult());
        EXPECT_EQ(pupil.WrongQuestions().size(), bytes.size() - mark.size());
        EXPECT_EQ(pupil.WrongQuestions()[12345], "");
    }
    // The task has no empty question, so every one of the lines counts as foreign. This makes the
    // match as large as it can get for these files.
    EXPECT_EQ(match.foreign[0].count, bytes.size() - mark.size());
    EXPECT_EQ(match.foreign[0].first, "");
    // The lines (text and four bytes a line) and the numbers of the match (four bytes a line).
    if (!testsupport::kAddressSanitizer) {
        // A line here is one byte of file. At one byte of text, four for the line and four for its
        // number in the match, it costs about nine bytes, which leaves little room below the
        // factor of ten.
        EXPECT_LE(held, 10 * kFiles * bytes.size())
            << held / (kFiles * bytes.size()) << " times the files' size";
    }
}

TEST_F(ShareTest, MatchingATaskCountsTheMissedQuestionsAndFindsForeignResults) {
    const std::string c = Class("7кл");
    WriteFile(c + "/А.txt", ResultFile({"Первый?", "Третий?"}, 3));
    WriteFile(c + "/Б.txt", ResultFile({"Третий?"}, 4, TextEncoding::Utf8));
    WriteFile(c + "/В.txt", ResultFile({"Первый?", "Чужой вопрос?"}, 3));
    WriteFile(c + "/Г.txt", ResultFile({}, 5));
    WriteFile(c + "/Д.txt", "");
    for (const TextEncoding encoding : {TextEncoding::Cp1251, TextEncoding::Utf8}) {
        SCOPED_TRACE(encoding == TextEncoding::Utf8 ? "UTF-8 task" : "code page 1251 task");
        // Written anew in the other encoding on each pass while the result files stay the same.
        // One of them is in code page 1251 and one in UTF-8, so the questions have to be compared
        // as decoded text and not as bytes.
        WriteFile(dir_ / "task.txt", TaskFile({"Первый?", "Второй?", "Третий?"}, encoding));
        const teaching::TaskQuestions task = teaching::ReadTaskQuestions(dir_ / "task.txt");
        EXPECT_EQ(task.texts, (std::vector<std::string>{"Первый?", "Второй?", "Третий?"}));
        teaching::ResultsReader reader;
        const teaching::ClassResults results = *reader.ReadClass(share_, "7кл");
        const teaching::TaskMatch match = teaching::MatchTask(task, results);
        ASSERT_EQ(match.questions.size(), 3u);
        // Two pupils missed "Первый?", but В also has a question that is not in the task, so the
        // whole of that result is left out of the counts and one remains. "Третий?" was missed by
        // А and Б, which makes 2.
        EXPECT_EQ(match.questions[0].wrongCount, 1);
        EXPECT_EQ(match.questions[1].wrongCount, 0);
        EXPECT_EQ(match.questions[2].wrongCount, 2);
        EXPECT_EQ(match.counted, 3);  // А, Б and Г; В is foreign, Д no result
        // There is one entry for each pupil, at the same index as the row, including those with
        // nothing foreign.
        ASSERT_EQ(match.foreign.size(), 5u);
        EXPECT_EQ(match.foreign[2].first, "Чужой вопрос?");
        EXPECT_EQ(match.foreign[2].count, 1u);
        EXPECT_EQ(match.numbers[0], (std::vector<int>{1, 3}));
        // The numbers follow the pupil's own lines and count the task's questions from 1. A 0
        // marks a line whose text is not in the task.
        EXPECT_EQ(match.numbers[2], (std::vector<int>{1, 0}));
        EXPECT_TRUE(match.numbers[4].empty());
        // Belongs means that nothing foreign was found, so it is true for the pupil without
        // mistakes and also for the empty file, which is no result at all.
        for (const std::size_t p : {0u, 1u, 3u, 4u})
            EXPECT_TRUE(match.Belongs(p)) << p;
        std::vector<int> ranked;
        for (const auto& q : match.Ranked())
            ranked.push_back(q.number);
        EXPECT_EQ(ranked, (std::vector<int>{3, 1, 2}));
        EXPECT_EQ(teaching::ForeignText(match.foreign[2]),
                  "Не из этого задания: нет вопроса «Чужой вопрос?»");
    }
}

TEST(TaskMatch, TheMostMissedComeFirstAndEqualCountsInTaskOrder) {
    struct Case {
        std::vector<int> wrongCounts;  // of questions 1, 2, ...
        std::vector<int> ranked;       // the numbers as the page lists them
    };
    // The last long case is there because common implementations of std::sort finish short ranges
    // with an insertion sort, which happens to keep equal elements in place. A ranking that lost
    // the task order among equal counts might pass the short cases and fail with twenty questions.
    const Case cases[] = {
        {{1, 0, 2}, {3, 1, 2}},
        {{2, 2, 2}, {1, 2, 3}},
        {{0, 3, 0, 3, 1}, {2, 4, 5, 1, 3}},
        {{1, 2, 1, 2, 1, 2, 1, 2, 1}, {2, 4, 6, 8, 1, 3, 5, 7, 9}},
        // More questions than a sort puts in order one by one.
        {{1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2},
         {2, 5, 8, 11, 14, 17, 20, 1, 4, 7, 10, 13, 16, 19, 3, 6, 9, 12, 15, 18}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        teaching::TaskMatch match;
        // All questions have the same text, so nothing but the count and the number can decide
        // their order.
        for (std::size_t q = 0; q < c.wrongCounts.size(); ++q)
            match.questions.push_back({static_cast<int>(q) + 1, "В", c.wrongCounts[q]});
        std::vector<int> ranked;
        for (const auto& q : match.Ranked())
            ranked.push_back(q.number);
        EXPECT_EQ(ranked, c.ranked) << testing::PrintToString(c.wrongCounts);
    }
}

// "Да?" stands in the task as questions 1 and 3, and each place can be used once per pupil. The
// lines of the first pupil take 1, 2 and 3. The second pupil's lines take 1 and 3, and the third
// one finds no place left, so it gets 0 and makes that result foreign.
TEST_F(ShareTest, AQuestionTextTheTaskHoldsTwiceMayBeWrongTwiceNotThrice) {
    WriteFile(dir_ / "task.txt", TaskFile({"Да?", "Нет?", "Да?"}, TextEncoding::Cp1251));
    WriteFile(Class("7кл") + "/Дважды.txt", ResultFile({"Да?", "Нет?", "Да?"}, 2));
    WriteFile(Class("7кл") + "/Трижды.txt", ResultFile({"Да?", "Да?", "Да?"}, 2));
    teaching::ResultsReader reader;
    const teaching::ClassResults results = *reader.ReadClass(share_, "7кл");
    const teaching::TaskMatch match =
        teaching::MatchTask(teaching::ReadTaskQuestions(dir_ / "task.txt"), results);
    EXPECT_TRUE(match.Belongs(0));
    EXPECT_EQ(match.numbers[0], (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(match.foreign[1].first, "Да?");
    EXPECT_EQ(match.foreign[1].count, 1u);
    EXPECT_EQ(match.numbers[1], (std::vector<int>{1, 3, 0}));
    // The counts come from the first pupil alone, as the second one's result is foreign. Otherwise
    // questions 1 and 3 would stand at 2.
    EXPECT_EQ(match.questions[0].wrongCount, 1);
    EXPECT_EQ(match.questions[1].wrongCount, 1);
    EXPECT_EQ(match.questions[2].wrongCount, 1);
}

TEST(ReadTaskQuestions, AMissingTaskIsAnError) {
    const TempDir dir;
    try {
        teaching::ReadTaskQuestions(dir / "нет.txt");
        FAIL() << "a missing task was read";
    } catch (const platform::EInOutError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
}

// ---- CSV -------------------------------------------------------------------------------------

TEST(ResultsCsv, TheBytesASpreadsheetOpens) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    teaching::ClassReport report;
    report.results.name = "7кл";
    teaching::PupilResult a;
    a.fileName = "Иванов; Пётр.txt";
    a.pupil = "Иванов; Пётр";
    a.SetParsed(teaching::ParseResult(ResultFile({"Сколько \"2 + 2\"?", "Столица?"}, 3)));
    a.savedSeconds = 1766397600;  // 22.12.2025 10:00:00 UTC
    a.owner = "ivanov";
    teaching::PupilResult b;
    // The pupil's name is left empty on purpose: the CSV must then show "(без имени)" in its
    // place.
    b.fileName = ".txt";
    b.SetParsed(teaching::ParseResult(ResultFile({}, 5)));
    b.savedSeconds = 1766397661;
    b.owner = "1001";
    teaching::PupilResult c;
    c.fileName = "=HYPERLINK(1).txt";
    c.pupil = "=HYPERLINK(1)";
    // An empty file is no result, so its cells for the mark and the number of mistakes stay blank
    // instead of showing 0, and the reason goes into the remark.
    c.SetParsed(teaching::ParseResult(""));
    c.savedSeconds = 0;
    c.owner = "petrov";
    teaching::PupilResult d;
    d.fileName = "Чужой.txt";
    d.pupil = "Чужой";
    d.SetParsed(teaching::ParseResult(ResultFile({"Нет такого"}, 4)));
    d.savedSeconds = 1766397600;
    d.owner = "sidorov";
    teaching::PupilResult e;
    e.fileName = "Орлов.txt";
    e.pupil = "Орлов";
    e.SetParsed(teaching::ParseResult(ResultFile({"Первый?", "Второй?"}, 4)));
    e.savedSeconds = 1766397600;
    e.owner = "orlov";
    report.results.pupils = {a, b, c, d, e};
    report.match = teaching::TaskMatch{};
    // The entries go by the index of the pupil, so the fourth one belongs to "Чужой". The others
    // are empty and must leave the remark blank.
    report.match->foreign = {{}, {}, {}, {"Нет такого", 1}, {}};

    // Records end in CR LF, but the questions within one cell are separated by a lone LF, and a
    // cell with a line break or a quote is put in quotes. The row for "=HYPERLINK(1)" gets an
    // apostrophe before the equals sign, so that a spreadsheet takes it for text.
    const std::string expected =
        "\xEF\xBB\xBF"
        "Класс;Ученик;Оценка;Ошибок;Сохранено;Владелец файла;Замечание;Вопросы с ошибками\r\n"
        "7кл;\"Иванов; Пётр\";3;2;22.12.2025 10:00:00;ivanov;;\"Сколько \"\"2 + 2\"\"?\n"
        "Столица?\"\r\n"
        "7кл;(без имени);5;0;22.12.2025 10:01:01;1001;;\r\n"
        "7кл;'=HYPERLINK(1);;;01.01.1970 00:00:00;petrov;Файл пуст;\r\n"
        "7кл;Чужой;4;1;22.12.2025 10:00:00;sidorov;Не из этого задания: нет вопроса «Нет "
        "такого»;Нет такого\r\n"
        "7кл;Орлов;4;2;22.12.2025 10:00:00;orlov;;\"Первый?\nВторой?\"\r\n";
    EXPECT_EQ(teaching::ResultsCsv({report}), expected);
}

// Quotes are added for the separator ';', for a quote mark, which is doubled, and for line breaks.
// A field that starts with '=', '+', '-' or '@' gets an apostrophe, even a plain "-1"; the same
// sign further inside, as in "a=b", is left alone.
TEST(ResultsCsv, FieldsAreQuotedAsRfc4180Says) {
    EXPECT_EQ(teaching::CsvField("просто"), "просто");
    EXPECT_EQ(teaching::CsvField(""), "");
    EXPECT_EQ(teaching::CsvField("a;b"), "\"a;b\"");
    EXPECT_EQ(teaching::CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(teaching::CsvField("two\r\nlines"), "\"two\r\nlines\"");
    EXPECT_EQ(teaching::CsvField("-1"), "'-1");
    EXPECT_EQ(teaching::CsvField("+7 999"), "'+7 999");
    EXPECT_EQ(teaching::CsvField("@home"), "'@home");
    EXPECT_EQ(teaching::CsvField("a=b"), "a=b");
}

// A spreadsheet told to split on ',' or a tab cuts a field there: every piece that would start
// a formula is guarded, in every field and after every line of the questions cell.
TEST(ResultsCsv, AFormulaIsGuardedAfterEverySeparatorASpreadsheetMaySplitOn) {
    // The apostrophe goes right before the sign and after the separator, so ",,=1" becomes
    // ",,'=1". In "2 - 3 = -1" the signs follow blanks, not a separator, and stay as they are. A
    // comma or a tab alone does not cause quoting, because the file itself is split on ';'.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x,=cmd|' -C calc'!A0", "x,'=cmd|' -C calc'!A0"},
        {"x\t+1", "x\t'+1"},
        {"x;@SUM(A1)", "\"x;'@SUM(A1)\""},
        {"Вопрос?\n=1+1", "\"Вопрос?\n'=1+1\""},
        {"a\r-1", "\"a\r'-1\""},
        {",,=1", ",,'=1"},
        {"2 - 3 = -1", "2 - 3 = -1"},
        {"a, b", "a, b"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(teaching::CsvField(text), field) << text;

    teaching::ClassReport report;
    report.results.name = "=7кл";
    teaching::PupilResult pupil;
    pupil.fileName = "x,=cmd|' -C calc'!A0.txt";
    pupil.pupil = "x,=cmd|' -C calc'!A0";
    pupil.owner = "a,+1";
    pupil.SetParsed(teaching::ParseResult(ResultFile({"Первый?", "=HYPERLINK(\"x\")"}, 3)));
    report.results.pupils = {pupil};
    // Checks that a whole record goes through the same guarding: the class, the pupil, the owner
    // and the second line of the questions cell. In that last one the doubled quotes and the
    // apostrophe have to work together.
    const std::string csv = teaching::ResultsCsv({report});
    EXPECT_NE(csv.find("'=7кл;x,'=cmd|' -C calc'!A0;3;2;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";a,'+1;"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"Первый?\n'=HYPERLINK(\"\"x\"\")\"\r\n"), std::string::npos) << csv;
}

// ---- the command -----------------------------------------------------------------------------

struct CommandRun {
    // 0 when everything read was a result, 1 when the CSV was printed but some file was no result,
    // 2 when a folder cannot be read or the arguments are wrong.
    int status;
    std::string out;
    std::string err;
};

// Runs the command within the test process and collects both streams. The terminal flag is passed
// in because a string stream cannot be asked whether it is a terminal; it is off unless a test
// sets it.
CommandRun RunCommand(const std::vector<std::string>& args, bool terminal = false) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = teaching::RunResultsCommand(args, out, err, terminal);
    return {status, out.str(), err.str()};
}

TEST_F(ShareTest, TheCommandPrintsTheCsvAndSaysWhatWasNotAResult) {
    WriteFile(Class("7кл") + "/Петров.txt", ResultFile({"Вопрос"}, 4));
    WriteFile(Class("8кл") + "/Сидоров.txt", ResultFile({}, 5, TextEncoding::Utf8));

    CommandRun run = RunCommand({"--csv", share_, "7кл"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // rfind with position 0 tests the start of the text only, so this says that the output begins
    // with the byte-order mark and the header.
    EXPECT_EQ(run.out.rfind("\xEF\xBB\xBF"
                            "Класс;Ученик;",
                            0),
              0u);
    EXPECT_NE(run.out.find("\r\n7кл;Петров;4;1;"), std::string::npos);
    EXPECT_EQ(run.out.find("Сидоров"), std::string::npos);

    run = RunCommand({"--csv", share_});
    EXPECT_EQ(run.status, 0);
    EXPECT_LT(run.out.find("7кл;Петров"), run.out.find("8кл;Сидоров"));

    WriteFile(Class("8кл") + "/Сломан.txt", "x");
    run = RunCommand({"--csv", share_, "8кл"});
    // One bad file changes the status and adds a line to the error stream, but its row is still in
    // the CSV, with empty cells for what is not known.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, share_ + "/8кл/Сломан.txt: Нет строки «Ваша оценка - N» в конце файла\n");
    EXPECT_NE(run.out.find("8кл;Сломан;;;"), std::string::npos);

    // After "--" a name that starts with "-" is a class, not a key.
    std::filesystem::create_directory(Class("-9кл"));
    WriteFile(Class("-9кл") + "/Орлов.txt", ResultFile({}, 3));
    run = RunCommand({"--csv", share_, "--", "-9кл"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(";Орлов;3;"), std::string::npos) << run.out;

    run = RunCommand({"--csv", share_, "5кл"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "schooltest-results: " + share_ + "/5кл: нет такой папки класса\n");

    run = RunCommand({"--csv", dir_ / "нет"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "schooltest-results: " + dir_ / "нет" + ": папка не читается: такой папки нет\n");

    // No arguments, a folder without the key, the key without a folder and an unknown key. Each
    // must end with status 2 and point to the help.
    for (const auto& wrong :
         std::vector<std::vector<std::string>>{{}, {share_}, {"--csv"}, {"--xml", share_}}) {
        run = RunCommand(wrong);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Справка: schooltest-results --help"), std::string::npos);
    }
    run = RunCommand({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Использование: schooltest-results --csv ПАПКА [КЛАСС…]\n", 0), 0u);
}

}  // namespace

// True when no byte of the text can steer a terminal: no C0 but the line ends, no DEL, no C1,
// nothing that is not UTF-8.
bool TerminalSafe(std::string_view text) {
    // Checked first because the loop relies on it: in valid UTF-8 the byte 0xC2 is always the
    // start of a two-byte character, never the end of another one.
    if (!platform::IsValidUtf8(text))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Line ends are allowed because the command's own output has them. A tab is not, so
        // TerminalText has to escape it as well.
        if ((b < 0x20 && b != '\n' && b != '\r') || b == 0x7F)
            return false;
        // The C1 controls U+0080 to U+009F are written as C2 80 to C2 9F. From C2 A0, the no-break
        // space, the characters are printable.
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return false;
    }
    return true;
}

TEST(TerminalText, EscapesWhatCouldSteerATerminal) {
    // CR and LF are escaped too, so a name cannot start a new line. A backslash is doubled, which
    // keeps a name that spells out \x1b apart from an escaped control byte. Bytes that are not
    // UTF-8 are escaped one at a time, while valid Cyrillic and the no-break space pass unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Петров", "Петров"},
        {"\x1b]0;Взломано\x07", "\\x1b]0;Взломано\\x07"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"a\rb\nc\td", "a\\x0db\\x0ac\\x09d"},
        {"del\x7f", "del\\x7f"},
        {"csi\xC2\x9B"
         "31m",
         "csi\\xc2\\x9b31m"},
        {"\xFF\xFE"
         "cp1251 \xC2\xE0\xF8\xE0",
         "\\xff\\xfecp1251 \\xc2\\xe0\\xf8\\xe0"},
        {"C:\\x1b", "C:\\\\x1b"},
        {"«ёлка» \xC2\xA0", "«ёлка» \xC2\xA0"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(platform::TerminalText(text), shown) << shown;
        // A second check that does not depend on the expected texts above, in case one of them was
        // itself written down wrongly.
        EXPECT_TRUE(TerminalSafe(platform::TerminalText(text))) << shown;
    }
}

// A pupil names the file to retitle and clear the teacher's terminal and forge a line of output.
TEST_F(ShareTest, TheCommandEscapesNamesOnTheTerminalAndKeepsTheCsvsBytesElsewhere) {
    // Holds one of each kind that must be escaped: ESC sequences with a BEL, CR LF, DEL, a C1
    // control as valid UTF-8, and a byte that is not UTF-8. A Linux file name may contain any byte
    // but '/' and NUL.
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J\x1b[HИванов: 5\r\n\x7f\xC2\x9B\xFF";
    WriteFile(Class("7кл") + "/" + hostile + ".txt", "x");
    // This file is a result, so it appears in the CSV alone, while the first one is also named on
    // the error stream. Its question holds an escape sequence too, which covers text from inside a
    // file.
    WriteFile(Class("7кл") + "/" + hostile + "2.txt", ResultFile({"Вопрос\x1b[31m"}, 4));

    const CommandRun file = RunCommand({"--csv", share_, "7кл"});
    EXPECT_EQ(file.status, 1);
    EXPECT_TRUE(TerminalSafe(file.err)) << file.err;
    EXPECT_NE(file.err.find("/7кл/\\x1b]0;owned\\x07\\x1b[2J\\x1b[HИванов: 5\\x0d\\x0a\\x7f"
                            "\\xc2\\x9b\\xff.txt: Нет строки"),
              std::string::npos)
        << file.err;
    // The name contains a line feed, yet the message about it must remain a single line.
    EXPECT_EQ(std::count(file.err.begin(), file.err.end(), '\n'), 1);
    EXPECT_NE(file.out.find("\x1b]0;owned"), std::string::npos) << "a file keeps the bytes";

    const CommandRun terminal = RunCommand({"--csv", share_, "7кл"}, true);
    // The error stream is escaped whether or not the output goes to a terminal; the flag changes
    // the CSV only.
    EXPECT_EQ(terminal.err, file.err);
    EXPECT_NE(terminal.out.find("\\x1b]0;owned"), std::string::npos);
    EXPECT_NE(terminal.out.find(";Вопрос\\x1b[31m\r\n"), std::string::npos) << terminal.out;
    EXPECT_TRUE(TerminalSafe(terminal.out)) << terminal.out;
    // Still the CSV: a record a file, each ended by CR LF.
    EXPECT_EQ(std::count(terminal.out.begin(), terminal.out.end(), '\n'), 3);
}
