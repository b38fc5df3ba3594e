// The quiz formats: tables of the file fragments a teacher would bring (and their traps), each
// read into the questions a task file holds or the error that leaves one out; every format
// written from a task and read back into the same task.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "teaching/Quiz.h"
#include "tests/support/TempDir.h"

namespace {

using teaching::QuizFormat;
using teaching::Severity;
using teaching::TaskField;
using teaching::TaskQuestion;

// Runs fragments of quiz files through a reader and ToTask and compares the questions and error
// findings with those expected; the writers are checked mainly by reading their output back. An
// expected question lists its text, the right answer, the three wrong ones in source order and the
// picture, so comparisons are exact. One table of fragments serves two tests: the first checks the
// results, the second that no markup is left in them. The picture tests add a folder store, which
// turns embedded pictures into files beside the task.
TaskQuestion Q(std::string text, std::string right, std::string w1, std::string w2, std::string w3,
               std::string picture = "") {
    TaskQuestion q;
    q.fields = {std::move(text), std::move(right), std::move(w1),
                std::move(w2),   std::move(w3),    std::move(picture)};
    return q;
}

// One fragment and its outcome. A question with an error is missing from `expected` and has an
// entry in `errors`, so a fragment can fill both lists. An error line is where the question starts
// in the fragment; 0 means the line is not compared.
struct ImportCase {
    const char* name;
    QuizFormat format;
    std::string bytes;
    std::vector<TaskQuestion> expected;
    // The error lines, and a piece of each message, in order.
    std::vector<std::pair<std::int64_t, std::string>> errors;
};

// Joins the errors as "line: message" lines and leaves warnings out, so an empty string means that
// nothing was refused. Tests also use it to explain a failed check.
std::string Errors(const teaching::TaskImport& import) {
    std::string out;
    for (const teaching::Finding& f : import.findings) {
        if (f.severity == Severity::Error)
            out += std::to_string(f.line) + ": " + f.message + "\n";
    }
    return out;
}

// The same question is expected from several formats. The functions that copy it run only when a
// test calls them, after this constant has been initialised.
const TaskQuestion kCapital = Q("Столица России?", "Москва", "Киев", "Минск", "Рига");

std::vector<ImportCase> ImportCases() {
    // In the first Aiken case the answer is B, so "Москва" moves to the front and A, C and D
    // follow in their order. In GIFT a weight of 100 marks the right answer, and zero or negative
    // weights count as wrong: {~%-50%5 =%100%4 ~%0%3 ~22} gives 4, then 5, 3, 22. A weight in
    // between, such as 25, is an error. In CSV an apostrophe before a formula sign is removed
    // ('=2+2 becomes =2+2), while a bare +1 stays. The entity cases must yield no question at all.
    return {
        // ---- Aiken ----
        {"aiken plain",
         QuizFormat::Aiken,
         "Столица России?\nA. Киев\nB. Москва\nC) Минск\nD) Рига\nANSWER: B\n\n"
         "2 + 2 = ?\r\nA. 4\r\nB. 5\r\nC. 3\r\nD. 22\r\nANSWER: A\r\n",
         {Q("Столица России?", "Москва", "Киев", "Минск", "Рига"),
          Q("2 + 2 = ?", "4", "5", "3", "22")},
         {}},
        {"aiken questions back to back, lower-case answer",
         QuizFormat::Aiken,
         "Q1\nA. a\nB. b\nC. c\nD. d\nanswer: D\nQ2\nA. e\nB. f\nC. g\nD. h\nANSWER: C\n",
         {Q("Q1", "d", "a", "b", "c"), Q("Q2", "g", "e", "f", "h")},
         {}},
        {"aiken five options",
         QuizFormat::Aiken,
         "Сколько континентов?\nA. 4\nB. 5\nC. 6\nD. 7\nE. 8\nANSWER: C\n\n"
         "Q\nA. 1\nB. 2\nC. 3\nD. 4\nANSWER: A\n",
         {Q("Q", "1", "2", "3", "4")},
         {{1, "5 вариантов ответа, а в файле задания их ровно четыре"}}},
        {"aiken three options and a missing answer line",
         QuizFormat::Aiken,
         "Q1\nA. a\nB. b\nC. c\nANSWER: A\n\nQ2\nA. a\nB. b\nC. c\nD. d\n\n",
         {},
         {{1, "3 варианта ответа"}, {7, "без строки «ANSWER: буква»"}}},
        {"aiken question on two lines",
         QuizFormat::Aiken,
         "Первая строка\nвторая строка\nA. a\nB. b\nC. c\nD. d\nANSWER: B\n",
         {},
         {{1, "в тексте вопроса перевод строки"}}},
        {"aiken answer letter that is no option",
         QuizFormat::Aiken,
         "Q\nA. a\nB. b\nC. c\nD. d\nANSWER: F\n",
         {},
         {{1, "нет буквы одного из вариантов"}}},
        {"aiken answer line without a blank after the colon",
         QuizFormat::Aiken,
         "Q\nA. a\nB. b\nC. c\nD. d\nANSWER:B\n",
         {Q("Q", "b", "a", "c", "d")},
         {}},
        {"aiken option without a text",
         QuizFormat::Aiken,
         "Q\nA. a\nB.\nC. c\nD. d\nANSWER: A\n",
         {Q("Q", "a", "", "c", "d")},
         {}},
        {"aiken in code page 1251",
         QuizFormat::Aiken,
         *platform::Utf8ToCp1251("Столица России?\r\nA. Москва\r\nB. Киев\r\nC. Минск\r\nD. "
                                 "Рига\r\nANSWER: A\r\n"),
         {kCapital},
         {}},

        // ---- GIFT ----
        {"gift one line, title, comment",
         QuizFormat::Gift,
         "// тема: география\n::Столица::Столица России? {=Москва ~Киев ~Минск ~Рига}\n",
         {kCapital},
         {}},
        {"gift answers on lines of their own, feedback, escapes",
         QuizFormat::Gift,
         "::Q1:: Что значит \\{x\\}\\: \\= 1? {\n  =множество из x #верно\n  ~точка\n"
         "  ~число \\~ 1\n  // не ответ\n  ~знак \\#\n}\n\n$CATEGORY: $course$/Алгебра\n\n"
         "2·2? {~%-50%5 =%100%4 ~%0%3 ~22}\n",
         {Q("Что значит {x}: = 1?", "множество из x", "точка", "число ~ 1", "знак #"),
          Q("2·2?", "4", "5", "3", "22")},
         {}},
        {"gift four right answers",
         QuizFormat::Gift,
         "Какие числа чётные? {=2 =4 =6 =8 ~3 ~5}\n\nQ {=a ~b ~c ~d}\n\n"
         "Какие числа чётные? {~%25%2 ~%25%4 ~%25%6 ~%25%8 ~%-100%3}\n",
         {Q("Q", "a", "b", "c", "d")},
         {{1, "у вопроса 4 правильных ответа"}, {5, "ответ «2» даёт часть оценки (25 %)"}}},
        {"gift html text keeps no markup",
         QuizFormat::Gift,
         "[html]<p>Что <b>больше</b>: 2 &lt; 3 &amp;&amp; 4?</p> {=<i>да</i> ~нет ~&laquo;не "
         "знаю&raquo; ~&\\#1046;}\n",
         {Q("Что больше: 2 < 3 && 4?", "да", "нет", "«не знаю»", "Ж")},
         {}},
        {"gift other question kinds",
         QuizFormat::Gift,
         "Земля круглая. {T}\n\nСколько будет 2+2? {#4}\n\nНапишите эссе. {}\n\n"
         "Столица Франции? {=Париж =Paris}\n\nСоотнесите. {=a -> 1 =b -> 2 =c -> 3}\n\n"
         "Москва — столица {~Франции =России ~Англии ~Испании} с 1918 года.\n\n"
         "Частично {=a ~%50%b ~c ~d}\n\nПросто текст без ответов.\n",
         {},
         {{1, "«верно или неверно»"},
          {3, "ответом числом"},
          {5, "своими словами"},
          {7, "вводом ответа"},
          {9, "соответствие"},
          {11, "с пропуском в тексте"},
          {13, "часть оценки (50 %)"},
          {15, "это не вопрос"}}},
        {"gift escaped line break",
         QuizFormat::Gift,
         "Строка\\nещё {=a ~b ~c ~d}\n",
         {},
         {{1, "перевод строки"}}},

        // ---- Moodle XML ----
        {"moodle multichoice, html, category",
         QuizFormat::MoodleXml,
         R"(<?xml version="1.0" encoding="UTF-8"?>
<quiz>
  <question type="category"><category><text>$course$/География</text></category></question>
  <question type="multichoice">
    <name><text>Столица</text></name>
    <questiontext format="html"><text><![CDATA[<p dir="ltr">Столица&nbsp;России?</p>]]></text></questiontext>
    <single>true</single>
    <answer fraction="0" format="html"><text>&lt;p&gt;Киев&lt;/p&gt;</text><feedback><text>Нет</text></feedback></answer>
    <answer fraction="100" format="html"><text>Москва</text></answer>
    <answer fraction="0" format="plain_text"><text>Минск</text></answer>
    <answer fraction="-33.33333" format="moodle_auto_format"><text>Рига</text></answer>
  </question>
  <question type="truefalse"><questiontext format="html"><text>Земля круглая</text></questiontext></question>
  <question type="multichoice">
    <questiontext format="html"><text>Выберите два</text></questiontext>
    <single>false</single>
    <answer fraction="50"><text>a</text></answer><answer fraction="50"><text>b</text></answer>
    <answer fraction="0"><text>c</text></answer><answer fraction="0"><text>d</text></answer>
  </question>
  <question type="multichoice">
    <questiontext format="html"><text>Первый абзац&lt;br&gt;второй</text></questiontext>
    <answer fraction="100"><text>a</text></answer><answer fraction="0"><text>b</text></answer>
    <answer fraction="0"><text>c</text></answer><answer fraction="0"><text>d</text></answer>
  </question>
</quiz>
)",
         {Q("Столица России?", "Москва", "Киев", "Минск", "Рига")},
         {{13, "типа «truefalse»"}, {14, "часть оценки (50 %)"}, {20, "перевод строки"}}},
        {"moodle not xml",
         QuizFormat::MoodleXml,
         "<quiz><question>",
         {},
         {{1, "не читается как XML"}}},
        {"moodle billion laughs",
         QuizFormat::MoodleXml,
         R"(<?xml version="1.0"?>
<!DOCTYPE quiz [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
 <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
 <!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">
]>
<quiz><question type="multichoice"><questiontext><text>&g;</text></questiontext>
<answer fraction="100"><text>a</text></answer><answer fraction="0"><text>b</text></answer>
<answer fraction="0"><text>c</text></answer><answer fraction="0"><text>d</text></answer>
</question></quiz>)",
         {},
         {{0, "ни один вопрос не перенесён"}}},
        {"moodle external entity",
         QuizFormat::MoodleXml,
         R"(<?xml version="1.0"?>
<!DOCTYPE quiz [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
<quiz><question type="multichoice"><questiontext><text>&secret;</text></questiontext>
<answer fraction="100"><text>a</text></answer><answer fraction="0"><text>b</text></answer>
<answer fraction="0"><text>c</text></answer><answer fraction="0"><text>d</text></answer>
</question></quiz>)",
         {},
         {{0, "ни один вопрос не перенесён"}}},

        // ---- CSV ----
        {"csv semicolons with a header and a mark",
         QuizFormat::Csv,
         "\xEF\xBB\xBFВопрос;Правильный ответ;Неверный 1;Неверный 2;Неверный 3;Рисунок\r\n"
         "Столица России?;Москва;Киев;Минск;Рига;\r\n"
         "\"Цитата \"\"в кавычках\"\"; и точка с запятой\";'=2+2;'-1;+1;@;Рисунки/карта.bmp\r\n",
         {kCapital, Q("Цитата \"в кавычках\"; и точка с запятой", "=2+2", "-1", "+1", "@",
                      "Рисунки/карта.bmp")},
         {}},
        {"csv saved by a spreadsheet in code page 1251, commas",
         QuizFormat::Csv,
         *platform::Utf8ToCp1251("Столица России?,Москва,Киев,Минск,Рига\r\n"
                                 "\"Сколько, если 2,5 + 2,5?\",5,\"4,5\",6,10\r\n,,,,\r\n"),
         {kCapital, Q("Сколько, если 2,5 + 2,5?", "5", "4,5", "6", "10")},
         {}},
        {"csv short row, long row, line break in a cell",
         QuizFormat::Csv,
         "Q;a;b;c\nQ;a;b;c;d;pic;e\n\"Две\nстроки\";a;b;c;d\nQ;a;b;c;d\n",
         {Q("Q", "a", "b", "c", "d")},
         {{1, "4 ячейки"}, {2, "7 ячеек"}, {3, "перевод строки"}}},
    };
}

// Checks each table entry for its exact questions, and for its errors in number, order, line and
// wording.
TEST(QuizImport, TablesOfFragments) {
    for (const ImportCase& c : ImportCases()) {
        SCOPED_TRACE(c.name);
        // No target encoding and no picture store are passed. A picture that is only named, as in
        // the CSV case, needs no store; an embedded one would leave its question out.
        const teaching::TaskImport import =
            teaching::ToTask(teaching::ReadQuiz(c.format, c.bytes), std::nullopt, nullptr);
        EXPECT_EQ(import.questions, c.expected);
        // The pointers refer into import.findings, which stays alive and unchanged until the end
        // of this pass.
        std::vector<const teaching::Finding*> errors;
        for (const teaching::Finding& f : import.findings) {
            if (f.severity == Severity::Error)
                errors.push_back(&f);
        }
        // The counts must agree before the loop below indexes both lists. As an ASSERT it ends the
        // whole test, so later fragments are not run after a mismatch.
        ASSERT_EQ(errors.size(), c.errors.size()) << Errors(import);
        for (std::size_t i = 0; i < errors.size(); ++i) {
            // Line 0: wherever libxml2 stops.
            if (c.errors[i].first != 0) {
                EXPECT_EQ(errors[i]->line, c.errors[i].first) << errors[i]->message;
            }
            // Only a piece of the message is compared, so the wording around it may change without
            // touching the table.
            EXPECT_NE(errors[i]->message.find(c.errors[i].second), std::string::npos)
                << errors[i]->message;
        }
    }
}

// No markup of a format is ever left in a text the pupil sees.
TEST(QuizImport, NoMarkupLeft) {
    // Looks at what the reader really returned and not at the table's expected texts, so a slip
    // made in both places is still caught.
    for (const ImportCase& c : ImportCases()) {
        const teaching::TaskImport import =
            teaching::ToTask(teaching::ReadQuiz(c.format, c.bytes), std::nullopt, nullptr);
        for (const TaskQuestion& q : import.questions) {
            for (const std::string& field : q.fields) {
                // These are pieces of syntax and not single characters, because a plain sign can
                // be real text: "2 < 3 && 4" passes, while "<p" or "</" would fail. A new fragment
                // whose text rightly contains one of these pieces would fail here too.
                for (const char* markup :
                     {"<p", "</", "&lt;", "&amp;", "&nbsp;", "\\~", "\\=", "::", "ANSWER:", "\"\""})
                    EXPECT_EQ(field.find(markup), std::string::npos) << c.name << ": " << field;
            }
        }
    }
}

// The same text is converted for two encodings: a letter without a form in the target costs the
// question, and UTF-8 keeps both.
TEST(QuizImport, LetterTheTaskEncodingCannotWriteIsReported) {
    const std::string gift = "Какой знак — «€»? {=€ ~$ ~£ ~¥}\n\nА «№»? {=№ ~\\# ~% ~&}\n";
    const teaching::TaskImport cp1251 =
        teaching::ToTask(teaching::ReadGift(gift), platform::TextEncoding::Cp1251, nullptr);
    // "€" and "№" both have a form in code page 1251; "£" and "¥" do not.
    ASSERT_EQ(cp1251.questions.size(), 1u);
    // The first question was left out, so index 0 now holds the second one.
    EXPECT_EQ(cp1251.questions[0][TaskField::Correct], "№");
    // The message counts wrong answers apart from the right one: "$" is the first, "£" the second.
    // The leading 1 is the line of the question.
    EXPECT_NE(Errors(cp1251).find("1: Вопрос 1: в неверном ответе 2 знак «£», которого нет в "
                                  "кодировке задания Windows-1251"),
              std::string::npos)
        << Errors(cp1251);
    const teaching::TaskImport utf8 =
        teaching::ToTask(teaching::ReadGift(gift), platform::TextEncoding::Utf8, nullptr);
    EXPECT_EQ(utf8.questions.size(), 2u);
}

std::vector<TaskQuestion> SampleTask() {
    return {kCapital,
            Q("Что значит {x} = 1: ~ # \\ ?", "A & B", "\"кавычки\"; ;", "<b>не жирный</b>",
              "=СУММ(A1)"),
            Q("Сколько будет 2·2?", "4", "-4", "'=x", "&amp;", "Рисунки/схема.bmp"),
            Q("[html] <p> — это не разметка", "% от числа", "50%", "%", "100 %"),
            // Pieces a spreadsheet splitting on ',' ';' or a tab would take for formulas.
            Q("x,=cmd|' -C calc'!A0", "a;'=b", "t\t@c", "'',''+d, '-e", "=1;=2,-3")};
}

// Writes the sample in each format, reads it back and expects equal questions, with the picture as
// the only permitted loss.
TEST(QuizRoundTrip, EveryFormatGivesTheSameTask) {
    const testsupport::TempDir from;
    std::filesystem::create_directory(from / "Рисунки");
    // The bytes are no real bitmap. They only have to arrive unchanged, so a step that decoded the
    // picture would show up.
    testsupport::WriteFile(from / "Рисунки/схема.bmp", "BM-the-picture-bytes");
    const teaching::TaskFolderPictures source(from.Path(), "/net");
    for (const QuizFormat format : {QuizFormat::Aiken, QuizFormat::Gift, QuizFormat::MoodleXml,
                                    QuizFormat::Csv, QuizFormat::Task}) {
        SCOPED_TRACE(teaching::QuizFormatName(format));
        teaching::QuizWritten written;
        switch (format) {
            case QuizFormat::Aiken:
                written = teaching::WriteAiken(SampleTask());
                break;
            case QuizFormat::Gift:
                written = teaching::WriteGift(SampleTask());
                break;
            case QuizFormat::MoodleXml:
                // The source supplies the bytes to embed. The other writers get no source: CSV
                // carries just the picture's name.
                written = teaching::WriteMoodleXml(SampleTask(), &source);
                break;
            case QuizFormat::Csv:
                written = teaching::WriteQuizCsv(SampleTask());
                break;
            case QuizFormat::Task: {
                // The task format has no separate writer here; the questions go through the model,
                // whose positions start at 1, so count + 1 appends.
                teaching::TaskModel model;
                for (const TaskQuestion& q : SampleTask())
                    model.Insert(model.QuestionCount() + 1, q);
                written.bytes = model.Encode().bytes;
                break;
            }
        }
        // A new folder for each format keeps names free. A leftover "схема.bmp" would make the
        // store choose a numbered name, and the comparison with the sample would fail.
        const testsupport::TempDir to;
        teaching::FolderPictureStore store(to.Path());
        const teaching::TaskImport back =
            teaching::ToTask(teaching::ReadQuiz(format, written.bytes), std::nullopt, &store);
        EXPECT_EQ(Errors(back), "");
        std::vector<TaskQuestion> expected = SampleTask();
        // Aiken and GIFT hold no pictures, and say so.
        if (format == QuizFormat::Aiken || format == QuizFormat::Gift) {
            // Only the picture field is emptied: the question itself must survive in a format that
            // cannot hold pictures.
            expected[2][TaskField::Picture].clear();
            ASSERT_EQ(written.findings.size(), 1u);
            EXPECT_EQ(written.findings[0].severity, Severity::Warning);
            EXPECT_EQ(written.findings[0].line, 18);
        } else {
            EXPECT_TRUE(written.findings.empty());
        }
        // The order of questions and of wrong answers counts as well, so a writer may not shuffle
        // them.
        EXPECT_EQ(back.questions, expected);
        if (format == QuizFormat::MoodleXml) {
            // Other programs take an embedded file only with its encoding named.
            EXPECT_NE(
                written.bytes.find("<file name=\"схема.bmp\" path=\"/\" encoding=\"base64\">"),
                std::string::npos);
            // The embedded picture has become a file again, in the subfolder and under the name
            // that the question gives.
            EXPECT_EQ(testsupport::ReadFile(to / "Рисунки/схема.bmp"), "BM-the-picture-bytes");
        }
    }
}

// A question with an empty text is refused with an error and left out, while the rest of the task
// is still written. An empty answer is a different matter: the import table reads one without an
// error.
TEST(QuizWrite, AikenCannotHoldAnEmptyText) {
    const teaching::QuizWritten written =
        teaching::WriteAiken({Q("", "a", "b", "c", "d"), Q("Q", "a", "b", "c", "d")});
    ASSERT_EQ(written.findings.size(), 1u);
    EXPECT_EQ(written.findings[0].severity, Severity::Error);
    EXPECT_EQ(written.findings[0].line, 1);
    // The output has only the second question. Its right answer comes first and so has the letter
    // A, lines end in CR LF, and a blank line closes the question.
    EXPECT_EQ(written.bytes, "Q\r\nA. a\r\nB. b\r\nC. c\r\nD. d\r\nANSWER: A\r\n\r\n");
}

// Blanks a format does not keep are named, not lost silently.
TEST(QuizWrite, BlanksAFormatDropsAreNamed) {
    // The two kinds of blanks are kept apart: one at the start of the right answer of question 1,
    // and a double one inside the text of question 2.
    const std::vector<TaskQuestion> task = {Q("Q", " a", "b", "c", "d"),
                                            Q("Два  пробела", "a", "b", "c", "d")};
    struct Case {
        const char* name;
        teaching::QuizWritten written;
        std::vector<std::int64_t> lines;
    };
    const Case cases[] = {
        {"aiken", teaching::WriteAiken(task), {2}},
        {"gift", teaching::WriteGift(task), {2}},
        {"moodle", teaching::WriteMoodleXml(task, nullptr), {2, 7}},
        {"csv", teaching::WriteQuizCsv(task), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines are collected in the order of the findings, so a missing, extra or misplaced
        // warning breaks the comparison.
        std::vector<std::int64_t> lines;
        for (const teaching::Finding& f : c.written.findings) {
            EXPECT_EQ(f.severity, Severity::Warning);
            EXPECT_NE(f.message.find("пробелы"), std::string::npos) << f.message;
            lines.push_back(f.line);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// Builds a quiz of one valid question whose text shows an embedded picture. The name appears
// twice, in the img reference and on the file element that carries the data. Both arguments are
// pasted in unescaped, so a name must hold no quote, ampersand or angle bracket.
std::string MoodleWithPicture(const std::string& name, const std::string& base64) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><quiz><question type="multichoice">
<questiontext format="html"><text><![CDATA[<p>Что на рисунке?</p><img src="@@PLUGINFILE@@/)" +
           name + R"(">]]></text><file name=")" + name + R"(" path="/" encoding="base64">)" +
           base64 + R"(</file></questiontext>
<answer fraction="100"><text>a</text></answer><answer fraction="0"><text>b</text></answer>
<answer fraction="0"><text>c</text></answer><answer fraction="0"><text>d</text></answer>
</question></quiz>)";
}

// The name inside a quiz file serves only as a suggestion: its folders are dropped, a usable
// extension is kept, and a name in use gets a number.
TEST(QuizPictures, EmbeddedNamesAreSanitisedAndNeverOverwrite) {
    const testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "Рисунки");
    // The older file takes the plain name, so the first case must get map-2.png and leave these
    // bytes alone.
    testsupport::WriteFile(dir / "Рисунки/map.png", "an older picture");
    teaching::FolderPictureStore store(dir.Path());
    struct Case {
        std::string name;
        std::string expected;
    };
    // Both kinds of slash separate folders: "C:\Windows\win.ini" leaves "win.ini". "passwd" has no
    // extension and gets ".bin"; ".." leaves no name at all and gets the default one.
    const std::vector<Case> cases = {
        {"map.png", "Рисунки/map-2.png"}, {"../../etc/passwd", "Рисунки/passwd.bin"},
        {"..", "Рисунки/рисунок.bin"},    {"C:\\Windows\\win.ini", "Рисунки/win.ini"},
        {"a/b.bmp", "Рисунки/b.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const teaching::TaskImport import = teaching::ToTask(
            teaching::ReadMoodleXml(MoodleWithPicture(c.name, teaching::EncodeBase64("new"))),
            std::nullopt, &store);
        // The check stops the test before index 0 is read from an empty list.
        ASSERT_EQ(import.questions.size(), 1u) << Errors(import);
        EXPECT_EQ(import.questions[0][TaskField::Picture], c.expected);
        EXPECT_EQ(testsupport::ReadFile(dir / c.expected), "new");
    }
    EXPECT_EQ(testsupport::ReadFile(dir / "Рисунки/map.png"), "an older picture");
    // The whole tree is compared, so a stray file or a subfolder made from "a/b.bmp" would be
    // noticed. The cases share one store and folder, which is why all their files are listed
    // together.
    EXPECT_EQ(testsupport::ListTree(dir.Path()),
              "Рисунки/\nРисунки/b.bmp\nРисунки/map-2.png\nРисунки/map.png\n"
              "Рисунки/passwd.bin\nРисунки/win.ini\nРисунки/рисунок.bin\n");
}

// A picture that cannot be accepted costs the whole question: it is not imported without its
// picture, and nothing is written.
TEST(QuizPictures, BrokenOrHugePicturesLeaveTheQuestionOut) {
    const testsupport::TempDir dir;
    teaching::FolderPictureStore store(dir.Path());
    // One byte over the limit, counted before encoding. Base64 writes 4 characters for 3 bytes, so
    // the text in the XML is about a third longer than the picture.
    const std::string huge =
        teaching::EncodeBase64(std::string(teaching::kMaxEmbeddedPicture + 1, 'x'));
    for (const std::string& base64 : {std::string("не base64!"), huge}) {
        const teaching::TaskImport import = teaching::ToTask(
            teaching::ReadMoodleXml(MoodleWithPicture("p.bmp", base64)), std::nullopt, &store);
        EXPECT_TRUE(import.questions.empty());
        // A picture past libxml2's own limit on a text makes the file unreadable as a whole.
        EXPECT_TRUE(Errors(import).find("испорчен или больше 8 МБ") != std::string::npos ||
                    Errors(import).find("не читается как XML") != std::string::npos)
            << Errors(import);
    }
    // Without a folder to write into (a task not saved yet) the question waits.
    const teaching::TaskImport unsaved = teaching::ToTask(
        teaching::ReadMoodleXml(MoodleWithPicture("p.bmp", "AAAA")), std::nullopt, nullptr);
    // "AAAA" is valid Base64 for three bytes, so the missing store is the only reason for the
    // refusal.
    EXPECT_TRUE(unsaved.questions.empty());
    EXPECT_NE(Errors(unsaved).find("сначала сохраните задание"), std::string::npos);
    // An empty listing shows that the refused pictures did not even cause the picture subfolder to
    // be created.
    EXPECT_EQ(testsupport::ListTree(dir.Path()), "");
}

// The second argument of DecodeBase64 is the largest number of decoded bytes allowed; bad or
// oversized input gives nullopt and no partial result.
TEST(QuizText, Base64BothWays) {
    // Lengths 0 to 3 cover each form of padding: one byte ends in "==", two in "=", three in none.
    // The last string begins with a zero byte, so its length of 10 must be given; without it the
    // constructor would stop at once.
    for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"),
                                     std::string("abc"), std::string("\0\xFF\x10 binary", 10)}) {
        EXPECT_EQ(teaching::DecodeBase64(teaching::EncodeBase64(bytes), 100), bytes);
    }
    // Line breaks are skipped even inside a group of four: "YW", a break and "Jj" still decode as
    // "YWJj".
    EXPECT_EQ(teaching::DecodeBase64("YW\nJj\r\n", 100), "abc");
    // Three decoded bytes against a limit of two: the result is refused, not cut short.
    EXPECT_EQ(teaching::DecodeBase64("YWJj", 2), std::nullopt);
    // One character carries 6 bits, too few for a byte.
    EXPECT_EQ(teaching::DecodeBase64("Y", 100), std::nullopt);
    // Padding ends the data, so a second group after "==" makes the input invalid.
    EXPECT_EQ(teaching::DecodeBase64("YQ==YQ==", 100), std::nullopt);
}

}  // namespace
