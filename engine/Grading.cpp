#include "engine/Grading.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace engine {

// The rounding cases (47 of 160 gives 29.37) depend on a 64-bit mantissa in the intermediate
// products; double's 53 bits give other answers.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the percentage needs extended precision with a 64-bit mantissa");

double Percent(std::int32_t correct, std::int32_t count) {
    constexpr long double kHundred = 100.0f;
    const long double hundredths =
        static_cast<long double>(correct) / static_cast<long double>(count) * kHundred * kHundred;
    // rint rounds in the current mode, which this program never changes from to-nearest-even.
    const long double whole = std::rint(hundredths);
    return static_cast<double>(whole / kHundred);
}

double Grade(double percent) {
    double grade = 2;
    if (percent >= 55.0f)
        grade = 3;
    if (percent >= 75.0f)
        grade = 4;
    if (percent >= 90.0f)
        grade = 5;
    return grade;
}

std::optional<Rgb> GradeColor(double grade) {
    if (grade == 3)
        return kBlack;
    if (grade == 4)
        return kBlue;
    if (grade == 5)
        return kRed;
    return std::nullopt;
}

std::string ResultLine(double grade) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.15g", grade);
    return std::string(kResultLinePrefix) + digits;
}

std::string StatisticsLine(std::int32_t count, std::int32_t correct) {
    const long long wrong = static_cast<long long>(count) - correct;
    // "Количестов" is the program's own spelling, kept on purpose: do not correct it.
    return "Количество вопросов - " + std::to_string(count) + "   Количестов ошибок - " +
           std::to_string(wrong);
}

}  // namespace engine
