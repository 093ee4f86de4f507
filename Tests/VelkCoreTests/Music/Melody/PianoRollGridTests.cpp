/*
 * Checks the mapping between piano-roll coordinates and notes in both directions: positions to
 * pitches, steps and hit notes, and notes to frames. The grids used are mostly 20 wide per step
 * and 10 high per row, so the expected numbers can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Melody/PianoRollGrid.hpp"

namespace velk {
namespace {

MelodyNote gridNote(const char* id, std::int64_t pitch, double start, double length) {
    return MelodyNote{id, pitch, start, length, 1};
}

TEST(PianoRollGrid, RowsRunDownFromTheHighestPitch) {
    struct Case {
        double rowHeight, y;
        std::int64_t pitch;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Positions outside the rows are held to 127 or 0. A row height of zero or NaN still gives a
    // valid pitch: y 3 lands on 0, while y 0 over zero height lands on 127.
    for (const Case& c : std::vector<Case>{{10, 0, 127}, {10, 9.9, 127}, {10, 10, 126}, {10, -50, 127},
                                           {10, 5000, 0}, {0, 3, 0}, {0, 0, 127}, {nan, 3, 0}, {10, nan, 127}}) {
        SCOPED_TRACE(testing::Message() << c.rowHeight << " " << c.y);
        EXPECT_EQ((PianoRollGrid{20, c.rowHeight}.pitch(c.y)), c.pitch);
    }
    const PianoRollGrid grid{20, 10};
    EXPECT_EQ(grid.y(127), 0);
    EXPECT_EQ(grid.y(200), 0);
    // Pitches are limited before they are placed: -5 counts as 0, and (127 - 0) * 10 = 1270.
    EXPECT_EQ(grid.y(-5), 1270);
    EXPECT_EQ(grid.y(0), 1270);
    EXPECT_EQ(grid.height(), 1280);
    EXPECT_EQ(grid.frame(gridNote("a", 126, 2, 4)), (PianoRollGrid::Frame{40, 10, 80, 10}));
    EXPECT_EQ(grid.step(50), 2.5);
}

TEST(PianoRollGrid, HitsFindTheTopNoteAndItsZone) {
    const PianoRollGrid grid{20, 10};
    // Pitch 127 is the top row, y 0 to 10.
    const std::vector<MelodyNote> notes = {gridNote("long", 127, 2, 4), gridNote("short", 126, 0, 0.25),
                                           gridNote("over", 127, 5, 2)};
    using Zone = PianoRollGrid::Zone;
    struct Case {
        double x, y;
        std::optional<PianoRollGrid::Hit> hit;
    };
    // In x, "long" covers 40 to 120, "over" 100 to 140 and "short" 0 to 5. Where two overlap, the
    // later one in the list wins. The end zone is 6 wide but takes at most half the note, so on
    // "short" it begins at 2.5.
    const std::vector<Case> cases = {
        {40, 0, PianoRollGrid::Hit{"long", Zone::body}},   {113.9, 5, PianoRollGrid::Hit{"over", Zone::body}},
        {90, 5, PianoRollGrid::Hit{"long", Zone::body}},   {100, 5, PianoRollGrid::Hit{"over", Zone::body}},
        {2.4, 15, PianoRollGrid::Hit{"short", Zone::body}}, {2.5, 15, PianoRollGrid::Hit{"short", Zone::end}},
        {141, 5, std::nullopt},                            {50, 10, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(grid.hit(c.x, c.y, notes, 6), c.hit);
    }
    // Without "over" on top, the end zone of "long" shows: 120 - 6 = 114 up to and including 120.
    const std::vector<MelodyNote> alone = {gridNote("long", 127, 2, 4)};
    EXPECT_EQ(grid.hit(120, 0, alone, 6), (PianoRollGrid::Hit{"long", Zone::end}));
    EXPECT_EQ(grid.hit(114, 0, alone, 6), (PianoRollGrid::Hit{"long", Zone::end}));
    EXPECT_EQ(grid.hit(113.9, 0, alone, 6), (PianoRollGrid::Hit{"long", Zone::body}));
    EXPECT_EQ(grid.hit(121, 0, alone, 6), std::nullopt);
}

TEST(PianoRollGrid, SnapsAndBoxes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves round away from zero, on both sides of it.
    EXPECT_EQ(PianoRollGrid::snapped(2.5), 3);
    EXPECT_EQ(PianoRollGrid::snapped(-2.5), -3);
    // A length is at least one step, and NaN falls back to that minimum too.
    EXPECT_EQ(PianoRollGrid::snappedLength(0.2), 1);
    EXPECT_EQ(PianoRollGrid::snappedLength(nan), 1);
    EXPECT_EQ(PianoRollGrid::snappedLength(3.5), 4);

    const PianoRollGrid grid{20, 10};
    // Listed out of time order on purpose: the selection comes back in list order, as "c", "a",
    // "b" shows below.
    const std::vector<MelodyNote> notes = {gridNote("c", 120, 8, 1), gridNote("a", 127, 0, 1),
                                           gridNote("b", 126, 3, 1), gridNote("far", 0, 0, 1)};
    // From x 20 (the end of "a") to 60 (the start of "b"), y 5 to 10 (the top of "b").
    EXPECT_EQ(grid.notes(20, 5, 60, 10, notes), (std::vector<std::string>{"a", "b"}));
    // The same box dragged from the opposite corner must select the same notes.
    EXPECT_EQ(grid.notes(60, 10, 20, 5, notes), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(grid.notes(0, 0, 200, 100, notes), (std::vector<std::string>{"c", "a", "b"}));
}

}  // namespace
}  // namespace velk
