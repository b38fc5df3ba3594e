// The rights of a class folder on the teacher's computer, with real user ids: a teacher who owns
// the folder (mode 3733 or 1733) and two pupils who may create files there but not list it. As
// root only: each pupil's save runs in a child that has become that pupil.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "engine/Engine.h"
#include "platform/Errors.h"
#include "tests/robust/ChildProcess.h"
#include "tests/support/NullView.h"
#include "tests/support/TempDir.h"

namespace {

// Ids no account of this machine needs to have: the kernel checks numbers only.
constexpr uid_t kTeacher = 64101;
constexpr uid_t kPupilA = 64102;
constexpr uid_t kPupilB = 64103;

// The save of `engine` as `uid` (in the group of the same number): "" or the error's text.
std::string SaveAs(uid_t uid, engine::Engine& engine) {
    robust::ChildOptions options;
    options.unprivileged = false;
    return robust::RunInChild(
        [&]() -> std::string {
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                return "cannot become " + std::to_string(uid);
            try {
                engine.SaveResult();
            } catch (const platform::Error& e) {
                return e.what();
            }
            return "";
        },
        options);
}

std::string Temporaries(const std::string& folder) {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".schooltest-"))
            names += entry.path().filename().string() + " ";
    }
    return names;
}

}  // namespace

TEST(ShareRightsTest, PupilsReplaceTheirOwnResultAndNobodyElses) {
    if (!robust::RunningAsRoot())
        GTEST_SKIP() << "needs root to save as three user ids";
    for (const unsigned mode : {03733u, 01733u}) {
        SCOPED_TRACE(mode);
        testsupport::TempDir dir;
        ::chmod(dir.Path().c_str(), 0755);
        const std::string share = dir / "net/teacher/сеть";
        const std::string folder = share + "/7кл";
        std::filesystem::create_directories(folder);
        ::chmod((dir / "net").c_str(), 0755);
        ::chmod((dir / "net/teacher").c_str(), 0755);
        ::chmod(share.c_str(), 0755);
        ASSERT_EQ(::chown(folder.c_str(), kTeacher, kTeacher), 0);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        testsupport::WriteFile(dir / "task.txt", "q\r\nright\r\nw1\r\nw2\r\nw3\r\n\r\n");

        testsupport::NullView view;
        engine::Engine engine(view, engine::Settings{dir / "net", "teacher"});
        engine.SetTaskFilePath(dir / "task.txt");
        engine.StartTest();
        engine.AnswerQuestion(engine.Store().CorrectPosition(1));
        engine.SetStudentClass("7кл");
        engine.SetStudentName("Иванов");
        const std::string result = folder + "/Иванов.txt";

        // A's first save and a second one over it; A cannot read the folder, so the save does
        // without flushing it.
        EXPECT_EQ(SaveAs(kPupilA, engine), "");
        EXPECT_EQ(SaveAs(kPupilA, engine), "");
        struct stat info {};
        ASSERT_EQ(::stat(result.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kPupilA);
        EXPECT_EQ(info.st_gid, (mode & 02000) ? kTeacher : kPupilA);
        const std::string saved = testsupport::ReadFile(result);

        // B may not write A's file: refused before any temporary file is made.
        EXPECT_EQ(SaveAs(kPupilB, engine), "File access denied");
        // Even a file A left writable for everybody: the sticky folder refuses B's rename.
        ::chmod(result.c_str(), 0666);
        testsupport::WriteFile(result, "A's own\r\n");
        ASSERT_EQ(::chown(result.c_str(), kPupilA, kTeacher), 0);
        EXPECT_EQ(SaveAs(kPupilB, engine), "File access denied");
        EXPECT_EQ(testsupport::ReadFile(result), "A's own\r\n");
        ASSERT_EQ(::stat(result.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kPupilA);
        EXPECT_EQ(Temporaries(folder), "");

        // A still replaces it, keeping its mode.
        EXPECT_EQ(SaveAs(kPupilA, engine), "");
        EXPECT_EQ(testsupport::ReadFile(result), saved);
        ASSERT_EQ(::stat(result.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666u);
        EXPECT_EQ(Temporaries(folder), "");
    }
}
