#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "csimd.h"

namespace {

float fromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(HalfFloatTest, RoundingOverflowNaNAndSubnormals) {
    struct Case {
        float in;
        std::uint16_t out;
    };
    const Case cases[] = {
        {65520.0f, 0x7C00},  // halfway to 2^16: ties to even is infinity
        {65504.0f, 0x7BFF},
        {65519.99f, 0x7BFF},
        {-1e9f, 0xFC00},
        {1e-6f, 17},         // subnormal: 16.78 units of 2^-24
        {1e-8f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.5f, 0xC100},
        {fromBits(0x3F801000), 0x3C00},  // 1 + 2^-11: tie, even mantissa stays
        {fromBits(0x3F803000), 0x3C02},  // 1 + 3 × 2^-11: tie, odd mantissa rounds up
        {fromBits(0x33000000), 0x0000},  // 2^-25: tie between 0 and the smallest subnormal
        {fromBits(0x33000001), 0x0001},
        {fromBits(0x387FE000), 0x0400},  // just below the smallest normal rounds up to it
        {INFINITY, 0x7C00},
    };
    for (const Case& c : cases) {
        std::uint16_t fast = 0, portable = 0;
        csimd_f32_to_f16(&c.in, &fast, 1);
        csimd_f32_to_f16_portable(&c.in, &portable, 1);
        EXPECT_EQ(fast, c.out) << c.in;
        EXPECT_EQ(portable, c.out) << c.in;
    }
    const float nan = fromBits(0x7FA00001);  // signalling, with payload
    std::uint16_t h = 0;
    csimd_f32_to_f16_portable(&nan, &h, 1);
    EXPECT_EQ(h & 0x7C00, 0x7C00);
    EXPECT_NE(h & 0x03FF, 0);
}

// The portable form gives the processor's bits for every kind of input.
TEST(HalfFloatTest, PortableFormMatchesF16C) {
    if (!csimd_f16c_available()) GTEST_SKIP() << "the F16C road is not taken at this level (its @avx2 run compares it)";
    std::mt19937 rng(5);
    std::vector<float> in(1 << 20);
    for (auto& v : in) v = fromBits(rng());
    // Exponents near the half range's edges, where rounding is subtle.
    std::uniform_int_distribution<std::uint32_t> mantissa(0, 0x7FFFFF);
    for (std::uint32_t e = 90; e <= 160; ++e) {
        for (int k = 0; k < 2000; ++k) in.push_back(fromBits((e << 23) | mantissa(rng) | (k % 2 ? 0x80000000u : 0)));
    }
    std::vector<std::uint16_t> fast(in.size() + 3), portable(in.size() + 3);
    csimd_f32_to_f16(in.data(), fast.data(), std::int64_t(in.size()));
    csimd_f32_to_f16_portable(in.data(), portable.data(), std::int64_t(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(fast[i], portable[i]) << std::hex << "input bits 0x" << [&] {
            std::uint32_t b;
            std::memcpy(&b, &in[i], 4);
            return b;
        }();
    }
}

}  // namespace
