// The answer shuffle: a Fisher–Yates permutation in Durstenfeld's form, working down from the top
// entry, with one generator seeded from the time of day at every task load.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Clock.h"

namespace engine {

// A whole number r with 0 <= r < bound, each value equally likely.
using DrawFunction = std::function<std::int32_t(std::int32_t bound)>;

// ((hour × 60 + minute) × 60 + second) × 1000 + millisecond: 0 to 86,399,999.
std::uint32_t SeedFromTimeOfDay(const platform::TimeOfDay& time);

// PCG32 (O'Neill's permuted congruential generator): small, fast and far more even than four
// answers need.
class Pcg32 {
  public:
    static constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
    static constexpr std::uint64_t kIncrement = 0xda3e39cb94b95bdbULL;

    void Seed(std::uint64_t seed);
    std::uint32_t Next();
    // Uniform over 0..bound-1 without modulo bias (Lemire's method); bound at least 1.
    std::uint32_t Below(std::uint32_t bound);

    // The state, for stepping it several ways at once (Shuffle::ShuffleAnswersOfEach).
    std::uint64_t State() const { return state_; }
    void SetState(std::uint64_t state) { state_ = state; }
    // The number Next() gives from a state.
    static std::uint32_t Output(std::uint64_t state) {
        const auto xorshifted = static_cast<std::uint32_t>(((state >> 18u) ^ state) >> 27u);
        const auto rot = static_cast<std::uint32_t>(state >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

  private:
    std::uint64_t state_ = 0x853c49e6748fea9bULL;
};

// A permutation of 1..4 in one byte: bits 2(k − 1) and 2(k − 1) + 1 hold entry k − 1, less one.
using PackedOrder = std::uint8_t;
inline constexpr PackedOrder kFileOrder = 0b11'10'01'00;  // 1, 2, 3, 4
inline PackedOrder Pack(const std::int32_t* permutation) {
    unsigned packed = 0;
    for (unsigned k = 0; k < 4; ++k)
        packed |= static_cast<unsigned>(permutation[k] - 1) << (2 * k);
    return static_cast<PackedOrder>(packed);
}
// Entry k (1..4) of a packed permutation.
inline std::int32_t Unpack(PackedOrder order, int k) {
    return ((order >> (2 * (k - 1))) & 3) + 1;
}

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
    // ShuffleAnswers for questions 1..count in turn, orders[q − 1] taking question q's
    // permutation: the same draws in the same order as `count` calls of ShuffleAnswers, drawn in
    // one tight loop. Permutation() is then the last question's.
    void ShuffleAnswersOfEach(std::int32_t count, PackedOrder* orders);

    const std::vector<std::int32_t>& Permutation() const { return permutation_; }
    void Release() { std::vector<std::int32_t>().swap(permutation_); }
    // The program's own generator; tests put it at a state of their choice.
    Pcg32& Generator() { return generator_; }

  private:
    std::int32_t Draw(std::int32_t bound);

    DrawFunction draw_;
    Pcg32 generator_;
    std::vector<std::int32_t> permutation_;
};

}  // namespace engine
