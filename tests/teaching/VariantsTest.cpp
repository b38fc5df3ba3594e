// Variants from a bank: the balance of use, no question twice in a variant, the same seed giving
// the same variants, and the pictures going with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "teaching/Variants.h"
#include "tests/support/TempDir.h"

namespace {

TEST(Variants, BalancedAndNoRepeatWithinAVariant) {
    struct Case {
        std::int32_t bank, variants, perVariant;
    };
    // The rows take in places that divide evenly (10, 4, 5: 20 places, each question twice),
    // places that do not (13, 6, 4: 24 places, eleven questions twice and two once), variants of
    // the whole bank (7, 3, 7) and more variants than questions (3, 10, 1).
    for (const Case c : {Case{10, 4, 5}, Case{7, 3, 7}, Case{30, 4, 10}, Case{13, 6, 4},
                         Case{5, 1, 2}, Case{100, 30, 20}, Case{3, 10, 1}}) {
        for (const std::uint64_t seed : {0ull, 1ull, 12345678901ull}) {
            // Adds the numbers of the case and the seed to any failure below, enough to repeat the
            // draw.
            SCOPED_TRACE(std::to_string(c.bank) + " " + std::to_string(c.variants) + " " +
                         std::to_string(c.perVariant) + " seed " + std::to_string(seed));
            const auto variants = teaching::DrawVariants(c.bank, c.variants, c.perVariant, seed);
            ASSERT_EQ(variants.size(), static_cast<std::size_t>(c.variants));
            // Questions count from 1, so there is one slot more than questions and slot 0 stays
            // unused.
            std::vector<int> uses(static_cast<std::size_t>(c.bank) + 1, 0);
            for (const auto& variant : variants) {
                ASSERT_EQ(variant.size(), static_cast<std::size_t>(c.perVariant));
                // A set drops duplicates, so equal sizes mean that no question stands twice in the
                // variant.
                EXPECT_EQ(std::set<std::int32_t>(variant.begin(), variant.end()).size(),
                          variant.size());
                for (const std::int32_t q : variant) {
                    // ASSERT, because the number is used as an index just below and one out of
                    // range would write outside `uses`.
                    ASSERT_GE(q, 1);
                    ASSERT_LE(q, c.bank);
                    ++uses[static_cast<std::size_t>(q)];
                }
            }
            // Starts after slot 0, whose constant zero would otherwise count as the least used
            // question.
            const auto [low, high] = std::minmax_element(uses.begin() + 1, uses.end());
            EXPECT_LE(*high - *low, 1);
        }
    }
}

TEST(Variants, SameSeedSameVariantsOtherSeedOthers) {
    const auto one = teaching::DrawVariants(40, 5, 10, 2026);
    EXPECT_EQ(teaching::DrawVariants(40, 5, 10, 2026), one);
    EXPECT_NE(teaching::DrawVariants(40, 5, 10, 2027), one);
    // Fixed numbers: the draw is the same on every machine and with every library.
    const auto fixed = teaching::DrawVariants(5, 2, 3, 7);
    // Six places for five questions: question 2 comes twice and the others once. Any change to the
    // way of drawing breaks this line, and with it the promise that a seed gives the same variants
    // again.
    EXPECT_EQ(fixed, (std::vector<std::vector<std::int32_t>>{{5, 2, 4}, {1, 2, 3}}));
    // Variants differ from one another in order as well as in choice.
    const auto whole = teaching::DrawVariants(6, 3, 6, 1);
    // Each variant holds all six questions, so only the order can differ. Two equal ones are
    // allowed; three are not.
    EXPECT_FALSE(whole[0] == whole[1] && whole[1] == whole[2]);
}

TEST(Variants, Refusals) {
    // Six different questions cannot come from five. The other three calls put zero in turn for
    // the bank, the number of variants and the questions in each.
    EXPECT_THROW(teaching::DrawVariants(5, 2, 6, 1), teaching::VariantsRefused);
    EXPECT_THROW(teaching::DrawVariants(0, 1, 1, 1), teaching::VariantsRefused);
    EXPECT_THROW(teaching::DrawVariants(5, 0, 1, 1), teaching::VariantsRefused);
    EXPECT_THROW(teaching::DrawVariants(5, 1, 0, 1), teaching::VariantsRefused);
    // That this call throws is already checked above; here only the wording matters, with both
    // numbers in it.
    try {
        teaching::DrawVariants(5, 2, 6, 1);
    } catch (const teaching::VariantsRefused& e) {
        EXPECT_STREQ(e.what(),
                     "В задании 5 вопросов, а в варианте их должно быть 6: один вопрос "
                     "попал бы в вариант дважды.");
    }
}

// The answers are the same for every question, so questions differ only in their text and picture.
teaching::TaskQuestion Q(const std::string& text, const std::string& picture) {
    teaching::TaskQuestion q;
    q.fields = {text, "да", "нет", "может быть", "не знаю", picture};
    return q;
}

TEST(Variants, FilesWithTheirPictures) {
    const testsupport::TempDir bankDir;
    const testsupport::TempDir outDir;
    std::filesystem::create_directory(bankDir / "pics");
    std::filesystem::create_directory(outDir / "Рисунки");
    // The bank calls this file "pics\map.BMP": another slash and other letter case than on disk.
    // It must be found all the same, even where the file system tells case apart.
    testsupport::WriteFile(bankDir / "pics/Map.bmp", "map");
    testsupport::WriteFile(bankDir / "tree.bmp", "tree");
    // A file of the same name in the variants' folder that is another picture stays.
    testsupport::WriteFile(outDir / "Рисунки/tree.bmp", "another tree");
    teaching::TaskModel bank;
    bank.Insert(1, Q("Где карта?", "pics\\map.BMP"));
    bank.Insert(2, Q("Где дерево?", "tree.bmp"));
    bank.Insert(3, Q("Без рисунка?", ""));
    bank.Insert(4, Q("Нет файла?", "missing.bmp"));
    bank.Save(bankDir / "bank.txt");

    // Each inner list gives the bank's question numbers in the order they are to stand. The second
    // reverses the first, so its question 4 is the bank's question 1.
    const std::vector<std::vector<std::int32_t>> plan = {{1, 2, 3, 4}, {4, 3, 2, 1}};
    const auto files = teaching::WriteVariants(teaching::TaskModel::Open(bankDir / "bank.txt"),
                                               bankDir.Path(), plan, outDir / "вариант", "/net");
    EXPECT_EQ(files,
              (std::vector<std::string>{outDir / "вариант-1.txt", outDir / "вариант-2.txt"}));
    const teaching::TaskModel first = teaching::TaskModel::Open(files[0]);
    ASSERT_EQ(first.QuestionCount(), 4);
    // The copy takes its name from the bank's spelling, not from the disk: "map.BMP", with a
    // forward slash after the folder.
    EXPECT_EQ(first.Question(1)[teaching::TaskField::Picture], "Рисунки/map.BMP");
    // "tree.bmp" is taken by another picture, so the copy gets a number and the question is
    // pointed at the new name.
    EXPECT_EQ(first.Question(2)[teaching::TaskField::Picture], "Рисунки/tree-2.bmp");
    EXPECT_EQ(first.Question(3)[teaching::TaskField::Picture], "");
    // A picture that cannot be found does not stop the writing; the question keeps the name it had
    // in the bank.
    EXPECT_EQ(first.Question(4)[teaching::TaskField::Picture], "missing.bmp");
    EXPECT_EQ(first.Encoding(), platform::TextEncoding::Cp1251);
    const teaching::TaskModel second = teaching::TaskModel::Open(files[1]);
    // Both variants use this picture and must name the same copy, not a second, numbered one.
    EXPECT_EQ(second.Question(4), first.Question(1));
    EXPECT_EQ(testsupport::ReadFile(outDir / "Рисунки/map.BMP"), "map");
    EXPECT_EQ(testsupport::ReadFile(outDir / "Рисунки/tree-2.bmp"), "tree");
    EXPECT_EQ(testsupport::ReadFile(outDir / "Рисунки/tree.bmp"), "another tree");

    // Beside the bank the variants name the pictures as the bank does.
    const auto beside =
        teaching::WriteVariants(bank, bankDir.Path(), {{1, 2}}, bankDir / "в", "/net");
    EXPECT_EQ(teaching::TaskModel::Open(beside[0]).Question(1)[teaching::TaskField::Picture],
              "pics\\map.BMP");
}

}  // namespace
