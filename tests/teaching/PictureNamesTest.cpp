// Names for the pictures the editor adds, and where the pupil's program looks for a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "teaching/PictureNames.h"
#include "tests/support/TempDir.h"

namespace {

// Checks by tables how a free-form file stem becomes a portable, unused file name, and how a
// picture name inside a task is turned into a path. The naming tests touch no disk: names in use
// come from a callback. The path test needs a real folder, because the lookup is matched against
// the files in it.
TEST(SafePictureName, EveryFileSystemTakesIt) {
    struct Case {
        const char* stem;
        const char* name;
    };
    // A run of unsuitable characters becomes one underscore and is dropped at the end, so "
    // (copy)" turns into "_copy". A stem with nothing left falls back to a default, and a reserved
    // device name gets an underscore.
    const std::vector<Case> cases = {
        {"Карта России", "Карта_России.bmp"},
        {"photo 2024-05-01 (copy)", "photo_2024-05-01_copy.bmp"},
        {"a:b*c?d\"e<f>g|h\\i/j", "a_b_c_d_e_f_g_h_i_j.bmp"},
        {"...", "рисунок.bmp"},
        {"", "рисунок.bmp"},
        {"  trailing  ", "trailing.bmp"},
        {"схема-_-", "схема.bmp"},
        {"--", "рисунок.bmp"},
        {"Ελλάδα 東京", "рисунок.bmp"},
        {"Ёлка ёж", "Ёлка_ёж.bmp"},
        {"con", "con_.bmp"},
        {"COM1", "COM1_.bmp"},
        {"COM10", "COM10.bmp"},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(teaching::SafePictureName(c.stem, "bmp", nullptr), c.name) << c.stem;
}

TEST(SafePictureName, ANameInUseGetsANumber) {
    // The plain name and number 2 are both taken, so the search has to go on to 3.
    const std::set<std::string> used = {"карта.bmp", "карта-2.bmp"};
    EXPECT_EQ(teaching::SafePictureName("карта", "bmp",
                                        [&](const std::string& n) { return used.count(n) > 0; }),
              "карта-3.bmp");
}

TEST(PicturePath, AsThePupilsProgramLooksItUp) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "Рисунки");
    testsupport::WriteFile(dir / "Рисунки/Карта.bmp", "BM");
    struct Case {
        std::string name;
        std::string path;
    };
    // A match found despite letter case returns the spelling on disk; a missing file still gets a
    // path in the task's folder.
    const std::vector<Case> cases = {
        {"Рисунки/Карта.bmp", dir / "Рисунки/Карта.bmp"},
        {"Рисунки\\Карта.bmp", dir / "Рисунки/Карта.bmp"},
        {"рисунки\\КАРТА.BMP", dir / "Рисунки/Карта.bmp"},
        {"missing.bmp", dir / "missing.bmp"},
        {"/srv/x.bmp", "/srv/x.bmp"},
        {"\\\\teacher\\tests\\x.bmp", "/net/teacher/tests/x.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(teaching::PicturePath(dir.Path(), c.name, "/net"), c.path) << c.name;
}

}  // namespace
