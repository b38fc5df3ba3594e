#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/Shuffle.h"
#include "tests/engine/EngineFixture.h"

using engine::Shuffle;

namespace {

// Draws taken from a list in turn.
engine::DrawFunction Scripted(std::vector<std::int32_t> draws) {
    auto next = std::make_shared<std::size_t>(0);
    return [draws = std::move(draws), next](std::int32_t bound) {
        const std::int32_t r = draws.at((*next)++ % draws.size());
        EXPECT_LT(r, bound);
        return r;
    };
}

}  // namespace

TEST(ShuffleTest, FixedDrawsGiveTheKnownOrders) {
    Shuffle zeros([](std::int32_t) { return 0; });
    EXPECT_EQ(zeros.ShuffleAnswers(), 4);
    EXPECT_EQ(zeros.Permutation(), (std::vector<std::int32_t>{2, 3, 4, 1}));

    Shuffle tops([](std::int32_t bound) { return bound - 1; });
    EXPECT_EQ(tops.ShuffleAnswers(), 1);
    EXPECT_EQ(tops.Permutation(), (std::vector<std::int32_t>{1, 2, 3, 4}));

    Shuffle one;
    one.MakePermutation(1);
    EXPECT_EQ(one.Permutation(), (std::vector<std::int32_t>{1}));
}

TEST(ShuffleTest, TheTwentyFourDrawSequencesGiveTheTwentyFourOrders) {
    std::set<std::vector<std::int32_t>> orders;
    for (int r4 = 0; r4 < 4; ++r4) {
        for (int r3 = 0; r3 < 3; ++r3) {
            for (int r2 = 0; r2 < 2; ++r2) {
                Shuffle shuffle(Scripted({r4, r3, r2, 0}));
                const std::int32_t correct = shuffle.ShuffleAnswers();
                const auto& p = shuffle.Permutation();
                EXPECT_EQ(p[correct - 1], 1);
                orders.insert(p);
            }
        }
    }
    EXPECT_EQ(orders.size(), 24u);
}

TEST(ShuffleTest, EveryOrderComesUpAboutEquallyOften) {
    // A fixed seed makes this exact from run to run; the bounds are those of a fair shuffle.
    Shuffle shuffle;
    shuffle.SeedShuffle(12345);
    std::map<std::vector<std::int32_t>, int> orders;
    std::array<int, 4> correctAt{};
    const int rounds = 48000;
    for (int i = 0; i < rounds; ++i) {
        const std::int32_t correct = shuffle.ShuffleAnswers();
        auto p = shuffle.Permutation();
        std::vector<std::int32_t> sorted = p;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::vector<std::int32_t>{1, 2, 3, 4}));
        ++orders[p];
        ++correctAt[correct - 1];
    }
    ASSERT_EQ(orders.size(), 24u);
    for (const auto& [order, count] : orders) {
        EXPECT_NEAR(count, rounds / 24, rounds / 24 * 0.1);
    }
    for (const int count : correctAt)
        EXPECT_NEAR(count, rounds / 4, rounds / 4 * 0.05);
}

TEST(ShuffleTest, SeedComesFromTheTimeOfDay) {
    EXPECT_EQ(engine::SeedFromTimeOfDay({0, 0, 0, 0}), 0u);
    EXPECT_EQ(engine::SeedFromTimeOfDay({23, 59, 59, 999}), 86399999u);
    EXPECT_EQ(engine::SeedFromTimeOfDay({1, 2, 3, 4}), 3723004u);
}

namespace {

// Answer orders of a 40-question task loaded with the real generator at a fixed time of day.
std::vector<std::string> OrdersOfLoad(engine::Engine& engine, const std::string& path) {
    engine.LoadTask(path);
    std::vector<std::string> out;
    for (std::int32_t q = 1; q <= engine.Store().QuestionCount(); ++q) {
        std::string order;
        for (int k = 1; k <= 4; ++k)
            order += engine.Store().ShownAnswer(q, k);
        out.push_back(order);
    }
    return out;
}

}  // namespace

TEST(ShuffleTest, EveryLoadStartsTheGeneratorAfreshFromTheClock) {
    testsupport::TempDir dir;
    testsupport::RecordingView view;
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += "q\r\n1\r\n2\r\n3\r\n4\r\n\r\n";
    testsupport::WriteFile(dir / "t.txt", bytes);

    platform::TimeOfDay now{8, 15, 0, 0};
    engine::Dependencies deps;
    deps.clock = [&now] { return now; };
    engine::Engine engine(view, engine::Settings{dir.Path(), "teacher"}, std::move(deps));
    const auto first = OrdersOfLoad(engine, dir / "t.txt");
    EXPECT_EQ(OrdersOfLoad(engine, dir / "t.txt"), first);  // same time, same orders
    now.millisecond = 1;
    EXPECT_NE(OrdersOfLoad(engine, dir / "t.txt"), first);
    for (std::int32_t q = 1; q <= engine.Store().QuestionCount(); ++q) {
        EXPECT_EQ(engine.Store().ShownAnswer(q, engine.Store().CorrectPosition(q)), "1");
    }
}

using testsupport::EngineTest;

TEST_F(EngineTest, EqualAnswerTextsStillHaveOneCorrectPlace) {
    engine().LoadTask(WriteTask("t.txt", "q\r\nsame\r\nsame\r\nother\r\nthird\r\n\r\n"));
    // All draws 0: shown order 2, 3, 4, 1; answer 1 went to place 4, though place 1 reads the same.
    EXPECT_EQ(engine().Store().ShownAnswer(1, 1), "same");
    EXPECT_EQ(engine().Store().CorrectPosition(1), 4);
}

// The load draws every question's shuffle in one loop of its own; it must give what one call of
// ShuffleAnswers a question, from the same seed, gives: the same draws in the same order.
TEST(ShuffleTest, ALoadGivesTheOrdersOfOneShuffleAQuestionFromTheSameSeed) {
    testsupport::TempDir dir;
    testsupport::RecordingView view;
    constexpr int kQuestions = 5000;
    std::string bytes;
    for (int i = 0; i < kQuestions; ++i)
        bytes += "q\r\n1\r\n2\r\n3\r\n4\r\n\r\n";
    testsupport::WriteFile(dir / "t.txt", bytes);
    const platform::TimeOfDay now{11, 22, 33, 444};
    engine::Dependencies deps;
    deps.clock = [now] { return now; };
    engine::Engine engine(view, engine::Settings{dir.Path(), "teacher"}, std::move(deps));
    engine.LoadTask(dir / "t.txt");
    ASSERT_EQ(engine.Store().QuestionCount(), kQuestions);

    Shuffle oneByOne;
    oneByOne.SeedShuffle(engine::SeedFromTimeOfDay(now));
    for (std::int32_t q = 1; q <= kQuestions; ++q) {
        const std::int32_t correct = oneByOne.ShuffleAnswers();
        for (int k = 1; k <= 4; ++k) {
            ASSERT_EQ(engine.Store().ShownFileAnswer(q, k), oneByOne.Permutation()[k - 1])
                << "question " << q << ", place " << k;
        }
        ASSERT_EQ(engine.Store().CorrectPosition(q), correct) << "question " << q;
    }
    EXPECT_EQ(engine.Permutation(), oneByOne.Permutation());
}

// Lemire's method draws a second number for a draw of 3 whose first number gives a low half of
// 0, once in 2^32 draws; the tight loop must then take the same extra number. The generator is
// put five steps before the state whose number is 0, so that question 2's draw of 3 hits it.
TEST(ShuffleTest, TheRareSecondDrawOfThreeTakesTheSameNumbers) {
    using engine::Pcg32;
    // The inverse of the multiplier modulo 2^64 (Newton's iteration), to step backwards.
    std::uint64_t inverse = Pcg32::kMultiplier;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - Pcg32::kMultiplier * inverse;
    ASSERT_EQ(inverse * Pcg32::kMultiplier, 1u);
    std::uint64_t start = 0;  // Output(0) is 0
    for (int i = 0; i < 5; ++i)
        start = (start - Pcg32::kIncrement) * inverse;

    constexpr int kQuestions = 6;
    Shuffle tight;
    tight.Generator().SetState(start);
    engine::PackedOrder orders[kQuestions];
    tight.ShuffleAnswersOfEach(kQuestions, orders);

    Shuffle oneByOne;
    oneByOne.Generator().SetState(start);
    for (int q = 0; q < kQuestions; ++q) {
        oneByOne.ShuffleAnswers();
        EXPECT_EQ(orders[q], engine::Pack(oneByOne.Permutation().data())) << "question " << q + 1;
    }
    // Four numbers a question and one more for the second draw.
    Pcg32 counted;
    counted.SetState(start);
    for (int i = 0; i < 4 * kQuestions + 1; ++i)
        counted.Next();
    EXPECT_EQ(oneByOne.Generator().State(), counted.State());
    EXPECT_EQ(tight.Generator().State(), counted.State());
}
