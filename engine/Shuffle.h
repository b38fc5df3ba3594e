// The answer shuffle: a Fisher–Yates permutation in Durstenfeld's form, working down from the top
// entry, with one generator seeded from the time of day at every task load.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace engine {

// A whole number r with 0 <= r < bound, each value equally likely.
using DrawFunction = std::function<std::int32_t(std::int32_t bound)>;

// ((hour × 60 + minute) × 60 + second) × 1000 + millisecond: 0 to 86,399,999.
std::uint32_t SeedFromTimeOfDay(const platform::TimeOfDay& time);

// PCG32 (O'Neill's permuted congruential generator): small, fast and far more even than four
// answers need.
class Pcg32 {
  public:
    void Seed(std::uint64_t seed);
    std::uint32_t Next();
    // Uniform over 0..bound-1 without modulo bias (Lemire's method); bound at least 1.
    std::uint32_t Below(std::uint32_t bound);

  private:
    static constexpr std::uint64_t kIncrement = 0xda3e39cb94b95bdbULL;
    std::uint64_t state_ = 0x853c49e6748fea9bULL;
};

class Shuffle {
  public:
    // With no draw given, draws come from the program's own generator.
    explicit Shuffle(DrawFunction draw = {});

    void SeedShuffle(std::uint32_t seed);
    // Sets the permutation to n entries holding each of 1..n once, in random order.
    void MakePermutation(std::int32_t n);
    // Permutation()[k - 1] is the file answer shown at position k; the result is the position
    // (1..4) to which answer 1, the correct one, went.
    std::int32_t ShuffleAnswers();

    const std::vector<std::int32_t>& Permutation() const { return permutation_; }
    void Release() { std::vector<std::int32_t>().swap(permutation_); }

  private:
    std::int32_t Draw(std::int32_t bound);

    DrawFunction draw_;
    Pcg32 generator_;
    std::vector<std::int32_t> permutation_;
};

}  // namespace engine
