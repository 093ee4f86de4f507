/*
 * Checks the search over timed segments of recordings, from raw rows to one best match per sample,
 * and the merge of those matches into a ranked hit list. SegmentIndex takes parallel rows of id,
 * time span, vector and sound code; a query scores the rows, and the best row of a sample gives
 * its span, score and sound. User corrections can replace the detected sound. SegmentMerge then
 * raises existing hits or lets in new ones, within a limit.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Search/SegmentIndex.hpp"

namespace velk {
namespace {

// Rows in recording order: 1 has three segments, 2 has two, 3 has one.
struct Rows {
    std::vector<std::int64_t> ids{1, 1, 1, 2, 2, 3};
    std::vector<TimeSpan> spans{{10, 11}, {11.4, 12}, {20, 21}, {0, 1}, {5, 6}, {0, 2}};
    std::vector<float> values{0.9f, 0, 0.9f, 0, 0.2f, 0, 0.5f, 0, 0.7f, 0, 0.1f, 0};
    // Codes index into sounds: 0 is Birds and 1 is Wind. 255 marks a segment without a sound,
    // which is why sample 2 matches with none.
    std::vector<std::uint8_t> codes{0, 0, 1, 255, 255, 0};
    std::vector<std::string> sounds{"Birds", "Wind"};

    // Builds an index with the rows in the given order. All four lists are rearranged together,
    // and two values move with each row because the vectors are 2 wide.
    SegmentIndex make(const std::vector<std::size_t>& order) const {
        Rows out;
        // A new Rows starts with the six default rows, so without clearing them the index would
        // hold those as well.
        out.ids.clear(), out.spans.clear(), out.values.clear(), out.codes.clear();
        for (auto r : order) {
            out.ids.push_back(ids[r]);
            out.spans.push_back(spans[r]);
            out.values.insert(out.values.end(), values.begin() + 2 * r, values.begin() + 2 * r + 2);
            out.codes.push_back(codes[r]);
        }
        return SegmentIndex(out.ids, out.spans, out.values, 2, out.codes, sounds);
    }
};

TEST(SegmentIndexTest, GroupedAndShuffledRowsGiveOneMap) {
    const Rows rows;
    const auto grouped = rows.make({0, 1, 2, 3, 4, 5});
    // The ids now run 2, 1, 3, 1, 2, 1, so a sample's rows are no longer adjacent and hasGroups is
    // false. Row 0 still precedes row 2, which keeps the tie at 0.9 the same.
    const auto shuffled = rows.make({3, 0, 5, 1, 4, 2});
    EXPECT_TRUE(grouped.hasGroups());
    EXPECT_FALSE(shuffled.hasGroups());
    const std::vector<float> query{1, 0};
    const auto a = grouped.bestMatches(query, std::nullopt, SoundCorrections::none());
    ASSERT_EQ(a.size(), 3u);
    // Equal best scores: the earlier row; detections 0.4 s apart merge.
    EXPECT_EQ(a.at(1), (SegmentMatch{10, 11, 0.9f, "Birds", {{10, 12}}}));
    EXPECT_EQ(a.at(2), (SegmentMatch{5, 6, 0.7f, std::nullopt, {}}));
    EXPECT_EQ(shuffled.bestMatches(query, std::nullopt, SoundCorrections::none()), a);
    EXPECT_EQ(grouped.bestMatchesInterleaved(query, std::nullopt, SoundCorrections::none()), a);

    // The second argument names a sample to leave out of the result.
    const auto without = grouped.bestMatches(query, 1, SoundCorrections::none());
    EXPECT_FALSE(without.contains(1));
    // A query of 3 values does not fit vectors of width 2 and gives no matches.
    EXPECT_TRUE(grouped.bestMatches(std::vector<float>{1, 0, 0}, std::nullopt, SoundCorrections::none()).empty());
}

TEST(SegmentIndexTest, SeveralQueriesTakeTheBestAndTheLowerQueryOnTies) {
    // Row 0 scores 1 by query 1; row 1 scores 1 by query 0: row 1 wins.
    const SegmentIndex index({7, 7}, {{0, 1}, {2, 3}}, std::vector<float>{0, 1, 1, 0}, 2, {}, {});
    // The third query has the wrong width; it is passed over without spoiling the other two.
    const std::vector<std::vector<float>> queries{{1, 0}, {0, 1}, {1, 2, 3}};
    const auto matches = index.bestMatches(queries, std::nullopt, SoundCorrections::none());
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches.at(7).start, 2);
    EXPECT_EQ(matches.at(7).score, 1.0f);
}

TEST(SegmentIndexTest, ARejectedDetectionTakesTheUsersTag) {
    const Rows rows;
    SoundCorrections corrections;
    // 9-12 covers the merged Birds detection at 10-12. Rejecting it changes the sound and its
    // spans, while the best segment and its score stay.
    corrections.dismissed[1]["Birds"] = {{9, 12}};
    corrections.manual[1]["Insects"] = {{10.5, 11.5}, {30, 31}};
    corrections.durations[1] = 60;
    const auto matches = rows.make({0, 1, 2, 3, 4, 5}).bestMatches(std::vector<float>{1, 0}, std::nullopt, corrections);
    // Insects is not among the index's sounds: no detections, only the tags.
    EXPECT_EQ(matches.at(1), (SegmentMatch{10, 11, 0.9f, "Insects", {{10.5, 11.5}, {30, 31}}}));
}

TEST(SegmentMergeTest, RaisesHitsAndAddsMatchesAboveTheLastHit) {
    const std::vector<TextHit> hits{{1, 0.5f, {}}, {2, 0.4f, {}}, {3, 0.30f, {}}};
    const SegmentMatch raise{0, 1, 0.6f, std::nullopt, {}};
    const SegmentMatch tie{0, 1, 0.30f, std::nullopt, {}};
    const SegmentMatch above{0, 1, 0.31f, std::nullopt, {}};

    // Sample 2 rises from 0.4 to 0.6 and overtakes sample 1. Sample 8 only equals the last hit's
    // 0.30, which is not enough to enter.
    auto merged = SegmentMerge::merge(hits, {{2, raise}, {8, tie}}, 3);
    EXPECT_EQ(merged, (std::vector<TextHit>{{2, 0.6f, raise}, {1, 0.5f, {}}, {3, 0.30f, {}}}));

    // 0.31 beats the last hit, so sample 8 enters and sample 3 drops out to keep the limit of 3.
    merged = SegmentMerge::merge(hits, {{8, above}}, 3);
    EXPECT_EQ(merged, (std::vector<TextHit>{{1, 0.5f, {}}, {2, 0.4f, {}}, {8, 0.31f, above}}));

    EXPECT_TRUE(SegmentMerge::merge(hits, {{8, above}}, 0).empty());
    EXPECT_EQ(SegmentMerge::merge(hits, {}, 3), hits);
}

}  // namespace
}  // namespace velk
