// Variants of a test from a bank of questions, so that neighbours in a computer room do not all
// answer the same questions: V task files of N questions each, drawn from a task of M.
//
// Every question of the bank is used as evenly as possible (each one ⌊V·N/M⌋ or ⌈V·N/M⌉ times
// over all variants), no question twice in one variant, and the same seed always gives the same
// variants on every machine (the draw is our own, on std::mt19937_64, whose numbers the C++
// standard fixes). The pictures of the questions go with the variants.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "teaching/TaskModel.h"

namespace teaching {

// A request that cannot be met; what() says why, in Russian.
class VariantsRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The question numbers (1..bankSize) of each of `variants` variants of `perVariant` questions,
// each variant in its own drawn order. Throws VariantsRefused when perVariant is more than the
// bank holds, or a count is below 1.
std::vector<std::vector<std::int32_t>> DrawVariants(std::int32_t bankSize, std::int32_t variants,
                                                    std::int32_t perVariant, std::uint64_t seed);

// "PREFIX-1.txt" … "PREFIX-V.txt": the file of variant v.
std::string VariantPath(const std::string& prefix, std::int32_t v);

// Writes the variants of `bank` (a task in `bankFolder`) as task files VariantPath(prefix, v),
// in the bank's encoding. When the variants go to another folder, every picture found is copied
// into its folder "Рисунки" (once, whatever the number of variants using it; never over another
// file) and the variants name the copy. The files written, in order. Throws
// platform::EInOutError when a file cannot be written, EditRefused when a text cannot be encoded.
std::vector<std::string> WriteVariants(const TaskModel& bank, const std::string& bankFolder,
                                       const std::vector<std::vector<std::int32_t>>& variants,
                                       const std::string& prefix, const std::string& networkRoot);

// For a paper copy: the order in which each of `questions` questions shows its four answers,
// as fields 1..4 (1 the correct answer), drawn from `seed` as the variants are.
std::vector<std::array<int, 4>> DrawAnswerOrders(std::int32_t questions, std::uint64_t seed);

// A draw of the seed when the teacher gives none.
std::uint64_t FreshSeed();

}  // namespace teaching
