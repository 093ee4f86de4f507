/*
 * Checks how stored sound tags and rejections become a SoundCorrections value, and how that value
 * ranks tags against a time span. The first test goes through the database: rows are written with
 * the store's tag methods or plain SQL, then read back in one call. The second fills the map by
 * hand, so its ranking does not depend on storage.
 */
#include <gtest/gtest.h>

#include "ReadTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SoundCorrections.hpp"

using namespace velk;

namespace {

using Tag = SoundCorrections::OverlappingTag;

class CorrectionsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    CorrectionsTest() {
        addRoot(1, "/lib");
        for (std::int64_t id = 1; id <= 3; ++id) addSample({.id = id});
        // Recording 3 keeps no duration, so the durations map must leave it out.
        db().run("UPDATE samples SET duration = 60 WHERE id IN (1, 2)");
    }
};

}  // namespace

TEST_F(CorrectionsTest, LoadsEveryTagAndRejectionByRecordingAndSound) {
    EXPECT_EQ(store->soundTags().soundCorrections(), SoundCorrections::none());
    EXPECT_TRUE(store->soundTags().soundCorrections().isEmpty());

    // The later span goes in first, so the expected order 5, 20 shows sorting by start, not by
    // insertion.
    store->soundTags().addSoundTag(1, "Rain", 20, 30);
    store->soundTags().addSoundTag(1, "Rain", 5, 8);
    store->soundTags().addSoundTag(1, "Birds", 1, 2);
    store->soundTags().dismissSoundSpan(2, "Dog", {3, 4});
    store->soundTags().dismissSoundSpan(3, "Dog", {1, 2});  // length unknown
    db().run("INSERT INTO sound_tags(sample_id, sound, start, end) VALUES(99, 'Bird', 0, 1)");  // no sample row

    const auto corrections = store->soundTags().soundCorrections();
    EXPECT_FALSE(corrections.isEmpty());
    EXPECT_EQ(corrections.manualSpans("Rain", 1), (std::vector<TimeSpan>{{5, 8}, {20, 30}}));
    EXPECT_EQ(corrections.manualSpans(std::nullopt, 1), std::vector<TimeSpan>{});
    EXPECT_EQ(corrections.manualSpans("Dog", 1), std::vector<TimeSpan>{});
    EXPECT_EQ(corrections.dismissedSpans("Dog", 3), (std::vector<TimeSpan>{{1, 2}}));
    // Only recording 1 counts: 2 and 3 have rejections but no tags, and the row for 99 is dropped.
    EXPECT_EQ(corrections.manual.size(), 1u);
    EXPECT_EQ(corrections.durations, (std::unordered_map<std::int64_t, double>{{1, 60}, {2, 60}}));
}

TEST_F(CorrectionsTest, OverlappingTagsByOverlapThenStartThenName) {
    SoundCorrections corrections;
    corrections.manual[1]["A"] = {{0, 5}};
    corrections.manual[1]["B"] = {{2, 9}};
    corrections.manual[2]["Rain"] = {{10, 20}};
    corrections.manual[3]["Wind"] = {{4, 6}};
    corrections.manual[3]["Bird"] = {{4, 6}};
    corrections.manual[3]["Cat"] = {{3, 5}};

    // Within 3 to 8, B covers 5 seconds and A covers 2, so B leads despite its later start.
    EXPECT_EQ(corrections.overlappingTags(1, {3, 8}), (std::vector<Tag>{{"B", {2, 9}}, {"A", {0, 5}}}));
    EXPECT_EQ(corrections.overlappingTags(2, {20, 30}), std::vector<Tag>{});  // touching only
    EXPECT_EQ(corrections.overlappingTags(2, {19.5, 30}), (std::vector<Tag>{{"Rain", {10, 20}}}));
    // All three overlap by 1 second. Cat starts earliest, and Bird and Wind tie on start, so the
    // name decides.
    EXPECT_EQ(corrections.overlappingTags(3, {4, 5}),
              (std::vector<Tag>{{"Cat", {3, 5}}, {"Bird", {4, 6}}, {"Wind", {4, 6}}}));
    EXPECT_EQ(corrections.overlappingTags(9, {0, 100}), std::vector<Tag>{});
}
