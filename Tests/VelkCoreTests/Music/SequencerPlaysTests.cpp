/*
 * Decides which sounds count as played. audibleSampleIDs takes the drum and melody patterns
 * together, because a solo in either silences the unsoloed tracks of both. SequencerPlayLedger
 * compares each such set with the one before and returns only the newcomers, so a sound that keeps
 * sounding is reported once until it goes away or the ledger is stopped.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "VelkCore/Features/Music/Sequencing/SequencerPlays.hpp"

using namespace velk;

namespace {

// The single hit sits at step 17, in the second bar, so the patterns in the test need their 2 bars
// for it to count.
DrumTrack drum(std::int64_t id, bool anyStep = true, bool muted = false, bool solo = false) {
    DrumTrack track;
    track.sampleID = id;
    DrumTrack::Hits hits(32, false);
    hits[17] = anyStep;
    track.setHits(std::move(hits));
    track.muted = muted;
    track.solo = solo;
    return track;
}

MelodyTrack melody(std::optional<std::int64_t> id, bool anyNote = true, bool muted = false, bool solo = false) {
    MelodyTrack track;
    track.sampleID = id;
    if (anyNote) track.notes.push_back(MelodyNote{});
    track.muted = muted;
    track.solo = solo;
    return track;
}

using IDs = std::set<std::int64_t>;

}  // namespace

TEST(SequencerPlaysTest, AudibleSoundsHaveStepsOrNotesAndFollowMuteAndSolo) {
    struct Case {
        const char* name;
        std::vector<DrumTrack> drums;
        std::vector<MelodyTrack> melody;
        IDs audible;
    };
    const std::vector<Case> cases{
            {"plain", {drum(1), drum(2)}, {melody(3)}, {1, 2, 3}},
            {"no steps, no notes", {drum(1, false)}, {melody(3, false)}, {}},
            {"unassigned", {drum(DrumTrack::unassignedSampleID)}, {melody(std::nullopt), melody(0)}, {}},
            {"muted", {drum(1, true, true)}, {melody(3, true, true)}, {}},
            {"a drum solo silences the melody", {drum(1, true, false, true), drum(2)}, {melody(3)}, {1}},
            {"a melody solo silences the drums", {drum(1)}, {melody(3, true, false, true), melody(4)}, {3}},
            {"muted wins over solo", {drum(1, true, true, true)}, {melody(3)}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SequencerPlays::audibleSampleIDs(DrumPattern(c.drums, 0, 2), MelodyPattern(c.melody, 1)), c.audible)
                << c.name;
}

TEST(SequencerPlaysTest, TheLedgerReportsSoundsThatBecameAudible) {
    SequencerPlayLedger ledger;
    // Nothing was audible before the first update, so both sounds are new; the second, identical
    // update reports none. After stop the ledger starts from nothing again.
    EXPECT_EQ(ledger.update({1, 2}), (IDs{1, 2}));
    EXPECT_EQ(ledger.update({1, 2}), IDs{});
    EXPECT_EQ(ledger.update({2}), IDs{});
    EXPECT_EQ(ledger.update({1, 2}), IDs{1});  // gone in one update, back in the next
    ledger.stop();
    EXPECT_TRUE(ledger.audibleSampleIDs().empty());
    EXPECT_EQ(ledger.update({1, 2}), (IDs{1, 2}));
}
