/*
 * Checks how imported MIDI tracks become a melody pattern: its length in bars, the notes that
 * survive, the row fields and the notice. Tracks are built in memory and passed to `pattern` with
 * an optional sample, a wanted number of bars and a root note. The result is at least as long as
 * wanted, grows to fit the notes and stops at 100000 bars.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/MIDI/MelodyImport.hpp"

namespace {

using velk::MelodyNote;
using velk::MelodyPattern;
using velk::MidiNote;
using velk::MidiTrack;
using velk::MelodyImport::pattern;

const std::string melodyCutNotice =
    "Music after 100000 bars was left out: that is far longer than a song, so the file may be damaged.";

MidiTrack melodyTrack(std::vector<MidiNote> notes, std::string name = "Lead") { return {std::move(name), std::move(notes)}; }

TEST(MelodyImport, LengthensToTheNotesWithinLimits) {
    struct Case {
        const char* what;
        std::int64_t wanted;
        double lastEnd;
        std::int64_t bars;
        std::optional<std::string> notice;
    };
    // With 16 steps to a bar, an end at 70 needs 70 / 16 = 4.4, so 5 bars. 1600000.5 is half a
    // step past the limit of 1600000. An infinite end cannot set a length, so the wanted 3 bars
    // stay, but the notice still appears.
    const std::vector<Case> cases = {
        {"notes past the wanted length", 2, 70, 5, std::nullopt},
        {"never shorter than wanted", 8, 20, 8, std::nullopt},
        {"at least one bar", 0, 2, 1, std::nullopt},
        {"at most the longest melody", 2, 1600000.5, 100000, melodyCutNotice},
        {"an end that is not finite", 3, std::numeric_limits<double>::infinity(), 3, melodyCutNotice},
    };
    for (const Case& c : cases) {
        const auto result = pattern({melodyTrack({{60, c.lastEnd - 1, 1, 0.5f}})}, 7, c.wanted, 48);
        EXPECT_EQ(result.pattern.bars, c.bars) << c.what;
        EXPECT_EQ(result.notice, c.notice) << c.what;
    }
    const auto none = pattern({}, 7, 0, 48);
    EXPECT_EQ(none.pattern, MelodyPattern({}, 1));
    EXPECT_EQ(none.notice, "That MIDI file has no notes.");
    // The limit also holds for the wanted length itself, with no notes involved.
    EXPECT_EQ(pattern({}, 7, 200000, 48).pattern.bars, 100000);
}

TEST(MelodyImport, TracksAndNotesGoThroughTheMelodysRules) {
    // The notes are deliberately out of order. The 60 at step 0 lasts to step 8 and so overlaps
    // the 60 at step 2, while 64 and 62 overlap at different pitches.
    const std::vector<MidiTrack> tracks = {
        melodyTrack({{62, 4, 2, 0.5f}, {60, 0, 8, 1}, {60, 2, 1, 0.75f}, {64, 1, 8, 0.25f}}, " Lead\n"),
        melodyTrack({{40, 0, 1, 1}}, ""),
    };
    const auto result = pattern(tracks, 7, 1, 48);
    ASSERT_EQ(result.pattern.tracks.size(), 2u);
    const auto& lead = result.pattern.tracks[0];
    EXPECT_EQ(lead.label, "Lead");
    EXPECT_EQ(result.pattern.tracks[1].label, "Track 2");
    EXPECT_EQ(lead.sampleID, 7);
    EXPECT_EQ(lead.rootNote, 48);
    EXPECT_EQ(lead.volume, 0.9f);
    // The later-starting 60 wins over the one it overlaps; other pitches may overlap.
    std::vector<std::pair<std::int64_t, double>> kept;
    for (const MelodyNote& note : lead.notes) kept.emplace_back(note.pitch, note.start);
    EXPECT_EQ(kept, (std::vector<std::pair<std::int64_t, double>>{{64, 1}, {60, 2}, {62, 4}}));
    // The velocity shows that the surviving 60 is the one from step 2, not the earlier note moved.
    EXPECT_EQ(lead.notes[1].velocity, 0.75f);
    EXPECT_EQ(result.notice, std::nullopt);
    EXPECT_EQ(pattern(tracks, std::nullopt, 1, 48).pattern.tracks[0].sampleID, std::nullopt);
}

TEST(MelodyImport, NoticesJoinTheTrackNoticeFirst) {
    std::vector<MidiTrack> six(6, melodyTrack({{60, 0, 1, 1}}));
    const auto four = pattern(six, std::nullopt, 1, 60);
    EXPECT_EQ(four.pattern.tracks.size(), 4u);
    EXPECT_EQ(four.notice, "Used 4 of 6 tracks: the melody holds 4.");
    // This note starts exactly at the limit, in a track that is among the four used. It is
    // dropped, leaving one note in that track, yet its finite end still stretches the pattern to
    // 100000 bars.
    six[1].notes.push_back({60, 1600000, 4, 1});
    const auto both = pattern(six, std::nullopt, 1, 60);
    EXPECT_EQ(both.pattern.bars, 100000);
    EXPECT_EQ(both.notice, "Used 4 of 6 tracks: the melody holds 4. " + melodyCutNotice);
    EXPECT_EQ(both.pattern.tracks[1].notes.size(), 1u);
}

}  // namespace
