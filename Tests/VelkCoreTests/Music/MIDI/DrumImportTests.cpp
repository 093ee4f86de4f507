/*
 * Checks how notes read from a MIDI file become rows of a 16-step-per-bar drum pattern. Most tests
 * build tracks in memory, pass them to `pattern` with an existing pattern and an optional selected
 * sample, then compare steps, bar count, row fields and the notice. The last test goes through a
 * real file instead: it writes the bytes to a temporary directory, reads them back and feeds the
 * resulting tracks to `pattern`.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport/MidiBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/MIDI/DrumImport.hpp"

namespace {

using velk::DrumImport::pattern;
using velk::DrumPattern;
using velk::DrumTrack;
using velk::MidiNote;
using velk::MidiTrack;

constexpr double drumImportNaN = std::numeric_limits<double>::quiet_NaN();

// Pairs are start and length in steps. Pitch and velocity are fixed, so a case varies only in
// timing.
MidiTrack drumImportTrack(std::vector<std::pair<double, double>> startsAndLengths, std::string name = "T") {
    MidiTrack track{std::move(name), {}};
    for (const auto& [start, length] : startsAndLengths) track.notes.push_back(MidiNote{36, start, length, 1});
    return track;
}

// Collects indices in ascending order, so expected lists are sorted whatever order the notes were
// given in.
std::vector<std::int64_t> drumImportOnSteps(const DrumTrack& track) {
    std::vector<std::int64_t> steps;
    for (std::size_t i = 0; i < track.hits().size(); ++i)
        if (track.hits()[i]) steps.push_back(static_cast<std::int64_t>(i));
    return steps;
}

const std::string drumDamagedNotice = "Some note positions were damaged or beyond 100000 bars and were left out.";

TEST(DrumImport, PlacesNotesOnTheNearestStepAndSizesTheBars) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> notes;
        std::vector<std::int64_t> steps;
        std::int64_t bars;
        std::optional<std::string> notice;
    };
    // Sixteen one-step notes, the last ending at exactly step 16. That must still be one bar, so
    // an end on a bar line does not open the next bar.
    std::vector<std::pair<double, double>> wholeBar;
    for (int s = 0; s < 16; ++s) wholeBar.emplace_back(s, 1);
    // Starts round to a step and ends decide the bars. 15.6 rounds to step 16, which needs a
    // second bar; a note at 30 of length 4 ends at 34, and 34 / 16 rounds up to 3 bars. The limit
    // is 100000 * 16 = 1600000 steps, so 1599999.4 lands on the last step while 1600000 is
    // dropped. An end of 1e12 is ignored but its note stays.
    const std::vector<Case> cases = {
        {"halves round up", {{0.49, 0.25}, {0.5, 0.25}, {15.6, 0.25}}, {0, 1, 16}, 2, std::nullopt},
        {"damaged starts are left out", {{-1, 1}, {drumImportNaN, 1}, {3, 1}}, {3}, 1, drumDamagedNotice},
        {"past the longest pattern", {{1600000, 1}, {1599999.4, 0.25}}, {1599999}, 100000, drumDamagedNotice},
        {"a whole bar", wholeBar, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1, std::nullopt},
        {"the last step of the second bar", {{31, 1}}, {31}, 2, std::nullopt},
        {"a note's end needs a third bar", {{30, 4}}, {30}, 3, std::nullopt},
        {"an end past the longest pattern is no end", {{0, 1e12}}, {0}, 1, std::nullopt},
        {"two notes on one step", {{2, 1}, {2.2, 1}}, {2}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = pattern({drumImportTrack(c.notes)}, DrumPattern(), std::nullopt);
        ASSERT_EQ(result.pattern.tracks.size(), 1u) << c.what;
        EXPECT_EQ(drumImportOnSteps(result.pattern.tracks[0]), c.steps) << c.what;
        EXPECT_EQ(result.pattern.bars, c.bars) << c.what;
        EXPECT_EQ(result.pattern.tracks[0].hits().size(), static_cast<std::size_t>(c.bars * 16)) << c.what;
        // Compares optionals, so a case expecting no notice fails if one appears.
        EXPECT_EQ(result.notice, c.notice) << c.what;
    }
}

TEST(DrumImport, RowsTakeSoundsLabelsAndTheExistingSwing) {
    DrumPattern existing({}, 0.25, 4);
    // Three existing rows for four imported tracks: two with a sample, one with sample 0, and none
    // for the fourth track.
    for (const std::int64_t sample : {11, 12, 0}) existing.addTrack(sample, "x", std::nullopt);
    const std::vector<MidiTrack> tracks = {drumImportTrack({{0, 1}}, " Kick\n"), drumImportTrack({{1, 1}}, ""),
                                           drumImportTrack({{-5, 1}}, "Hat"), drumImportTrack({{2, 1}}, "\t")};

    // The selected sample 99 fills in only where the existing row has sample 0 or there is no row;
    // 11 and 12 are kept.
    const auto selected = pattern(tracks, existing, 99);
    std::vector<std::int64_t> samples;
    std::vector<std::string> labels;
    for (const DrumTrack& row : selected.pattern.tracks) {
        samples.push_back(row.sampleID);
        labels.push_back(row.label);
        EXPECT_EQ(row.volume, 0.9f);
        EXPECT_FALSE(row.muted || row.solo || row.locked);
        EXPECT_TRUE(row.alternatives.empty() && row.history.empty());
        EXPECT_EQ(row.id.size(), 36u);
    }
    EXPECT_EQ(samples, (std::vector<std::int64_t>{11, 12, 99, 99}));
    // Names are trimmed first, so a lone tab counts as empty. The fallback number is the track's
    // one-based position.
    EXPECT_EQ(labels, (std::vector<std::string>{"Kick", "Track 2", "Hat", "Track 4"}));
    EXPECT_NE(selected.pattern.tracks[0].id, selected.pattern.tracks[1].id);
    EXPECT_EQ(selected.pattern.swing, 0.25);
    // The existing four bars are not carried over; the imported notes end by step 3, so one bar is
    // enough.
    EXPECT_EQ(selected.pattern.bars, 1);
    // A track whose notes were all left out is still a row, silent.
    EXPECT_FALSE(selected.pattern.tracks[2].anyHit());
    EXPECT_EQ(selected.notice, drumDamagedNotice);

    // Without a selected sample, the third and fourth rows get 0.
    std::vector<std::int64_t> unselected;
    for (const DrumTrack& row : pattern(tracks, existing, std::nullopt).pattern.tracks)
        unselected.push_back(row.sampleID);
    EXPECT_EQ(unselected, (std::vector<std::int64_t>{11, 12, 0, 0}));
}

TEST(DrumImport, NoticesWhatWasLeftOut) {
    // With no tracks, even the existing swing and length are dropped: 0.3 and 7 bars become 0 and
    // 1.
    const auto none = pattern({}, DrumPattern({}, 0.3, 7), 5);
    EXPECT_EQ(none.pattern, DrumPattern({}, 0, 1));
    EXPECT_EQ(none.notice, "That MIDI file has no notes.");

    std::vector<MidiTrack> ten(10, drumImportTrack({{0, 1}}));
    const auto eight = pattern(ten, DrumPattern(), std::nullopt);
    EXPECT_EQ(eight.pattern.tracks.size(), 8u);
    EXPECT_EQ(eight.notice, "Used 8 of 10 tracks: the drum machine holds 8.");

    // The first track is among the eight used, so both notices apply, track count first, joined by
    // a space.
    ten[0].notes.push_back(MidiNote{36, drumImportNaN, 1, 1});
    EXPECT_EQ(pattern(ten, DrumPattern(), std::nullopt).notice,
              "Used 8 of 10 tracks: the drum machine holds 8. " + drumDamagedNotice);
    // Notes of tracks left out are not looked at.
    ten[0].notes.pop_back();
    ten[9].notes.push_back(MidiNote{36, drumImportNaN, 1, 1});
    EXPECT_EQ(pattern(ten, DrumPattern(), std::nullopt).notice, "Used 8 of 10 tracks: the drum machine holds 8.");
}

TEST(DrumImport, ReadsAFileWithoutSplittingChannels) {
    using velk::test::MidiBuilder;
    using velk::test::MidiTrackBuilder;
    velk::test::TempDir dir("drumimport");
    // Two channels in one format 0 track, which splitting would turn into two tracks. Both notes
    // start at tick 0, so they share step 0 of the single row.
    const auto track = MidiTrackBuilder().name(0, "Kit").on(0, 9, 36, 100).on(0, 0, 38, 100).end(24);
    velk::test::writeFile(dir / "kit.mid", MidiBuilder(0, 96).track(track).bytes());
    const auto song = velk::DrumImport::read(dir / "kit.mid");
    ASSERT_EQ(song.tracks.size(), 1u);
    EXPECT_EQ(song.tracks[0].name, "Kit");
    EXPECT_EQ(drumImportOnSteps(pattern(song.tracks, DrumPattern(), std::nullopt).pattern.tracks[0]),
              (std::vector<std::int64_t>{0}));
}

}  // namespace
