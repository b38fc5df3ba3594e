// Where the pupil's program looks for a question's picture, as a table of names and folders.
#include <gtest/gtest.h>

#include <string>

#include "engine/PicturePath.h"

namespace {

using platform::TextEncoding;

// The folder keeps its closing slash, so a picture's name can be put straight after it; a path
// without a slash gives an empty folder, not ".".
TEST(PictureOf, TaskFolderIsEverythingUpToTheLastSlash) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/school/tests/t.txt", "/school/tests/"},
        {"/school/tests/", "/school/tests/"},
        {"/t.txt", "/"},
        {"t.txt", ""},
        {"", ""},
        {"tests\\t.txt", ""},  // a backslash is a letter of a native name
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::TaskFolderOf(c.path), c.folder) << c.path;
}

// PictureOf returns two strings: `path`, with backslashes turned into slashes, and `name`, which
// keeps them as written. For question 1 the task folder goes in front whatever the name looks
// like, so "\pics\a.bmp" gives "/t//pics/a.bmp" with its double slash. From question 2 on, a
// relative name counts from the current folder, a rooted one stands alone, and
// "\\host\share\a.bmp" moves under the network root as "/net/host/share/a.bmp".
TEST(PictureOf, Question1FromTheTaskFolderTheRestAsWritten) {
    const struct {
        const char* what;
        int q;
        // The bytes as the task file holds them; `encoding` says how to read them, and both
        // results are expected in UTF-8.
        std::string name;
        TextEncoding encoding;
        const char* currentFolder;
        const char* path;
        const char* shown;
    } cases[] = {
        {"question 1, a bare name", 1, "a.bmp", TextEncoding::Cp1251, "", "/t/a.bmp", "/t/a.bmp"},
        {"question 1 from the root", 1, "\\pics\\a.bmp", TextEncoding::Cp1251, "", "/t//pics/a.bmp",
         "/t/\\pics\\a.bmp"},
        {"question 1, a drive letter", 1, "C:\\pics\\a.bmp", TextEncoding::Cp1251, "",
         "/t/C:/pics/a.bmp", "/t/C:\\pics\\a.bmp"},
        {"question 1, a network name", 1, "\\\\host\\share\\a.bmp", TextEncoding::Cp1251, "",
         "/t///host/share/a.bmp", "/t/\\\\host\\share\\a.bmp"},
        {"question 1 does not count from the current folder", 1, "a.bmp", TextEncoding::Cp1251,
         "/elsewhere/", "/t/a.bmp", "/t/a.bmp"},
        {"a later question, relative, from the process's folder", 2, "pics\\a.bmp",
         TextEncoding::Cp1251, "", "pics/a.bmp", "pics\\a.bmp"},
        {"a later question, relative, from the folder given", 2, "pics\\a.bmp",
         TextEncoding::Cp1251, "/t/", "/t/pics/a.bmp", "pics\\a.bmp"},
        {"a later question from the root", 3, "\\pics\\a.bmp", TextEncoding::Cp1251, "/t/",
         "/pics/a.bmp", "\\pics\\a.bmp"},
        {"a later question, a network name", 2, "\\\\host\\share\\a.bmp", TextEncoding::Cp1251,
         "/t/", "/net/host/share/a.bmp", "\\\\host\\share\\a.bmp"},
        {"three slashes name no host", 2, "///a.bmp", TextEncoding::Cp1251, "/t/", "///a.bmp",
         "///a.bmp"},
        {"code page 1251 decoded", 2, "\xF0\xE8\xF1.bmp", TextEncoding::Cp1251, "", "рис.bmp",
         "рис.bmp"},
        {"UTF-8 kept", 1, "рис.bmp", TextEncoding::Utf8, "", "/t/рис.bmp", "/t/рис.bmp"},
    };
    for (const auto& c : cases) {
        // The folders go in as task folder, network root, current folder; only the last differs
        // between cases.
        const engine::PictureFile picture =
            engine::PictureOf(c.q, c.name, c.encoding, {"/t/", "/net", c.currentFolder});
        EXPECT_EQ(picture.path, c.path) << c.what;
        EXPECT_EQ(picture.name, c.shown) << c.what;
    }
}

// A task whose path has no folder: question 1's name counts from the current folder as well.
TEST(PictureOf, ATaskWithoutAFolder) {
    // With an empty task folder nothing is put in front, so the leading backslash, harmless after
    // "/t/" above, now makes the path start at the root.
    const engine::PictureFile picture =
        engine::PictureOf(1, "\\a.bmp", TextEncoding::Cp1251, {"", "/net", ""});
    EXPECT_EQ(picture.path, "/a.bmp");
    EXPECT_EQ(picture.name, "\\a.bmp");
}

}  // namespace
