// The single-precision rows kernel the text model's linear layers run on,
// on each processor level: bit for bit the documented order of sums for
// every row and vector (the 4-row and 2-vector tiles and what is left of
// them), near the exact dot product, and nothing written outside its cells.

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

// Blocks of 8 into 8 lanes, the lanes folded as the header says, the rest
// one product at a time, the bias last.
float orderedDot(const float* row, const float* x, std::int64_t dim, const float* bias) {
    float lane[8] = {};
    // The largest multiple of 8 within dim; the rest goes through the tail loop. A dim of 9 gives
    // 8 and one product left over, 7 gives 0 and is all tail.
    const std::int64_t blocks = dim > 0 ? dim - dim % 8 : 0;
    for (std::int64_t k = 0; k < blocks; k += 8)
        for (int j = 0; j < 8; ++j) {
            // The product is rounded to a float before it is added. A fused multiply-add rounds
            // only once and could differ in the last bit.
            const float p = row[k + j] * x[k + j];
            lane[j] += p;
        }
    // Float addition is not associative, so this pairing is part of the result: neighbours first,
    // then pairs, then the two halves.
    float sum = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    for (std::int64_t k = blocks; k < dim; ++k) {
        const float p = row[k] * x[k];
        sum += p;
    }
    return bias ? sum + *bias : sum;
}

struct RowsCase {
    // pad is the number of unused floats behind each row, doubled behind each vector.
    std::int64_t rows, vectors, dim, pad;
    bool bias;
};

TEST(FloatRowsKernels, EveryCellFollowsItsOrderAndStaysNearTheExactSum) {
    // Sizes on and off the tile edges: 5 rows, 3 vectors and dim 9 leave one of each over, 771 is
    // 96 blocks and 3 products, and dim 0 must give just the bias.
    const std::vector<RowsCase> cases = {
        {1, 1, 1, 0, false}, {3, 1, 7, 0, true},  {4, 2, 8, 0, true},   {5, 3, 9, 3, false},
        {9, 5, 16, 1, true}, {8, 7, 771, 5, true}, {7, 2, 3072, 0, true}, {6, 4, 0, 2, true},
    };
    // A fixed seed, so a failing cell comes back on the next run.
    std::mt19937 random(29);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    constexpr float untouched = -12345.0f;
    for (const RowsCase& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + ", vectors " + std::to_string(c.vectors) + ", dim " +
                     std::to_string(c.dim) + ", pad " + std::to_string(c.pad) + (c.bias ? ", bias" : ""));
        // With padding the three strides differ, so using one for another shows up: rows 5, dim 9,
        // pad 3 gives 12, 15 and 8.
        const std::int64_t rowStride = c.dim + c.pad, vectorStride = c.dim + 2 * c.pad, outStride = c.rows + c.pad;
        std::vector<float> weights(static_cast<std::size_t>(c.rows * rowStride + 1));
        for (auto& w : weights) w = normal(random) * 0.05f;
        std::vector<float> vectors(static_cast<std::size_t>(c.vectors * vectorStride + 1));
        for (auto& v : vectors) v = normal(random);
        std::vector<float> bias(static_cast<std::size_t>(c.rows));
        for (auto& b : bias) b = normal(random);
        std::vector<float> out(static_cast<std::size_t>(c.vectors * outStride), untouched);
        csimd_f32_rows_dot_vectors(weights.data(), c.rows, c.dim, rowStride, vectors.data(), c.vectors, vectorStride,
                                   c.bias ? bias.data() : nullptr, out.data(), outStride);
        for (std::int64_t v = 0; v < c.vectors; ++v) {
            const float* x = vectors.data() + v * vectorStride;
            for (std::int64_t r = 0; r < outStride; ++r) {
                const float got = out[static_cast<std::size_t>(v * outStride + r)];
                // Cells between one vector's results and the next must still hold the marker.
                if (r >= c.rows) {
                    EXPECT_EQ(got, untouched) << "vector " << v << ", gap " << r;
                    continue;
                }
                const float* row = weights.data() + r * rowStride;
                const float* b = c.bias ? &bias[static_cast<std::size_t>(r)] : nullptr;
                // Compared as bits, because == would take 0.0 and -0.0 for equal.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(orderedDot(row, x, c.dim, b)))
                        << "vector " << v << ", row " << r;
                // Summed in double as a second opinion, independent of the order that orderedDot
                // shares with the kernel.
                double exact = b ? *b : 0.0, magnitude = b ? std::fabs(*b) : 0.0;
                for (std::int64_t k = 0; k < c.dim; ++k) {
                    exact += static_cast<double>(row[k]) * x[k];
                    magnitude += std::fabs(static_cast<double>(row[k]) * x[k]);
                }
                // The tolerance grows with the sum of absolute products, since large terms may
                // cancel to a small result while their rounding errors remain.
                EXPECT_NEAR(got, exact, 1e-5 * magnitude + 1e-30) << "vector " << v << ", row " << r;
            }
        }
    }
}

TEST(FloatRowsKernels, NoRowsOrNoVectorsWriteNothing) {
    const float one = 1.0f;
    // A negative count is treated like zero: -1 rows with 2 vectors must leave the output alone.
    for (const auto& [rows, vectors] : {std::pair<std::int64_t, std::int64_t>{0, 1}, {1, 0}, {-1, 2}}) {
        float out = 7.0f;
        csimd_f32_rows_dot_vectors(&one, rows, 1, 1, &one, vectors, 1, &one, &out, 1);
        EXPECT_EQ(out, 7.0f) << rows << " rows, " << vectors << " vectors";
    }
}

}  // namespace
}  // namespace velk
