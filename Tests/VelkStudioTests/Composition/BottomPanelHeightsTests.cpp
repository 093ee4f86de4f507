#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkStudio/Composition/Window/BottomPanelHeights.hpp"

using velk::BottomPanelHeights::headerOnly;
using velk::BottomPanelHeights::Panel;
using velk::BottomPanelHeights::refold;

TEST(BottomPanelHeights, TheLowestPriorityGivesWayFirstAndOnlyAsFarAsNeeded) {
    // Lowest priority first: the editor, the melody, the drums.
    const std::vector<Panel> panels{{380, 34}, {232, 34}, {388, 96}};
    struct Case {
        std::string what;
        int room;
        std::vector<bool> folded;
    };
    const std::vector<Case> cases{
        {"everything fits", 1000, {false, false, false}},
        {"exactly fits", 380 + 232 + 388, {false, false, false}},
        {"one short: the editor gives way", 999, {true, false, false}},
        {"the editor's header and the rest fit exactly", 34 + 232 + 388, {true, false, false}},
        {"one short of that: the melody gives way too", 34 + 232 + 388 - 1, {true, true, false}},
        {"the drums' body is still too tall", 34 + 34 + 388 - 1, {true, true, true}},
        {"no room at all", 0, {true, true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(headerOnly(c.room, panels), c.folded) << c.what;
}

TEST(BottomPanelHeights, ADrawerWithNothingUnderItsHeaderNeverCountsAsGivingWay) {
    // A compact editor strip is as tall as its header: folding it frees
    // nothing, so the melody above it must give way.
    EXPECT_EQ(headerOnly(300, {{40, 40}, {232, 34}, {120, 96}}), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(headerOnly(100, {}).empty());
}

TEST(BottomPanelHeights, TheDrawerUnderThePointerGivesWayLast) {
    // The editor (lowest priority) is held: the melody gives way for it, and
    // the editor folds only when nothing else is enough.
    const std::vector<Panel> panels{{380, 34, true}, {232, 34}, {388, 96}};
    EXPECT_EQ(headerOnly(380 + 34 + 388, panels), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(headerOnly(380 + 34 + 96, panels), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(headerOnly(380 + 34 + 96 - 1, panels), (std::vector<bool>{true, true, true}));
}

TEST(BottomPanelHeights, AChangeInsideTheDrawersKeepsWhatShowsWhileItFits) {
    const std::vector<Panel> grown{{420, 34, true}, {232, 34}, {388, 96}};
    struct Case {
        std::string what;
        int room;
        std::vector<bool> now, folded;
    };
    const std::vector<Case> cases{
        {"the grown editor still fits", 420 + 232 + 388, {false, false, false}, {false, false, false}},
        {"it no longer fits: the melody gives way, not the held editor", 420 + 232 + 388 - 1, {false, false, false},
         {false, true, false}},
        {"a folded melody stays folded though it would fit now", 2000, {false, true, false}, {false, true, false}},
        {"a folded editor stays folded while the rest fits", 34 + 232 + 388, {true, false, false}, {true, false, false}},
        {"a drawer that opened meanwhile: dealt afresh", 2000, {false, true}, {false, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(refold(c.room, grown, c.now), c.folded) << c.what;
}

namespace {

// With the three drawers open at 1400x900 the list kept one row: the main
// area keeps its column titles and five rows, and only a drawer open alone
// that would fold then takes it down to two.
TEST(BottomPanelHeights, TheListKeepsFiveRowsUnlessADrawerAloneWouldFoldForThem) {
    using velk::BottomPanelHeights::mainAreaLeast;
    using velk::BottomPanelHeights::Panel;
    const int chrome = 26, row = 24, fiveRows = chrome + 5 * row, twoRows = chrome + 2 * row;
    struct Case {
        std::string what;
        int column;
        std::vector<Panel> panels;
        int least;
    };
    const std::vector<Case> cases{
        {"no drawer", 400, {}, fiveRows},
        {"a drawer alone that fits beside five rows", 600, {{600 - fiveRows, 34}}, fiveRows},
        {"a drawer alone one pixel too tall for five rows", 600, {{600 - fiveRows + 1, 34}}, twoRows},
        {"a drawer alone that fits beside two rows", 300, {{300 - twoRows, 34}}, twoRows},
        {"a drawer alone too tall even for two rows: it folds, the list keeps five", 300, {{300 - twoRows + 1, 34}},
         fiveRows},
        {"three drawers too tall together: they fold, the list keeps five", 600, {{234, 36}, {224, 36}, {300, 30}},
         fiveRows},
    };
    for (const Case& c : cases) EXPECT_EQ(mainAreaLeast(chrome, row, c.column, c.panels), c.least) << c.what;
}

}  // namespace
