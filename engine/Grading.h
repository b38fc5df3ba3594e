// The mark from the counts: small pure functions, so that every rounding case can be tested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/TestView.h"

namespace engine {

// The share of correct answers in percent with two decimals: correct / count × 100 × 100 in
// extended precision, rounded to the nearest integer (a half to the even one), then / 100.
// count must be at least 1.
double Percent(std::int32_t correct, std::int32_t count);

// 2, then 3 from 55, 4 from 75, 5 from 90 (each "at least").
double Grade(double percent);

// The colour of the result line for a mark; none for a mark 2, which keeps the colour it had.
std::optional<Rgb> GradeColor(double grade);

// What the result line says before the mark (UTF-8); the last line of every result file, in the
// encoding of the task.
inline constexpr std::string_view kResultLinePrefix = "Ваша оценка - ";

// "Ваша оценка - 4" (UTF-8).
std::string ResultLine(double grade);

// "Количество вопросов - 20   Количестов ошибок - 3" (UTF-8); wrong = count − correct.
std::string StatisticsLine(std::int32_t count, std::int32_t correct);

}  // namespace engine
