// The task model the editor edits: files read as the pupil's program reads them and written back
// byte for byte, the files it cannot write back exactly and what it says about them, every edit,
// every refusal, and the save that leaves the earlier file whole when it fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/TaskLoader.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "teaching/TaskModel.h"
#include "tests/support/TempDir.h"

using teaching::EditRefused;
using teaching::TaskField;
using teaching::TaskModel;
using teaching::TaskQuestion;
using Fields = std::vector<std::string>;

namespace {

// The literals here are UTF-8, so this turns them into the bytes a code page 1251 file holds.
// value() is called without a check: pass only text the code page has room for, which leaves out
// signs such as "√".
std::string Cp1251(const std::string& utf8) {
    return platform::Utf8ToCp1251(utf8).value();
}

// The search goes on after the inserted text, so a replacement that itself contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// Lists each question as the six texts of its `fields` array, in the same order as PupilFields
// builds them, so the two results can be compared whole.
std::vector<Fields> ModelFields(const TaskModel& model) {
    std::vector<Fields> out;
    for (const TaskQuestion& q : model.Questions())
        out.emplace_back(q.fields.begin(), q.fields.end());
    return out;
}

// The questions the pupil's program reads from the file, decoded, with each answer as its
// button shows it.
std::vector<Fields> PupilFields(const std::string& path) {
    // The file goes through the engine's own loader here, not through TaskModel, so a misreading
    // in the model shows up as a difference instead of being repeated on both sides.
    engine::QuestionStore store;
    engine::TaskLoader::Read(path, store);
    // The encoding is asked of the store at each call, so this may only be used after Read has
    // filled it.
    const auto text = [&](std::string_view bytes) {
        return store.Encoding() == platform::TextEncoding::Utf8 ? std::string(bytes)
                                                                : platform::Cp1251ToUtf8(bytes);
    };
    std::vector<Fields> out;
    for (std::int32_t q = 1; q <= store.QuestionCount(); ++q) {
        Fields f{text(store.QuestionText(q))};
        // Only the answers go through ShownAnswerText: "A && B" in the file becomes "A & B" here,
        // while an ampersand in the question or the picture name is compared as it stands.
        for (int n = 1; n <= 4; ++n)
            f.push_back(teaching::ShownAnswerText(text(store.FileAnswer(q, n))));
        f.push_back(text(store.PictureName(q)));
        out.push_back(f);
    }
    return out;
}

// Fills two of the six fields and leaves the three wrong answers and the picture empty. The
// correct answer differs from the question, so a mix-up of the two fields cannot pass unseen.
TaskQuestion Q(const std::string& text) {
    TaskQuestion q;
    q[TaskField::Question] = text;
    q[TaskField::Correct] = text + " верно";
    return q;
}

// With questions of one letter the whole order reads as a word: "BAC" means that the second
// question now stands first.
std::string Order(const TaskModel& model) {
    std::string out;
    for (const TaskQuestion& q : model.Questions())
        out += q[TaskField::Question];
    return out;
}

// One question in the six lines of the format: the question, the correct answer, three wrong ones
// and the picture name.
const std::string kRu = "Столица России?\r\nМосква\r\nКиев\r\nМинск\r\nРига\r\nрис.bmp\r\n";
// Two questions in ASCII alone, whose bytes are the same in code page 1251 and in UTF-8. The cases
// below cut and alter this text to get damaged files.
const std::string kEn =
    "q1\r\na1\r\nb1\r\nc1\r\nd1\r\np1.bmp\r\nq2\r\na2\r\nb2\r\nc2\r\nd2\r\np2.bmp\r\n";

}  // namespace

// Every file the model can represent comes back byte for byte, and holds what the pupil sees.
TEST(TaskModelRoundTrip, FilesComeBackByteForByte) {
    struct Case {
        const char* name;
        std::string bytes;
        platform::TextEncoding encoding;
        bool byteOrderMark;
    };
    const auto cp = platform::TextEncoding::Cp1251;
    const auto utf8 = platform::TextEncoding::Utf8;
    const std::vector<Case> cases = {
        {"code page 1251", Cp1251(kRu), cp, false},
        {"UTF-8 without a mark", kRu, utf8, false},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + kRu, utf8, true},
        {"plain ASCII", kEn, cp, false},
        {"zero bytes", "", cp, false},
        {"a question of six empty lines", "\r\n\r\n\r\n\r\n\r\n\r\n", cp, false},
        {"blanks at either end and a blank picture name", "  q \r\n a\r\nb \r\nc\r\nd\r\n \r\n", cp,
         false},
        {"&& in an answer, & in the question and the picture",
         Cp1251("Том & Джерри\r\nA && B\r\nC&&&&D\r\nc\r\nd\r\nR&D.bmp\r\n"), cp, false},
        {"a line of 1000 characters", std::string(1000, 'x') + "\r\na\r\nb\r\nc\r\nd\r\n\r\n", cp,
         false},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        testsupport::WriteFile(dir / "task.txt", c.bytes);
        TaskModel model = TaskModel::Open(dir / "task.txt");
        // Googletest evaluates what is streamed only when the check fails, so front() is reached
        // only if there is a notice to show.
        EXPECT_TRUE(model.Changes().empty()) << c.name << ": " << model.Changes().front();
        EXPECT_EQ(model.Encoding(), c.encoding) << c.name;
        EXPECT_EQ(model.ByteOrderMark(), c.byteOrderMark) << c.name;
        EXPECT_EQ(ModelFields(model), PupilFields(dir / "task.txt")) << c.name;
        // Nothing has been edited, so the bytes must come from what was read, including the
        // encoding and the mark.
        EXPECT_EQ(model.Encode().bytes, c.bytes) << c.name;
        // Saved under another name, so the source stays as it was and the write to disk is checked
        // as well as Encode.
        model.Save(dir / "copy.txt");
        EXPECT_EQ(testsupport::ReadFile(dir / "copy.txt"), c.bytes) << c.name;
    }
}

TEST(TaskModelRoundTrip, AnswersShowTheAmpersandThePupilSees) {
    const TaskModel model = TaskModel::FromBytes("q\r\nA && B\r\nC&&&&D\r\nc\r\nd\r\n\r\n");
    // Each pair in the file is one ampersand in the field: "A && B" holds one pair, "C&&&&D" two,
    // which gives "C&&D".
    EXPECT_EQ(model.Question(1)[TaskField::Correct], "A & B");
    EXPECT_EQ(model.Question(1)[TaskField::Wrong1], "C&&D");
}

// Files the model cannot write back as they are: it says what saving changes, and the saved file
// gives the pupil's program the questions the editor showed.
TEST(TaskModelRoundTrip, OtherFilesSayWhatSavingChanges) {
    struct Case {
        const char* name;
        std::string bytes;
        // Expected twice: from the model before the save and from the pupil's loader after it.
        std::vector<Fields> questions;
        const char* change;  // a part of the notice
    };
    const Fields f1 = {"q1", "a1", "b1", "c1", "d1", "p1.bmp"};
    const Fields f2 = {"q2", "a2", "b2", "c2", "d2", "p2.bmp"};
    // Some rows depend on how the bytes are built. In "lone CRs and one LF" the inner Replace must
    // run first, because "a1\r\n" is no longer there once every CR LF has become CR. "byte 26
    // inside a line" splits its literal, since the "af" of "after" would otherwise be read as more
    // digits of the \x escape. "eight lines" cuts before "b2": six lines of the first question and
    // two of the second, whose other four fields must come out empty.
    const std::vector<Case> cases = {
        {"lone CRs", Replace(kEn, "\r\n", "\r"), {f1, f2}, "знаком CR без LF"},
        {"LF only", Replace(kEn, "\r\n", "\n"), {f1, f2}, "покажет весь файл как один вопрос"},
        {"mixed line ends", Replace(kEn, "a1\r\n", "a1\n"), {f1, f2}, "Часть строк файла"},
        {"lone CRs and one LF",
         Replace(Replace(kEn, "a1\r\n", "a1\n"), "\r\n", "\r"),
         {f1, f2},
         "Часть строк файла"},
        {"byte 26 after the last break", kEn + "\x1A", {f1, f2}, "В конце файла стоит знак"},
        {"byte 26 inside a line",
         "q1\r\na1\x1A"
         "after\r\n",
         {{"q1", "a1", "", "", "", ""}},
         "В строке 2 стоит знак конца файла"},
        {"eight lines",
         kEn.substr(0, kEn.find("b2")),
         {f1, {"q2", "a2", "", "", "", ""}},
         "только 2 строк из шести"},
        {"an empty line too many", kEn + "\r\n", {f1, f2}, "Пустые строки в конце файла"},
        {"no break after the last line",
         kEn.substr(0, kEn.size() - 2),
         {f1, f2},
         "нет перевода строки"},
        {"a lone & in an answer",
         "q\r\nTom & Jerry\r\nb\r\nc\r\nd\r\n\r\n",
         {{"q", "Tom & Jerry", "b", "c", "d", ""}},
         "одиночный знак «&»"},
    };
    for (const Case& c : cases) {
        TaskModel model = TaskModel::FromBytes(c.bytes);
        EXPECT_EQ(ModelFields(model), c.questions) << c.name;
        // A file may give several notices, so they are joined and the expected part may stand in
        // any of them.
        std::string changes;
        for (const std::string& change : model.Changes())
            changes += change + "\n";
        EXPECT_NE(changes.find(c.change), std::string::npos) << c.name << ": " << changes;

        testsupport::TempDir dir;
        model.Save(dir / "task.txt");
        // A save brings the file and the model into step, so the same model must have nothing left
        // to announce; the reopened file is held to this too.
        EXPECT_TRUE(model.Changes().empty()) << c.name;
        EXPECT_EQ(PupilFields(dir / "task.txt"), c.questions) << c.name;
        EXPECT_TRUE(TaskModel::Open(dir / "task.txt").Changes().empty()) << c.name;
    }
}

TEST(TaskModelRoundTrip, AByteWithoutALetterMustBeReplacedBeforeSaving) {
    // 0x98 is the one byte code page 1251 leaves unassigned.
    TaskModel model = TaskModel::FromBytes("q\x98\r\na\r\nb\r\nc\r\nd\r\n\r\n");
    // ASSERT, not EXPECT: the next line calls front(), which must not run on an empty list.
    ASSERT_EQ(model.Changes().size(), 1u);
    EXPECT_NE(model.Changes().front().find("Перед сохранением замените"), std::string::npos);
    // The notice alone does not block editing, but no bytes are given out while the unreadable
    // character is still in a field.
    EXPECT_THROW(model.Encode(), EditRefused);
    // Typing over the field is enough to lift the refusal; the result is the file as read, less
    // that one byte.
    model.SetField(1, TaskField::Question, "q");
    EXPECT_EQ(model.Encode().bytes, "q\r\na\r\nb\r\nc\r\nd\r\n\r\n");
}

TEST(TaskModelEdits, EveryOperation) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each edit runs
        // twice, on a built model and on an opened one.
        void (*edit)(TaskModel&);
        const char* order;
    };
    // Positions count from 1 and name the place the question ends up in. Insert(3) on ABC gives
    // ABDC, and Insert(4), one past the last, appends. Move(1, 3) gives BCA: the question is taken
    // out first and then stands third.
    const std::vector<Case> cases = {
        {"add at the end", [](TaskModel& m) { m.Insert(4, Q("D")); }, "ABCD"},
        {"add first", [](TaskModel& m) { m.Insert(1, Q("D")); }, "DABC"},
        {"add in between", [](TaskModel& m) { m.Insert(3, Q("D")); }, "ABDC"},
        {"delete the first", [](TaskModel& m) { EXPECT_EQ(m.Remove(1), Q("A")); }, "BC"},
        {"delete the last", [](TaskModel& m) { m.Remove(3); }, "AB"},
        {"duplicate", [](TaskModel& m) { m.Duplicate(2); }, "ABBC"},
        {"duplicate the last", [](TaskModel& m) { m.Duplicate(3); }, "ABCC"},
        {"move up", [](TaskModel& m) { m.Move(2, 1); }, "BAC"},
        {"move down", [](TaskModel& m) { m.Move(2, 3); }, "ACB"},
        {"move the first to the end", [](TaskModel& m) { m.Move(1, 3); }, "BCA"},
        {"move the last to the front", [](TaskModel& m) { m.Move(3, 1); }, "CAB"},
        {"move onto itself", [](TaskModel& m) { m.Move(2, 2); }, "ABC"},
        {"change a field", [](TaskModel& m) { m.SetField(2, TaskField::Question, "X"); }, "AXC"},
        {"change a copy",
         [](TaskModel& m) {
             // The copy goes right after its original, ABC to ABBC, so question 3 is the copy.
             // Changing it must leave question 2 alone, which gives ABXC.
             m.Duplicate(2);
             m.SetField(3, TaskField::Question, "X");
         },
         "ABXC"},
        {"delete a changed one and add",
         [](TaskModel& m) {
             // Step by step: ABC, XBC, BC, BDC, DCB. The changed text must vanish with its
             // question and not turn up in the one that takes its number.
             m.SetField(1, TaskField::Question, "X");
             m.Remove(1);
             m.Insert(2, Q("D"));
             m.Move(1, 3);
         },
         "DCB"},
    };
    // Questions added one by one, and the same questions as a file holds them.
    std::string file;
    // Six lines a question: the letter, its correct answer, three empty wrong answers and an empty
    // picture. They match Q(letter) field for field, which the comparison after Remove(1) relies
    // on.
    for (const char* letter : {"A", "B", "C"})
        file += Cp1251(std::string(letter) + "\r\n" + letter + " верно\r\n\r\n\r\n\r\n\r\n");
    for (const bool opened : {false, true}) {
        for (const Case& c : cases) {
            TaskModel model = opened ? TaskModel::FromBytes(file) : TaskModel();
            // An opened model already holds its three questions, so the second half of the
            // condition skips the loop for it.
            for (int i = 0; i < 3 && !opened; ++i)
                model.Insert(i + 1, Q(std::string(1, static_cast<char>('A' + i))));
            c.edit(model);
            EXPECT_EQ(Order(model), c.order) << c.name << (opened ? ", opened" : "");
            // Field and Question are two ways to the same text and must still agree on every
            // number after the edit.
            for (std::int32_t q = 1; q <= model.QuestionCount(); ++q) {
                EXPECT_EQ(model.Field(q, TaskField::Correct),
                          model.Question(q)[TaskField::Correct]);
            }
        }
    }

    TaskModel model;
    model.Insert(1, Q("A"));
    model.SetField(1, TaskField::Picture, "Рисунки/a.bmp");
    model.SetField(1, TaskField::Wrong3, "W & 3");
    // The reverse of reading: the "&" typed in an answer is doubled in the file, and the two wrong
    // answers never set still take up a line each.
    EXPECT_EQ(model.Encode().bytes, Cp1251("A\r\nA верно\r\n\r\n\r\nW && 3\r\nРисунки/a.bmp\r\n"));
    // With one question, 2 is out of range for Question and as the target of Move. Insert would
    // take 2, the place after the last, so 3 is the first number it refuses.
    EXPECT_THROW(model.Question(2), std::out_of_range);
    EXPECT_THROW(model.Move(1, 2), std::out_of_range);
    EXPECT_THROW(model.Insert(3, Q("B")), std::out_of_range);
}

TEST(TaskModelEdits, FieldsThatTheFormatCannotHoldAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        EditRefused::Reason reason;
    };
    // A break at the very end of the text counts too, as in "one\r\n". C0 AF is an overlong form,
    // which UTF-8 forbids, so it has to be refused as bytes and not decoded.
    const std::vector<Case> cases = {
        {"LF", "one\ntwo", EditRefused::Reason::LineBreak},
        {"CR", "one\rtwo", EditRefused::Reason::LineBreak},
        {"CR LF", "one\r\n", EditRefused::Reason::LineBreak},
        {"byte 26", "one\x1Atwo", EditRefused::Reason::EndOfFileByte},
        {"not UTF-8", "\xC0\xAF", EditRefused::Reason::NotUtf8},
    };
    for (const Case& c : cases) {
        TaskModel model;
        model.Insert(1, Q("A"));
        try {
            model.SetField(1, TaskField::Correct, c.text);
            // Unlike FAIL, ADD_FAILURE does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": taken";
        } catch (const EditRefused& refused) {
            EXPECT_EQ(refused.Why(), c.reason) << c.name;
        }
        // A refused edit must leave the question exactly as it was, with no part of the new text
        // stored.
        EXPECT_EQ(model.Question(1), Q("A")) << c.name;
        // The same text in another field and by another way in: Insert has to check the whole
        // question before adding it, so the count stays at 1.
        TaskQuestion bad = Q("B");
        bad[TaskField::Picture] = c.text;
        EXPECT_THROW(model.Insert(2, bad), EditRefused) << c.name;
        EXPECT_EQ(model.QuestionCount(), 1) << c.name;
    }
}

TEST(TaskModelEncoding, ANewTaskIsCodePage1251WhenEverythingFits) {
    struct Case {
        const char* name;
        std::string text;
        platform::TextEncoding encoding;
        const char* reason;  // a part of the reason, or "" for none
    };
    // "«", "—" and "№" have places in code page 1251, "×" and "√" do not. One such sign is enough
    // to turn the whole file to UTF-8, and the reason names it.
    const std::vector<Case> cases = {
        {"Cyrillic and punctuation", "Сколько будет 2 × 2? — «четыре»",
         platform::TextEncoding::Utf8, "знака «×» (вопрос 1) нет в кодировке Windows-1251"},
        {"Cyrillic", "Сколько будет дважды два? — «четыре» №1", platform::TextEncoding::Cp1251, ""},
        {"a square root", "√4", platform::TextEncoding::Utf8, "знака «√»"},
        // D0 B8 is "Рё" in code page 1251 and "и" in UTF-8: the pupil's program would read UTF-8.
        {"code page text that reads as UTF-8", "Рё", platform::TextEncoding::Utf8,
         "прочла бы такой файл"},
    };
    for (const Case& c : cases) {
        TaskModel model;
        // The free choice of encoding belongs to a new task; an opened file keeps its own, as the
        // next test shows.
        ASSERT_TRUE(model.IsNew());
        model.Insert(1, Q("q"));
        model.SetField(1, TaskField::Question, c.text);
        // Q put Cyrillic into this field. Left there, its code page bytes would not be valid
        // UTF-8, and the "Рё" case would no longer be a file that can be read both ways.
        model.SetField(1, TaskField::Correct, "a");
        const teaching::EncodedTask saved = model.Encode();
        EXPECT_EQ(saved.encoding, c.encoding) << c.name;
        EXPECT_EQ(saved.byteOrderMark, c.encoding == platform::TextEncoding::Utf8) << c.name;
        // An empty expected part is found in any string, so this line alone proves nothing for the
        // rows with "". The next one does: the reason must be empty exactly when none is expected.
        EXPECT_NE(saved.reason.find(c.reason), std::string::npos) << c.name << ": " << saved.reason;
        EXPECT_EQ(saved.reason.empty(), *c.reason == '\0') << c.name;
        testsupport::TempDir dir;
        testsupport::WriteFile(dir / "t.txt", saved.bytes);
        EXPECT_EQ(PupilFields(dir / "t.txt"), ModelFields(model)) << c.name;
    }
}

TEST(TaskModelEncoding, AFileKeepsItsEncodingOrTheSaveIsRefused) {
    TaskModel model = TaskModel::FromBytes(Cp1251(kRu));
    model.SetField(1, TaskField::Correct, "√4");
    try {
        model.Encode();
        // FAIL leaves the test at once, so the rest runs only after the refusal has been caught.
        FAIL() << "saved";
    } catch (const EditRefused& refused) {
        EXPECT_EQ(refused.Why(), EditRefused::Reason::Encoding);
        EXPECT_NE(std::string(refused.what()).find("в его кодировке Windows-1251: знака «√»"),
                  std::string::npos)
            << refused.what();
    }
    // The way out of the refusal: once the encoding is changed on request, the same text is
    // encoded, and `true` asks for the byte order mark.
    model.SetEncoding(platform::TextEncoding::Utf8, true);
    EXPECT_EQ(model.Encode().bytes.substr(0, 3), "\xEF\xBB\xBF");

    // A UTF-8 file stays UTF-8, with or without its mark, whatever is typed.
    TaskModel utf8 = TaskModel::FromBytes(kRu);
    utf8.SetField(1, TaskField::Correct, "√4");
    // Three Cyrillic letters take six bytes in UTF-8. Finding them at the very start shows both
    // that the encoding was kept and that no mark was put in front.
    EXPECT_EQ(utf8.Encode().bytes.substr(0, 6), "Сто");
}

// The save under real faults and a failing write: the earlier file is whole, no temporary file
// is left, and the error carries the code of what failed.
TEST(TaskModelSave, AFailedSaveLeavesTheEarlierFileWhole) {
    testsupport::TempDir dir;
    const std::string path = dir / "task.txt";
    const std::string earlier = Cp1251(kRu);
    testsupport::WriteFile(path, earlier);
    TaskModel model = TaskModel::Open(path);
    // This edit stays in the model through every failed save below; the last save must still write
    // it.
    model.SetField(1, TaskField::Question, "Другой вопрос");

    struct Fault {
        const char* name;
        std::string path;
        platform::WriteFunction write;
        // The code the exception must carry, which is not errno itself: ENOSPC comes out as 112
        // and EIO as 1117.
        int code;
    };
    // The first two rows replace the write function and use a good path; the last two pass
    // nullptr, since there the path itself is at fault.
    const std::vector<Fault> faults = {
        {"the disk is full", path,
         [](int, const void*, size_t size) -> ssize_t {
             // A call with more than 10 bytes reports a short write of 10, so the save has to go
             // on with the rest. The error comes only when 10 or fewer are left, after part of the
             // data was accepted.
             if (size > 10) {
                 return 10;  // a part, then nothing more fits
             }
             // errno is set before returning -1, as the system's write does, because that is where
             // the cause of a failure is found.
             errno = ENOSPC;
             return -1;
         },
         112},
        {"the device fails", path,
         [](int, const void*, size_t) -> ssize_t {
             errno = EIO;
             return -1;
         },
         1117},
        {"the folder is missing", dir / "gone/task.txt", nullptr, 3},
        {"a folder stands in the file's place", dir.Path(), nullptr, 5},
    };
    for (const Fault& f : faults) {
        try {
            model.Save(f.path, f.write);
            ADD_FAILURE() << f.name << ": saved";
        } catch (const platform::EInOutError& error) {
            EXPECT_EQ(error.Code(), f.code) << f.name;
        }
        EXPECT_EQ(testsupport::ReadFile(path), earlier) << f.name;
        // The listing of the whole folder shows more than the missing temporary file: the folder
        // "gone" must not have been created either.
        EXPECT_EQ(testsupport::ListTree(dir.Path()), "task.txt\n") << f.name;
    }

    ::chmod(path.c_str(), 0444);
    // The file is now read-only. On POSIX a rename over it would succeed, since that depends on
    // the folder's permissions, so the save must respect the file's own mode.
    EXPECT_THROW(model.Save(path), platform::EInOutError);
    EXPECT_EQ(testsupport::ReadFile(path), earlier);
    ::chmod(path.c_str(), 0644);

    // With the mode restored the same model saves, so none of the failures spoiled it.
    model.Save(path);
    EXPECT_EQ(TaskModel::Open(path).Question(1)[TaskField::Question], "Другой вопрос");
    EXPECT_EQ(testsupport::ListTree(dir.Path()), "task.txt\n");
}

// The teacher's task folder may be a link (to a folder on another disk, in the home folder): the
// save goes through it into the folder it names.
TEST(TaskModelSave, ATaskFolderReachedThroughALinkIsSavedIn) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "настоящая");
    // The existing folder comes first and the new link second.
    std::filesystem::create_directory_symlink(dir / "настоящая", dir / "ссылка");
    const std::string path = dir / "ссылка/task.txt";
    testsupport::WriteFile(path, Cp1251(kRu));
    TaskModel model = TaskModel::Open(path);
    model.SetField(1, TaskField::Question, "Другой вопрос");
    model.Save(path);
    // Read back by the real folder's path, without the link, to show where the bytes went.
    EXPECT_EQ(TaskModel::Open(dir / "настоящая/task.txt").Question(1)[TaskField::Question],
              "Другой вопрос");
    // The link must still be a link and not have been replaced by a folder of its name.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "ссылка"));
    EXPECT_EQ(testsupport::ListTree(dir / "настоящая"), "task.txt\n");

    // A link to nowhere is a missing folder.
    std::filesystem::create_directory_symlink(dir / "нет", dir / "пустая");
    try {
        model.Save(dir / "пустая/task.txt");
        ADD_FAILURE() << "saved through a link to nowhere";
    } catch (const platform::EInOutError& error) {
        // The same code as for a missing folder in the test above, although the link itself
        // exists.
        EXPECT_EQ(error.Code(), 3);
    }
}

TEST(TaskModelSave, AnUnreadableFileIsAnError) {
    testsupport::TempDir dir;
    EXPECT_THROW(TaskModel::Open(dir / "missing.txt"), platform::EInOutError);
    // A folder can be found under its name but not read as a task, so it must throw instead of
    // opening as an empty one.
    EXPECT_THROW(TaskModel::Open(dir.Path()), platform::EInOutError);
}
