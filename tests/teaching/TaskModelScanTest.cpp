// The task model's one-pass reading of a file against the pupil's program reading the same
// file, over many made-up files: lines short and long around the 64-byte steps the model reads
// in and the pieces it reads a file in, CR LF and lone CR, "&" alone and doubled, the unassigned
// byte 0x98, a byte 26 anywhere. Both must find the same questions; the model must name exactly the
// questions with a lone
// "&" in an answer, and say what else saving changes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/TaskLoader.h"
#include "platform/CodePage.h"
#include "teaching/TaskModel.h"
#include "tests/support/TempDir.h"

namespace {

using Fields = std::vector<std::string>;

bool HasLoneAmpersand(std::string_view answer) {
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (answer[i] != '&')
            continue;
        if (i + 1 >= answer.size() || answer[i + 1] != '&')
            return true;
        ++i;
    }
    return false;
}

bool Mentions(const teaching::TaskModel& model, const std::string& part) {
    for (const std::string& change : model.Changes()) {
        if (change.find(part) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

TEST(TaskModelScan, ReadsEveryFileAsThePupilsProgramDoes) {
    // Code page 1251 pieces ("Я" 0xDF, "я" 0xFF); "яя" first keeps every file from being UTF-8.
    const std::vector<std::string> plain = {
        "a", "\xDF", " ", "\r\n", "\r\n", "\r\n", std::string(40, 'x'), std::string(70, '\xFF')};
    const std::vector<std::string> rare = {"&", "&&", "\r", "\x98", "\x1A"};
    std::mt19937 random(20261226);
    testsupport::TempDir dir(testsupport::TempDir::Place::Memory);
    const std::string path = dir / "task.txt";
    for (int round = 0; round < 1500; ++round) {
        // Many files have none of the rare bytes, so that whole blocks go the quick way.
        const int rarePercent = std::uniform_int_distribution<int>(0, 3)(random) * 3;
        // A few files of some megabytes: read in pieces, with the scan stopping between them.
        const int pieces = round < 6 ? 150000 : std::uniform_int_distribution<int>(0, 300)(random);
        std::string bytes = "\xFF\xFF";
        for (int p = 0; p < pieces; ++p) {
            if (std::uniform_int_distribution<int>(0, 99)(random) < rarePercent) {
                const std::size_t r =
                    std::uniform_int_distribution<std::size_t>(0, rare.size() - 1)(random);
                // A byte 26 is rarer still (none in the large files): nothing after it is read.
                if (r + 1 == rare.size() &&
                    (round < 6 || std::uniform_int_distribution<int>(0, 9)(random) != 0))
                    continue;
                bytes += rare[r];
            } else {
                bytes +=
                    plain[std::uniform_int_distribution<std::size_t>(0, plain.size() - 1)(random)];
            }
        }
        testsupport::WriteFile(path, bytes);
        const teaching::TaskModel model = teaching::TaskModel::Open(path);
        const std::string name = "round " + std::to_string(round);
        ASSERT_EQ(model.Encoding(), platform::TextEncoding::Cp1251) << name;
        // The scan with every processor's instructions finds what the widest finds.
        const teaching::TaskModel narrow =
            teaching::TaskModel::Open(path, teaching::ScanWidth::Bytes16);
        ASSERT_EQ(narrow.Questions(), model.Questions()) << name << ", 16 bytes at a time";
        ASSERT_EQ(narrow.Changes(), model.Changes()) << name << ", 16 bytes at a time";

        engine::QuestionStore store;
        engine::TaskLoader::Read(path, store);
        std::vector<Fields> pupil;
        std::string lone;  // the questions with a lone "&" in an answer, as the model lists them
        int loneCount = 0;
        for (std::int32_t q = 1; q <= store.QuestionCount(); ++q) {
            Fields f{platform::Cp1251ToUtf8(store.QuestionText(q))};
            bool hasLone = false;
            for (int n = 1; n <= 4; ++n) {
                f.push_back(
                    teaching::ShownAnswerText(platform::Cp1251ToUtf8(store.FileAnswer(q, n))));
                hasLone = hasLone || HasLoneAmpersand(store.FileAnswer(q, n));
            }
            f.push_back(platform::Cp1251ToUtf8(store.PictureName(q)));
            pupil.push_back(f);
            if (hasLone && ++loneCount <= 10)
                lone += (lone.empty() ? "" : ", ") + std::to_string(q);
        }
        if (loneCount > 10)
            lone += " …";
        // Blank lines at the end are a question to the pupil's program, none to the model.
        if (!pupil.empty() && pupil.back() == Fields(6) &&
            Mentions(model, "Пустые строки в конце файла"))
            pupil.pop_back();
        std::vector<Fields> fields;
        for (const teaching::TaskQuestion& q : model.Questions())
            fields.emplace_back(q.fields.begin(), q.fields.end());
        ASSERT_EQ(fields, pupil) << name;

        const std::string kept = bytes.substr(0, bytes.find('\x1A'));
        bool loneCr = false;
        for (std::size_t i = 0; i < kept.size(); ++i)
            loneCr = loneCr || (kept[i] == '\r' && (i + 1 == kept.size() || kept[i + 1] != '\n'));
        EXPECT_EQ(Mentions(model, "В ответах вопросов " + lone + " есть одиночный знак «&»"),
                  loneCount > 0)
            << name;
        EXPECT_EQ(Mentions(model, "одиночный знак «&»"), loneCount > 0) << name;
        EXPECT_EQ(Mentions(model, "знаком CR без LF"), loneCr) << name;
        EXPECT_EQ(Mentions(model, "знак конца файла (код 26)"), kept.size() < bytes.size()) << name;
        EXPECT_EQ(Mentions(model, "не соответствует ни одна буква"),
                  kept.find('\x98') != std::string::npos)
            << name;
        // A file the model can write back byte for byte says nothing, and is written back so.
        if (model.Changes().empty()) {
            EXPECT_EQ(model.Encode().bytes, bytes) << name;
        }
    }
}

// A file read in pieces of a megabyte whose pieces part a CR from its LF and one "&" of an
// answer's "&&" from the other: each pair is still read as one.
TEST(TaskModelScan, APairOfBytesSplitBetweenTwoReadsIsOnePair) {
    const std::string question = "q\r\na\r\nb\r\nc\r\nd\r\n\r\n";
    std::string bytes;
    const auto fillTo = [&](std::size_t size) {
        while (bytes.size() + question.size() + 100 < size)
            bytes += question;
    };
    const std::size_t piece = 1 << 20;
    fillTo(piece);
    // The question's CR is the last byte of the first piece, its LF the first of the second.
    bytes += std::string(piece - 1 - bytes.size(), 'x') + "\r\na\r\nb\r\nc\r\nd\r\n\r\n";
    ASSERT_EQ(bytes.substr(piece - 1, 2), "\r\n");
    fillTo(2 * piece);
    bytes += "q\r\n";
    bytes += std::string(2 * piece - 1 - bytes.size(), 'y') + "&&b\r\nb\r\nc\r\nd\r\n\r\n";
    ASSERT_EQ(bytes.substr(2 * piece - 1, 2), "&&");
    for (int q = 0; q < 10; ++q)
        bytes += question;
    testsupport::TempDir dir(testsupport::TempDir::Place::Memory);
    testsupport::WriteFile(dir / "task.txt", bytes);
    for (const teaching::ScanWidth width :
         {teaching::ScanWidth::Widest, teaching::ScanWidth::Bytes16}) {
        SCOPED_TRACE("width " + std::to_string(static_cast<int>(width)));
        const teaching::TaskModel model = teaching::TaskModel::Open(dir / "task.txt", width);
        EXPECT_TRUE(model.Changes().empty()) << model.Changes().front();
        std::int32_t answered = 0;
        for (std::int32_t q = 1; q <= model.QuestionCount(); ++q) {
            const std::string correct = model.Field(q, teaching::TaskField::Correct);
            if (correct != "a") {
                EXPECT_EQ(correct, std::string(correct.size() - 2, 'y') + "&b") << q;
                ++answered;
            }
        }
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(model.Encode().bytes, bytes);
    }
}
