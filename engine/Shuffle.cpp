#include "engine/Shuffle.h"

#include <utility>

namespace engine {

std::uint32_t SeedFromTimeOfDay(const platform::TimeOfDay& time) {
    return static_cast<std::uint32_t>(((time.hour * 60 + time.minute) * 60 + time.second) * 1000 +
                                      time.millisecond);
}

void Pcg32::Seed(std::uint64_t seed) {
    state_ = 0;
    Next();
    state_ += seed;
    Next();
}

Shuffle::Shuffle(DrawFunction draw) : draw_(std::move(draw)) {}

void Shuffle::SeedShuffle(std::uint32_t seed) {
    generator_.Seed(seed);
}

std::int32_t Shuffle::Draw(std::int32_t bound) {
    if (draw_)
        return draw_(bound);
    return static_cast<std::int32_t>(generator_.Below(static_cast<std::uint32_t>(bound)));
}

void Shuffle::MakePermutation(std::int32_t n) {
    permutation_.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
    for (std::int32_t i = 1; i <= n; ++i)
        permutation_[i - 1] = i;
    for (std::int32_t m = n; m >= 1; --m) {
        const std::int32_t r = Draw(m);
        std::swap(permutation_[m - 1], permutation_[r]);
    }
}

std::int32_t Shuffle::ShuffleAnswers() {
    MakePermutation(4);
    for (std::int32_t k = 1; k <= 4; ++k) {
        if (permutation_[k - 1] == 1)
            return k;
    }
    return 1;  // unreachable: a permutation of 1..4 holds 1
}

}  // namespace engine
