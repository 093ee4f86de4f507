/*
 * These tests check the audio category classifier from its stored weights up to its labels. Fixed
 * pseudo-random embeddings go through both the classifier and a plain double-precision version of
 * the same formulas, and the two sets of logits are compared. Small hand-made heads then settle
 * the rules on ties, thresholds, limits and ill-fitting input, where the right answer can be
 * worked out on paper. The last test runs one head on several threads and expects the same floats
 * as a serial run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Math/MatrixProduct.hpp"
#include "Vectors/csimd_category_head.h"

namespace velk {
namespace {

// Embedding width and hidden width. The blob offsets, the row strides and the reference loops
// below all depend on these two values.
constexpr std::int64_t D = 512;
constexpr std::int64_t H = 256;

std::span<const std::uint8_t> blob() {
    std::int64_t size = 0;
    const std::uint8_t* bytes = csimd_category_head_weights(&size);
    return {bytes, static_cast<std::size_t>(size)};
}

// Pseudo-random embeddings, the same on every run.
std::vector<float> embeddings(std::int64_t count, std::uint32_t seed = 7) {
    std::vector<float> out(static_cast<std::size_t>(count * D));
    for (float& v : out) {
        // The unsigned product wraps modulo 2^32, which keeps the sequence the same everywhere.
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so v lies in [-0.5,
        // 0.5).
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return out;
}

// Double-precision logits straight from the head's formulas.
std::vector<double> referenceLogits(const CategoryHead::Weights& w, const std::vector<float>& x, std::int64_t count,
                                    double scale, bool residual) {
    const auto n = static_cast<std::int64_t>(w.names.size());
    std::vector<double> out;
    for (std::int64_t i = 0; i < count; ++i) {
        const float* e = x.data() + i * D;
        std::vector<double> g(H);
        if (residual) {
            for (std::int64_t k = 0; k < H; ++k) {
                double z = w.b1[size_t(k)];
                // w1 is stored row by row, one row of D weights for each hidden unit, so the
                // weight from input d to unit k is at k * D + d.
                for (std::int64_t d = 0; d < D; ++d) z += double(e[d]) * w.w1[size_t(k * D + d)];
                g[size_t(k)] = z;
            }
            // Layer normalisation over the H hidden values: the variance divides by H, not H - 1,
            // and 1e-5 inside the root keeps a constant vector from dividing by zero. Mean and
            // variance must both be finished before the next loop, which overwrites g in place.
            double mean = 0, var = 0;
            for (double z : g) mean += z;
            mean /= H;
            for (double z : g) var += (z - mean) * (z - mean);
            var /= H;
            for (std::int64_t k = 0; k < H; ++k) {
                const double a = w.lnBeta[size_t(k)] + w.lnGamma[size_t(k)] * (g[size_t(k)] - mean) / std::sqrt(var + 1e-5);
                // The exact GELU written with erf. A tanh approximation here would differ from it
                // by more than rounding.
                g[size_t(k)] = a * 0.5 * (1 + std::erf(a / std::sqrt(2.0)));
            }
        }
        for (std::int64_t j = 0; j < n; ++j) {
            double l = 0;
            for (std::int64_t d = 0; d < D; ++d) l += double(e[d]) * w.matrix[size_t(j * D + d)];
            // The scale applies to the matrix product alone. The residual part and the bias are
            // added afterwards, unscaled.
            l *= scale;
            if (residual)
                for (std::int64_t k = 0; k < H; ++k) l += g[size_t(k)] * w.w2[size_t(j * H + k)];
            out.push_back(l + w.bias[size_t(j)]);
        }
    }
    return out;
}

// Largest difference relative to the largest reference magnitude.
double relativeError(const std::vector<float>& got, const std::vector<double>& want) {
    EXPECT_EQ(got.size(), want.size());
    double diff = 0, top = 0;
    // A size mismatch is reported above but does not stop the test, so the loop stays within the
    // shorter list.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        diff = std::max(diff, std::abs(got[i] - want[i]));
        top = std::max(top, std::abs(want[i]));
    }
    // If every reference value were zero this would be 0 / 0, and the NaN fails the callers'
    // less-than checks instead of passing unnoticed.
    return diff / top;
}

// A head of the same layout with every section varied and unit class rows,
// so the residual layer's arithmetic and each row's place are seen whatever
// the compiled-in head holds (the shipped head's residual layer is silent).
CategoryHead::Weights variedHead() {
    std::uint32_t seed = 11;
    // Gives values in [-1, 1). The seed is shared by every call, so the order of the sections
    // below decides their contents, and reordering them changes the head.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    };
    auto values = [&](std::int64_t count, float amplitude, float offset = 0) {
        std::vector<float> out(static_cast<std::size_t>(count));
        for (float& v : out) v = offset + amplitude * next();
        return out;
    };
    CategoryHead::Weights w;
    w.names = CategoryHead::categories();
    w.dim = D;
    w.hidden = H;
    w.matrix = values(44 * D, 1);
    for (std::int64_t r = 0; r < 44; ++r) {
        // Summed in double and divided by the root, so each class row has length 1 to within float
        // rounding. The class-row test relies on that.
        double sum = 0;
        for (std::int64_t d = 0; d < D; ++d) sum += double(w.matrix[size_t(r * D + d)]) * w.matrix[size_t(r * D + d)];
        for (std::int64_t d = 0; d < D; ++d) w.matrix[size_t(r * D + d)] /= static_cast<float>(std::sqrt(sum));
    }
    w.bias = values(44, 0.5f);
    w.w1 = values(H * D, 0.1f);
    w.b1 = values(H, 0.1f);
    // Gains are centred on 1, between 0.9 and 1.1, so the normalised values pass through at close
    // to full size.
    w.lnGamma = values(H, 0.1f, 1);
    w.lnBeta = values(H, 0.1f);
    w.w2 = values(44 * H, 0.1f);
    return w;
}

TEST(CategoryHead, BlobSectionsSitAtTheirOffsets) {
    const auto bytes = blob();
    // Fatal on purpose, since the subspans below would reach outside a shorter blob. The sections
    // add up as 45,056 + 176 + 262,144 + 3 x 1,024 + 22,528 = 332,976.
    ASSERT_EQ(bytes.size(), 332'976u);
    const CategoryHead::Weights w = CategoryHead::load();
    EXPECT_EQ(w.names, CategoryHead::categories());
    ASSERT_EQ(w.names.size(), 44u);
    EXPECT_EQ(w.names.front(), "Kick");
    EXPECT_EQ(w.names.back(), "Drone");
    EXPECT_EQ(w.dim, 512);
    EXPECT_EQ(w.hidden, 256);
    // 44 rows of 512 half-precision values at 2 bytes each make 45,056 bytes. The bias that
    // follows is 44 four-byte floats, hence 176.
    EXPECT_EQ(w.matrix, VectorCodec::decodeFloat16(bytes.subspan(0, 45'056)));
    EXPECT_EQ(w.bias, VectorCodec::decodeFloat32(bytes.subspan(45'056, 176)));
    EXPECT_EQ(w.w1, VectorCodec::decodeFloat16(bytes.subspan(45'232, 262'144)));
    EXPECT_EQ(w.b1, VectorCodec::decodeFloat32(bytes.subspan(307'376, 1'024)));
    EXPECT_EQ(w.lnGamma, VectorCodec::decodeFloat32(bytes.subspan(308'400, 1'024)));
    EXPECT_EQ(w.lnBeta, VectorCodec::decodeFloat32(bytes.subspan(309'424, 1'024)));
    EXPECT_EQ(w.w2, VectorCodec::decodeFloat16(bytes.subspan(310'448, 22'528)));
    EXPECT_EQ(w.w2.size(), 44u * 256u);
    for (const auto* section : {&w.matrix, &w.bias, &w.w1, &w.b1, &w.lnGamma, &w.lnBeta, &w.w2})
        EXPECT_TRUE(std::all_of(section->begin(), section->end(), [](float v) { return std::isfinite(v); }));
    // No class row is empty: every category can be given.
    for (std::int64_t r = 0; r < 44; ++r)
        EXPECT_TRUE(std::any_of(w.matrix.begin() + r * D, w.matrix.begin() + (r + 1) * D, [](float v) { return v != 0; }))
            << w.names[size_t(r)];
}

TEST(Categorizer, LogitsAgreeWithADoublePrecisionReference) {
    const std::vector<float> x = embeddings(9);
    for (const CategoryHead::Weights& w : {variedHead(), CategoryHead::load()}) {
        const Categorizer head = Categorizer::trained(w);
        EXPECT_LT(relativeError(head.scoreLogits(x, 9), referenceLogits(w, x, 9, 1, true)), 1e-4);
    }

    // A prompt matrix: no hidden layer, logits scaled by 100, bias unscaled.
    const CategoryHead::Weights w = variedHead();
    std::vector<float> bias(w.bias);
    const Categorizer prompts(w.names, w.matrix, bias, D, 100);
    EXPECT_LT(relativeError(prompts.scoreLogits(x, 9), referenceLogits(w, x, 9, 100, false)), 1e-5);
}

TEST(Categorizer, AnEmbeddingAlongAClassRowIsThatClass) {
    const CategoryHead::Weights w = variedHead();
    const Categorizer head = Categorizer::trained(w);
    std::vector<float> flat;
    for (std::int64_t r = 0; r < 44; ++r)
        for (std::int64_t d = 0; d < D; ++d) flat.push_back(20.0f * w.matrix[size_t(r * D + d)]);
    // Each input is 20 times a unit row, so its own class gains 20 from the matrix product, while
    // the bias moves a logit by at most 0.5.
    const std::vector<Categorizer::Result> results = head.classify(flat, 44);
    ASSERT_EQ(results.size(), 44u);
    for (std::size_t r = 0; r < 44; ++r) {
        EXPECT_EQ(results[r].assignedCategory(), w.names[r]);
        EXPECT_GE(results[r].confidence, Categorizer::minimumConfidence);
    }
}

TEST(Categorizer, InputsThatDoNotFitGiveEmptyLists) {
    const Categorizer head = Categorizer::trained();
    // One float short of the 2 x 512 = 1,024 that two embeddings need. The whole batch is refused,
    // including the first embedding, which is complete.
    const std::vector<float> short1023(1023, 0.1f);
    EXPECT_TRUE(head.classify(short1023, 2).empty());
    EXPECT_TRUE(head.classifyTop(short1023, 2, 3, 0).empty());
    EXPECT_TRUE(head.scoreLogits(short1023, 2).empty());
    const std::vector<float> one = embeddings(1);
    EXPECT_TRUE(head.classify(one, 0).empty());
    EXPECT_TRUE(head.classifyTop(one, 1, -1, 0).empty());
    // A matrix shorter than names x dim is refused, not read past its end.
    const Categorizer broken({"A", "B"}, std::vector<float>(D), {0, 0}, D, 1);
    EXPECT_TRUE(broken.classify(one, 1).empty());

    // An empty list of names gives a head without classes. Its answer is an empty outer list, not
    // one empty entry for the embedding.
    const Categorizer none = Categorizer::trained(std::vector<std::string>{});
    EXPECT_TRUE(none.names().empty());
    EXPECT_TRUE(none.classify(one, 1).empty());
    EXPECT_TRUE(none.classifyTop(one, 1, 3, 0).empty());
}

TEST(Categorizer, EqualLogitsGiveNoCategory) {
    // With zero weights and zero bias all 44 logits are 0, so softmax gives each class 1/44, about
    // 0.023. That is too low to assign a category, yet the confidence is still reported.
    const Categorizer flatHead(CategoryHead::categories(), std::vector<float>(44 * D), std::vector<float>(44), D, 1);
    const auto results = flatHead.classify(embeddings(1), 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].category, std::nullopt);
    EXPECT_FLOAT_EQ(results[0].confidence, 1.0f / 44.0f);
}

TEST(Categorizer, AConfidenceOfExactlyTheMinimumAssignsTheCategory) {
    // Two classes; search the bias of the second near ln(2/3) for one that
    // makes the first class's probability exactly 0.6.
    const std::vector<float> x(D, 0.0f);
    std::optional<Categorizer::Result> exact;
    // The input is all zeros, so the logits are just the biases 0 and b, and the first probability
    // is 1 / (1 + e^b). At b = ln(2/3) that is 1 / (5/3) = 0.6, but rounding can miss the exact
    // float. The search therefore steps one representable float at a time, first up towards 0 and
    // then down towards -1, until a bias hits it.
    for (float direction : {0.0f, -1.0f}) {
        float b = std::log(2.0f / 3.0f);
        for (int step = 0; step < 2000 && !exact; ++step, b = std::nextafter(b, direction)) {
            const Categorizer c({"A", "B"}, std::vector<float>(2 * D), {0.0f, b}, D, 1);
            const auto r = c.classify(x, 1);
            if (r.at(0).confidence == 0.6f) exact = r[0];
        }
    }
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->category, "A");
}

TEST(Categorizer, TopLabelsAreBestFirstWithTiesInHeadOrder) {
    // Logits 1, 3, 3, 2, 0 from one-hot class rows.
    const std::vector<float> logits{1, 3, 3, 2, 0};
    std::vector<float> matrix(5 * D, 0.0f);
    // Row j holds its logit in column j only, and x is 1 in the first five columns, so each dot
    // product is exactly the wanted logit.
    for (std::size_t j = 0; j < 5; ++j) matrix[j * D + j] = logits[j];
    std::vector<float> x(D, 0.0f);
    for (std::size_t j = 0; j < 5; ++j) x[j] = 1;
    const Categorizer c({"a", "b", "c", "d", "e"}, matrix, std::vector<float>(5), D, 1);
    const auto top = c.classifyTop(x, 1, 3, 0);
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(top[0].size(), 3u);
    EXPECT_EQ(top[0][0].name, "b");
    EXPECT_EQ(top[0][1].name, "c");
    EXPECT_EQ(top[0][2].name, "d");
    EXPECT_EQ(top[0][0].confidence, top[0][1].confidence);
    // A limit of zero is valid and still gives one list per embedding, an empty one. A negative
    // limit gives no lists at all.
    EXPECT_EQ(c.classifyTop(x, 1, 0, 0), std::vector<std::vector<Categorizer::Label>>{{}});
    // The minimum is inclusive and filters before the limit.
    const auto high = c.classifyTop(x, 1, 5, top[0][0].confidence);
    // The threshold equals the shared confidence of b and c, so both stay, and d drops out
    // although the limit of 5 has room for it.
    ASSERT_EQ(high[0].size(), 2u);
}

TEST(Categorizer, ARestrictedHeadKeepsTheListsOrderAndItsRows) {
    const Categorizer full = Categorizer::trained(variedHead());
    const Categorizer some = Categorizer::trained(variedHead(), std::vector<std::string>{"Rain", "Kick", "Banjo"});
    // Names follow the requested order, not the head's, and "Banjo" is dropped because the head
    // has no such class.
    EXPECT_EQ(some.names(), (std::vector<std::string>{"Rain", "Kick"}));
    EXPECT_TRUE(some.hasResidual());
    EXPECT_EQ(some.scale(), 1.0f);
    const std::vector<float> x = embeddings(3);
    const std::vector<float> all = full.scoreLogits(x, 3);
    const std::vector<float> two = some.scoreLogits(x, 3);
    ASSERT_EQ(two.size(), 6u);
    const auto& names = CategoryHead::categories();
    const auto rain = std::size_t(std::find(names.begin(), names.end(), "Rain") - names.begin());
    for (std::size_t i = 0; i < 3; ++i) {
        // Column 0 of the restricted head must match the full head's Rain column and column 1 its
        // Kick column, which is index 0. This fails if the matrix, bias or residual rows are not
        // picked along with the names.
        EXPECT_NEAR(two[i * 2], all[i * 44 + rain], 1e-5);
        EXPECT_NEAR(two[i * 2 + 1], all[i * 44 + 0], 1e-5);
    }
}

TEST(Categorizer, PromptRowsAreSpokenSummedAndUnitLength) {
    std::vector<std::string> asked;
    const auto embed = [&](const std::string& text) {
        asked.push_back(text);
        std::vector<float> v(D, 0.0f);
        if (text == "the sound of up") v[0] = 3;
        if (text == "the sound of side") v[1] = 4;
        if (text == "the sound of down") v[0] = -3;
        return v;
    };
    // For "Both" the raw vectors add up to (3, 4), whose length is 5, giving the row (0.6, 0.8).
    // The unequal lengths 3 and 4 show that the sum is taken first: normalising each prompt
    // beforehand would give (0.707, 0.707) and a logit near 141.4 instead of 140.
    const Categorizer c(embed, {{"Both", {"up", "side"}}, {"Nothing", {"up", "down"}}});
    EXPECT_EQ(asked, (std::vector<std::string>{"the sound of up", "the sound of side", "the sound of up",
                                               "the sound of down"}));
    EXPECT_EQ(c.scale(), 100.0f);
    EXPECT_FALSE(c.hasResidual());
    std::vector<float> x(D, 0.0f);
    x[0] = 1;
    x[1] = 1;
    const auto logits = c.scoreLogits(x, 1);
    ASSERT_EQ(logits.size(), 2u);
    EXPECT_NEAR(logits[0], 100.0 * (0.6 + 0.8), 1e-4);
    EXPECT_EQ(logits[1], 0.0f);  // the zero sum stays a zero row

    const auto failing = [](const std::string&) -> std::vector<float> { throw std::runtime_error("no encoder"); };
    // An exception from the embedding function leaves the constructor unchanged, so no half-built
    // head results.
    EXPECT_THROW(Categorizer(failing, {{"A", {"a"}}}), std::runtime_error);
}

TEST(Categorizer, ClassifiesOnManyThreadsWithOneBlasThreadEach) {
    const Categorizer head = Categorizer::trained();
    const std::vector<float> x = embeddings(64, 3);
    const std::vector<float> serial = head.scoreLogits(x, 64);
    // Callers classify inside their own parallel loops: OpenBLAS must not
    // start a pool per call, and concurrent products must not disturb each other.
    EXPECT_EQ(MatrixProduct::threads(), 1);
    // Sized before the threads start, so each thread writes its own element and no reference is
    // moved by growth.
    std::vector<std::vector<float>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) threads.emplace_back([&] { result = head.scoreLogits(x, 64); });
    for (auto& thread : threads) thread.join();
    // Compared exactly: concurrent runs must give the same floats as the serial one, not merely
    // close ones.
    for (const auto& result : results) EXPECT_EQ(result, serial);
}

}  // namespace
}  // namespace velk
