// The nearest rows of the built-in embedder's vectors, whose lengths differ by
// five orders of magnitude on real sounds, come by direction; the listening
// model's unit vectors keep their plain dot product.

#include <gtest/gtest.h>

#include <csimd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TestSupport/Cosine.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"

namespace velk {
namespace {

using Scoring = VectorIndex::Scoring;
using Neighbor = VectorIndex::Neighbor;

// The directions in the kit must have this many values, because the flat arrays are cut into rows
// by it.
constexpr std::int64_t kitWidth = 8;

// Built-in-like vectors: every sound shares the negative band levels, and
// the length follows loudness and length.
struct DrumSound {
    // A stored row is direction times length. The directions are not unit vectors, so length is a
    // factor and not the row's norm: the quiet kick's direction alone has a norm of about 1.71.
    const char* name;
    float length;
    std::vector<float> direction;
};

const std::vector<DrumSound>& drumKit() {
    // The position in this list is the row number in the index, and rows that tie are expected in
    // this order.
    static const std::vector<DrumSound> sounds{
        {"quiet kick", 0.001f, {-1, -1, -0.2f, -0.1f, 0.9f, 0.1f, 0, 0.2f}},
        {"other quiet kick", 0.002f, {-1, -0.9f, -0.25f, -0.1f, 0.8f, 0.15f, 0, 0.2f}},
        {"loud cymbal", 16, {-0.3f, -0.2f, -0.9f, -1, 0.1f, 0.2f, 0.9f, 0.1f}},
        {"silence", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"snare", 4, {-0.6f, -0.6f, -0.6f, -0.5f, 0.5f, 0.3f, 0.4f, 0.1f}},
        {"reversed kick", 2, {1, 1, 0.2f, 0.1f, -0.9f, -0.1f, 0, -0.2f}},
    };
    return sounds;
}

std::vector<float> flatKit() {
    std::vector<float> flat;
    for (const auto& sound : drumKit())
        for (float v : sound.direction) flat.push_back(v * sound.length);
    return flat;
}

std::vector<std::uint16_t> kitHalves(const std::vector<float>& values) {
    std::vector<std::uint16_t> out(values.size());
    csimd_f32_to_f16_portable(values.data(), out.data(), static_cast<std::int64_t>(values.size()));
    return out;
}

std::vector<float> kitWidened(const std::vector<std::uint16_t>& values) {
    std::vector<float> out(values.size());
    csimd_f16_to_f32_portable(values.data(), out.data(), static_cast<std::int64_t>(values.size()));
    return out;
}

// The kit, then `fillers` silent rows: enough of them take the chunked,
// fused top-k.
VectorIndex kitIndex(bool halfFloats, std::int64_t fillers, Scoring scoring) {
    std::vector<float> flat = flatKit();
    flat.resize(flat.size() + static_cast<std::size_t>(fillers * kitWidth), 0.0f);
    // Ids start at 100, above the row numbers that the ranking checks expect, so a result that
    // mixed up id and row would not match.
    std::vector<std::int64_t> ids(flat.size() / kitWidth);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = 100 + static_cast<std::int64_t>(i);
    if (halfFloats) return VectorIndex(ids, kitHalves(flat), kitWidth, scoring);
    return VectorIndex(ids, flat, kitWidth, scoring);
}

double referenceCosine(const float* a, const float* b) { return test::cosineOf(a, b, kitWidth); }

std::int64_t kitRowOf(const std::string& name) {
    const auto& kit = drumKit();
    for (std::size_t i = 0; i < kit.size(); ++i)
        if (name == kit[i].name) return static_cast<std::int64_t>(i);
    // An unknown name marks the test as failed but does not stop it: the caller goes on with row
    // -1.
    ADD_FAILURE() << name;
    return -1;
}

TEST(NearestByDirection, EachVersionHasOneRule) {
    struct Case {
        std::string version;
        Scoring scoring;
    };
    const std::vector<Case> cases{
        {HandcraftedEmbedder().version(), Scoring::cosine},
        {"handcrafted-v1", Scoring::cosine},
        {ClapEmbedder::versionTag(), Scoring::dotProduct},
        {"", Scoring::dotProduct},
    };
    for (const auto& c : cases) EXPECT_EQ(VectorIndex::scoringFor(c.version), c.scoring) << c.version;
}

TEST(NearestByDirection, QuietSoundsFindTheirKindNotTheLoudest) {
    struct Case {
        const char* name;
        bool halfFloats;
        std::int64_t fillers;  // 8192 rows and more take the fused top-k
    };
    // The fused cases hold 6 + 9000 = 9006 rows, the others just the 6 of the kit, so both ways of
    // selecting run with both number formats.
    const std::vector<Case> cases{
        {"half floats", true, 0},
        {"single precision", false, 0},
        {"half floats, fused", true, 9000},
        {"single precision, fused", false, 9000},
    };
    const auto kit = drumKit();
    const auto kitRows = static_cast<std::int64_t>(kit.size());
    const std::int64_t quietKick = kitRowOf("quiet kick");
    const std::int64_t silence = kitRowOf("silence");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the quiet kick, the product with the loud cymbal is 0.91 * 0.001 * 16 = 0.0146,
        // against 2.735 * 0.001 * 0.002 = 0.0000055 with the other quiet kick: length outweighs
        // direction.
        const VectorIndex dots = kitIndex(c.halfFloats, c.fillers, Scoring::dotProduct);
        const VectorIndex cosines = kitIndex(c.halfFloats, c.fillers, Scoring::cosine);
        // The expected cosines are worked out from the rows as the index gives them back, so
        // rounding to half floats enters both sides of the comparison.
        const std::vector<float> stored = dots.vectors();

        // The fault: by the bare dot product the loud cymbal is every
        // sound's nearest.
        EXPECT_EQ(dots.similar(quietKick, 1).at(0).row, kitRowOf("loud cymbal"));

        // Nine results reach past the kit: a sound with a direction gets the four others that have
        // one, then silence, then four fillers. Without fillers there are just five other rows.
        const std::int64_t limit = kitRows + 3;
        for (std::int64_t query = 0; query < kitRows; ++query) {
            SCOPED_TRACE(kit[static_cast<std::size_t>(query)].name);
            const auto near = cosines.similar(query, limit);
            ASSERT_EQ(near.size(), static_cast<std::size_t>(std::min(limit, cosines.count() - 1)));
            // similar must equal topK on the row's own vector with that row left out.
            EXPECT_EQ(near, cosines.topK(cosines.vector(query), limit, query));
            // A query of any length ranks alike.
            std::vector<float> louder = cosines.vector(query);
            for (float& v : louder) v *= 1000;
            const auto fromLouder = cosines.topK(louder, limit, query);
            ASSERT_EQ(fromLouder.size(), near.size());
            for (std::size_t i = 0; i < near.size(); ++i) {
                EXPECT_EQ(fromLouder[i].row, near[i].row) << i;
                EXPECT_NEAR(fromLouder[i].score, near[i].score, 1e-6) << i;
            }

            std::vector<std::int64_t> expected;
            for (std::int64_t row = 0; row < kitRows; ++row)
                if (row != query && row != silence) expected.push_back(row);
            const float* q = stored.data() + query * kitWidth;
            // The final order is not by score alone: for the quiet kick, the reversed kick scores
            // about -1 and still precedes silence, which scores 0. Rows of no length are therefore
            // kept out of this sort and appended after it.
            std::stable_sort(expected.begin(), expected.end(), [&](std::int64_t a, std::int64_t b) {
                return referenceCosine(q, stored.data() + a * kitWidth) > referenceCosine(q, stored.data() + b * kitWidth);
            });
            if (query == silence) {
                // No direction: every other sound scores 0, in row order.
                std::sort(expected.begin(), expected.end());
            }
            // Rows of no length come last, in row order.
            for (std::int64_t row = 0; row < kitRows + c.fillers && expected.size() < near.size(); ++row)
                if (row != query && (row == silence || row >= kitRows)) expected.push_back(row);
            for (std::size_t i = 0; i < near.size(); ++i) {
                EXPECT_EQ(near[i].row, expected[i]) << i;
                // Dividing by a length of zero would give NaN, and rounding could carry a cosine
                // just past 1, so the range is checked without tolerance.
                EXPECT_FALSE(std::isnan(near[i].score));
                EXPECT_GE(near[i].score, -1.0f);
                EXPECT_LE(near[i].score, 1.0f);
                const double want = referenceCosine(q, stored.data() + near[i].row * kitWidth);
                EXPECT_NEAR(near[i].score, want, 1e-5) << i;
            }
        }
        // The cosine of the two quiet kicks is about 0.997, against 0.81 for the snare and 0.32
        // for the loud cymbal.
        EXPECT_EQ(cosines.similar(quietKick, 1).at(0).row, kitRowOf("other quiet kick"));
        // The snare's cosine with the reversed kick is about -0.81, so a last score of 0 shows
        // that a row of no length stands behind a negative one.
        EXPECT_EQ(cosines.similar(kitRowOf("snare"), limit).back().score, 0.0f);

        // Every score of a row of no length is 0, never not a number.
        const auto all = cosines.scores(cosines.vector(quietKick));
        ASSERT_EQ(all.size(), static_cast<std::size_t>(kitRows + c.fillers));
        EXPECT_EQ(all[static_cast<std::size_t>(silence)], 0.0f);
        for (std::size_t row = static_cast<std::size_t>(kitRows); row < all.size(); ++row) ASSERT_EQ(all[row], 0.0f);
        // The reversed kick has the quiet kick's direction negated, so the cosine is -1 up to
        // rounding.
        EXPECT_LT(all[static_cast<std::size_t>(kitRowOf("reversed kick"))], -0.9f);
        for (float score : cosines.scores(std::vector<float>(kitWidth, 0.0f))) ASSERT_EQ(score, 0.0f);
    }
}

TEST(NearestByDirection, ListeningModelRowsRankAsTheirDotProducts) {
    // Unit rows of the listening model in half floats, as the library stores them.
    const std::vector<std::string> versions{ClapEmbedder::versionTag(), "laion-clap-htsat-v1"};
    // The sizes lie on either side of 8192 rows, so the plain and the fused top-k are both
    // compared.
    for (std::int64_t rows : {300, 9000}) {
        SCOPED_TRACE(rows);
        std::mt19937 random(5);
        std::normal_distribution<float> normal;
        std::vector<float> flat(static_cast<std::size_t>(rows * kitWidth));
        for (std::int64_t r = 0; r < rows; ++r) {
            double squares = 0;
            for (std::int64_t i = 0; i < kitWidth; ++i) {
                const float v = normal(random);
                flat[static_cast<std::size_t>(r * kitWidth + i)] = v;
                squares += double(v) * v;
            }
            for (std::int64_t i = 0; i < kitWidth; ++i)
                flat[static_cast<std::size_t>(r * kitWidth + i)] /= static_cast<float>(std::sqrt(squares));
        }
        const auto stored = kitHalves(flat);
        std::vector<std::int64_t> ids(static_cast<std::size_t>(rows));
        for (std::int64_t r = 0; r < rows; ++r) ids[static_cast<std::size_t>(r)] = 7 + r;
        for (const auto& version : versions) {
            SCOPED_TRACE(version);
            const VectorIndex index(ids, stored, kitWidth, VectorIndex::scoringFor(version));
            EXPECT_EQ(index.scoring(), Scoring::dotProduct);
            for (std::int64_t query : {std::int64_t{0}, rows / 2, rows - 1}) {
                const auto q = kitWidened(std::vector<std::uint16_t>(stored.begin() + query * kitWidth,
                                                                  stored.begin() + (query + 1) * kitWidth));
                std::vector<float> dots(static_cast<std::size_t>(rows));
                csimd_dot_f16_rows(stored.data(), rows, kitWidth, q.data(), dots.data());
                const auto scores = index.scores(q);
                ASSERT_EQ(scores.size(), dots.size());
                // Rounded to half floats, the rows are no longer exactly of unit length, so
                // dividing by their lengths would alter scores. Equal bits show that the scores
                // are left as plain products.
                for (std::size_t r = 0; r < dots.size(); ++r)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(scores[r]), std::bit_cast<std::uint32_t>(dots[r])) << r;
                // Same ids, same scores, same order as selecting the bare dot products.
                EXPECT_EQ(index.similar(query, 50), VectorIndex::select(dots, 50, query));
                // No row is excluded here, so the query's own row can be among the results. The
                // limit of 2049 is more than the smaller index holds and only part of the larger
                // one.
                EXPECT_EQ(index.topK(q, 2049), VectorIndex::select(dots, 2049));
            }
        }
    }
}

}  // namespace
}  // namespace velk
