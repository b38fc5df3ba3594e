/*
 * Runs tests to the end through the engine, saves their results under a temporary folder and
 * compares the file's bytes, the error code and the calls the view received. The folder `net`
 * plays the network: a host, a share in it and a class folder, which a test makes or leaves out
 * before it saves. Finish must come before SaveResult, since it produces the result to be saved.
 * Refusals arrive as EInOutError, and several tests then also check that the folders and the view
 * are as they were.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <filesystem>

#include "platform/Errors.h"
#include "tests/engine/EngineFixture.h"

using testsupport::EngineTest;
using testsupport::ListTree;
using testsupport::Question;
using testsupport::ReadFile;
using testsupport::TaskBytes;
using testsupport::WriteFile;

namespace {

// Three questions, the first two in Cyrillic code page 1251 ("Вопрос один", "Вопрос два").
const std::vector<Question> kTask = {
    {"\xC2\xEE\xEF\xF0\xEE\xF1 \xEE\xE4\xE8\xED", "a", "b", "c", "d", ""},
    {"\xC2\xEE\xEF\xF0\xEE\xF1 \xE4\xE2\xE0", "a", "b", "c", "d", ""},
    {"q3", "a", "b", "c", "d", ""},
};

// 0 stands for "nothing thrown", so a comparison with a nonzero code also fails when the error is
// missing. Any other exception type passes through and fails the test by itself.
int CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::EInOutError& e) {
        return e.Code();
    }
    return 0;
}

}  // namespace

class SaveTest : public EngineTest {
  protected:
    // A finished test of kTask with the given answers (4 is right, anything else wrong).
    void Finish(std::vector<int> answers, const std::string& name = "Иванов",
                const std::string& klass = "7кл") {
        Start(TaskBytes(kTask));
        engine().SetStudentName(name);
        engine().SetStudentClass(klass);
        for (int n : answers)
            engine().AnswerQuestion(n);
        // Drops the calls made by the start and the answers, so that view.Joined() later holds
        // only what saving caused.
        view.Clear();
    }
    // The path \\teacher\сеть\7кл\Иванов.txt as laid out under `net`, for the default name and
    // class of Finish.
    std::string Target() const { return dir / "net/teacher/сеть/7кл/Иванов.txt"; }
};

TEST_F(SaveTest, WritesTheWrongQuestionsAndTheMarkInCodePage1251) {
    MakeClassFolder("7кл");
    Finish({1, 1, 4});
    EXPECT_EQ(engine().ResultFilePath(), Target());
    engine().SaveResult();
    // Answers 1, 1, 4 get the first two questions wrong, so their texts come first, in the task's
    // own bytes, and then the mark 2. The comparison is by bytes, so text written as UTF-8 would
    // fail it.
    EXPECT_EQ(ReadFile(Target()),
              kTask[0].text + "\r\n" + kTask[1].text + "\r\n" + testsupport::kMarkCp1251 + "2\r\n");
    EXPECT_EQ(view.Joined(), "DisableSaveButton\n");
}

TEST_F(SaveTest, NoWrongAnswerIsOneLineAndALongerEarlierFileIsReplacedWhole) {
    MakeClassFolder("7кл");
    // Far longer than the one line to be saved: writing over it without cutting it off would leave
    // a tail of x.
    WriteFile(Target(), std::string(5000, 'x'));
    ::chmod(Target().c_str(), 0640);
    Finish({4, 4, 4});
    engine().SaveResult();
    EXPECT_EQ(ReadFile(Target()), testsupport::kMarkCp1251 + "5\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(Target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its rights
    EXPECT_EQ(ListTree(dir / "net"),
              "teacher/\nteacher/сеть/\nteacher/сеть/7кл/\nteacher/сеть/7кл/Иванов.txt\n");
}

TEST_F(SaveTest, NamesAreUsedAsTyped) {
    MakeClassFolder(" 7 кл ");
    // ".txt" is added whatever the name holds, so ".." becomes the ordinary file "...txt" and not
    // the parent folder. Blanks at either end stay, in the class as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ".txt"}, {"x.txt", "x.txt.txt"}, {" Петя ", " Петя .txt"}, {"..", "...txt"}};
    for (const auto& [name, file] : cases) {
        Finish({4, 4, 4}, name, " 7 кл ");
        engine().SaveResult();
        EXPECT_EQ(ReadFile(dir / ("net/teacher/сеть/ 7 кл /" + file)),
                  testsupport::kMarkCp1251 + "5\r\n")
            << name;
    }
}

TEST_F(SaveTest, RefusedNamesAndClassesTouchNothing) {
    MakeClassFolder("7кл");
    // The explicit length 3 keeps the zero byte, where a plain literal would end at "a".
    // "7кл/../7кл" leads to a folder that exists and is refused all the same. "../x" would land in
    // the share, beside the class folder, which the listing at the end would show.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\\b", "7кл"},
        {"a/b", "7кл"},
        {"c:", "7кл"},
        {std::string("a\0b", 3), "7кл"},
        {"Иванов", ""},
        {"Иванов", "."},
        {"Иванов", ".."},
        {"Иванов", " . "},
        {"Иванов", "7кл/../7кл"},
        {"Иванов", "a:b"},
        {"../x", "7кл"},
    };
    const std::string before = ListTree(dir / "net");
    for (const auto& [name, klass] : cases) {
        Finish({1, 1, 1}, name, klass);
        EXPECT_EQ(CodeOf([&] { engine().SaveResult(); }), 3) << name << " / " << klass;
        EXPECT_EQ(view.Joined(), "") << name << " / " << klass;
    }
    EXPECT_EQ(ListTree(dir / "net"), before);
}

TEST_F(SaveTest, MissingFoldersGiveTheirCodesAndARetrySucceeds) {
    Finish({1, 4, 4});
    const std::string before = ListTree(dir.Path());
    // One finished result is tried again and again while the folders appear one level at a time:
    // 53 without the host, 67 without the share, 3 without the class folder. A failed save must
    // therefore not use up the result.
    EXPECT_EQ(CodeOf([&] { engine().SaveResult(); }), 53);  // the host is not mounted
    std::filesystem::create_directories(dir / "net/teacher");
    EXPECT_EQ(CodeOf([&] { engine().SaveResult(); }), 67);  // no share "сеть"
    std::filesystem::create_directories(dir / "net/teacher/сеть");
    try {
        engine().SaveResult();
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Code(), 3);
        EXPECT_STREQ(e.what(), "Invalid filename");
    }
    // Saving does not make the missing class folder itself.
    EXPECT_EQ(ListTree(dir / "net"), "teacher/\nteacher/сеть/\n");
    EXPECT_EQ(view.Joined(), "");

    MakeClassFolder("7кл");
    engine().SaveResult();
    EXPECT_EQ(ReadFile(Target()), kTask[0].text + "\r\n" + testsupport::kMarkCp1251 + "3\r\n");
    EXPECT_EQ(view.Joined(), "DisableSaveButton\n");
}

TEST_F(SaveTest, FolderOrReadOnlyFileInPlaceIsAccessDenied) {
    MakeClassFolder("7кл");
    Finish({1, 4, 4});
    std::filesystem::create_directory(Target());
    EXPECT_EQ(CodeOf([&] { engine().SaveResult(); }), 5);
    std::filesystem::remove(Target());
    WriteFile(Target(), "earlier\r\n");
    ::chmod(Target().c_str(), 0444);
    // Replacing a file by renaming another over it needs rights on the folder only, so 0444 alone
    // would not prevent that; the file's own rights have to be respected too.
    EXPECT_EQ(CodeOf([&] { engine().SaveResult(); }), 5);
    EXPECT_EQ(ReadFile(Target()), "earlier\r\n");
    EXPECT_EQ(ListTree(dir / "net/teacher/сеть/7кл"), "Иванов.txt\n");
}

// Pupils may create entries where results are saved, so nothing there is followed: a link in
// place of the class folder is a missing folder, and one in place of the result file is not the
// pupil's file. Links above the class folder (the host's mount, the share) are followed.
TEST_F(SaveTest, LinksWhereAPupilCanMakeThemAreNotFollowed) {
    const std::string elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    WriteFile(elsewhere + "/public.txt", "someone else's\r\n");
    ::chmod((elsewhere + "/public.txt").c_str(), 0666);
    std::filesystem::create_directories(dir / "net/teacher/сеть");
    // One link leads to a real folder and the other to nothing; both must give the same error as a
    // missing class folder.
    std::filesystem::create_directory_symlink(elsewhere, dir / "net/teacher/сеть/7кл");
    std::filesystem::create_symlink(dir / "nowhere", dir / "net/teacher/сеть/8кл");
    Finish({1, 4, 4});
    const std::string before = ListTree(dir.Path());
    for (const std::string klass : {"7кл", "8кл"}) {
        engine().SetStudentClass(klass);
        try {
            engine().SaveResult();
            ADD_FAILURE() << klass << ": no error";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Code(), 3) << klass;
            EXPECT_STREQ(e.what(), "Invalid filename");
        }
    }
    // The listing starts at the top, so it covers `elsewhere` too and not just `net`.
    EXPECT_EQ(ListTree(dir.Path()), before);

    // A real class folder with a link named like the result, pointing at a file anyone may write.
    std::filesystem::remove(dir / "net/teacher/сеть/7кл");
    const std::string folder = MakeClassFolder("7кл");
    std::filesystem::create_symlink(elsewhere + "/public.txt", Target());
    engine().SetStudentClass("7кл");
    EXPECT_EQ(CodeOf([&] { engine().SaveResult(); }), 5);
    EXPECT_EQ(std::filesystem::read_symlink(Target()), elsewhere + "/public.txt");
    EXPECT_EQ(ReadFile(elsewhere + "/public.txt"), "someone else's\r\n");
    // The one entry is the link itself; a temporary file left behind would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // The host's mount may be a link: the save goes through it.
    std::filesystem::remove(Target());
    // The real folders move away and a link takes their place, so the path from Target() still
    // works but now leads through the link.
    std::filesystem::rename(dir / "net/teacher", dir / "mounted");
    std::filesystem::create_directory_symlink(dir / "mounted", dir / "net/teacher");
    engine().SaveResult();
    EXPECT_EQ(ReadFile(dir / "mounted/сеть/7кл/Иванов.txt"),
              kTask[0].text + "\r\n" + testsupport::kMarkCp1251 + "3\r\n");
}

TEST_F(SaveTest, PathLongerThanWindowsTakesIsRefused) {
    // \\teacher\сеть\7кл\ is 19 characters; with ".txt" a name of 236 makes 259.
    MakeClassFolder("7кл");
    // ASCII letters keep the file name at 240 bytes here and 241 below, under the 255 that Linux
    // file systems commonly allow, so the refusal comes from the path's length and not from the
    // disk.
    Finish({4, 4, 4}, std::string(236, 'n'));
    engine().SaveResult();
    Finish({4, 4, 4}, std::string(237, 'n'));
    EXPECT_EQ(CodeOf([&] { engine().SaveResult(); }), 206);
}

namespace {
// Behaves as write(2) does on a full disk: -1 with the reason in errno, which the save reports as
// code 112.
ssize_t DiskFull(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
}  // namespace

TEST_F(SaveTest, FailedWriteLeavesTheEarlierFileWholeAndNoTemporaryFile) {
    // This has to precede Finish, because the test must be taken on the engine that has the
    // failing write.
    MakeEngine(testsupport::AllZero(), &DiskFull);
    MakeClassFolder("7кл");
    WriteFile(Target(), "earlier result\r\n");
    Finish({1, 1, 1});
    try {
        engine().SaveResult();
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Code(), 112);
        EXPECT_STREQ(e.what(), "I/O error 112");
    }
    EXPECT_EQ(ReadFile(Target()), "earlier result\r\n");
    EXPECT_EQ(ListTree(dir / "net/teacher/сеть/7кл"), "Иванов.txt\n");
    EXPECT_EQ(view.Joined(), "");
}

TEST_F(SaveTest, AnUnsavedResultSurvivesAFailedRestart) {
    MakeClassFolder("7кл");
    Finish({1, 1, 4});
    // A new start whose first picture fails, then one whose task cannot be read: the result on
    // screen, with its save button still there, is saved as it was shown.
    WriteTask("pic.txt", TaskBytes({{"x", "a", "b", "c", "d", "p.bmp"}}));
    engine().SetTaskFilePath(dir / "pic.txt");
    view.loadPicture = [](const std::string&) { throw platform::EReadError("Stream read error"); };
    EXPECT_THROW(engine().StartTest(), platform::EReadError);
    engine().SetTaskFilePath("/proc/self/mem");
    EXPECT_THROW(engine().StartTest(), platform::EInOutError);
    // Two starts have failed since the test ended. A report put together from whatever task is
    // loaded now would miss the two wrong questions of kTask and the mark 2.
    engine().SaveResult();
    EXPECT_EQ(ReadFile(Target()),
              kTask[0].text + "\r\n" + kTask[1].text + "\r\n" + testsupport::kMarkCp1251 + "2\r\n");
}
