/*
 * Checks the value records used around indexing: which span of a file a match shows, how lengths
 * are worked out, when records are equal or hash alike, and how an index result holds success or
 * failure. The records are built directly in the tests. The first SegmentMatch test changes one
 * object step by step, so its checks depend on their order.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "VelkCore/Model/Records/IndexRecords.hpp"

using namespace velk;

TEST(SegmentMatch, BestShownWithASound) {
    SegmentMatch match{12.0, 13.0, 0.9f, "Birds", {{10, 15}, {30, 32}}};
    // 12 lies inside the timestamp 10 to 15, so the match's own span is shown. With two timestamps
    // stored, one counts as hidden.
    EXPECT_EQ(match.bestShown(), (TimeSpan{12.0, 13.0}));
    EXPECT_TRUE(match.canExpand());
    EXPECT_EQ(match.hiddenTimestamps(), 1);

    // 20 lies in neither timestamp, so a timestamp now replaces the match's own span.
    match.start = 20.0;
    EXPECT_EQ(match.bestShown(), (TimeSpan{10, 15}));

    // A start on a timestamp's end is not inside it.
    match.start = 15.0;
    EXPECT_EQ(match.bestShown(), (TimeSpan{10, 15}));

    // The sound's name is still set here. A sound without timestamps gives no span, unlike a match
    // without a sound, which shows itself.
    match.timestamps.clear();
    EXPECT_EQ(match.bestShown(), std::nullopt);
    EXPECT_FALSE(match.canExpand());
    EXPECT_EQ(match.hiddenTimestamps(), 0);
}

TEST(SegmentMatch, BestShownWithoutASoundIsTheMatchItself) {
    const SegmentMatch match{40.0, 41.0, 0.5f, std::nullopt, {}};
    EXPECT_EQ(match.bestShown(), (TimeSpan{40.0, 41.0}));
}

TEST(TimeSpan, LengthMayBeNegative) {
    // Length is end minus start, 3 - 5 = -2, with no swap or clamp for reversed ends.
    EXPECT_EQ((TimeSpan{5, 3}).length(), -2);
    EXPECT_EQ((SegmentEmbedding{1, 4, {}}).length(), 3);
}

TEST(IndexRecords, EqualityAndHashCoverEveryField) {
    const ScannedFile file{"a/b.wav", 10, 1.5, std::nullopt};
    ScannedFile withID = file;
    // An ID of 0 is a stored value and must differ from no ID, both in equality and in the hash.
    withID.fileID = 0;
    EXPECT_NE(file, withID);
    EXPECT_NE(std::hash<ScannedFile>{}(file), std::hash<ScannedFile>{}(withID));

    const RootRecord root{1, "/music", false, std::nullopt, std::nullopt};
    std::vector<RootRecord> roots(5, root);
    roots[0].id = 2;
    roots[1].path = "/other";
    roots[2].isTransient = true;
    roots[3].volumeID = "UUID";
    roots[4].relativePath = "music";
    std::unordered_set<RootRecord> set{root};
    for (const auto& changed : roots) {
        EXPECT_NE(changed, root);
        EXPECT_TRUE(set.insert(changed).second);
    }

    EXPECT_NE((FileCue{10, "a"}), (FileCue{10, "b"}));
    EXPECT_NE((CuePoint{1, 2, 3, ""}), (CuePoint{1, 2, 4, ""}));
    EXPECT_NE((SegmentEmbedding{0, 1, {1, 2}}), (SegmentEmbedding{0, 1, {1, 2, 0}}));
}

TEST(IndexRecords, IndexResultCarriesEitherOutcome) {
    const IndexResult failed = IndexFailure{7, "The file could not be read."};
    ASSERT_TRUE(std::holds_alternative<IndexFailure>(failed));
    EXPECT_EQ(std::get<IndexFailure>(failed).id, 7);
    const IndexResult done = IndexSuccess{IndexedSample{
        8, 1.0, 48000, 2, {0.5f}, std::nullopt, "m1", {}, std::nullopt, {}, GeoPoint::make(1, 2), std::nullopt, true}};
    EXPECT_EQ(std::get<IndexSuccess>(done).sample.location->longitude(), 2);
}
