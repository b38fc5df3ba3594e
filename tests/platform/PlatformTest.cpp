#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/StopSignals.h"
#include "platform/TextFile.h"
#include "platform/UserFolders.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The descriptors the process holds open.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Sets an environment variable (nullptr: unsets it) and puts it back as it was.
class SetEnvironment {
  public:
    SetEnvironment(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr)
            old_ = old;
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~SetEnvironment() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    SetEnvironment(const SetEnvironment&) = delete;
    SetEnvironment& operator=(const SetEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Flushes as a save makes them, each seen as "file" or "folder" and what the saved name then
// holds; a kind named in `failing` fails with EIO instead.
struct SyncRecord {
    static inline std::string path;
    static inline std::string failing;
    static inline std::vector<std::string> seen;

    static int Sync(int fd) {
        struct stat st {};
        const std::string kind = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "folder" : "file";
        seen.push_back(kind + ": " +
                       (std::filesystem::exists(path) ? ReadFile(path) : std::string("none")));
        if (kind == failing) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    }
};

}  // namespace

TEST(ErrorsTest, InOutErrorTextsByCode) {
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {112, "I/O error 112"},
        {0, "I/O error 0"},
        {-1, "I/O error -1"},
        {1117, "I/O error 1117"},
    };
    for (const auto& [code, text] : cases) {
        const platform::EInOutError error(code);
        EXPECT_STREQ(error.what(), text) << code;
        EXPECT_EQ(error.Code(), code);
    }
}

TEST(ErrorsTest, ErrnoBecomesTheWindowsCode) {
    TempDir dir;
    const std::pair<int, int> cases[] = {
        {ENOTDIR, 3},    {EMFILE, 4},        {ENFILE, 4},       {EACCES, 5},
        {EPERM, 5},      {EISDIR, 5},        {EROFS, 5},        {ENOSPC, 112},
        {EDQUOT, 112},   {EBUSY, 32},        {ETXTBSY, 32},     {ENAMETOOLONG, 206},
        {EHOSTDOWN, 53}, {EHOSTUNREACH, 53}, {ENETUNREACH, 53}, {EIO, 1117},
    };
    for (const auto& [err, code] : cases) {
        EXPECT_EQ(platform::WindowsCodeFromErrno(err, dir / "x"), code) << err;
    }
    // A missing file in an existing folder, or a folder on the way missing.
    EXPECT_EQ(platform::WindowsCodeFromErrno(ENOENT, dir / "x"), 2);
    EXPECT_EQ(platform::WindowsCodeFromErrno(ENOENT, dir / "missing/x"), 3);
}

TEST(CodePageTest, AgreesWithIconvOnEveryByte) {
    iconv_t cd = ::iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 1; b < 256; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        const bool ok = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
        const std::string expected = ok ? std::string(out, sizeof out - outLeft) : "\xEF\xBF\xBD";
        EXPECT_EQ(platform::Cp1251ToUtf8(std::string(1, in[0])), expected) << b;
        if (ok) {
            EXPECT_EQ(platform::Utf8ToCp1251(expected), std::string(1, in[0])) << b;
        }
    }
    ::iconv_close(cd);
    // Texts decoded in blocks of sixteen and eight bytes: ASCII runs across their edges, a letter
    // at each place of a block, bytes above 0x7F (0x98 among them) at the very end.
    const std::string ascii = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    for (std::size_t size = 0; size <= ascii.size(); ++size) {
        const std::string text = ascii.substr(0, size);
        EXPECT_EQ(platform::Cp1251ToUtf8(text), text) << size;
        for (std::size_t at = 0; at < size; ++at) {
            std::string letter = text;
            letter[at] = '\xC6';  // Ж
            EXPECT_EQ(platform::Cp1251ToUtf8(letter),
                      text.substr(0, at) + "Ж" + text.substr(at + 1))
                << size << " " << at;
        }
        EXPECT_EQ(platform::Cp1251ToUtf8(text + "\x98\xB9\xFF"), text + "\uFFFD№я") << size;
    }
    std::string reused;
    reused.reserve(64 * 3);
    platform::Cp1251ToUtf8(ascii + "\x85", reused);  // in room made before
    EXPECT_EQ(reused, ascii + "…");
    EXPECT_EQ(platform::Utf8ToCp1251("Ваша оценка - 5"), testsupport::kMarkCp1251 + "5");
    EXPECT_EQ(platform::Utf8ToCp1251("日本"), std::nullopt);
    EXPECT_EQ(platform::Utf8ToCp1251("\xFF"), std::nullopt);
}

TEST(CodePageTest, Utf8Validity) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii text, long enough to take the eight-byte path", true},
        {"Привет, мир", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF0\x9F\x98\x80\xFF", false},  // four bytes, then one that is not UTF-8
        {"\xC0\xAF", false},              // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"\xD0", false},                  // cut short
        {"abcdefgh\xCF\xF0\xE8", false},  // code page 1251 "При"
        // Checked eight bytes at a time: a letter across a block's edge, and each fault there.
        {"abcdefgЖzzzzzzzzzz", true},
        {"abcdefg\xD0", false},              // cut short at the end of a block
        {"abcdefg\xD0zzzzzzzz", false},      // its second byte missing after the edge
        {"abcdefgЖ\x96zzzzzzz", false},      // a second byte with no first
        {"ЖЖЖЖ\x80ЖЖЖЖЖЖЖ", false},          // a lone second byte among letters
        {"ЖЖЖ\xC1\x81ЖЖЖЖЖЖЖ", false},       // overlong, inside a block
        {"ЖЖЖ\xD0\xD0ЖЖЖЖЖЖЖ", false},       // a first byte followed by another
        {"ЖЖЖЖЖЖЖЖ€ЖЖЖЖЖЖЖЖ", true},         // three bytes among two-byte letters
        {"ЖЖЖЖЖЖЖ\xE2\x82ЖЖЖЖЖЖЖЖ", false},  // three bytes cut short
        {"0123456789abcdef0123456789abcdefЖ", true},
        {"0123456789abcdef0123456789abcdef\xFF", false},
        {"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ\xD0", false},  // cut short after whole blocks of letters
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(platform::IsValidUtf8(bytes), valid) << bytes;
        if (valid) {
            EXPECT_EQ(platform::MendUtf8(bytes), bytes);
        }
    }
    EXPECT_EQ(platform::MendUtf8("Иван\xFF\xD0ов"), "Иван\uFFFD\uFFFDов");
    EXPECT_TRUE(platform::IsAscii("only ascii here, more than eight bytes"));
    EXPECT_FALSE(platform::IsAscii("ascii ascii ascii \xE9"));
}

// Well-formed UTF-8 by the plain rule, one character at a time.
bool Utf8ByHand(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC0 && b < 0xE0) {
            length = 2, c = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b < 0xF0) {
            length = 3, c = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b < 0xF8) {
            length = 4, c = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Each fault and each longer character at every place of texts of letters and of ASCII a few
// blocks long, so that each falls on every edge of the blocks checked together.
TEST(CodePageTest, Utf8ValidityAtEveryPlace) {
    const std::string pieces[] = {
        "\x80",          // a second byte alone
        "\xD0",          // a first byte alone
        "\xD0\xD0",      // a first byte followed by another
        "\xC0\x80",      // overlong
        "\xC1\xBF",      // overlong
        "\xC2\x80",      // the least two-byte character
        "\xDF\xBF",      // the greatest
        "\xE2\x82\xAC",  // three bytes
        "\xE2\x82",      // three bytes cut short
        "\xF0\x9F\x98\x80",
        "\xFF",
        "Ж",
        "z",
    };
    const std::string fills[] = {std::string(48, 'a'), [] {
                                     std::string letters;
                                     for (int k = 0; k < 24; ++k)
                                         letters += "Ж";
                                     return letters;
                                 }()};
    for (const std::string& fill : fills) {
        for (const std::string& piece : pieces) {
            for (std::size_t at = 0; at <= fill.size(); ++at) {
                for (const std::size_t length : {at, fill.size()}) {
                    const std::string bytes =
                        fill.substr(0, at) + piece + fill.substr(at, length - at);
                    EXPECT_EQ(platform::IsValidUtf8(bytes), Utf8ByHand(bytes))
                        << platform::TerminalText(bytes);
                }
            }
        }
    }
}

// A text of either encoding: which one it is taken for, and the text it becomes.
TEST(CodePageTest, EitherEncoding) {
    using platform::TextEncoding;
    struct Case {
        std::string bytes;
        TextEncoding guess;
        std::string utf8;  // EitherToUtf8
    };
    const Case cases[] = {
        {"", TextEncoding::Cp1251, ""},
        {"Question 1", TextEncoding::Cp1251, "Question 1"},
        {"Вопрос", TextEncoding::Utf8, "Вопрос"},
        {"\xC2\xEE\xEF\xF0\xEE\xF1", TextEncoding::Cp1251, "Вопрос"},  // code page 1251
        {"Вопрос\xFF", TextEncoding::Cp1251, "Р’РѕРїСЂРѕСЃя"},         // UTF-8 cut by a stray byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::GuessEncoding(c.bytes), c.guess) << c.bytes;
        EXPECT_EQ(platform::EitherToUtf8(c.bytes), c.utf8) << c.bytes;
    }
    EXPECT_EQ(platform::ToUtf8("\xC2\xEE\xEF", TextEncoding::Cp1251), "Воп");
    EXPECT_EQ(platform::ToUtf8("Во\xFFп", TextEncoding::Utf8), "Во\uFFFDп");

    const std::pair<unsigned char, std::size_t> lengths[] = {
        {'a', 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}};
    for (const auto& [lead, length] : lengths)
        EXPECT_EQ(platform::Utf8Length(lead), length) << int{lead};
    EXPECT_EQ(platform::FirstWithoutCp1251("Ёлка № 1"), "");
    EXPECT_EQ(platform::FirstWithoutCp1251("x ≠ y, α"), "≠");
    EXPECT_EQ(platform::FirstWithoutCp1251("смайлик \xF0\x9F\x98\x80!"), "\xF0\x9F\x98\x80");
}

// Text from a pupil's file on a terminal: control characters, C1 and bytes that are not UTF-8
// escaped, everything else as it is.
TEST(CodePageTest, TerminalTextEscapesWhatATerminalWouldObey) {
    const std::pair<std::string, std::string> cases[] = {
        {"Иванов Пётр 😀", "Иванов Пётр 😀"},
        {"a\x1B[31mb", "a\\x1b[31mb"},
        {"tab\there\n", "tab\\x09here\\x0a"},
        {"\x7F", "\\x7f"},
        {"\xC2\x9B"
         "2J",
         "\\xc2\\x9b"
         "2J"},
        {"\xFFя", "\\xffя"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(platform::TerminalText(text), shown) << shown;
}

// The clock is the system's: its time of day and its seconds agree with time().
TEST(ClockTest, TimeOfDayAndSecondsAreTheSystemClocks) {
    // time() may run a little behind this clock: the same clock on either side.
    const auto msOfDay = [](const timespec& t) {
        return (t.tv_sec % 86400) * 1000 + t.tv_nsec / 1000000;
    };
    timespec before{}, after{};
    ::clock_gettime(CLOCK_REALTIME, &before);
    const platform::TimeOfDay now = platform::TimeOfDayUtc();
    const std::int64_t seconds = platform::SecondsSince1970();
    ::clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_LE(before.tv_sec, seconds);
    EXPECT_LE(seconds, after.tv_sec);
    const std::int64_t ms =
        ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.millisecond;
    if (msOfDay(before) <= msOfDay(after)) {  // not across midnight
        EXPECT_GE(ms, msOfDay(before));
        EXPECT_LE(ms, msOfDay(after));
    }
}

// The stop signals, in a child process of their own: each taken off the descriptor, one ignored
// from the start left ignored, one StopSignals at a time, everything given back afterwards, and
// the end by the signal even while it is blocked. The child's exit code is the step that failed.
TEST(StopSignalsTest, EachSignalIsTakenAndTheEndIsByTheSignal) {
    int reached[2];
    ASSERT_EQ(::pipe(reached), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);
        int descriptor = -1;
        {
            platform::StopSignals signals;
            descriptor = signals.Descriptor();
            try {
                platform::StopSignals second;
                std::_Exit(1);
            } catch (const std::system_error&) {
            }
            const std::pair<int, int> raised[] = {
                {0, 0}, {SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, 0}};
            for (const auto& [signal, taken] : raised) {
                if (signal != 0)
                    ::raise(signal);
                if (signals.Take() != taken)
                    std::_Exit(10 + signal);
            }
        }
        struct sigaction term {
        }, hup{};
        ::sigaction(SIGTERM, nullptr, &term);
        ::sigaction(SIGHUP, nullptr, &hup);
        if (term.sa_handler != SIG_DFL || hup.sa_handler != SIG_IGN)
            std::_Exit(2);
        if (::fcntl(descriptor, F_GETFD) != -1)
            std::_Exit(3);
        try {
            platform::StopSignals again;
        } catch (const std::system_error&) {
            std::_Exit(4);
        }
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        if (::write(reached[1], "e", 1) != 1)
            std::_Exit(5);
        platform::EndBySignal(SIGTERM);
    }
    ::close(reached[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    char end = 0;
    EXPECT_EQ(::read(reached[0], &end, 1), 1) << "ended before the end";
    ::close(reached[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "failed at step " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(PathsTest, TaskTextBecomesANativePath) {
    using platform::TextEncoding;
    EXPECT_EQ(platform::PathFromTaskText("pics\\\xD0\xE8\xF1.bmp", TextEncoding::Cp1251),
              "pics/Рис.bmp");
    EXPECT_EQ(platform::PathFromTaskText("pics\\Рис.bmp", TextEncoding::Utf8), "pics/Рис.bmp");
    EXPECT_EQ(platform::MapNetworkPath("//teacher/share/a.bmp", "/net"),
              "/net/teacher/share/a.bmp");
    EXPECT_EQ(platform::MapNetworkPath("/local/a.bmp", "/net"), "/local/a.bmp");
    EXPECT_EQ(platform::MapNetworkPath("a.bmp", "/net"), "a.bmp");
}

TEST(PathsTest, MissingNamesAreMatchedWithoutRegardToCase) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Картинки/Sub");
    WriteFile(dir / "Картинки/Sub/Рисунок.BMP", "");
    WriteFile(dir / "exact.bmp", "");
    WriteFile(dir / "EXACT.bmp", "");
    EXPECT_EQ(platform::ResolveWithoutCase(dir / "картинки/SUB/рисунок.bmp"),
              dir / "Картинки/Sub/Рисунок.BMP");
    EXPECT_EQ(platform::ResolveWithoutCase(dir / "exact.bmp"), dir / "exact.bmp");
    EXPECT_EQ(platform::ResolveWithoutCase(dir / "картинки/none.bmp"), dir / "картинки/none.bmp");
    EXPECT_EQ(platform::ResolveWithoutCase(""), "");
}

// Every Cyrillic capital matches its small letter and back, as on Windows; letters that only
// look alike stay apart.
TEST(PathsTest, EveryCyrillicLetterMatchesItsOtherCase) {
    const std::pair<std::string, std::string> cases[] = {
        {"А", "а"}, {"Б", "б"}, {"В", "в"}, {"Г", "г"}, {"Д", "д"}, {"Е", "е"}, {"Ё", "ё"},
        {"Ж", "ж"}, {"З", "з"}, {"И", "и"}, {"Й", "й"}, {"К", "к"}, {"Л", "л"}, {"М", "м"},
        {"Н", "н"}, {"О", "о"}, {"П", "п"}, {"Р", "р"}, {"С", "с"}, {"Т", "т"}, {"У", "у"},
        {"Ф", "ф"}, {"Х", "х"}, {"Ц", "ц"}, {"Ч", "ч"}, {"Ш", "ш"}, {"Щ", "щ"}, {"Ъ", "ъ"},
        {"Ы", "ы"}, {"Ь", "ь"}, {"Э", "э"}, {"Ю", "ю"}, {"Я", "я"}, {"Ѐ", "ѐ"}, {"Ђ", "ђ"},
        {"Ѓ", "ѓ"}, {"Є", "є"}, {"Ѕ", "ѕ"}, {"І", "і"}, {"Ї", "ї"}, {"Ј", "ј"}, {"Љ", "љ"},
        {"Њ", "њ"}, {"Ћ", "ћ"}, {"Ќ", "ќ"}, {"Ѝ", "ѝ"}, {"Ў", "ў"}, {"Џ", "џ"}, {"Ґ", "ґ"},
    };
    TempDir dir;
    std::filesystem::create_directories(dir / "capital");
    std::filesystem::create_directories(dir / "small");
    for (const auto& [capital, small] : cases) {
        WriteFile(dir / ("capital/" + capital), "");
        WriteFile(dir / ("small/" + small), "");
    }
    for (const auto& [capital, small] : cases) {
        EXPECT_EQ(platform::ResolveWithoutCase(dir / ("small/" + capital)),
                  dir / ("small/" + small));
        EXPECT_EQ(platform::ResolveWithoutCase(dir / ("capital/" + small)),
                  dir / ("capital/" + capital));
    }
    const std::pair<std::string, std::string> apart[] = {{"ё", "е"}, {"й", "и"}, {"ї", "і"},
                                                         {"Ё", "Е"}, {"ґ", "г"}, {"а", "a"}};
    for (const auto& [present, asked] : apart) {
        const TempDir other;
        WriteFile(other / present, "");
        EXPECT_EQ(platform::ResolveWithoutCase(other / asked), other / asked) << present;
    }
}

// Names of any length: "./" repeated up to and beyond the system's limit, the last part in the
// wrong case. Up to the limit the match is found; from it on the path comes back as it is.
TEST(PathsTest, LongPathsResolveUpToTheLimitAndComeBackUnchangedBeyond) {
    TempDir dir;
    WriteFile(dir / "pic.bmp", "");
    WriteFile(dir / "pic1.bmp", "");
    const std::string folder = dir.Path() + "/";
    for (const std::size_t size : {std::size_t{4000}, std::size_t{4001}, platform::kPathLimit - 1,
                                   platform::kPathLimit, std::size_t{600'001}}) {
        std::string path = folder;
        while (path.size() + 2 + 7 <= size)
            path += "./";
        const std::string name = path.size() + 7 == size ? "PIC.bmp" : "PIC1.bmp";
        path += name;
        ASSERT_EQ(path.size(), size);
        std::string expected = path;
        if (size < platform::kPathLimit)
            expected.replace(expected.size() - name.size(), 3, "pic");
        EXPECT_EQ(platform::ResolveWithoutCase(path), expected) << size;
    }
}

TEST(PathsTest, PathsBeyondTheLimitAreShortenedForTexts) {
    const std::string fits(platform::kPathLimit - 1, 'a');
    EXPECT_EQ(platform::ShortenedForText(fits), fits);
    const std::string over(platform::kPathLimit, 'a');
    EXPECT_EQ(platform::ShortenedForText(over), fits.substr(0, 100) + "..." + fits.substr(0, 100));
    // 100 characters, "...", 100 characters, cut between characters of one to four bytes.
    for (const std::string wide : {"a", "я", "中", "😀"}) {
        std::string path = "/";
        while (path.size() < 700'000)
            path += wide;
        path += "/конец.bmp";
        const std::string shown = platform::ShortenedForText(path);
        std::string head = "/";
        for (int i = 0; i < 99; ++i)
            head += wide;
        std::string tail;
        for (int i = 0; i < 90; ++i)
            tail += wide;
        EXPECT_EQ(shown, head + "..." + tail + "/конец.bmp") << wide;
    }
}

TEST(FilesTest, ExistenceAndOpenFailures) {
    TempDir dir;
    const std::size_t descriptors = OpenDescriptors();
    WriteFile(dir / "file.txt", "x");
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(platform::FileExists(dir / "file.txt"));
    EXPECT_FALSE(platform::FileExists(dir / "folder"));
    EXPECT_FALSE(platform::FileExists(dir / "missing.txt"));
    EXPECT_FALSE(platform::FileExists(""));

    const std::pair<std::string, int> cases[] = {{dir / "missing.txt", 2},
                                                 {dir / "missing/x.txt", 3},
                                                 {dir / "folder", 5},
                                                 {dir / "file.txt/x", 3}};
    for (const auto& [path, code] : cases) {
        try {
            platform::InputFile file(path);
            ADD_FAILURE() << path << " opened";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Code(), code) << path;
        }
    }
    {
        platform::InputFile file(dir / "file.txt");
        char buffer[4];
        EXPECT_EQ(file.Read(buffer, sizeof buffer), 1u);
        EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
        file.Close();
        EXPECT_EQ(OpenDescriptors(), descriptors);
        platform::InputFile closedWhenGone(dir / "file.txt");
    }
    // Nothing is left open, a file closed or destroyed or one that failed to open.
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(FilesTest, WholeFileIsReadOnlyFromARegularFile) {
    using Outcome = platform::WholeFile::Outcome;
    TempDir dir;
    WriteFile(dir / "file.bin", std::string("a\0b", 3));
    WriteFile(dir / "empty.bin", "");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    const platform::WholeFile file = platform::ReadWholeFile(dir / "file.bin", 3);
    ASSERT_EQ(file.outcome, Outcome::Read);
    EXPECT_EQ(std::string(file.bytes.get(), file.size), std::string("a\0b", 3));
    EXPECT_EQ(platform::ReadWholeFile(dir / "empty.bin", 0).size, 0u);
    EXPECT_EQ(platform::ReadWholeFile(dir / "empty.bin", 0).outcome, Outcome::Read);
    EXPECT_EQ(platform::ReadWholeFile(dir / "file.bin", 2).outcome, Outcome::TooLarge);
    // A FIFO with no writer would block a plain open for ever.
    for (const char* name : {"missing.bin", "folder", "fifo", "file.bin/x"})
        EXPECT_EQ(platform::ReadWholeFile(dir / name, 100).outcome, Outcome::NotOpened) << name;
}

// The new bytes reach the disk before they take the old file's name, and the rename reaches it
// with the folder after. A file that cannot be flushed is never put in place; a folder that
// cannot be flushed is left to the server.
TEST(FilesTest, ASaveFlushesTheFileBeforeTheRenameAndTheFolderAfter) {
    const struct {
        const char* failing;
        std::vector<std::string> seen;
        std::string outcome;
        std::string content;
    } cases[] = {
        {"", {"file: old", "folder: new"}, "saved", "new"},
        {"file", {"file: old"}, "EInOutError 1117", "old"},
        {"folder", {"file: old", "folder: new"}, "saved", "new"},
    };
    const std::size_t descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "Иванов.txt", "old");
        SyncRecord::path = dir / "Иванов.txt";
        SyncRecord::failing = c.failing;
        SyncRecord::seen.clear();
        std::string outcome = "saved";
        try {
            platform::ReplaceFile(dir / "Иванов.txt", "new", nullptr, platform::FolderLink::Refused,
                                  &SyncRecord::Sync);
        } catch (const platform::EInOutError& e) {
            outcome = "EInOutError " + std::to_string(e.Code());
        }
        EXPECT_EQ(SyncRecord::seen, c.seen) << c.failing;
        EXPECT_EQ(outcome, c.outcome) << c.failing;
        EXPECT_EQ(testsupport::ListTree(dir.Path()), "Иванов.txt\n") << c.failing;
        EXPECT_EQ(ReadFile(dir / "Иванов.txt"), c.content) << c.failing;

        // A new file is flushed before it counts as written, and removed when it cannot be.
        SyncRecord::path = dir / "новый.txt";
        SyncRecord::seen.clear();
        const bool flushed = std::string(c.failing) != "file";
        if (flushed) {
            EXPECT_TRUE(platform::WriteNewFile(dir / "новый.txt", "new", &SyncRecord::Sync));
        } else {
            EXPECT_THROW(platform::WriteNewFile(dir / "новый.txt", "new", &SyncRecord::Sync),
                         platform::EInOutError);
        }
        EXPECT_EQ(SyncRecord::seen, std::vector<std::string>{"file: new"}) << c.failing;
        EXPECT_EQ(std::filesystem::exists(dir / "новый.txt"), flushed) << c.failing;
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.failing;
    }

    // The replaced file keeps its mode; a file new to the folder gets the usual one.
    TempDir dir;
    WriteFile(dir / "old.txt", "old");
    ::chmod((dir / "old.txt").c_str(), 0640);
    platform::ReplaceFile(dir / "old.txt", "new");
    platform::ReplaceFile(dir / "new.txt", "new");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat((dir / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);

    // A link in place of the folder is a missing folder unless it is to be followed.
    std::filesystem::create_directory_symlink(dir.Path(), dir / "link");
    try {
        platform::ReplaceFile(dir / "link/linked.txt", "new");
        ADD_FAILURE() << "saved through a link";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Code(), platform::code::kPathNotFound);
    }
    platform::ReplaceFile(dir / "link/linked.txt", "new", nullptr, platform::FolderLink::Followed);
    EXPECT_EQ(ReadFile(dir / "linked.txt"), "new");
}

TEST(PathsTest, FolderOfAPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/b/c.txt", "a/b"}, {"/c.txt", "/"}, {"c.txt", "."}, {"/a/", "/a"}, {"", "."}};
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(platform::FolderOf(path), folder) << path;
    TempDir dir;
    WriteFile(dir / "file.txt", "x");
    EXPECT_TRUE(platform::IsFolder(dir.Path()));
    EXPECT_FALSE(platform::IsFolder(dir / "file.txt"));
    EXPECT_FALSE(platform::IsFolder(dir / "missing"));
}

// The user's own folders by the XDG rules, and a folder made with its parents.
TEST(FilesTest, UserFoldersFollowTheXdgRules) {
    const struct {
        const char* xdg;  // both XDG_DATA_HOME and XDG_CONFIG_HOME
        const char* home;
        std::string data, config;
    } cases[] = {
        {"/xdg", "/home/u", "/xdg", "/xdg"},
        {"xdg", "/home/u", "/home/u/.local/share", "/home/u/.config"},
        {"", "/home/u", "/home/u/.local/share", "/home/u/.config"},
        {nullptr, "/home/u", "/home/u/.local/share", "/home/u/.config"},
        {nullptr, "home/u", "", ""},
        {nullptr, nullptr, "", ""},
    };
    for (const auto& c : cases) {
        const SetEnvironment data("XDG_DATA_HOME", c.xdg), config("XDG_CONFIG_HOME", c.xdg),
            home("HOME", c.home);
        EXPECT_EQ(platform::UserDataFolder(), c.data) << c.data;
        EXPECT_EQ(platform::UserConfigFolder(), c.config) << c.config;
    }

    TempDir dir;
    platform::MakeFolders(dir / "a/b/c");
    platform::MakeFolders(dir / "a/b/c");  // there already
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / folder).c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    WriteFile(dir / "file", "");
    for (const char* path : {"file", "file/x"}) {
        try {
            platform::MakeFolders(dir / path);
            ADD_FAILURE() << path << " made";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Code(), platform::code::kPathNotFound) << path;
        }
    }
}

TEST(FilesTest, CurrentFolderChanges) {
    TempDir dir;
    const std::string before = platform::CurrentFolder();
    platform::SetCurrentFolder(dir.Path());
    EXPECT_EQ(std::filesystem::canonical(platform::CurrentFolder()),
              std::filesystem::canonical(dir.Path()));
    platform::SetCurrentFolder(before);
    EXPECT_THROW(platform::SetCurrentFolder(dir / "missing"), platform::EInOutError);
}
