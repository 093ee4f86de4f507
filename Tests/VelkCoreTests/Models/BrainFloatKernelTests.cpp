// The brain-float kernels the language model reads its weights with, on each
// processor level: bit for bit the documented order of sums, and within
// rounding of the exact dot product.

#include <gtest/gtest.h>

#include <csimd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace velk {
namespace {

// Checks the csimd brain-float kernels against a scalar model of their arithmetic. brain and widen
// convert by a 16-bit shift, so a stored weight is the upper half of a float's bits, and
// orderedDot adds the products in one fixed grouping. Float addition depends on grouping, so the
// row tests compare bit patterns with orderedDot; the first also bounds the error against a sum in
// double. The random inputs come from fixed seeds, and the last test walks through all 16-bit
// patterns instead.
std::uint16_t brain(float v) { return static_cast<std::uint16_t>(std::bit_cast<std::uint32_t>(v) >> 16); }
float widen(std::uint16_t h) { return std::bit_cast<float>(static_cast<std::uint32_t>(h) << 16); }

// Blocks of 32 into 32 lanes, the lanes folded as the header says, then the
// rest one product at a time.
float orderedDot(const std::uint16_t* row, const float* x, std::int64_t dim) {
    if (dim <= 0) return 0.0f;
    float acc[32] = {};
    // Whole blocks end here: dim 95 gives 64, leaving 31 products for the tail, and dim 31 gives
    // 0, so the tail does everything.
    const std::int64_t blocks = dim - dim % 32;
    for (std::int64_t k = 0; k < blocks; k += 32)
        for (int j = 0; j < 32; ++j) {
            // Product and addition stay separate steps: a fused multiply-add rounds once instead
            // of twice and could change the last bit, which the tests compare.
            const float p = widen(row[k + j]) * x[k + j];
            acc[j] += p;
        }
    float lane[8];
    // Lane 0 is (acc[0] + acc[8]) + (acc[16] + acc[24]). The parentheses are part of the expected
    // result; regrouping them changes the rounding.
    for (int j = 0; j < 8; ++j) lane[j] = (acc[j] + acc[8 + j]) + (acc[16 + j] + acc[24 + j]);
    float sum = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    // Tail products go onto the folded sum in index order, not into the lanes.
    for (std::int64_t k = blocks; k < dim; ++k) {
        const float p = widen(row[k]) * x[k];
        sum += p;
    }
    return sum;
}

TEST(BrainFloatKernels, RowsDotFollowsItsOrderAndStaysNearTheExactSum) {
    std::mt19937 random(17);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const std::int64_t rows = 23;
    // The lengths sit around the block size: 0 must give zero, 31 has no block, 33 has one block
    // and one product over, 960 is thirty blocks with no tail.
    for (const std::int64_t dim : {0, 1, 31, 32, 33, 64, 95, 960}) {
        // A pad of 5 puts random weights between the rows, so a kernel stepping by dim instead of
        // stride would sum the wrong values.
        for (const std::int64_t pad : {0, 5}) {
            SCOPED_TRACE("dim " + std::to_string(dim) + ", stride " + std::to_string(dim + pad));
            const std::int64_t stride = dim + pad;
            // The extra element keeps the vector from being empty when dim and pad are both 0.
            std::vector<std::uint16_t> weights(static_cast<std::size_t>(rows * stride + 1));
            for (auto& w : weights) w = brain(normal(random) * 0.05f);
            std::vector<float> x(static_cast<std::size_t>(dim + 1));
            for (auto& v : x) v = normal(random);
            std::vector<float> out(static_cast<std::size_t>(rows), -1.0f);
            csimd_bf16_rows_dot(weights.data(), rows, dim, stride, x.data(), out.data());
            for (std::int64_t r = 0; r < rows; ++r) {
                const std::uint16_t* row = weights.data() + r * stride;
                // Bits are compared because as floats +0 and -0 would count as equal.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(out[static_cast<std::size_t>(r)]),
                          std::bit_cast<std::uint32_t>(orderedDot(row, x.data(), dim)))
                        << r;
                double exact = 0, magnitude = 0;
                for (std::int64_t k = 0; k < dim; ++k) {
                    exact += static_cast<double>(widen(row[k])) * x[static_cast<std::size_t>(k)];
                    magnitude += std::fabs(static_cast<double>(widen(row[k])) * x[static_cast<std::size_t>(k)]);
                }
                // The bound grows with the sum of absolute products, since terms that cancel can
                // leave a tiny exact sum with ordinary rounding error.
                EXPECT_NEAR(out[static_cast<std::size_t>(r)], exact, 1e-5 * magnitude + 1e-30) << r;
            }
        }
    }
    // No rows: nothing written.
    float untouched = 7.0f;
    // The inputs would give 1 if a row were computed, so a surviving 7 shows that a row count of 0
    // was obeyed.
    const std::uint16_t one = brain(1.0f);
    const float x = 1.0f;
    csimd_bf16_rows_dot(&one, 0, 1, 1, &x, &untouched);
    EXPECT_EQ(untouched, 7.0f);
}

// A few vectors against the same rows (a prompt's few tokens) give each the
// bits of the documented order, whatever their number: groups of shared
// rows and the one or two left over alike.
TEST(BrainFloatKernels, RowsDotOfSeveralVectorsGivesEachItsOwnOrderedSum) {
    std::mt19937 random(29);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const std::int64_t rows = 11;
    for (const std::int64_t dim : {0, 1, 33, 64, 960}) {
        for (const std::int64_t tokens : {1, 2, 3, 4, 5, 7}) {
            SCOPED_TRACE("dim " + std::to_string(dim) + ", " + std::to_string(tokens) + " vectors");
            // Three different gaps expose a mixed-up stride: dim 33 gives 36 between rows, 35
            // between vectors and 15 between outputs.
            const std::int64_t stride = dim + 3, xStride = dim + 2, outStride = rows + 4;
            std::vector<std::uint16_t> weights(static_cast<std::size_t>(rows * stride + 1));
            for (auto& w : weights) w = brain(normal(random) * 0.05f);
            std::vector<float> x(static_cast<std::size_t>(tokens * xStride + 1));
            for (auto& v : x) v = normal(random);
            std::vector<float> out(static_cast<std::size_t>(tokens * outStride), -1.0f);
            csimd_bf16_rows_dot_tokens(weights.data(), rows, dim, stride, x.data(), tokens, xStride, out.data(), outStride);
            for (std::int64_t t = 0; t < tokens; ++t) {
                // Runs 4 places past the rows, into the gap before the next vector's output, which
                // must still hold the -1 it was filled with.
                for (std::int64_t r = 0; r < outStride; ++r) {
                    const float got = out[static_cast<std::size_t>(t * outStride + r)];
                    if (r >= rows) {
                        EXPECT_EQ(got, -1.0f) << "wrote past its rows, vector " << t;
                        continue;
                    }
                    const float want = orderedDot(weights.data() + r * stride, x.data() + t * xStride, dim);
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << t << ", row " << r;
                }
            }
        }
    }
}

TEST(BrainFloatKernels, WideningIsExactForEveryBrainFloat) {
    std::vector<std::uint16_t> every(1 << 16);
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint16_t>(i);
    // Odd lengths and offsets take the tail road too.
    for (const std::size_t offset : {std::size_t{0}, std::size_t{3}}) {
        std::vector<float> out(every.size() - offset);
        // Offset 3 leaves 65533 values, which is 2047 blocks of 32 and 29 over. The results are
        // compared as bits because a NaN does not equal itself.
        csimd_bf16_to_f32(every.data() + offset, out.data(), static_cast<std::int64_t>(out.size()));
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), static_cast<std::uint32_t>(every[i + offset]) << 16) << i;
    }
}

}  // namespace
}  // namespace velk
