// The softmax kernel the audio model's window attention runs on, on each
// processor level: bit for bit the documented exponential and order of sums
// for every row (whole 8-lane blocks and what is left of them), near the
// exact softmax, masked scores near zero, and nothing written outside its rows.

#include <gtest/gtest.h>

#include <csimd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace velk {
namespace {

// The header's exponential, one element at a time.
float documentedExp(float x) {
    x = x > -87.3f ? x : -87.3f;
    x = x > 88.3f ? 88.3f : x;
    const float fx = x * 1.44269504088896341f + 0.5f;
    float k = static_cast<float>(static_cast<std::int32_t>(fx));
    if (k > fx) k -= 1.0f;
    float r = x - k * 0.693359375f;
    r = r - k * -2.12194440e-4f;
    float y = 1.9875691500e-4f;
    y = y * r + 1.3981999507e-3f;
    y = y * r + 8.3334519073e-3f;
    y = y * r + 4.1665795894e-2f;
    y = y * r + 1.6666665459e-1f;
    y = y * r + 5.0000001201e-1f;
    y = y * (r * r) + r + 1.0f;
    return y * std::bit_cast<float>((static_cast<std::int32_t>(k) + 127) << 23);
}

std::vector<float> documentedSoftmax(const float* row, std::int64_t n) {
    const float most = *std::max_element(row, row + n);
    std::vector<float> out(static_cast<std::size_t>(n));
    float lane[8] = {};
    const std::int64_t blocks = n - n % 8;
    for (std::int64_t k = 0; k < n; ++k) out[std::size_t(k)] = documentedExp(row[k] - most);
    for (std::int64_t k = 0; k < blocks; ++k) lane[k % 8] += out[std::size_t(k)];
    float sum = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    for (std::int64_t k = blocks; k < n; ++k) sum += out[std::size_t(k)];
    const float scale = 1.0f / sum;
    for (auto& value : out) value *= scale;
    return out;
}

struct SoftmaxCase {
    std::int64_t rows, n, pad;
    float spread;  // scores drawn with this deviation
};

TEST(SoftmaxRowsKernels, EveryRowFollowsItsOrderAndStaysNearTheExactSoftmax) {
    // 64 wide is the attention's window; the rest take the groups of four
    // rows, the single rows after them and the tail of a block apart.
    const std::vector<SoftmaxCase> cases = {
        {1, 1, 0, 1.0f},  {3, 7, 0, 2.0f},  {4, 8, 0, 1.0f},  {5, 64, 3, 4.0f},
        {9, 64, 0, 30.0f}, {2, 71, 1, 1.0f}, {6, 16, 5, 0.01f}, {13, 64, 0, 1.0f},
    };
    std::mt19937 random(31);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::bernoulli_distribution masked(0.25);
    constexpr float untouched = -12345.0f;
    for (const SoftmaxCase& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + ", n " + std::to_string(c.n) + ", pad " +
                     std::to_string(c.pad));
        const std::int64_t stride = c.n + c.pad;
        std::vector<float> scores(static_cast<std::size_t>(c.rows * stride), untouched);
        for (std::int64_t i = 0; i < c.rows; ++i)
            for (std::int64_t k = 0; k < c.n; ++k)
                // A shifted window's mask adds -100 to the scores it hides.
                scores[std::size_t(i * stride + k)] = normal(random) * c.spread + (masked(random) ? -100.0f : 0.0f);
        const std::vector<float> given = scores;
        csimd_f32_softmax_rows(scores.data(), c.rows, c.n, stride);
        for (std::int64_t i = 0; i < c.rows; ++i) {
            const float* in = given.data() + i * stride;
            const std::vector<float> expected = documentedSoftmax(in, c.n);
            const double most = *std::max_element(in, in + c.n);
            double total = 0;
            for (std::int64_t k = 0; k < c.n; ++k) total += std::exp(double(in[k]) - most);
            for (std::int64_t k = 0; k < stride; ++k) {
                const float got = scores[std::size_t(i * stride + k)];
                if (k >= c.n) {
                    EXPECT_EQ(got, untouched) << "row " << i << ", gap " << k;
                    continue;
                }
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected[std::size_t(k)]))
                        << "row " << i << ", element " << k;
                // The float difference from the maximum rounds by up to half
                // a unit of itself, which the exponential carries over.
                const double shift = double(in[k]) - most, exact = std::exp(shift) / total;
                EXPECT_NEAR(got, exact, (1e-6 + 1.2e-7 * std::fabs(shift)) * exact + 1e-30)
                        << "row " << i << ", element " << k;
            }
        }
    }
}

TEST(SoftmaxRowsKernels, NoRowsOrNoWidthWriteNothing) {
    for (const auto& [rows, n] : {std::pair<std::int64_t, std::int64_t>{0, 8}, {1, 0}, {-1, 8}, {2, -3}}) {
        float scores[2] = {3.0f, 4.0f};
        csimd_f32_softmax_rows(scores, rows, n, 1);
        EXPECT_EQ(scores[0], 3.0f) << rows << " rows, " << n << " wide";
        EXPECT_EQ(scores[1], 4.0f) << rows << " rows, " << n << " wide";
    }
}

}  // namespace
}  // namespace velk
