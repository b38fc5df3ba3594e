/*
 * Checks how the bytes of a task file become questions: lines end at a CR with an optional LF, six
 * lines make a question, and a byte 26 ends the task. The TaskLineRules tests call TaskLoader
 * directly and read the store back through StoreFields, several of them comparing a read from disk
 * with ReadBytes on the same bytes. The EngineTest cases load through the engine instead and look
 * at the store, the view's calls and the error codes. Expected shown orders there rest on the
 * fixture's fixed draws, which put answer 1 in place 4.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <random>
#include "engine/TaskLoader.h"
#include "platform/Errors.h"
#include "tests/engine/EngineFixture.h"

using testsupport::EngineTest;
using Fields = std::array<std::string, 6>;  // text, answers 1..4, picture

namespace {

// No two fields of the two questions are alike, so a line that lands in the wrong field or
// question shows in the comparison.
const std::string kQ1 = "q1\r\na1\r\nb1\r\nc1\r\nd1\r\np1.bmp\r\n";
const std::string kQ2 = "q2\r\na2\r\nb2\r\nc2\r\nd2\r\np2.bmp\r\n";
const Fields kFields1 = {"q1", "a1", "b1", "c1", "d1", "p1.bmp"};
const Fields kFields2 = {"q2", "a2", "b2", "c2", "d2", "p2.bmp"};
// The sixth line is left to the test, which picks its length to put the question's end on a chosen
// byte of a buffer.
const std::string kFive = "a\r\nb\r\nc\r\nd\r\ne\r\n";  // five lines of a question

// An empty `questions` means that the file loads without error and gives no question at all.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<Fields> questions;
};

// Goes on behind the inserted text, so a `to` that contains `from` is not replaced again. `from`
// must not be empty: an empty one is found at every position and the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// Questions and answers are numbered from 1. FileAnswer gives the answers in the file's order,
// which keeps the comparison independent of any shuffle.
std::vector<Fields> StoreFields(const engine::QuestionStore& store) {
    std::vector<Fields> out;
    for (std::int32_t q = 1; q <= store.QuestionCount(); ++q) {
        out.push_back({std::string(store.QuestionText(q)), std::string(store.FileAnswer(q, 1)),
                       std::string(store.FileAnswer(q, 2)), std::string(store.FileAnswer(q, 3)),
                       std::string(store.FileAnswer(q, 4)), std::string(store.PictureName(q))});
    }
    return out;
}

}  // namespace

TEST(TaskLineRules, EachFileGivesItsQuestions) {
    const std::string longLine(1000, 'x');
    // A part of a question counts as one and its missing lines are empty: eight lines give two
    // questions, the second with two fields filled. A break at the very end starts no new line,
    // but a further empty line does, so 13 lines give three questions. "\x1A" stands as a literal
    // of its own because the "af" of "after" would otherwise be read as more hex digits.
    const std::vector<LineCase> cases = {
        {"twelve lines", kQ1 + kQ2, {kFields1, kFields2}},
        {"a thirteenth empty line starts a question", kQ1 + kQ2 + "\r\n", {kFields1, kFields2, {}}},
        {"no break after the last line", kQ1 + kQ2.substr(0, kQ2.size() - 2), {kFields1, kFields2}},
        {"eight lines", kQ1 + "q2\r\na2\r\n", {kFields1, {"q2", "a2", "", "", "", ""}}},
        {"lone CRs", Replace(kQ1 + kQ2, "\r\n", "\r"), {kFields1, kFields2}},
        {"lone LFs are ordinary bytes",
         Replace(kQ1, "\r\n", "\n"),
         {{Replace(kQ1, "\r\n", "\n"), "", "", "", "", ""}}},
        {"byte 26 after the last break", kQ1 + kQ2 + "\x1A", {kFields1, kFields2}},
        {"byte 26 inside a line",
         "q1\r\na1\x1A"
         "after\r\nb1\r\n",
         {{"q1", "a1", "", "", "", ""}}},
        {"byte 26 first", "\x1A" + kQ1, {}},
        {"zero bytes", "", {}},
        {"a UTF-8 byte-order mark is no part of question 1", "\xEF\xBB\xBF" + kQ1, {kFields1}},
        {"a line of 1000 characters",
         longLine + "\r\na\r\nb\r\nc\r\nd\r\n\r\n",
         {{longLine, "a", "b", "c", "d", ""}}},
        {"a blank picture line is a name",
         "q\r\na\r\nb\r\nc\r\nd\r\n \r\n",
         {{"q", "a", "b", "c", "d", " "}}},
        {"blanks and case are kept",
         "  Q  \r\n A\r\nb \r\nC\r\nd\r\n\r\n",
         {{"  Q  ", " A", "b ", "C", "d", ""}}},
        {"CR LF LF: the second LF starts the next line",
         "q\r\n\na\r\nb\r\nc\r\nd\r\n",
         {{"q", "\na", "b", "c", "d", ""}}},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const std::string path = dir / "t.txt";
        testsupport::WriteFile(path, c.bytes);
        engine::QuestionStore store;
        engine::TaskLoader::Read(path, store);
        EXPECT_EQ(StoreFields(store), c.questions) << c.name;
        EXPECT_EQ(store.QuestionCount(), static_cast<std::int32_t>(c.questions.size())) << c.name;
        // The same bytes from memory give the same task.
        engine::QuestionStore fromBytes;
        engine::TaskLoader::ReadBytes(c.bytes, fromBytes);
        EXPECT_EQ(StoreFields(fromBytes), c.questions) << c.name << ", from its bytes";
        EXPECT_EQ(fromBytes.Encoding(), store.Encoding()) << c.name;
    }
}

// Lines and line breaks that straddle the reader's buffers, and a line longer than a buffer.
TEST(TaskLineRules, BufferBoundariesChangeNothing) {
    const std::size_t chunk = platform::kReadChunk;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Fields> questions;
    };
    const std::string padTo = std::string(chunk - 1, 'p');  // CR lands on the last byte
    // Fills two buffers and 123 bytes of a third, so one line has to be put together from three
    // pieces.
    const std::string huge(chunk * 2 + 123, 'h');
    // kFive is 15 bytes, so a sixth line of chunk - 16 bytes puts its CR at index chunk - 1, the
    // last of the buffer. The LF that opens the next buffer still belongs to that CR and must be
    // dropped, but just that one: a second LF becomes the first byte of question 2. With one byte
    // less, the CR LF fills the buffer exactly and the file ends there, which must not add an
    // empty question.
    const std::vector<Case> cases = {
        {"CR LF split",
         padTo + "\r\na\r\nb\r\nc\r\nd\r\ne\r\n",
         {{padTo, "a", "b", "c", "d", "e"}}},
        {"CR then a new line in the next buffer",
         padTo + "\rX\r\nb\r\nc\r\nd\r\ne\r\n",
         {{padTo, "X", "b", "c", "d", "e"}}},
        {"byte 26 in a later buffer",
         huge + "\r\na\x1A"
                "b\r\n",
         {{huge, "a", "", "", "", ""}}},
        {"file ends right after a CR at a boundary", padTo + "\r", {{padTo, "", "", "", "", ""}}},
        {"a question ends on a buffer's last byte, its LF in the next buffer",
         kFive + std::string(chunk - 1 - kFive.size(), 'p') + "\r\n" + kQ2,
         {{"a", "b", "c", "d", "e", std::string(chunk - 1 - kFive.size(), 'p')}, kFields2}},
        {"a question ends on a buffer's last byte, the next starts with a lone LF",
         kFive + std::string(chunk - 1 - kFive.size(), 'p') + "\r\n\n" + kQ2,
         {{"a", "b", "c", "d", "e", std::string(chunk - 1 - kFive.size(), 'p')},
          {"\nq2", "a2", "b2", "c2", "d2", "p2.bmp"}}},
        {"a line break at a buffer's end ends the file",
         kFive + std::string(chunk - 2 - kFive.size(), 'p') + "\r\n",
         {{"a", "b", "c", "d", "e", std::string(chunk - 2 - kFive.size(), 'p')}}},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        testsupport::WriteFile(dir / "t.txt", c.bytes);
        engine::QuestionStore store;
        engine::TaskLoader::Read(dir / "t.txt", store);
        EXPECT_EQ(StoreFields(store), c.questions) << c.name;
        // The store still holds the task read from the file, so this also shows that a load
        // replaces the content and does not add to it.
        engine::TaskLoader::ReadBytes(c.bytes, store);
        EXPECT_EQ(StoreFields(store), c.questions) << c.name << ", from its bytes";
    }
}

// A file of several buffers is read ahead by a thread of its own: it gives the very task its
// bytes give when read one buffer after the other, wherever its line breaks and a byte 26 fall.
TEST(TaskLineRules, AFileReadAheadGivesWhatItsBytesGive) {
    const std::size_t chunk = platform::kReadChunk;
    // A fixed seed gives the same files on every run, so a failure can be repeated.
    std::mt19937 random(11);
    const auto randomTask = [&](std::size_t size) {
        // Lines of 0 to 80 bytes, ended by CR LF, a lone CR or (as an ordinary byte) an LF;
        // Cyrillic in code page 1251 here and there.
        std::string bytes;
        // The last round starts below `size` and adds at most 80 + 3 bytes, so 100 spare bytes are
        // enough to avoid a reallocation.
        bytes.reserve(size + 100);
        while (bytes.size() < size) {
            bytes.append(random() % 81, static_cast<char>(random() % 4 == 0 ? '\xE9' : 'a'));
            const char* ends[] = {"\r\n", "\r", "\n", "\r\n\n"};
            bytes += ends[random() % 4];
        }
        // Cuts to the exact size, which the cases count in buffers; the cut may fall inside a line
        // or between a CR and its LF.
        bytes.resize(size);
        return bytes;
    };
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t byte26;  // where a byte 26 goes, npos for none
    };
    const std::size_t none = std::string::npos;
    // The positions of byte 26 count from 0: 3 * chunk is the first byte of the fourth buffer and
    // 4 * chunk - 1 is its last.
    const std::vector<Case> cases = {
        {"two buffers and a bit", 2 * chunk + 77, none},
        {"exactly five buffers", 5 * chunk, none},
        {"many buffers", 21 * chunk + 5, none},
        {"byte 26 in the first buffer", 6 * chunk, 1000},
        {"byte 26 first in a later buffer", 6 * chunk, 3 * chunk},
        {"byte 26 last in a buffer", 6 * chunk, 4 * chunk - 1},
        {"byte 26 far behind the read-ahead", 21 * chunk, 19 * chunk + 3},
        {"byte 26 last in the file", 3 * chunk, 3 * chunk - 1},
    };
    for (const Case& c : cases) {
        std::string bytes = randomTask(c.size);
        if (c.byte26 != none)
            bytes[c.byte26] = '\x1A';
        testsupport::TempDir dir;
        testsupport::WriteFile(dir / "t.txt", bytes);
        engine::QuestionStore fromFile, fromBytes;
        engine::TaskLoader::Read(dir / "t.txt", fromFile);
        engine::TaskLoader::ReadBytes(bytes, fromBytes);
        // Makes sure that there is something to compare. Six line breaks a question allow no more
        // than 167 questions in 1000 bytes, so the case that stops there is only asked for more
        // than none.
        ASSERT_GT(fromBytes.QuestionCount(), c.byte26 == 1000 ? 0 : 1000) << c.name;
        EXPECT_EQ(fromFile.QuestionCount(), fromBytes.QuestionCount()) << c.name;
        EXPECT_EQ(fromFile.Encoding(), fromBytes.Encoding()) << c.name;
        // Compared inside EXPECT_TRUE, so a failure prints the case's name and not the fields of
        // the questions.
        EXPECT_TRUE(StoreFields(fromFile) == StoreFields(fromBytes)) << c.name;
    }
}

// A byte 26 early in a large file: what comes after it is read only as far as the read-ahead
// goes, not to the end.
TEST(TaskLineRules, AByte26EarlyInALargeFileStopsTheReading) {
    const std::size_t chunk = platform::kReadChunk;
    std::string bytes = kQ1 + "\x1A" + std::string(48 * chunk, 'x');
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "t.txt", bytes);
    // Linux counts the read calls of the whole process, those of other threads included, under
    // "syscr" in /proc/self/io. -1 means that the entry was not found.
    const auto readCalls = [] {
        std::ifstream io("/proc/self/io");
        std::string key;
        long value = 0;
        while (io >> key >> value) {
            if (key == "syscr:")
                return value;
        }
        return -1L;
    };
    const long before = readCalls();
    engine::QuestionStore store;
    engine::TaskLoader::Read(dir / "t.txt", store);
    const long reads = readCalls() - before;
    EXPECT_EQ(StoreFields(store), std::vector<Fields>{kFields1});
    // If the counter cannot be read, both values are -1 and the difference is 0; this line then
    // fails, where the upper bound alone would pass.
    EXPECT_GE(reads, 1) << reads;
    // The file is 29 bytes longer than 48 buffers, so reading all of it a buffer at a time would
    // take at least 49 calls, well over this bound.
    EXPECT_LE(reads, 20) << reads;  // 16 buffers ahead, and the reads of /proc/self/io itself
}

TEST(TaskLineRules, AnyBytesLoadWithoutReadingOutOfBounds) {
    // A cheap property over random files; the fuzzer goes much further.
    std::mt19937 random(7);
    // Mostly bytes with a meaning to the reader, so that breaks and ends of every kind meet often.
    // The braces add no closing zero, so `sizeof` is the number of choices. No byte-order mark can
    // come up, and the count below needs no rule for one.
    const char alphabet[] = {'\r', '\n', '\x1A', 'a', '\xE9', '\0', ' '};
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 200, ' ');
        for (char& ch : bytes)
            ch = alphabet[random() % sizeof alphabet];
        testsupport::TempDir dir;
        testsupport::WriteFile(dir / "t.txt", bytes);
        engine::QuestionStore store;
        engine::TaskLoader::Read(dir / "t.txt", store);
        // The count rule: whole groups of six lines plus one for a part.
        const auto stop = bytes.find('\x1A');
        // Without a byte 26, find gives npos and substr takes the whole string.
        const std::string used = bytes.substr(0, stop);
        // Counts the lines a second way, independent of the loader: each CR ends one, together
        // with an LF directly behind it.
        std::size_t lines = 0;
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (used[i] == '\r') {
                ++lines;
                if (i + 1 < used.size() && used[i + 1] == '\n')
                    ++i;
            }
        }
        // Bytes after the last break form one more line. A lone LF at the end is such a byte, so
        // only a final CR or CR LF means that nothing is left over.
        if (!used.empty() && used.back() != '\r' &&
            !(used.size() >= 2 && used.substr(used.size() - 2) == "\r\n")) {
            ++lines;
        }
        // Rounds up to whole questions: 0 lines give 0, 1 to 6 give 1, and 7 give 2.
        EXPECT_EQ(store.QuestionCount(), static_cast<std::int32_t>((lines + 5) / 6)) << round;
        // The texts are not compared; fetching each one makes a wrong offset show as a crash or in
        // a memory checker.
        for (std::int32_t q = 1; q <= store.QuestionCount(); ++q) {
            for (int k = 1; k <= 4; ++k)
                (void)store.ShownAnswer(q, k);
        }
    }
}

TEST_F(EngineTest, LoadShowsQuestionOneAndReplacesAnEarlierTask) {
    std::string ten;
    for (int i = 1; i <= 10; ++i) {
        ten += "old" + std::to_string(i) + "\r\nA\r\nB\r\nC\r\nD\r\n\r\n";
    }
    engine().LoadTask(WriteTask("ten.txt", ten));
    EXPECT_EQ(engine().Store().QuestionCount(), 10);

    view.Clear();
    // Thirteen lines, so the third question has only its text. Its empty fields would show
    // anything left over from the ten old questions.
    engine().LoadTask(WriteTask("three.txt", kQ1 + kQ2 + "q3\r\n"));
    const auto& store = engine().Store();
    EXPECT_EQ(store.QuestionCount(), 3);
    EXPECT_EQ(engine().Run().CurrentQuestion, 1);
    EXPECT_EQ(StoreFields(store),
              (std::vector<Fields>{kFields1, kFields2, {"q3", "", "", "", "", ""}}));
    // The draws are all 0, which gives the shown order 2, 3, 4, 1, so a1 comes last. Question 1
    // names a picture, yet loading makes no call for it.
    EXPECT_EQ(view.Joined(),
              "ShowQuestionText(q1)\nShowAnswer(1, b1)\nShowAnswer(2, c1)\nShowAnswer(3, d1)\n"
              "ShowAnswer(4, a1)\n");
}

TEST_F(EngineTest, TaskTextsReachTheViewAsUtf8) {
    // "Столица?" / "Москва" in code page 1251.
    engine().LoadTask(
        WriteTask("t.txt", "\xD1\xF2\xEE\xEB\xE8\xF6\xE0?\r\n\xCC\xEE\xF1\xEA\xE2\xE0\r\n"));
    EXPECT_EQ(view.calls.front(), "ShowQuestionText(Столица?)");
    // The right answer is the second line of the file, shown in place 4 and therefore by the last
    // call.
    EXPECT_EQ(view.calls.back(), "ShowAnswer(4, Москва)");
}

TEST_F(EngineTest, ComputeTaskFolderKeepsEverythingUpToTheLastSlash) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/srv/tests/t.txt", "/srv/tests/"},
        {"/srv/tests/", "/srv/tests/"},
        {"t.txt", ""},
        {"", ""},
        {"C:\\tests\\t.txt", ""},  // a backslash is an ordinary character in a native path
    };
    for (const auto& [path, folder] : cases) {
        // The folder is worked out from the path set here, so the two calls have to come in this
        // order.
        engine().SetTaskFilePath(path);
        engine().ComputeTaskFolder();
        EXPECT_EQ(engine().TaskFolder(), folder) << path;
    }
}

TEST_F(EngineTest, FailedReadLeavesNoTaskAndShowsNothing) {
    // Loads a good task first; otherwise the count of 0 after the failure would prove nothing.
    engine().LoadTask(WriteTask("t.txt", kQ1));
    ASSERT_EQ(engine().Store().QuestionCount(), 1);
    view.Clear();
    // A file that opens but cannot be read: reading a process's memory at address 0 fails with
    // EIO, a real read fault as a dropped network share gives one.
    try {
        engine().LoadTask("/proc/self/mem");
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Code(), 1117);
        EXPECT_STREQ(e.what(), "I/O error 1117");
    }
    // The earlier task is gone too: a failed load leaves the store empty and does not fall back to
    // what was there.
    EXPECT_EQ(engine().Store().QuestionCount(), 0);
    EXPECT_EQ(view.Joined(), "");
}

// A file over the size limit is refused before anything of it is read: a sparse file, so that
// the test writes nothing.
TEST_F(EngineTest, ATaskFileOverTheLimitIsRefusedWithErrorEight) {
    engine().LoadTask(WriteTask("t.txt", kQ1));
    ASSERT_EQ(engine().Store().QuestionCount(), 1);
    view.Clear();
    const std::string huge = WriteTask("huge.txt", "");
    // One byte over, the smallest size that is refused. Growing the file this way leaves a hole
    // that takes up no disk space on file systems with sparse files.
    std::filesystem::resize_file(huge, engine::kMaxTaskFileSize + 1);
    try {
        engine().LoadTask(huge);
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Code(), 8);
        EXPECT_STREQ(e.what(), "I/O error 8");
    }
    // A refusal for size empties the store just as a failed read does.
    EXPECT_EQ(engine().Store().QuestionCount(), 0);
    EXPECT_EQ(view.Joined(), "");
    // The engine goes on: the next task loads as usual.
    engine().LoadTask(WriteTask("t.txt", kQ1 + kQ2));
    EXPECT_EQ(engine().Store().QuestionCount(), 2);
}
