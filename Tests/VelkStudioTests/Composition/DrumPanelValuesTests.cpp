// The drum panel's values without a display: the step grid's geometry, the
// wheel, following the shown bar and the scroller's parts; the length
// field's reading and commits; the header, titles and insertion line; a
// row's help texts and enabling; the mute and solo faces.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkStudio/Composition/Music/DrumPanelValues.hpp"

namespace velk {
namespace {

// Checks the drum panel's arithmetic and wording by calling its functions with plain numbers,
// patterns and tracks. The grid tests build a geometry from width, bars and scroll, then pass it
// to the functions for positions, clicks, wheel, scroller and cell text, so a wrong geometry shows
// up in several of them. The length tests go from typed text to a number and then to what is shown
// and what is written. The rest compare the header, the track titles, the insertion line, the rows
// and the toggles with literal values. Most cases sit in tables whose failures print the input.
TEST(DrumGridTest, GeometryFollowsTheWidthBarsAndScroll) {
    struct Case {
        double width;
        std::int64_t bars;
        double scroll;
        double cell, bar, largest, clamped;
        std::int64_t first, end;
        double shift;
    };
    // Sixteen cells share the width left after twelve gaps of 3 and three of 8: (700 - 60) / 16 =
    // 40. A bar adds 12 before the next, so bars repeat every 712 points. Scroll counts in bars,
    // and its limit puts the last bar's end at the right edge: (4 × 712 - 12 - 700) / 712 = 3. The
    // end bar is exclusive, and the shift is the scrolled part of the first bar, 0.5 × 712 = 356.
    const Case cases[] = {
        {700, 4, 0, 40, 712, 3.0, 0, 0, 1, 0},
        {700, 4, 0.5, 40, 712, 3.0, 0.5, 0, 2, 356},
        {200, 4, 0, 13, 280, (280.0 * 4 - 12 - 200) / 280, 0, 0, 1, 0},  // cells stay 13, bars 280
        {700, 1, 0, 40, 712, 0, 0, 0, 1, 0},                            // fits: nothing to scroll
        {700, 4, 9, 40, 712, 3.0, 3.0, 3, 4, 0},                        // above the largest: drawn at it
        {700, 4, -2, 40, 712, 3.0, 0, 0, 1, 0},
        {0, 2, 0, 13, 280, (560.0 - 12 - 1) / 280, 0, 0, 1, 0},          // at least 1 point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.bars << " " << c.scroll);
        const auto grid = DrumGrid::geometry(c.width, c.bars, c.scroll);
        EXPECT_DOUBLE_EQ(grid.cellWidth, c.cell);
        EXPECT_DOUBLE_EQ(grid.barWidth, c.bar);
        EXPECT_DOUBLE_EQ(grid.largestScroll, c.largest);
        EXPECT_DOUBLE_EQ(grid.scroll, c.clamped);
        EXPECT_EQ(grid.firstBar, c.first);
        EXPECT_EQ(grid.endBar, c.end);
        EXPECT_DOUBLE_EQ(grid.shift, c.shift);
    }
}

TEST(DrumGridTest, CellsSitInBeatsAndClicksFindTheirStep) {
    const auto grid = DrumGrid::geometry(700, 4, 0.5);
    // 40-point cells, 3 between them, 8 more between beats.
    EXPECT_DOUBLE_EQ(grid.cellX(0), 0);
    EXPECT_DOUBLE_EQ(grid.cellX(1), 43);
    // Step 4 starts at 177: four cells make 160, the three gaps inside the beat 9, and the gap to
    // the next beat 8.
    EXPECT_DOUBLE_EQ(grid.cellX(4), 4 * 40 + 9 + 8);
    // Positions are relative to the view, so a cell scrolled out on the left but still in a built
    // bar has a negative x.
    EXPECT_EQ(grid.x(0), -356);
    EXPECT_EQ(grid.x(16), 712 - 356);
    EXPECT_EQ(grid.x(32), std::nullopt);  // bar 2 is not built
    struct Case {
        double x;
        std::optional<std::int64_t> step;
    };
    // Points are looked up in view coordinates. The last two would land on cells if only the
    // scroll were added, since -1 is 355 into bar 0 and 700 is 344 into bar 1, so it is the view's
    // edges that reject them.
    const Case cases[] = {
        {0, 8},                // 356 into bar 0: inside the third beat's first cell
        {356 + 1, 16},         // the second bar's first cell
        {356 + 41, std::nullopt},  // the gap after it
        {-1, std::nullopt},
        {700, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(grid.stepAt(c.x), c.step) << c.x;
    // Going from a step to its x and back must give the same step; 1 point inside avoids the
    // cell's edge.
    EXPECT_EQ(grid.stepAt(*grid.x(21) + 1), 21);
}

TEST(DrumGridTest, WheelFollowingAndScrollerStayInRange) {
    const auto grid = DrumGrid::geometry(700, 4, 1);
    // The wheel moves in points, which are divided by the bar width, and a negative movement
    // scrolls forward.
    EXPECT_DOUBLE_EQ(DrumGrid::wheeled(grid, -30), 1 + 30.0 / 712);
    EXPECT_DOUBLE_EQ(DrumGrid::wheeled(grid, 10'000), 0);
    EXPECT_DOUBLE_EQ(DrumGrid::wheeled(grid, -10'000), 3);
    // A single bar fills the view exactly, so the largest scroll is 0 and the wheel does nothing.
    EXPECT_DOUBLE_EQ(DrumGrid::wheeled(DrumGrid::geometry(700, 1, 0), -30), 0);

    // Bars 0-1 in view at 200 points (bar 280): showing bar 3 scrolls there, or to the largest.
    const auto narrow = DrumGrid::geometry(200, 8, 0);
    // The largest scroll here is (8 × 280 - 12 - 200) / 280, about 7.24, so bars 3 and 7 can both
    // be brought to the left edge.
    EXPECT_EQ(DrumGrid::showing(narrow, 3), 3.0);
    EXPECT_EQ(DrumGrid::showing(narrow, 7), 7.0);
    // No value means the bar is already in view and the scroll should stay as it is. In the next
    // line bar 3 fills the 700 points exactly, which counts as in view.
    EXPECT_EQ(DrumGrid::showing(DrumGrid::geometry(1500, 8, 0), 0), std::nullopt);
    EXPECT_EQ(DrumGrid::showing(DrumGrid::geometry(700, 8, 3), 3), std::nullopt);
    EXPECT_EQ(DrumGrid::showing(DrumGrid::geometry(700, 8, 3.5), 3), 3.0);  // partly out on the left

    using P = DrumGrid::ScrollerPart;
    struct Case {
        P part;
        double scroll, fraction, expected;
    };
    // A line step is a quarter of a bar and a page step is the 0.5 passed below. The knob's
    // fraction is taken of the largest scroll, 0.5 × 3 = 1.5. Results are held between 0 and 3, so
    // 2.9 plus a line gives 3 and a fraction of 2 gives 3.
    const Case cases[] = {
        {P::incrementLine, 1, 0, 1.25}, {P::decrementLine, 1, 0, 0.75}, {P::decrementLine, 0.1, 0, 0},
        {P::incrementLine, 2.9, 0, 3},  {P::incrementPage, 1, 0, 1.5},  {P::decrementPage, 1, 0, 0.5},
        {P::decrementPage, 0.2, 0, 0},  {P::incrementPage, 2.8, 0, 3},  {P::knob, 1, 0.5, 1.5},
        {P::knob, 1, 2, 3},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DrumGrid::scrolled(c.part, c.scroll, 3, 0.5, c.fraction), c.expected)
            << static_cast<int>(c.part) << " " << c.scroll;
    // The other parts of the row take 414 points, and the grid gets the rest.
    EXPECT_DOUBLE_EQ(DrumGrid::gridWidth(1114), 700);
}

TEST(DrumGridTest, CellsTextAndNames) {
    DrumPattern pattern;
    // The track is read by index below, so a refused track must end the test here.
    ASSERT_TRUE(pattern.addTrack(7, "Kick", std::nullopt, {}, false));
    pattern.setBars(2);
    DrumTrack track = pattern.tracks[0];
    DrumTrack::Hits hits(20, false);  // shorter than the pattern: the rest is off
    hits[0] = hits[17] = hits[19] = true;
    track.setHits(hits);
    const auto both = DrumGrid::geometry(200, 2, 0.5);
    ASSERT_EQ(both.endBar, 2);
    // Bars are separated by a space. Step 17 is a hit and reads "x"; step 19 is also a hit, but as
    // the step passed in it reads "*".
    EXPECT_EQ(DrumGrid::cellsText(track, both, 19), "x............... .x.*............");
    // At 1500 points one bar fills the view, so the hits in the second bar are not written.
    EXPECT_EQ(DrumGrid::cellsText(track, DrumGrid::geometry(1500, 2, 0), std::nullopt), "x...............");
    // Step 21 is 16 + 5, and both numbers count from 1 in the name.
    EXPECT_EQ(DrumGrid::cellName("Kick", 16 + 5), "Kick, bar 2, step 6");
    EXPECT_EQ(DrumGrid::cellName("Snare", 0), "Snare, bar 1, step 1");
}

TEST(DrumLengthTest, TypedNumbersAndCommits) {
    struct Read {
        std::string_view text;
        std::optional<std::int64_t> number;
    };
    // Spaces around the number and one sign are accepted, but the rest must be digits to the end.
    // A number too large for 64 bits is no number rather than the nearest limit, while the
    // smallest 64-bit value still reads.
    const Read reads[] = {
        {"16", 16},   {" 16 ", 16}, {"\t+3\n", 3}, {"-7", -7}, {"0", 0},
        {"12ab", std::nullopt}, {"1.5", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"-", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"-9223372036854775808", INT64_MIN}, {"1 2", std::nullopt},
    };
    for (const Read& r : reads) EXPECT_EQ(DrumLength::number(r.text), r.number) << r.text;

    using C = DrumLength::Commit;
    struct Case {
        const char* path;
        C commit;
        C expected;
    };
    // The first value is what the field shows, the second what is written to the pattern, if
    // anything. Numbers are held to 1 … 100000, unreadable text goes back to the current length,
    // and an unchanged length writes nothing. Stepping starts from the typed number when there is
    // one, so "24" goes to 25, and from the current length otherwise, so "abc" at 4 goes to 5.
    const Case cases[] = {
        {"0", DrumLength::ended("0", 4), C{1, 1}},
        {"-7", DrumLength::ended("-7", 4), C{1, 1}},
        {"250000", DrumLength::ended("250000", 4), C{100000, 100000}},
        {"12ab", DrumLength::ended("12ab", 4), C{4, std::nullopt}},
        {"1.5", DrumLength::ended("1.5", 4), C{4, std::nullopt}},
        {"empty", DrumLength::ended("", 4), C{4, std::nullopt}},
        {"spaces", DrumLength::ended(" 16 ", 4), C{16, 16}},
        {"unchanged", DrumLength::ended("4", 4), C{4, std::nullopt}},
        {"up at the top", DrumLength::stepped("100000", 100000, 1), C{100000, std::nullopt}},
        {"down at 1", DrumLength::stepped("1", 1, -1), C{1, std::nullopt}},
        {"up after letters", DrumLength::stepped("abc", 4, 1), C{5, 5}},
        {"up from typed", DrumLength::stepped("24", 4, 1), C{25, 25}},
        {"up from far above", DrumLength::stepped("900000", 4, 1), C{100000, 100000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.commit.shown, c.expected.shown) << c.path;
        EXPECT_EQ(c.commit.write, c.expected.write) << c.path;
    }
    EXPECT_EQ(DrumLength::typed("24"), 24);
    // A number still being typed is held to the same top limit as a finished one.
    EXPECT_EQ(DrumLength::typed("250000"), 100000);
    EXPECT_EQ(DrumLength::typed("2x"), std::nullopt);
}

TEST(DrumPanelValuesTest, HeaderEnablingAndUnit) {
    struct Case {
        const char* name;
        DrumHeaderInputs in;
        bool play, add, clear;
        const char* unit;
    };
    // Playing needs a track but no steps, while clearing needs steps. Adding needs a selected
    // sample and room for it: with 8 tracks it is off even though a sample is selected.
    const Case cases[] = {
        {"no tracks", {0, false, false, true, 1}, false, true, false, "bar"},
        {"tracks without steps", {2, false, false, true, 2}, true, true, false, "bars"},
        {"steps", {2, true, false, true, 4}, true, true, true, "bars"},
        {"nothing selected", {2, true, false, false, 4}, true, false, true, "bars"},
        {"full", {8, true, false, true, 4}, true, false, true, "bars"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrumHeader header = drumHeader(c.in);
        // The items are indexed by the enumerators below, so the list must have exactly that many.
        ASSERT_EQ(header.items.size(), static_cast<std::size_t>(DrumHeader::count));
        EXPECT_EQ(header.items[DrumHeader::play].enabled, c.play);
        EXPECT_EQ(header.items[DrumHeader::addSelected].enabled, c.add);
        EXPECT_EQ(header.items[DrumHeader::clearSteps].enabled, c.clear);
        EXPECT_TRUE(header.items[DrumHeader::openMidi].enabled);
        EXPECT_TRUE(header.items[DrumHeader::close].enabled);
        EXPECT_EQ(header.unit, c.unit);
    }
    const DrumHeader playing = drumHeader({1, true, true, false, 1});
    // One item serves both states: while the pattern plays, its symbol and help change to
    // stopping.
    EXPECT_EQ(playing.playSymbol, "stop.fill");
    EXPECT_EQ(playing.items[DrumHeader::play].help, "Stop the pattern");
    EXPECT_EQ(drumHeader({}).items[DrumHeader::openMidi].title, "Open MIDI…");
}

TEST(DrumPanelValuesTest, TitlesAndInsertionLine) {
    DrumPattern pattern;
    ASSERT_TRUE(pattern.addTrack(1, "Kick", std::nullopt, {}, false));
    ASSERT_TRUE(pattern.addTrack(2, "Snare", std::nullopt, {}, false));
    ASSERT_TRUE(pattern.addTrack(3, "Kick", std::nullopt, {}, false));
    // Titles that occur more than once are numbered in track order, counting just their own kind,
    // so the second Kick is #2 although it is the third track.
    EXPECT_EQ(drumTitles(pattern), (std::vector<std::string>{"Kick #1", "Snare", "Kick #2"}));

    struct Case {
        std::optional<DropZone> hover;
        std::size_t tracks;
        std::optional<int> line;
    };
    // An insertion index is a gap between tracks, so it may equal the track count, meaning after
    // the last one, but not go past it or below 0. Hovering a track or the panel as a whole draws
    // no line.
    const Case cases[] = {
        {std::nullopt, 3, std::nullopt},
        {DropZone{DropZone::DrumInsert{0}}, 0, 0},
        {DropZone{DropZone::DrumInsert{1}}, 3, 1},
        {DropZone{DropZone::DrumInsert{3}}, 3, 3},
        {DropZone{DropZone::DrumInsert{4}}, 3, std::nullopt},
        {DropZone{DropZone::DrumInsert{-1}}, 3, std::nullopt},
        {DropZone{DropZone::DrumTrack{"A"}}, 3, std::nullopt},
        {DropZone{DropZone::Drums{}}, 3, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(insertionLine(c.hover, c.tracks), c.line);
}

TEST(DrumPanelValuesTest, RowHelpAndEnabling) {
    DrumTrack none;
    DrumTrack missing;
    missing.sampleID = 5;
    // Each track below starts as a copy of an earlier one, so a field set before the copy carries
    // over and a later change doesn't.
    DrumTrack kit = missing;
    kit.sampleID = 6;
    kit.alternatives = {6, 7};
    kit.history = {3};
    kit.locked = true;
    DrumTrack single = kit;
    single.alternatives = {6};
    struct Case {
        const char* name;
        // A reference, so the tracks declared above must outlive the table.
        const DrumTrack& track;
        DrumRowInputs in;
        bool sound;
        const char* help;
        bool warning, arrows, dice, previous;
        const char* lock;
        bool useSelected;
    };
    // A missing sample keeps its sound button enabled, and the help explains the warning. The
    // arrows need a second alternative, but the dice stays enabled with one. The selected sample
    // is offered when there is one and the track doesn't already use it: 6 on the kit's own 6 is
    // not, 9 is.
    const Case cases[] = {
        {"unassigned", none, {false, 9}, false, "Drop a sample here, or use the selected sample, to hear this track.",
         true, false, false, false, "Lock Sound", true},
        {"missing", missing, {false, std::nullopt}, true,
         "This sample is no longer in the library. Drop another sample here to replace it.", true, false, false, false,
         "Lock Sound", false},
        {"kit", kit, {true, 6}, true, "Preview this sound", false, true, true, true, "Unlock Sound", false},
        {"one alternative", single, {true, 9}, true, "Preview this sound", false, false, true, true, "Unlock Sound",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrumRowValues row = drumRow(c.track, "Kick", c.in);
        EXPECT_EQ(row.soundEnabled, c.sound);
        EXPECT_EQ(row.soundHelp, c.help);
        EXPECT_EQ(row.warning, c.warning);
        EXPECT_EQ(row.arrowsShown, c.arrows);
        ASSERT_EQ(row.buttons.size(), 4u);
        EXPECT_EQ(row.buttons[0].enabled, c.dice);
        EXPECT_EQ(row.buttons[1].enabled, c.previous);
        EXPECT_EQ(row.buttons[2].title, c.lock);
        EXPECT_EQ(row.buttons[3].enabled, c.useSelected);
        // The menu item and the fourth button offer the same action, so they must appear and be
        // enabled together.
        EXPECT_EQ(row.menuItem.has_value(), c.useSelected);
    }
    const DrumRowValues row = drumRow(kit, "Kick #2", {true, 1});
    EXPECT_EQ(row.menuItem, "Use Selected Sample Here");
    // The names use the title passed in, number included, so that two Kick rows can be told apart.
    EXPECT_EQ(row.volumeName, "Kick #2 volume");
    EXPECT_EQ(row.removeName, "Remove Kick #2");
    EXPECT_EQ(row.buttons[2].help, "Locked: Shuffle Kit leaves this sound alone");
}

TEST(DrumPanelValuesTest, MuteAndSoloFaces) {
    using F = MixToggleFace::Fill;
    // Switching off changes the state and the fill but not the letter or the names.
    EXPECT_EQ(muteFace("Kick", true), (MixToggleFace{"M", "Mute Kick", "Mute", true, F::orange}));
    EXPECT_EQ(muteFace("Kick", false), (MixToggleFace{"M", "Mute Kick", "Mute", false, F::off}));
    EXPECT_EQ(soloFace("Snare", true), (MixToggleFace{"S", "Solo Snare", "Solo", true, F::yellow}));
}

}  // namespace
}  // namespace velk
