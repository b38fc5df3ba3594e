// Whatever a pupil types as name and class, a save either writes exactly
// <share>/<class>/<name>.txt or refuses with an input/output error, and touches nothing else.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "engine/Engine.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "tests/robust/TreeSnapshot.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ResultNames.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::Repeat;

// Class folders that exist on the share: each a name that is allowed but easy to get wrong, the
// last two the longest a folder entry can be (255 bytes; 127 characters in 254 bytes).
// clang-format off
const std::vector<std::string> kClassFolders = {
    "7кл", " 7 кл ", "7кл.", "7кл ", "~", "*", "\"7\"", "'", "a\tb", "\n", "\x01", "\x7F",
    "\xFF\xFE", "中文", "ё", "CON", "a..", ".a", "-rf", "😀", "%s%n", "$HOME",
    "\xE2\x80\xAEtxt.exe", "x", Repeat("a", 255), Repeat("я", 127)};
// clang-format on

// What names and classes are made of: dots, blanks, control characters and NUL, separators of
// both kinds, a drive, quotes and wildcards, names Windows keeps for itself, several scripts,
// a combining accent, a zero-width space, a right-to-left override, a byte-order mark, and
// bytes that are not UTF-8 (among them an overlong '/', a surrogate and a cut sequence).
// clang-format off
const std::vector<std::string> kPieces = {
    ".", "..", "...", " ", "  ", "\t", "\n", "\r", "\x01", "\x1F", "\x7F", std::string(1, '\0'),
    "/", "\\", "//", "\\\\", ":", "C:", "a:b", "../", "..\\", "./", "~", "~/", "*", "?", "\"",
    "'", "`", "<", ">", "|", "%s", "%n", "$HOME", "${IFS}", "-rf", "x.txt", ".txt", "CON",
    "NUL", "aux", "COM1", "LPT1", "Иванов", "Пётр", "ё", "Ё", "中文", "日本語", "Ελληνικά",
    "עברית", "العربية", "😀", "👨‍👩‍👧", "e\xCC\x81", "\xE2\x80\x8B", "\xE2\x80\xAE",
    "\xEF\xBB\xBF", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xC3", "7кл", " 7 кл ", "trap", "a",
    "A"};
// clang-format on

// Characters of 1 to 4 bytes for names at the length limits.
const std::vector<std::string> kWide = {"a", "я", "中", "😀"};

// What a save of the pair must give: 0 for success, else the error code.
int ExpectedCode(const std::string& klass, const std::string& name) {
    if (const int check = testsupport::ExpectedNameCheck(klass, name); check != 0)
        return check;
    // A name longer than a folder entry can be: the system's "name too long".
    if (klass.size() > 255)
        return 206;
    if (std::find(kClassFolders.begin(), kClassFolders.end(), klass) == kClassFolders.end())
        return 3;
    if (name.size() + 4 > 255)
        return 206;
    if (klass == "x" && name == "trap")
        return 5;  // x/trap.txt is a folder
    return 0;
}

class PairMaker {
  public:
    explicit PairMaker(unsigned seed) : random_(seed) {}

    std::pair<std::string, std::string> Next() {
        std::string klass;
        const unsigned kind = Below(20);
        if (kind < 9) {
            klass = kClassFolders[Below(kClassFolders.size())];
        } else if (kind < 11) {
            klass = Long(0);
        } else if (kind < 13) {
            klass = kClassFolders[Below(kClassFolders.size())] + Pieces(2);
        } else {
            klass = Pieces(3);
        }
        std::string name = Below(8) == 0 ? Long(testsupport::Utf8Characters(klass)) : Pieces(3);
        return {std::move(klass), std::move(name)};
    }

  private:
    unsigned Below(std::size_t bound) {
        return static_cast<unsigned>(random_() % static_cast<unsigned>(bound));
    }

    std::string Pieces(unsigned most) {
        std::string text;
        for (unsigned n = Below(most + 1); n > 0; --n)
            text += kPieces[Below(kPieces.size())];
        return text;
    }

    // A run of one character, its length close to where the path or the folder entry gets too
    // long, beside a class of `classCharacters`.
    std::string Long(std::size_t classCharacters) {
        const std::string& wide = kWide[Below(kWide.size())];
        const std::size_t byCharacters = 239 - std::min<std::size_t>(classCharacters, 239);
        const std::size_t byBytes = 255 / wide.size();
        std::size_t count = (Below(2) == 0 ? byCharacters : byBytes) + Below(9);
        count = count > 4 ? count - 4 : 0;
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += wide;
        return Below(4) == 0 ? text + kPieces[Below(kPieces.size())] : text;
    }

    std::mt19937 random_;
};

// Runs the test inside the temporary folder, so that a stray relative path lands where the tree
// comparison sees it.
class InFolder {
  public:
    explicit InFolder(const std::string& folder) : before_(platform::CurrentFolder()) {
        platform::SetCurrentFolder(folder);
    }
    ~InFolder() { EXPECT_EQ(::chdir(before_.c_str()), 0) << before_; }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::string before_;
};

}  // namespace

TEST(HostileNamesTest, ASaveWritesItsOneFileOrRefusesAndTouchesNothingElse) {
    constexpr int kPairs = 10'000;
    const testsupport::TempDir dir(testsupport::TempDir::Place::Memory);
    const std::string share = dir / "net/teacher/сеть";
    for (const auto& klass : kClassFolders)
        std::filesystem::create_directories(share + "/" + klass);
    std::filesystem::create_directories(share + "/x/trap.txt");
    std::filesystem::create_directories(dir / "cwd");
    InFolder inside(dir / "cwd");

    testsupport::WriteFile(dir / "task.txt", "q\r\na\r\nb\r\nc\r\nd\r\n\r\n");
    testsupport::RecordingView view;
    engine::Dependencies deps;
    deps.draw = [](std::int32_t) { return 0; };
    engine::Engine engine(view, engine::Settings{dir / "net", "teacher"}, std::move(deps));
    engine.SetTaskFilePath(dir / "task.txt");
    engine.StartTest();
    engine.AnswerQuestion(4);
    const std::string bytes = testsupport::kMarkCp1251 + "5\r\n";

    const mode_t umask = ::umask(0);
    ::umask(umask);
    const robust::Tree base = robust::Snapshot(dir.Path());
    PairMaker pairs(4242);
    std::map<int, int> outcomes;
    std::set<std::pair<std::string, std::string>> distinct;
    for (int i = 0; i < kPairs; ++i) {
        const auto [klass, name] = pairs.Next();
        distinct.insert({klass, name});
        const std::string shown =
            "class \"" + robust::Printable(klass) + "\", name \"" + robust::Printable(name) + "\"";
        engine.SetStudentClass(klass);
        engine.SetStudentName(name);
        int code = 0;
        try {
            engine.SaveResult();
        } catch (const platform::EInOutError& e) {
            code = e.Code();
            EXPECT_EQ(e.what(), platform::InOutErrorText(code)) << shown;
        }
        ++outcomes[code];
        ASSERT_EQ(code, ExpectedCode(klass, name)) << shown;

        const robust::Tree tree = robust::Snapshot(dir.Path());
        if (code == 0) {
            robust::Tree expected = base;
            const std::string file = "net/teacher/сеть/" + klass + "/" + name + ".txt";
            expected[file] = robust::Entry{'f', 0666u & ~umask, bytes};
            ASSERT_EQ(robust::Difference(expected, tree), "") << shown;
            std::filesystem::remove(dir / file);
        } else if (tree != base) {
            FAIL() << shown << ":\n" << robust::Difference(base, tree);
        }
    }
    EXPECT_GT(distinct.size(), kPairs / 2u);
    std::cout << "[   NOTE   ] " << distinct.size() << " distinct pairs: saved " << outcomes[0]
              << ", code 3 " << outcomes[3] << ", code 5 " << outcomes[5] << ", code 206 "
              << outcomes[206] << "\n";
}
