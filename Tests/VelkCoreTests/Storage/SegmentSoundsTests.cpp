/*
 * Segments are labelled with sounds by a small fixed classifier, and the stored labels are then
 * merged with a user's tags and rejections into occurrences. The labelling tests write recordings
 * with segments, run LibraryLabelling over the store and compare the segment_sounds rows with the
 * sounds_state entry in meta. That entry joins a version tag, the number of segments and the
 * newest indexing time, and labels count as stale when it no longer matches the library. The
 * occurrence tests put detections in by hand, so they do not depend on the classifier.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryLabelling.hpp"
#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegmentSounds.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SoundOccurrence.hpp"

using namespace velk;

namespace {

// A two-class head over two-float segments: (1, 0) is surely "Birds",
// (0, 1) surely "Rain", (1, 1) either at one half.
Categorizer twoSounds() { return Categorizer({"Birds", "Rain"}, {1, 0, 0, 1}, {0, 0}, 2, 30); }

const std::vector<float> birds = {1, 0}, rain = {0, 1};

class SegmentSoundsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    SegmentSoundsTest() { addRoot(1, "/lib"); }

    void addRecording(std::int64_t id, const std::vector<SegmentEmbedding>& segments, double duration = 400,
                      double indexedAt = 10) {
        addSample({.id = id});
        // The newest indexed_at ends up in the sounds state, and the duration is the limit to
        // which occurrences are clipped.
        db().run("UPDATE samples SET model_version = ?, duration = ?, indexed_at = ? WHERE id = ?",
                 {ClapEmbedder::versionTag(), duration, indexedAt, id});
        store->segments().writeSegments(id, segments);
    }
    // Joins the stored labels as "sample:idx:sound " in a fixed order, so one string comparison
    // also catches rows that should be gone.
    std::string labels() {
        std::string out;
        db().forEach("SELECT sample_id, idx, sound FROM segment_sounds ORDER BY sample_id, idx, sound", [&](Row& row) {
            out += std::to_string(row.int_(0)) + ":" + std::to_string(row.int_(1)) + ":" + row.text(2) + " ";
        });
        return out;
    }
    // Writes the row directly, so a test can have labels that the classifier would not give, even
    // at an idx without a segment.
    void addSound(std::int64_t id, int idx, const std::string& sound) {
        db().run("INSERT INTO segment_sounds(sample_id, idx, sound, score) VALUES(?, ?, ?, 0.9)", {id, idx, sound});
    }
};

TEST_F(SegmentSoundsTest, NoSegmentsClearsEveryLabelAndStoresAZeroState) {
    addSample({.id = 7});
    // A leftover label on a recording without segments: labelling has nothing to visit there and
    // must still remove it.
    addSound(7, 0, "Rain");
    EXPECT_TRUE(LibraryLabelling::soundsAreStale(store->segmentSounds()));
    EXPECT_EQ(LibraryLabelling::labelSegments(store->segmentSounds(), twoSounds(), 2, 0.2f), 0);
    EXPECT_EQ(labels(), "");
    EXPECT_EQ(store->meta("sounds_state"), LibraryLabelling::soundsVersion().tag + "/0/0");
    EXPECT_FALSE(LibraryLabelling::soundsAreStale(store->segmentSounds()));
}

TEST_F(SegmentSoundsTest, LabelsLongEnoughSegmentsAndCountsIndexesAcrossPages) {
    // The first segment lasts 0.8 s and gets no label but keeps its idx, which is why the labels
    // below sit at 1 and 2.
    addRecording(1, {{0, 0.8, birds}, {1, 2, birds}, {2, 3, rain}}, 400, 12.7);
    addRecording(2, {{0, 0.5, rain}});  // met, but nothing long enough
    addRecording(3, {{0, 5, {1, 1}}});  // both at one half
    // The result counts recordings met, not labels: recording 2 is included without getting one,
    // and recording 3 gets two.
    EXPECT_EQ(LibraryLabelling::labelSegments(store->segmentSounds(), twoSounds(), 2, 0.2f), 3);
    EXPECT_EQ(labels(), "1:1:Birds 1:2:Rain 3:0:Birds 3:0:Rain ");
    // The state counts the short segments too, 3 + 1 + 1 = 5, and the newest time 12.7 is cut to
    // 12.
    EXPECT_EQ(store->meta("sounds_state"), LibraryLabelling::soundsVersion().tag + "/5/12");
    EXPECT_FALSE(LibraryLabelling::soundsAreStale(store->segmentSounds()));
    // Recording 3 scores one half for both sounds, below the new minimum of 0.6, so it loses its
    // labels but is still counted.
    EXPECT_EQ(LibraryLabelling::labelSegments(store->segmentSounds(), twoSounds(), 1, 0.6f), 3);  // limit and minimum
    EXPECT_EQ(labels(), "1:1:Birds 1:2:Rain ");

    // Segments added later make the state stale again.
    addRecording(4, {{0, 2, rain}}, 400, 20);
    // The library now has six segments and a newest time of 20, which no longer agrees with the
    // stored 5 and 12.
    EXPECT_TRUE(LibraryLabelling::soundsAreStale(store->segmentSounds()));
}

// Labels stored under an earlier prompt set (or before the prompt set was
// part of the tag) are made again.
TEST_F(SegmentSoundsTest, LabelsOfAnEarlierPromptSetAreStale) {
    addRecording(1, {{0, 2, birds}}, 400, 12.7);
    LibraryLabelling::labelSegments(store->segmentSounds(), twoSounds(), 2, 0.2f);
    ASSERT_FALSE(LibraryLabelling::soundsAreStale(store->segmentSounds()));
    const std::string current = *store->meta("sounds_state");
    const std::string model = ClapEmbedder::versionTag() + "/sounds-v11/";
    // These two checks pin the start and the end of the state, so the strings tried below differ
    // from it in the prompt part alone and not in count or time.
    ASSERT_EQ(current.rfind(model, 0), 0u) << current;
    ASSERT_TRUE(current.ends_with("/1/12")) << current;
    for (const std::string& earlier : {ClapEmbedder::versionTag() + "/sounds-v11/1/12",
                                      model + "category-prompts-v1/1/12"}) {
        store->setMeta("sounds_state", earlier);
        EXPECT_TRUE(LibraryLabelling::soundsAreStale(store->segmentSounds())) << earlier;
    }
}

TEST_F(SegmentSoundsTest, APageOfAnotherWidthGetsNoLabelsButKeepsLaterIndexes) {
    // 4097 segments: the first page of 4096 holds one blob three floats wide,
    // so none of it fits the head; the segment on the next page keeps idx 4096.
    std::vector<SegmentEmbedding> segments;
    // Every segment lasts 2 s, so none is left out for its length and the odd width at idx 10 is
    // what costs the first page its labels.
    for (int i = 0; i < 4097; ++i) segments.push_back({2.0 * i, 2.0 * i + 2, i == 10 ? std::vector<float>{1, 0, 0} : birds});
    addRecording(1, segments);
    EXPECT_EQ(LibraryLabelling::labelSegments(store->segmentSounds(), twoSounds(), 2, 0.6f), 1);
    EXPECT_EQ(labels(), "1:4096:Birds ");
    // A classifier without classes still replaces the old labels, here with nothing, and records
    // the state, so the library does not stay stale.
    EXPECT_EQ(LibraryLabelling::labelSegments(store->segmentSounds(), Categorizer({}, {}, {}, 2, 30), 2, 0.2f), 1);  // no classes
    EXPECT_EQ(labels(), "");
    EXPECT_FALSE(LibraryLabelling::soundsAreStale(store->segmentSounds()));
}

TEST_F(SegmentSoundsTest, FailuresKeepTheOldLabelsOrTheOldState) {
    addRecording(1, {{0, 2, birds}});
    addSound(1, 5, "Old");
    store->setMeta("sounds_state", "old");
    // Refuses the new labels after the old ones are due to be replaced. The old row at idx 5 must
    // survive, so removing and inserting have to succeed or fail together.
    db().exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON segment_sounds BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_THROW(LibraryLabelling::labelSegments(store->segmentSounds(), twoSounds(), 2, 0.2f), DBError);
    EXPECT_EQ(labels(), "1:5:Old ");
    EXPECT_EQ(store->meta("sounds_state"), "old");

    db().exec("DROP TRIGGER refuse");
    // Now the labels can be written but the state cannot. The setMeta call above has already made
    // the row, so storing the state is an update. The new labels stay while the state remains old,
    // which keeps the library stale and makes a later run label it again.
    db().exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON meta WHEN NEW.key = 'sounds_state' "
              "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_THROW(LibraryLabelling::labelSegments(store->segmentSounds(), twoSounds(), 2, 0.2f), DBError);
    EXPECT_EQ(labels(), "1:0:Birds ");
    EXPECT_EQ(store->meta("sounds_state"), "old");
    EXPECT_TRUE(LibraryLabelling::soundsAreStale(store->segmentSounds()));
}

TEST_F(SegmentSoundsTest, OccurrencesMergeDetectionsWithTagsAndRejections) {
    // Birds: two detections 0.4 s apart merge into 0-12; Rain 20-32; Wind 40-52.
    addRecording(1, {{0, 6, birds}, {6.4, 12, birds}, {20, 32, rain}, {40, 52, rain}, {60, 70, rain}}, 100);
    addSound(1, 0, "Birds");
    addSound(1, 1, "Birds");
    addSound(1, 2, "Rain");
    addSound(1, 3, "Wind");
    addSound(1, 4, "Dog");
    store->soundTags().dismissSoundSpan(1, "Dog", {60, 70});  // its only detection rejected
    // Tags do not enter the detected spans. This one lies apart from the Rain detection, and the
    // next lies inside it.
    const std::int64_t early = store->soundTags().addSoundTag(1, "Rain", 2, 10);
    const std::int64_t same = store->soundTags().addSoundTag(1, "Rain", 20, 22);
    const auto occurrences = store->segmentSounds().soundOccurrences(1);
    ASSERT_EQ(occurrences.size(), 3u);
    EXPECT_EQ(occurrences[0].name, "Rain");  // 20 s: before the two of 12 s
    EXPECT_EQ(occurrences[0].spans, (std::vector<TimeSpan>{{20, 32}}));
    EXPECT_EQ(occurrences[0].stamps, (std::vector<SoundStamp>{{{2, 10}, early}, {{20, 22}, same}, {{20, 32}, std::nullopt}}));
    // Overlapping stamps count once: 8 s from 2-10 and 12 s from 20-32, with 20-22 already inside
    // the latter.
    EXPECT_EQ(occurrences[0].total(), 20);
    EXPECT_EQ(occurrences[1], (SoundOccurrence{"Birds", {{0, 12}}, {{{0, 12}, std::nullopt}}}));
    EXPECT_EQ(occurrences[2].name, "Wind");

    // A tag without detections; tags clipped to the recording.
    addRecording(2, {}, 30);
    // Inserted by SQL because addSoundTag would cut the end to 30 before storing it, and the
    // clipping on reading would go untested.
    db().run("INSERT INTO sound_tags(sample_id, sound, start, end) VALUES(2, 'Birds', 25, 40)");
    const auto tagged = store->segmentSounds().soundOccurrences(2);
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_TRUE(tagged[0].spans.empty());
    ASSERT_EQ(tagged[0].stamps.size(), 1u);
    EXPECT_EQ(tagged[0].stamps[0].span, (TimeSpan{25, 30}));
    EXPECT_TRUE(tagged[0].stamps[0].tagID);
}

TEST_F(SegmentSoundsTest, ZeroDurationMergesButNeverClips) {
    addRecording(1, {{0, 6, birds}, {6.2, 500, birds}}, 0);
    addSound(1, 0, "Birds");
    addSound(1, 1, "Birds");
    // addSoundTag refuses a recording of zero length, so the tag is inserted by SQL. With no known
    // length there is no end to clip to, and 600-700 comes back whole.
    db().run("INSERT INTO sound_tags(sample_id, sound, start, end) VALUES(1, 'Birds', 600, 700)");
    const auto occurrences = store->segmentSounds().soundOccurrences(1);
    ASSERT_EQ(occurrences.size(), 1u);
    EXPECT_EQ(occurrences[0].spans, (std::vector<TimeSpan>{{0, 500}}));
    ASSERT_EQ(occurrences[0].stamps.size(), 2u);
    EXPECT_EQ(occurrences[0].stamps[1].span, (TimeSpan{600, 700}));
    // An id without a sample gives an empty list, not an error.
    EXPECT_TRUE(store->segmentSounds().soundOccurrences(99).empty());
}

}  // namespace
