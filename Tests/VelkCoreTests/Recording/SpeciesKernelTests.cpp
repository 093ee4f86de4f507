// The silence test and the best species of one window, in single and half
// precision, against plain loops.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "Vectors/csimd_half.h"
#include "csimd_species.h"
#include "Vectors/csimd_vector.h"

// Its own namespace: in a unity batch, file-local names of other tests share the unit.
namespace speciesKernelTests {
namespace {

// ---- silence ----

TEST(SpeciesSilence, StrictlyBelowTheThreshold) {
    constexpr float threshold = 1e-6f;
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::int64_t count;
        int silent;
    };
    // These samples sit just under the 1e-6 threshold, so replacing a single one decides the
    // expected answer of a case.
    std::vector<float> quiet(1000, 9.99e-7f);
    // Changes a copy and leaves `quiet` as it is, so each case differs from it in one sample at
    // most.
    auto with = [&](std::size_t at, float v) {
        auto x = quiet;
        x[at] = v;
        return x;
    };
    // A sample equal to the threshold, of either sign, already breaks the silence. NaN compares
    // false with everything, so a kernel that only looked for samples at or above the threshold
    // would miss it. In "past the count" the loud sample is at index 999 and the count is 999, so
    // it must not influence the answer. A count of zero or below is silent.
    const Case cases[] = {
        {"just below everywhere", quiet, 1000, 1},
        {"one sample at the threshold", with(500, 1e-6f), 1000, 0},
        {"negative, at the threshold", with(3, -1e-6f), 1000, 0},
        {"in the last samples", with(999, 1e-6f), 1000, 0},
        {"past the count", with(999, 1.0f), 999, 1},
        {"NaN", with(17, std::numeric_limits<float>::quiet_NaN()), 1000, 0},
        {"empty", quiet, 0, 1},
        {"negative count", quiet, -5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csimd_is_silent_f32(c.samples.data(), c.count, threshold), c.silent);
    }
}

// ---- best species ----

struct Found {
    // Runs parallel to `scores`: entry i of both describes the same species, best first.
    std::vector<std::uint32_t> indices;
    std::vector<float> scores;

    // Compares the floats exactly, without a tolerance, so a kernel has to hand back the very
    // score it was given in its own precision.
    bool operator==(const Found&) const = default;
};

std::vector<std::uint16_t> halves(const std::vector<float>& values) {
    std::vector<std::uint16_t> h(values.size());
    csimd_f32_to_f16(values.data(), h.data(), static_cast<std::int64_t>(values.size()));
    return h;
}

// A kernel over scores given in single precision: the half kernel takes
// them rounded, and `stored` says what a score becomes in its precision.
struct Kernel {
    const char* name;
    float (*stored)(float);
    // A null mask allows every index; otherwise bit j % 64 of word j / 64 decides about index j.
    Found (*run)(const std::vector<float>&, std::int32_t count, const std::uint64_t* mask, std::int32_t k, float floor);
};

// Cuts both buffers to the number of entries the kernel reported, so unused entries never enter a
// comparison.
Found finish(int written, std::vector<std::uint32_t> indices, std::vector<float> scores) {
    indices.resize(static_cast<std::size_t>(written));
    scores.resize(static_cast<std::size_t>(written));
    return {std::move(indices), std::move(scores)};
}

// The order matters: other tests take `kernels[1]` as the half-precision kernel when they need a
// value rounded to half.
const Kernel kernels[] = {
    {"f32", [](float v) { return v; },
     [](const std::vector<float>& s, std::int32_t count, const std::uint64_t* mask, std::int32_t k, float floor) {
         // One entry more than k, with a negative k taken as 0, so the vectors are never empty and
         // `data()` points at real storage even for k = -2.
         std::vector<std::uint32_t> idx(static_cast<std::size_t>(std::max(k, 0)) + 1);
         std::vector<float> sc(idx.size());
         const int written = csimd_species_top_candidates_f32(s.data(), count, mask, k, idx.data(), sc.data(), floor);
         return finish(written, std::move(idx), std::move(sc));
     }},
    {"f16",
     [](float v) {
         // Goes to half and back. 0.1f, for instance, comes back as about 0.09998, so a score can
         // fall below a floor that it met in single precision.
         std::uint16_t h;
         float back;
         csimd_f32_to_f16(&v, &h, 1);
         csimd_f16_to_f32(&h, &back, 1);
         return back;
     },
     [](const std::vector<float>& s, std::int32_t count, const std::uint64_t* mask, std::int32_t k, float floor) {
         const auto h = halves(s);
         std::vector<std::uint32_t> idx(static_cast<std::size_t>(std::max(k, 0)) + 1);
         std::vector<float> sc(idx.size());
         const int written = csimd_species_top_candidates_f16(h.data(), count, mask, k, idx.data(), sc.data(), floor);
         return finish(written, std::move(idx), std::move(sc));
     }},
};

// Every allowed score at or above the floor, stably sorted by descending
// score, the first k.
Found plainLoop(const std::vector<float>& scores, std::int32_t count, const std::uint64_t* mask, std::int32_t k,
                float floor) {
    std::vector<std::uint32_t> candidates;
    for (std::int32_t j = 0; j < count; ++j) {
        // Index 69 reads bit 5 of word 1. Without a mask the shift is never evaluated.
        const bool allowed = !mask || ((mask[j / 64] >> (j % 64)) & 1u);
        // The comparison includes equality, and it is false for a NaN score, which is therefore
        // left out.
        if (allowed && floor <= scores[static_cast<std::size_t>(j)]) candidates.push_back(static_cast<std::uint32_t>(j));
    }
    // Candidates were collected by ascending index, and a stable sort keeps that order among equal
    // scores. This is what makes the lower index win a tie.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return scores[a] > scores[b]; });
    if (candidates.size() > static_cast<std::size_t>(std::max(k, 0))) candidates.resize(static_cast<std::size_t>(std::max(k, 0)));
    Found found{candidates, {}};
    for (auto j : candidates) found.scores.push_back(scores[j]);
    return found;
}

// Takes the values by copy, so the caller's scores stay in single precision for the next kernel.
std::vector<float> storedAs(const Kernel& kernel, std::vector<float> values) {
    for (auto& v : values) v = kernel.stored(v);
    return values;
}

TEST(SpeciesTopCandidates, OrderMaskAndFullList) {
    struct Case {
        const char* name;
        std::vector<float> scores;
        std::vector<std::uint64_t> mask;  // empty: none
        std::int32_t k;
        float floor;
        std::vector<std::uint32_t> indices;
    };
    // The mask ~0 ^ 8 clears bit 3 and so removes the best score, 0.9. With k = 5 and a full list,
    // a second 0.5 at index 5 does not displace the one at index 4, while 0.75 moves in between
    // 0.8 and 0.7 and pushes the 0.5 out. In the last case the first mask word allows nothing and
    // the second only index 64 + 5 = 69.
    const Case cases[] = {
        {"descending, ties by index", {0.3f, 0.3f, 0.05f, 0.9f}, {}, 5, 0.1f, {3, 0, 1}},
        {"masked out", {0.3f, 0.3f, 0.05f, 0.9f}, {~std::uint64_t(0) ^ 8u}, 5, 0.1f, {0, 1}},
        {"equal to the smallest of a full list", {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.5f}, {}, 5, 0.1f, {0, 1, 2, 3, 4}},
        {"above the smallest of a full list", {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.75f}, {}, 5, 0.1f, {0, 1, 5, 2, 3}},
        {"k of one keeps the first best", {0.5f, 0.75f, 0.75f, 0.25f}, {}, 1, 0.1f, {1}},
        {"mask past the first word", std::vector<float>(70, 0.5f), {0, 1u << 5}, 3, 0.1f, {69}},
    };
    for (const Kernel& kernel : kernels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kernel.name) + ": " + c.name);
            const auto found = kernel.run(c.scores, static_cast<std::int32_t>(c.scores.size()),
                                          c.mask.empty() ? nullptr : c.mask.data(), c.k, c.floor);
            EXPECT_EQ(found.indices, c.indices);
            std::vector<float> expected;
            // The expected scores are rounded the way the kernel stores them; 0.3f has no exact
            // half, so the plain value would not match there.
            for (auto j : c.indices) expected.push_back(kernel.stored(c.scores[j]));
            EXPECT_EQ(found.scores, expected);
        }
    }
}

TEST(SpeciesTopCandidates, AScoreAtTheFloorCounts) {
    // The floor has to be exact in half precision. With plain 0.1f, a score at the floor would be
    // rounded to about 0.09998 for the half kernel and fall below it.
    const float tenthAsHalf = kernels[1].stored(0.1f);
    for (const Kernel& kernel : kernels) {
        for (const float floor : {0.25f, 0.0f, tenthAsHalf}) {
            SCOPED_TRACE(std::string(kernel.name) + " " + std::to_string(floor));
            // One inside a whole block, one in the remainder.
            std::vector<float> scores(20, floor - 0.05f);
            scores[5] = floor;
            scores[19] = floor;
            const auto found = kernel.run(scores, 20, nullptr, 5, floor);
            EXPECT_EQ(found.indices, (std::vector<std::uint32_t>{5, 19}));
            EXPECT_EQ(found.scores, (std::vector<float>{floor, floor}));
        }
    }
}

TEST(SpeciesTopCandidates, NothingToDoWritesNothing) {
    const std::vector<float> scores{0.5f, 0.6f};
    const auto h = halves(scores);
    for (const auto& [count, k] : {std::pair{0, 3}, std::pair{2, 0}, std::pair{-1, 3}, std::pair{2, -2}}) {
        // The marker values show whether a kernel wrote anything although it returned 0. Both
        // kernels get the same buffers, so a stray write to the first entry by either one is
        // caught.
        std::uint32_t idx[3] = {77, 77, 77};
        float sc[3] = {7, 7, 7};
        EXPECT_EQ(csimd_species_top_candidates_f32(scores.data(), count, nullptr, k, idx, sc, 0.1f), 0);
        EXPECT_EQ(csimd_species_top_candidates_f16(h.data(), count, nullptr, k, idx, sc, 0.1f), 0);
        EXPECT_EQ(idx[0], 77u);
        EXPECT_EQ(sc[0], 7.0f);
    }
}

TEST(SpeciesTopCandidates, TheOnlyQualifyingScoreAnywhere) {
    // 11,560 scores: the length of one window's species list.
    for (const auto& [count, at] : {std::pair{11560, 11559}, std::pair{11557, 11556}, std::pair{11560, 0}}) {
        // The filler stays far below the floor of 0.1. The count 11557 is odd, so its last score
        // lies outside the whole blocks of any even block width.
        std::vector<float> scores(static_cast<std::size_t>(count), 1e-4f);
        scores[static_cast<std::size_t>(at)] = 0.5f;
        for (const Kernel& kernel : kernels) {
            SCOPED_TRACE(std::string(kernel.name) + " " + std::to_string(at));
            const auto found = kernel.run(scores, count, nullptr, 5, 0.1f);
            EXPECT_EQ(found.indices, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(at)}));
        }
    }
}

TEST(SpeciesTopCandidates, RandomRowsMatchAPlainLoop) {
    // A fixed seed keeps the generator's sequence the same from run to run, so a failing row can
    // be reached again.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> tiny(0.0f, 0.01f);
    std::uniform_int_distribution<int> eighth(0, 64);  // exact in half: ties happen
    std::uniform_int_distribution<std::int32_t> countOf(1, 300), kOf(1, 12);
    // Some of these floors are themselves multiples of 1/64, such as 0.25 = 16/64, so scores
    // exactly at the floor can occur.
    const float floors[] = {0.0f, 0.1f, 0.25f, 0.5f, kernels[1].stored(0.1f)};
    for (int row = 0; row < 1000; ++row) {
        const std::int32_t count = row % 50 == 0 ? 11560 : countOf(rng);
        std::vector<float> scores(static_cast<std::size_t>(count));
        // About one score in ten is a multiple of 1/64 and can pass the higher floors; the rest
        // stay under 0.01. The lists therefore range from partly filled to full.
        for (auto& s : scores) s = rng() % 10 == 0 ? float(eighth(rng)) / 64.0f : tiny(rng);
        // The extra word covers the remainder: 300 scores need 300 / 64 + 1 = 5 words. When the
        // count is a multiple of 64 it is merely spare.
        std::vector<std::uint64_t> mask(static_cast<std::size_t>(count / 64 + 1));
        for (auto& w : mask) w = (std::uint64_t(rng()) << 32) | rng();
        const std::uint64_t* useMask = row % 2 ? mask.data() : nullptr;
        const std::int32_t k = kOf(rng);
        const float floor = floors[static_cast<std::size_t>(row) % std::size(floors)];
        for (const Kernel& kernel : kernels) {
            SCOPED_TRACE(std::string(kernel.name) + " row " + std::to_string(row));
            // The reference works on scores already rounded to the kernel's precision. Otherwise
            // rounding could create ties or cross the floor in the half kernel alone.
            ASSERT_EQ(kernel.run(scores, count, useMask, k, floor),
                      plainLoop(storedAs(kernel, scores), count, useMask, k, floor));
        }
    }
}

}  // namespace
}  // namespace speciesKernelTests
