// The answer shuffle: a Fisher–Yates permutation in Durstenfeld's form, working down from the top
// entry, with one generator seeded from the time of day at every task load.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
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
    std::uint32_t Next() {
        const std::uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + kIncrement;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }
    // Uniform over 0..bound-1 without modulo bias (Lemire's method); bound at least 1.
    std::uint32_t Below(std::uint32_t bound) {
        std::uint64_t product = static_cast<std::uint64_t>(Next()) * bound;
        auto low = static_cast<std::uint32_t>(product);
        if (low < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;
            while (low < threshold) {
                product = static_cast<std::uint64_t>(Next()) * bound;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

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
    // ShuffleAnswers for questions 1..count in turn, handing each permutation of 1..4 to
    // each(q, permutation): the same draws in the same order as `count` calls of ShuffleAnswers,
    // drawn in one tight loop. Permutation() is then the last question's.
    template <class Each>
    void ShuffleAnswersOfEach(std::int32_t count, Each&& each);

    const std::vector<std::int32_t>& Permutation() const { return permutation_; }
    void Release() { std::vector<std::int32_t>().swap(permutation_); }

  private:
    std::int32_t Draw(std::int32_t bound);

    DrawFunction draw_;
    Pcg32 generator_;
    std::vector<std::int32_t> permutation_;
};

template <class Each>
void Shuffle::ShuffleAnswersOfEach(std::int32_t count, Each&& each) {
    if (count <= 0)
        return;
    if (draw_) {
        for (std::int32_t q = 1; q <= count; ++q) {
            ShuffleAnswers();
            each(q, static_cast<const std::int32_t*>(permutation_.data()));
        }
        return;
    }
    Pcg32 generator = generator_;
    std::array<std::int32_t, 4> order{};
    for (std::int32_t q = 1; q <= count; ++q) {
        order = {1, 2, 3, 4};
        // As MakePermutation(4): from the top entry down, one draw for each, the last of them
        // over a single entry.
        for (std::uint32_t m = 4; m >= 1; --m)
            std::swap(order[m - 1], order[generator.Below(m)]);
        each(q, static_cast<const std::int32_t*>(order.data()));
    }
    generator_ = generator;
    permutation_.assign(order.begin(), order.end());
}

}  // namespace engine
