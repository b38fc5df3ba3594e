#include "engine/Shuffle.h"

#include <utility>

#include "engine/QuestionStore.h"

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

std::uint32_t Pcg32::Next() {
    const std::uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    return Output(old);
}

std::uint32_t Pcg32::Below(std::uint32_t bound) {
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

namespace {

// The generator stepped four times at once: state × kStep4 + kIncrement4.
constexpr std::uint64_t Power(std::uint64_t base, int exponent) {
    std::uint64_t result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}
constexpr std::uint64_t kStep4 = Power(Pcg32::kMultiplier, 4);
constexpr std::uint64_t kIncrement4 =
    Pcg32::kIncrement *
    (Power(Pcg32::kMultiplier, 3) + Power(Pcg32::kMultiplier, 2) + Pcg32::kMultiplier + 1);

// The permutation of 1..4 that MakePermutation(4) makes from the draws r4 (of 4), r3 (of 3) and
// r2 (of 2), the last draw (of 1) being 0: entry r4 × 6 + r3 × 2 + r2.
struct OrderTable {
    PackedOrder orders[24] = {};
    constexpr OrderTable() {
        for (int r4 = 0; r4 < 4; ++r4) {
            for (int r3 = 0; r3 < 3; ++r3) {
                for (int r2 = 0; r2 < 2; ++r2) {
                    int p[4] = {1, 2, 3, 4};
                    const int draws[3] = {r4, r3, r2};
                    for (int m = 4; m >= 2; --m) {
                        const int r = draws[4 - m];
                        const int t = p[m - 1];
                        p[m - 1] = p[r];
                        p[r] = t;
                    }
                    unsigned packed = 0;
                    for (unsigned k = 0; k < 4; ++k)
                        packed |= static_cast<unsigned>(p[k] - 1) << (2 * k);
                    orders[r4 * 6 + r3 * 2 + r2] = static_cast<PackedOrder>(packed);
                }
            }
        }
    }
};
constexpr OrderTable kOrders;

}  // namespace

void Shuffle::ShuffleAnswersOfEach(std::int32_t count, PackedOrder* orders) {
    if (count <= 0)
        return;
    if (draw_) {
        for (std::int32_t q = 0; q < count; ++q) {
            ShuffleAnswers();
            orders[q] = Pack(permutation_.data());
        }
        return;
    }
    // A question takes the next four numbers of the generator, one for each of the draws of 4,
    // 3, 2 and 1. The four states are stepped side by side, four ahead each, which gives the
    // very numbers Next() would one after the other, without waiting on each other. Lemire's
    // method draws again only for a draw of 3 whose low half is 0 (once in 2^32 draws): that
    // question is drawn one number at a time, as ShuffleAnswers does.
    const auto spread = [](std::uint64_t first, std::uint64_t(&s)[4]) {
        s[0] = first;
        for (int i = 1; i < 4; ++i)
            s[i] = s[i - 1] * Pcg32::kMultiplier + Pcg32::kIncrement;
    };
    std::uint64_t s[4];
    spread(generator_.State(), s);
    for (std::int32_t q = 0; q < count; ++q) {
        const std::uint64_t d4 = std::uint64_t{Pcg32::Output(s[0])} * 4;
        const std::uint64_t d3 = std::uint64_t{Pcg32::Output(s[1])} * 3;
        const std::uint64_t d2 = std::uint64_t{Pcg32::Output(s[2])} * 2;
        if (static_cast<std::uint32_t>(d3) == 0) {
            generator_.SetState(s[0]);
            ShuffleAnswers();
            orders[q] = Pack(permutation_.data());
            spread(generator_.State(), s);
            continue;
        }
        orders[q] = kOrders.orders[(d4 >> 32) * 6 + (d3 >> 32) * 2 + (d2 >> 32)];
        for (std::uint64_t& state : s)
            state = state * kStep4 + kIncrement4;
    }
    generator_.SetState(s[0]);
    permutation_.resize(4);
    for (int k = 1; k <= 4; ++k)
        permutation_[static_cast<std::size_t>(k - 1)] = Unpack(orders[count - 1], k);
}

std::int32_t Shuffle::ShuffleAnswers() {
    MakePermutation(kAnswerCount);
    for (std::int32_t k = 1; k <= kAnswerCount; ++k) {
        if (permutation_[k - 1] == 1)
            return k;
    }
    return 1;  // unreachable: a permutation of 1..4 holds 1
}

}  // namespace engine
