/*
 * Holds the grading functions to fixed numbers: counts go through Percent, its result through
 * Grade, and the mark through GradeColor. The two result texts are compared letter for letter,
 * spaces included.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/Grading.h"

TEST(GradingTest, PercentMarkAndColorFromTheCounts) {
    using engine::Rgb;
    struct Case {
        std::int32_t correct, count;
        double percent, grade;
        std::optional<Rgb> color;
    };
    // A mark of 2 has no colour, hence the empty values. In the row 556 of 1011 the unrounded
    // share is just under 55, and the mark is still 3.
    const Case cases[] = {
        {10, 20, 50, 2, std::nullopt},      {11, 20, 55, 3, engine::kBlack},
        {15, 20, 75, 4, engine::kBlue},     {18, 20, 90, 5, engine::kRed},
        {20, 20, 100, 5, engine::kRed},     {0, 20, 0, 2, std::nullopt},
        {2, 3, 66.67, 3, engine::kBlack},   {1, 3, 33.33, 2, std::nullopt},
        {1, 32, 3.12, 2, std::nullopt},      // exactly 312.5 hundredths: the half goes to even
        {3, 32, 9.38, 2, std::nullopt},      // 937.5 goes up to the even 938
        {47, 160, 29.37, 2, std::nullopt},   // the extended product lies just below 2937.5
        {556, 1011, 55, 3, engine::kBlack},  // 54.995 %: the mark follows the rounded percentage
        {1, 1, 100, 5, engine::kRed},
    };
    for (const auto& c : cases) {
        const double percent = engine::Percent(c.correct, c.count);
        // Compares doubles exactly, so Percent must return the very value that the two-place
        // decimal in the table stands for.
        EXPECT_EQ(percent, c.percent) << c.correct << " of " << c.count;
        EXPECT_EQ(engine::Grade(percent), c.grade) << c.correct << " of " << c.count;
        EXPECT_EQ(engine::GradeColor(engine::Grade(percent)), c.color)
            << c.correct << " of " << c.count;
    }
}

TEST(GradingTest, ResultAndStatisticsLines) {
    EXPECT_EQ(engine::ResultLine(2), "Ваша оценка - 2");
    EXPECT_EQ(engine::ResultLine(5), "Ваша оценка - 5");
    // The second argument counts right answers, while the line reports mistakes: 20 - 17 = 3.
    EXPECT_EQ(engine::StatisticsLine(20, 17), "Количество вопросов - 20   Количестов ошибок - 3");
    EXPECT_EQ(engine::StatisticsLine(1, 1), "Количество вопросов - 1   Количестов ошибок - 0");
}
