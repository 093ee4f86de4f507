/*
 * Checks how similar sounds are scored and ranked. The score blends the cosine of two vectors with
 * closeness in brightness, pitch, level and length, divided by the total weight. Ranking takes
 * either the index's own neighbours, when the weights are the defaults, or a blended pass that
 * looks up a record for each row. The fixture supplies a small index and a map of records, and the
 * tests remove records or cancel midway to reach the edge cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../Browsing/BrowsingRecords.hpp"
#include "VelkCore/Features/Search/Similarity/SimilarSounds.hpp"

using namespace velk;

namespace {

// Starts from the shared browsing record and sets the length, so records compared on another
// aspect have equal lengths by default.
SampleRecord record(std::int64_t id, double duration = 1) {
    auto r = test::browsingRecord(id);
    r.duration = duration;
    return r;
}

// Gives a record whose centroid may be absent, which is scored differently from a centroid of 0.
SampleRecord withCentroid(std::optional<double> hz) {
    auto r = record(2);
    r.centroidHz = hz;
    return r;
}

SampleRecord withPitch(std::optional<double> hz) {
    auto r = record(2);
    r.pitchHz = hz;
    return r;
}

SampleRecord withLevel(std::optional<double> loudness, std::optional<double> crest) {
    auto r = record(2);
    r.loudnessDB = loudness;
    r.crestDB = crest;
    return r;
}

// Takes a pointer to a weight member and makes that the one aspect set to 1. Overall is set to 0
// so that the cosine stays out of the blend.
SimilarSoundsWeights only(double SimilarSoundsWeights::*aspect) {
    SimilarSoundsWeights w{.overall = 0};
    w.*aspect = 1;
    return w;
}

struct ScoreCase {
    const char* name;
    float cosine;
    SampleRecord reference;
    SampleRecord other;
    SimilarSoundsWeights weights;
    float expected;
};

TEST(SimilarSoundsScore, BlendsEachAspectAsWeighted) {
    const auto brightness = only(&SimilarSoundsWeights::brightness);
    const auto pitch = only(&SimilarSoundsWeights::pitch);
    const auto level = only(&SimilarSoundsWeights::level);
    const auto length = only(&SimilarSoundsWeights::length);
    // Brightness falls by half per octave, and length by a third per doubling. Pitch ignores
    // octaves and reaches 0 at 6 semitones: a fifth below is 7, which wraps to 5 and gives 1 -
    // 5/6. An aspect missing in the reference scores a neutral 0.5, but one missing in the other
    // sound scores 0. With overall 1, brightness 1 and pitch -1, the sum 0.8 + 1 is divided by 1,
    // so a score can exceed 1.
    const std::vector<ScoreCase> cases = {
        {"octave darker", 0.9f, withCentroid(2000), withCentroid(1000), brightness, 0.5f},
        {"two octaves darker", 0.9f, withCentroid(2000), withCentroid(500), brightness, 0.0f},
        {"other has no centroid", 0.9f, withCentroid(2000), withCentroid(std::nullopt), brightness, 0.0f},
        {"reference has no centroid", 0.9f, withCentroid(std::nullopt), withCentroid(1000), brightness, 0.5f},
        {"non-positive centroid", 0.9f, withCentroid(0), withCentroid(1000), brightness, 0.0f},
        {"octave apart", 0.1f, withPitch(440), withPitch(220), pitch, 1.0f},
        {"tritone", 0.1f, withPitch(440), withPitch(440 * std::pow(2.0, 6.0 / 12)), pitch, 0.0f},
        {"a fifth below wraps to a fourth", 0.1f, withPitch(440), withPitch(440 / std::pow(2.0, 7.0 / 12)), pitch,
         1.0f - 5.0f / 6.0f},
        {"reference unpitched", 0.1f, withPitch(0), withPitch(220), pitch, 0.5f},
        {"other unpitched", 0.1f, withPitch(440), withPitch(std::nullopt), pitch, 0.0f},
        {"level halfway", 0, withLevel(-10, 10), withLevel(-20, 17.5), level, 0.5f},
        {"reference loudness unknown", 0, withLevel(std::nullopt, 10), withLevel(-20, 10), level, 0.5f},
        {"crest unknown", 0, withLevel(-10, std::nullopt), withLevel(-10, 10), level, 0.0f},
        {"twice as long", 0, record(2, 1), record(2, 2), length, 1.0f - 1.0f / 3.0f},
        {"zero length", 0, record(2, 0), record(2, 2), length, 0.5f},
        {"all weights zero keep a negative cosine", -0.3f, withCentroid(2000), withCentroid(500),
         SimilarSoundsWeights{.overall = 0}, -0.3f},
        {"negative cosine counts as nothing", -0.8f, record(2, 1), record(2, 2),
         SimilarSoundsWeights{.overall = 1, .length = 1}, (1.0f - 1.0f / 3.0f) / 2},
        {"NaN cosine counts as nothing", NAN, record(2, 1), record(2, 1), SimilarSoundsWeights{.overall = 1, .length = 1},
         0.5f},
        {"negative weight counts only in the total", 0.8f, withCentroid(2000), withCentroid(2000),
         SimilarSoundsWeights{.overall = 1, .brightness = 1, .pitch = -1}, 1.8f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SimilarSounds::score(c.cosine, c.reference, c.other, c.weights), c.expected, 1e-5) << c.name;
}

// Row r holds sample 10 + r; vectors are 2-wide so cosines are easy to read.
class SimilarSoundsRankTest : public testing::Test {
protected:
    // The reference vector is {1, 0}, so its dot product with a row is simply that row's first
    // value: 0.6, 0.9, -1 and 0.6 for rows 1 to 4.
    SimilarSoundsRankTest()
        : index({10, 11, 12, 13, 14},
                std::vector<float>{1, 0,  // reference
                                   0.6f, 0.8f, 0.9f, 0.1f, -1, 0, 0.6f, 0.8f},
                2) {
        // Records come first because the lines below use at, which throws for an id that is not
        // there. Sample 13 keeps no centroid of its own here, and 14 shares 1000 with 11 to make a
        // tie.
        for (std::int64_t id = 10; id <= 14; ++id) records.emplace(id, record(id));
        records.at(10).centroidHz = 2000;
        records.at(11).centroidHz = 1000;
        records.at(12).centroidHz = 500;
        records.at(14).centroidHz = 1000;
    }

    // Hands out pointers into the records map, or null for an id without a record. The function
    // captures the fixture, so it sees later erasures and must not outlive it.
    SimilarSounds::Lookup lookup() const {
        return [this](std::int64_t id) -> const SampleRecord* {
            const auto found = records.find(id);
            return found == records.end() ? nullptr : &found->second;
        };
    }

    // Ranks against sample 10, which must therefore have a record. The default limit of 10 is more
    // than the four other rows.
    std::vector<VectorIndex::Neighbor> rank(const SimilarSoundsWeights& weights, std::int64_t limit = 10,
                                            SimilarSounds::CancelQuestion canceled = {}) const {
        return SimilarSounds::rank(records.at(10), index, weights, limit, canceled, lookup());
    }

    VectorIndex index;
    std::map<std::int64_t, SampleRecord> records;
};

TEST_F(SimilarSoundsRankTest, DefaultWeightsAreTheIndexNeighboursWithoutLookups) {
    records.clear();  // no records at all: the default path never asks
    // Built apart from the fixture, since the rank helper would throw on the emptied map.
    const auto reference = record(10);
    const auto ranked = SimilarSounds::rank(reference, index, {}, 3, {}, lookup());
    // The last argument leaves out row 0, the reference itself, which would otherwise come first.
    EXPECT_EQ(ranked, index.topK({1, 0}, 3, 0));
    EXPECT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked.front().row, 2);
}

TEST_F(SimilarSoundsRankTest, BlendedRanksLeaveOutRowsWithoutRecordsAndBreakTiesByRow) {
    records.erase(13);
    const auto ranked = rank(only(&SimilarSoundsWeights::brightness));
    // Rows 1 and 4 tie at 0.5 and keep ascending order; row 3 has no record.
    const std::vector<VectorIndex::Neighbor> expected = {{1, 0.5f}, {4, 0.5f}, {2, 0.0f}};
    EXPECT_EQ(ranked, expected);
    EXPECT_EQ(rank(only(&SimilarSoundsWeights::brightness), 2).size(), 2u);

    // All weights 0: the raw cosine, negatives kept, still only rows with records.
    records.emplace(13, record(13));
    const auto raw = rank(SimilarSoundsWeights{.overall = 0});
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_FLOAT_EQ(raw.back().score, -1.0f);
    EXPECT_EQ(raw.back().row, 3);
}

TEST_F(SimilarSoundsRankTest, UnknownReferenceOrCancellationGiveNothing) {
    const auto stranger = record(99);
    EXPECT_TRUE(SimilarSounds::rank(stranger, index, {}, 10, {}, lookup()).empty());
    // Sample 99 has a record but no row in the index; the default path and the blended path both
    // give an empty list.
    EXPECT_TRUE(SimilarSounds::rank(stranger, index, only(&SimilarSoundsWeights::pitch), 10, {}, lookup()).empty());

    // Cancelled at every point a ranking asks: the first answer, mid-loop, after.
    for (int stopAt = 1; stopAt <= 8; ++stopAt) {
        int asked = 0;
        // Answers yes from the question numbered stopAt onwards. The result must be empty even for
        // 8, so a blended ranking over these rows has to ask at least 8 times.
        const auto ranked = rank(only(&SimilarSoundsWeights::brightness), 10, [&] { return ++asked >= stopAt; });
        EXPECT_TRUE(ranked.empty()) << stopAt;
    }
    int asked = 0;
    // The default path must ask at least twice as well: the first answer is no, the second is yes,
    // and the neighbours are dropped.
    EXPECT_TRUE(rank({}, 10, [&] { return ++asked >= 2; }).empty());
}

}  // namespace
