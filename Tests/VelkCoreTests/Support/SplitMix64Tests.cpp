/*
 * Pins the generator's output, its state and its use in std::shuffle, so that a seed keeps giving
 * the same sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "VelkCore/Support/DataStructures/SplitMix64.hpp"

using namespace velk;

TEST(SplitMix64, PublishedSequenceForSeedZero) {
    SplitMix64 rng(0);
    EXPECT_EQ(rng.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(rng.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(rng.next(), 0x06C45D188009454Full);
    EXPECT_EQ(rng.state, 3 * SplitMix64::increment);
}

TEST(SplitMix64, FloatsAdvanceLikeNext) {
    SplitMix64 a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t n = a.next();
        const float f = b.nextFloat();
        // Only the top 24 bits are used, which a float holds exactly. The largest result is
        // 16777215 / 16777216, so 1.0 cannot come out by rounding.
        EXPECT_EQ(f, static_cast<float>(n >> 40) / 16777216.0f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(SplitMix64::mix(SplitMix64::increment), SplitMix64(0).next());
}

TEST(SplitMix64, DrivesStandardShuffles) {
    std::vector<int> x(20), y(20);
    std::iota(x.begin(), x.end(), 0);
    std::iota(y.begin(), y.end(), 0);
    SplitMix64 a(7), b(7);
    std::shuffle(x.begin(), x.end(), a);
    std::shuffle(y.begin(), y.end(), b);
    EXPECT_EQ(x, y);
}
