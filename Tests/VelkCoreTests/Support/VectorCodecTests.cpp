/*
 * Checks the conversion of float vectors to and from little-endian blobs of 16-bit and 32-bit
 * values. The codec tests fix exact bytes, the handling of incomplete blobs, and that appending
 * keeps what the target already holds. The last two tests hold the fast conversion routines to the
 * portable ones bit for bit, over all halves in one direction and many floats in the other.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "Vectors/csimd_half.h"
#include "Vectors/csimd_vector.h"

using namespace velk;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Comparing bits tells 0 from -0 and lets equal NaNs match, which comparing floats would not.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace

TEST(VectorCodecTest, EncodesHalvesLittleEndianRoundingAsTheStandardSays) {
    EXPECT_EQ(VectorCodec::encodeFloat16(std::vector<float>{1.0f, -2.0f}), (Bytes{0x00, 0x3C, 0x00, 0xC0}));
    // 65520 lies halfway between 65504, the largest finite half, and 65536. The tie goes to the
    // even side, which is infinity (0x7C00), while 65519 below still rounds down to 0x7BFF.
    EXPECT_EQ(VectorCodec::encodeFloat16(std::vector<float>{65520.0f}), (Bytes{0x00, 0x7C}));
    EXPECT_EQ(VectorCodec::encodeFloat16(std::vector<float>{1e9f}), (Bytes{0x00, 0x7C}));
    EXPECT_EQ(VectorCodec::encodeFloat16(std::vector<float>{-65520.0f}), (Bytes{0x00, 0xFC}));
    EXPECT_EQ(VectorCodec::encodeFloat16(std::vector<float>{65519.0f}), (Bytes{0xFF, 0x7B}));
    EXPECT_EQ(VectorCodec::encodeFloat16(std::vector<float>{-0.0f}), (Bytes{0x00, 0x80}));
    // 2^-24 is the smallest subnormal half, so only the lowest bit is set.
    EXPECT_EQ(VectorCodec::encodeFloat16(std::vector<float>{std::ldexp(1.0f, -24)}), (Bytes{0x01, 0x00}));
    EXPECT_TRUE(VectorCodec::encodeFloat16(std::vector<float>{}).empty());
    const auto nan = VectorCodec::encodeFloat16(std::vector<float>{std::numeric_limits<float>::quiet_NaN()});
    // The high byte comes second. A NaN has all exponent bits set and a mantissa that is not zero;
    // with a zero mantissa it would read as infinity.
    EXPECT_EQ(nan[1] & 0x7C, 0x7C);
    EXPECT_NE((nan[0] | (nan[1] & 0x03)), 0);
}

TEST(VectorCodecTest, OddAndShortBlobsReadUpToTheirLastWholeValue) {
    // Two whole halves and one byte over, which is ignored.
    const Bytes five{0x00, 0x3C, 0x00, 0xC0, 0x55};
    EXPECT_EQ(VectorCodec::decodeFloat16(five), (std::vector<float>{1.0f, -2.0f}));
    EXPECT_TRUE(VectorCodec::decodeFloat16(Bytes{0x3C}).empty());

    std::vector<float> into{7, 8, 9};
    VectorCodec::decodeFloat16(Bytes{0x00, 0x3C, 0x00, 0xC0}, into);
    EXPECT_EQ(into, (std::vector<float>{7, 8, 9, 1, -2}));
    // A null source adds nothing, even with a length of 10.
    VectorCodec::decodeFloat16(nullptr, 10, into);
    EXPECT_EQ(into.size(), 5u);

    std::vector<std::uint16_t> raw{1};
    VectorCodec::appendFloat16(five, raw);
    EXPECT_EQ(raw, (std::vector<std::uint16_t>{1, 0x3C00, 0xC000}));

    EXPECT_EQ(VectorCodec::decodeFloat32(Bytes{0, 0, 0x80, 0x3F, 1, 2, 3}), (std::vector<float>{1.0f}));
    std::vector<float> floats{5};
    // Three bytes hold no whole float. The return value counts the floats appended, not bytes.
    EXPECT_EQ(VectorCodec::appendFloat32(Bytes{1, 2, 3}.data(), 3, floats), 0u);
    EXPECT_EQ(VectorCodec::appendFloat32(nullptr, 8, floats), 0u);
    // Unaligned source.
    const Bytes shifted{0xAA, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0};
    // Starts one byte in, past 0xAA, so the floats do not lie on a four-byte boundary.
    EXPECT_EQ(VectorCodec::appendFloat32(shifted.data() + 1, 8, floats), 2u);
    EXPECT_EQ(floats, (std::vector<float>{5, 1, -2}));
    EXPECT_EQ(VectorCodec::encodeFloat32(std::vector<float>{1.0f}), (Bytes{0, 0, 0x80, 0x3F}));
}

TEST(VectorCodecTest, EveryHalfSurvivesARoundTripAndTheFastRoadsMatchThePortableOnes) {
    // All 65,536 halves, from an odd address so the block loops meet unaligned data.
    Bytes blob(1 + 2 * 65536);
    // The leading byte puts value h at 1 + 2 * h, low byte first.
    for (std::uint32_t h = 0; h < 65536; ++h) {
        blob[1 + 2 * h] = static_cast<std::uint8_t>(h & 0xFF);
        blob[2 + 2 * h] = static_cast<std::uint8_t>(h >> 8);
    }
    std::vector<float> fast(65536), portable(65536);
    csimd_f16_to_f32(blob.data() + 1, fast.data(), 65536);
    csimd_f16_to_f32_portable(blob.data() + 1, portable.data(), 65536);
    for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(bitsOf(fast[i]), bitsOf(portable[i])) << i;
    // Odd counts exercise the 4-wide and one-at-a-time tails.
    std::vector<float> tail(37);
    // Starts at half 15360, which is 0x3C00 or 1.0. 37 is 9 * 4 + 1, so one value is left for the
    // single step.
    csimd_f16_to_f32(blob.data() + 1 + 2 * 15360, tail.data(), 37);
    for (std::size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(bitsOf(tail[i]), bitsOf(portable[15360 + i]));

    // Every half that is not a NaN encodes back to itself.
    std::vector<float> finite;
    std::vector<std::uint16_t> expected;
    for (std::uint32_t h = 0; h < 65536; ++h) {
        // NaNs are left out because they never compare equal to themselves, which would fail the
        // last check. Infinities stay in, despite the vector's name.
        if (std::isnan(portable[h])) continue;
        finite.push_back(portable[h]);
        expected.push_back(static_cast<std::uint16_t>(h));
    }
    const auto encoded = VectorCodec::encodeFloat16(finite);
    std::vector<std::uint16_t> back;
    VectorCodec::appendFloat16(encoded, back);
    EXPECT_EQ(back, expected);
    EXPECT_EQ(VectorCodec::decodeFloat16(encoded), finite);
}

TEST(VectorCodecTest, NarrowingFastRoadGivesThePortableBitsForRandomFloats) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> anyBits;
    // An odd count that leaves 3 values after blocks of 4, 8, 16 or 32, so the tail is reached as
    // well.
    std::vector<float> values(100'003);
    // Any bit pattern is allowed, so NaNs, infinities and subnormals can come up.
    for (auto& value : values) value = std::bit_cast<float>(anyBits(random));
    // Ties and edges: halfway cases, the largest half, the smallest subnormals.
    const float edges[] = {65504.0f, 65519.99f, 65520.0f, std::ldexp(1.0f, -25), std::ldexp(3.0f, -26),
                           std::ldexp(1.0f, -14), 1.0f + std::ldexp(1.0f, -11), 1.0f + std::ldexp(3.0f, -11)};
    // Overwrites the first eight random values. 1 + 2^-11, for example, lies halfway between the
    // halves 1 and 1 + 2^-10.
    for (std::size_t i = 0; i < std::size(edges); ++i) values[i] = edges[i];
    std::vector<std::uint16_t> fast(values.size()), portable(values.size());
    csimd_f32_to_f16(values.data(), fast.data(), static_cast<std::int64_t>(values.size()));
    csimd_f32_to_f16_portable(values.data(), portable.data(), static_cast<std::int64_t>(values.size()));
    // Compares the raw 16 bits, so the bits of a converted NaN must agree too.
    EXPECT_EQ(fast, portable);
}
