#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "tests/engine/EngineFixture.h"

using testsupport::EngineTest;
using testsupport::ReadFile;

namespace {

// One task in UTF-8; each case below saves it in another encoding.
const char kTaskUtf8[] =
    "Сколько будет дважды два?\r\nЧетыре\r\nТри\r\nПять\r\nДвадцать два\r\nрисунок.bmp\r\n"
    "Столица России?\r\nМосква\r\nКиев\r\nМинск\r\nПариж\r\n\r\n";
const char kTaskAscii[] =
    "2 x 2?\r\n4\r\n3\r\n5\r\n22\r\npicture.bmp\r\n"
    "Capital of France?\r\nParis\r\nRome\r\nOslo\r\nBern\r\n\r\n";

struct EncodingCase {
    const char* name;
    std::string fileBytes;  // the task file
    std::string shownText;  // question 1 as the view receives it (UTF-8)
    std::string shownPicture;
    std::string resultBytes;  // after answering both questions wrongly
};

std::string Cp1251(const std::string& utf8) {
    return *platform::Utf8ToCp1251(utf8);
}

}  // namespace

TEST_F(EngineTest, EachEncodingShowsRightAndSavesInItsOwnEncoding) {
    const std::string utf8 = kTaskUtf8;
    const EncodingCase cases[] = {
        {"code page 1251", Cp1251(utf8), "Сколько будет дважды два?", "рисунок.bmp",
         Cp1251("Сколько будет дважды два?\r\nСтолица России?\r\nВаша оценка - 2\r\n")},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, "Сколько будет дважды два?",
         "рисунок.bmp", "Сколько будет дважды два?\r\nСтолица России?\r\nВаша оценка - 2\r\n"},
        {"UTF-8 without a mark", utf8, "Сколько будет дважды два?", "рисунок.bmp",
         "Сколько будет дважды два?\r\nСтолица России?\r\nВаша оценка - 2\r\n"},
        {"ASCII only", kTaskAscii, "2 x 2?", "picture.bmp",
         "2 x 2?\r\nCapital of France?\r\n" + Cp1251("Ваша оценка - 2") + "\r\n"},
    };
    MakeClassFolder("9кл");
    for (const auto& c : cases) {
        view.Clear();
        Start(c.fileBytes);
        engine().SetStudentName("Петров");
        engine().SetStudentClass("9кл");
        ASSERT_GE(view.calls.size(), 6u) << c.name;
        EXPECT_EQ(view.calls[0], "ShowQuestionText(" + c.shownText + ")") << c.name;
        const std::string picture = dir.Path() + "/" + c.shownPicture;
        EXPECT_EQ(view.calls[5], "ShowPicture(" + picture + ", " + picture + ")") << c.name;
        engine().AnswerQuestion(1);
        engine().AnswerQuestion(1);
        engine().SaveResult();
        EXPECT_EQ(ReadFile(dir / "net/teacher/сеть/9кл/Петров.txt"), c.resultBytes) << c.name;
    }
}

TEST_F(EngineTest, AnswersAndErrorListOfAUtf8TaskShowRight) {
    Start(kTaskUtf8);
    EXPECT_EQ(view.calls[4], "ShowAnswer(4, Четыре)");
    engine().AnswerQuestion(1);
    engine().AnswerQuestion(1);
    EXPECT_EQ(view.calls[view.calls.size() - 2],
              "ShowErrorList(Сколько будет дважды два?|Столица России?)");
}

TEST_F(EngineTest, AStrayByteLateInTheFileKeepsCodePage1251Throughout) {
    // Valid UTF-8 for thousands of bytes, then one byte that UTF-8 cannot hold: the file was never
    // UTF-8, so every text of it is code page 1251, the first ones too.
    std::string bytes = "\xD0\xB0\r\n";  // in code page 1251 these two bytes read "Р°"
    bytes += std::string(5000, 'x') + "\r\n\r\n\r\n\r\n\r\n";
    bytes += "\xC0\r\n";  // "А"
    Start(bytes);
    EXPECT_EQ(engine().Store().Encoding(), platform::TextEncoding::Cp1251);
    EXPECT_EQ(view.calls[0], "ShowQuestionText(Р°)");
}
