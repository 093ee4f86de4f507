// The melody panel's values without a display: the header's enabling and
// help, the length choices, the current track's controls, each tab's face
// and the shared track colours.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkStudio/Composition/Music/MelodyPanelValues.hpp"
#include "VelkStudio/Composition/Music/MelodyTrackColors.hpp"

namespace velk {
namespace {

// Passing no sample gives a track without a sound. The strings are taken by value and moved in,
// and fields not set here keep their defaults.
MelodyTrack melodyTrack(std::string id, std::optional<std::int64_t> sample, std::string label) {
    MelodyTrack track;
    track.id = std::move(id);
    track.sampleID = sample;
    track.label = std::move(label);
    return track;
}

TEST(MelodyHeaderTest, PlayAddAndClearFollowTheMelodyAndTheDrums) {
    struct Case {
        const char* name;
        MelodyHeaderInputs in;
        std::string playTitle;
        bool play, add, clear;
    };
    // Play needs notes or a nonzero drum count, Add Selected needs a target and fewer than four
    // tracks, and Clear Notes follows the notes flag alone. With three tracks and a target Add is
    // on; with four it is off although the target is still there.
    const Case cases[] = {
        {"nothing anywhere", {0, false, 0, false, false}, "Play", false, false, false},
        {"drums without steps", {0, false, 1, false, false}, "Play", true, false, false},
        {"notes without drums", {1, true, 0, false, false}, "Play", true, false, true},
        {"a target and room", {3, false, 0, false, true}, "Play", false, true, false},
        {"a target and four tracks", {4, true, 2, false, true}, "Play", true, false, true},
        {"playing", {2, true, 1, true, true}, "Stop", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MelodyHeader header = melodyHeader(c.in);
        // This has to be an ASSERT: the lines below index the items by enumerator and would read
        // past the end of a shorter list.
        ASSERT_EQ(header.items.size(), static_cast<std::size_t>(MelodyHeader::count));
        EXPECT_EQ(header.items[MelodyHeader::play].title, c.playTitle);
        EXPECT_EQ(header.items[MelodyHeader::play].enabled, c.play);
        EXPECT_EQ(header.items[MelodyHeader::addSelected].enabled, c.add);
        EXPECT_EQ(header.items[MelodyHeader::clearNotes].enabled, c.clear);
        // These four stay enabled in every row, with an empty melody and during playback alike.
        for (const auto item : {MelodyHeader::openMidi, MelodyHeader::loadedSounds, MelodyHeader::length,
                                MelodyHeader::close})
            EXPECT_TRUE(header.items[item].enabled) << header.items[item].title;
    }
    EXPECT_EQ(melodyHeader({}).items[MelodyHeader::play].help, "Play the melody and the drum machine in a loop");
    // Playing is the only input set here, so the help text switches on that flag without any notes
    // or drums.
    EXPECT_EQ(melodyHeader({.playing = true}).items[MelodyHeader::play].help, "Stop");
    std::vector<std::string> titles;
    for (const auto& item : melodyHeader({}).items) titles.push_back(item.title);
    // The header is read by position, so the order of the titles matters as much as their wording.
    EXPECT_EQ(titles, (std::vector<std::string>{"Play", "Add Selected", "Open MIDI…", "Save Sounds to Collection",
                                                "Length", "Clear Notes", "Close Melody"}));
}

TEST(MelodyHeaderTest, LengthOffersOneTwoFourAndTheCurrentBarsInOrder) {
    struct Case {
        std::int64_t bars;
        std::vector<std::int64_t> counts;
        std::vector<std::string> titles;
    };
    // The current length is merged into 1, 2 and 4 without a duplicate: 2 adds nothing, 3 goes
    // between 2 and 4, and 16 goes last. Only a count of one takes the singular. The locale is
    // passed in, so 2000 reads "2,000" whatever the machine's own settings are.
    const Case cases[] = {
        {1, {1, 2, 4}, {"1 bar", "2 bars", "4 bars"}},
        {2, {1, 2, 4}, {"1 bar", "2 bars", "4 bars"}},
        {4, {1, 2, 4}, {"1 bar", "2 bars", "4 bars"}},
        {3, {1, 2, 3, 4}, {"1 bar", "2 bars", "3 bars", "4 bars"}},
        {16, {1, 2, 4, 16}, {"1 bar", "2 bars", "4 bars", "16 bars"}},
        {2000, {1, 2, 4, 2000}, {"1 bar", "2 bars", "4 bars", "2,000 bars"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        std::vector<std::int64_t> counts;
        std::vector<std::string> titles;
        // Counts and titles are collected side by side so that a wrong number and a wrong wording
        // show up as separate failures.
        for (const auto& choice : melodyLengthChoices(c.bars, "en_US")) {
            counts.push_back(choice.bars);
            titles.push_back(choice.title);
        }
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(MelodyTrackControlsTest, SoundSwapAndVolumeName) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> sample;
        MelodyControlsInputs in;
        bool sound, missing, swap;
    };
    // The sound control depends only on the track having a sample, so it stays enabled when that
    // sample is gone from the library; the missing flag tells the two states apart. Swap needs a
    // focused sample that differs from the track's own: 5 over 5 is off, 6 over 5 is on, and a
    // track without a sound accepts any focused one.
    const Case cases[] = {
        {"no sound, nothing focused", std::nullopt, {false, std::nullopt}, false, false, false},
        {"no sound, a sample focused", std::nullopt, {false, 5}, false, false, true},
        {"in the library, its own sample focused", 5, {true, 5}, true, false, false},
        {"in the library, another focused", 5, {true, 6}, true, false, true},
        {"gone from the library", 7, {false, std::nullopt}, true, true, false},
        {"gone, another focused", 7, {false, 5}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controls = melodyTrackControls(melodyTrack("T", c.sample, "Pad"), c.in);
        EXPECT_EQ(controls.soundEnabled, c.sound);
        EXPECT_EQ(controls.soundMissing, c.missing);
        EXPECT_EQ(controls.swapEnabled, c.swap);
        EXPECT_EQ(controls.volumeName, "Pad volume");
    }
}

TEST(MelodyTabTest, ColourSelectionDropTargetAndTexts) {
    // The label "Bell" and the name "bell" passed in by each case differ in their capital letter,
    // which shows which of the two a text was built from.
    const MelodyTrack track = melodyTrack("B", 3, "Bell");
    struct Case {
        const char* name;
        MelodyTabInputs in;
        MelodyTrackColor color;
        bool selected, dropTarget;
        std::optional<std::string> label;
    };
    // The colour comes from the position modulo four, so the compact tab at 5 is orange like the
    // one at 1. A tab counts as selected or as a drop target only when the id is its own, "B";
    // dragging over the whole panel marks no tab. The last input decides whether the label is
    // present, and leaving it out changes neither colour nor selection.
    const Case cases[] = {
        {"first, nothing selected", {0, "bell", std::nullopt, std::nullopt, true}, MelodyTrackColor::accent, false,
         false, "Bell"},
        {"second, selected", {1, "bell", "B", std::nullopt, true}, MelodyTrackColor::orange, true, false, "Bell"},
        {"another selected", {2, "bell", "A", std::nullopt, true}, MelodyTrackColor::green, false, false, "Bell"},
        {"dragged over", {3, "bell", std::nullopt, DropZone{DropZone::MelodyTrack{"B"}}, true},
         MelodyTrackColor::pink, false, true, "Bell"},
        {"another tab dragged over", {0, "bell", std::nullopt, DropZone{DropZone::MelodyTrack{"A"}}, true},
         MelodyTrackColor::accent, false, false, "Bell"},
        {"the panel dragged over", {0, "bell", std::nullopt, DropZone{DropZone::Melody{}}, true},
         MelodyTrackColor::accent, false, false, "Bell"},
        {"compact", {5, "bell", "B", std::nullopt, false}, MelodyTrackColor::orange, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MelodyTabValues tab = melodyTab(track, c.in);
        EXPECT_EQ(tab.color, c.color);
        EXPECT_EQ(tab.selected, c.selected);
        EXPECT_EQ(tab.dropTarget, c.dropTarget);
        EXPECT_EQ(tab.label, c.label);
        // The same help and names with or without the label.
        EXPECT_EQ(tab.name, "bell");
        // The help uses the name handed in, while the remove text below uses the track's label.
        EXPECT_EQ(tab.help, "bell. Drop a sample here to swap its sound.");
        EXPECT_EQ(tab.removeName, "Remove Bell from the melody");
    }
    EXPECT_DOUBLE_EQ(melodyTabFill(true), 0.25);
    EXPECT_DOUBLE_EQ(melodyTabFill(false), 0.12);
}

TEST(MelodyTrackColorsTest, FourColoursRepeatingByPosition) {
    // Eight positions cover two full rounds, so position 4 must start again at accent.
    const std::vector<std::string> names{"accent", "orange", "green", "pink", "accent", "orange", "green", "pink"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(toString(melodyTrackColor(i)), names[i]) << i;
    // Accent has no RGB of its own, so callers must handle the empty result and take that colour
    // from elsewhere.
    EXPECT_EQ(fixedRgb(MelodyTrackColor::accent), std::nullopt);
    for (const MelodyTrackColor color : {MelodyTrackColor::orange, MelodyTrackColor::green, MelodyTrackColor::pink})
        EXPECT_TRUE(fixedRgb(color).has_value()) << toString(color);
    // Distinct, so neighbouring tracks never share a colour.
    EXPECT_NE(fixedRgb(MelodyTrackColor::orange), fixedRgb(MelodyTrackColor::pink));
    EXPECT_NE(fixedRgb(MelodyTrackColor::green), fixedRgb(MelodyTrackColor::pink));
}

}  // namespace
}  // namespace velk
