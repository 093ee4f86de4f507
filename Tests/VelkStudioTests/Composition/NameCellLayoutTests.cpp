// The library row's name column: where each item goes, what is left out
// when the column is narrow, the uses heat, the tooltip by region and what a
// press toggles.

#include <gtest/gtest.h>

#include <cmath>

#include "VelkStudio/Composition/Library/NameCellLayout.hpp"

namespace velk {
namespace {

NameCellInput row(double width) {
    NameCellInput input;
    input.minX = 100;
    input.width = width;
    input.height = 24;
    input.nameTextWidth = 60.4;
    input.lineHeight = 16;
    input.pillLineHeight = 12;
    input.extraLineHeight = 14;
    return input;
}

TEST(NameCellLayout, PlacesEachItemAfterTheLast) {
    NameCellInput input = row(400);
    input.disclosure = true;
    input.pillTextWidth = 30.2;  // pill 41 wide
    input.extraTextWidth = 11.5; // count 12 wide
    input.favorite = true;
    input.pending = true;
    const auto layout = NameCellLayout::make(input);
    EXPECT_EQ(layout.chevron, (CellRect{103, 0, 12, 24}));
    EXPECT_EQ(layout.disclosure, (CellRect{101, 0, 16, 24}));
    EXPECT_EQ(layout.icon, (CellRect{121, 0, 16, 24}));
    EXPECT_EQ(layout.name, (CellRect{143, 4, 61, 16}));  // x + 22, rounded up width
    EXPECT_EQ(layout.pill, (CellRect{210, 5, 41, 14}));
    EXPECT_EQ(layout.pillText, (CellRect{215, 6, 31, 12}));
    EXPECT_EQ(layout.extra, (CellRect{255, 0, 16, 24}));
    EXPECT_EQ(layout.extraText, (CellRect{257, 5, 12, 14}));
    EXPECT_EQ(layout.star, (CellRect{275, 0, 12, 24}));
    EXPECT_EQ(layout.spinner, (CellRect{293, 6, 12, 12}));  // e + 6
    EXPECT_TRUE(layout.band.isEmpty());

    NameCellInput plain = row(400);
    plain.drumLoaded = true;
    const auto bare = NameCellLayout::make(plain);
    EXPECT_EQ(bare.icon.x, 103);
    EXPECT_EQ(bare.name.x, 125);
    EXPECT_EQ(bare.band, (CellRect{100, 1, 400, 22}));
    EXPECT_TRUE(bare.pill.isEmpty());
    EXPECT_TRUE(bare.spinner.isEmpty());
}

// Each trailing item is left out once its right edge passes L + 0.5, while
// its room still narrows the name; the spinner never starts later than
// L - 12.
TEST(NameCellLayout, NarrowColumnsCutTheNameAndDropItemsPastTheLimit) {
    NameCellInput input = row(300);  // L = 397, the name starts at 125
    input.pillTextWidth = 37;        // P = 47
    input.extraTextWidth = 12;
    input.favorite = true;
    input.pending = true;
    input.nameTextWidth = 500;
    // Room kept: 53 + 18 + 18 + 18 = 107, so the name gets 397 - 125 - 107.
    auto layout = NameCellLayout::make(input);
    EXPECT_EQ(layout.name.width, 165);
    EXPECT_EQ(layout.pill.x, 296);
    EXPECT_EQ(layout.star.x, 367);
    EXPECT_EQ(layout.spinner.x, 385);

    // With no room for the name the pill runs from 125 to 178: kept at
    // L = 177.5 (half a point over), dropped at L = 177, and the name still
    // gets nothing of the room the pill would have had.
    NameCellInput pill = row(80.5);
    pill.pillTextWidth = 37;
    pill.nameTextWidth = 10;
    EXPECT_FALSE(NameCellLayout::make(pill).pill.isEmpty());
    pill.width = 80;
    layout = NameCellLayout::make(pill);
    EXPECT_TRUE(layout.pill.isEmpty());
    EXPECT_TRUE(layout.name.isEmpty());

    // No room at all: every item is left out, the spinner sits at L - 12.
    NameCellInput tight = row(40);
    tight.pillTextWidth = 20;
    tight.extraTextWidth = 8;
    tight.favorite = true;
    tight.pending = true;
    layout = NameCellLayout::make(tight);
    EXPECT_TRUE(layout.name.isEmpty());
    EXPECT_TRUE(layout.pill.isEmpty());
    EXPECT_TRUE(layout.extra.isEmpty());
    EXPECT_TRUE(layout.star.isEmpty());
    EXPECT_EQ(layout.spinner.x, 137 - 12);
}

TEST(NameCellLayout, UsesHeatRisesToItsCap) {
    EXPECT_FALSE(UsesHeat::opacity(0));
    EXPECT_FALSE(UsesHeat::opacity(-2));
    EXPECT_NEAR(*UsesHeat::opacity(1), 0.20, 1e-12);
    EXPECT_NEAR(*UsesHeat::opacity(5), 0.40, 1e-12);
    EXPECT_NEAR(*UsesHeat::opacity(9), 0.60, 1e-12);
    EXPECT_NEAR(*UsesHeat::opacity(40), 0.60, 1e-12);
}

TEST(NameCellLayout, TooltipsFollowTheRegions) {
    NameCellInput input = row(400);
    input.disclosure = true;
    input.pillTextWidth = 30;
    input.extraTextWidth = 12;
    const auto layout = NameCellLayout::make(input);
    const RowDisclosure disclosure{false, "Show timestamps", 3, "3 more timestamps"};
    NameCellTipInput tip{&disclosure, true, false, 3, "Harbour"};
    const double y = 12;
    EXPECT_EQ(nameCellTip(layout, tip, layout.disclosure.x + 1, y), "Show timestamps");
    EXPECT_EQ(nameCellTip(layout, tip, layout.extra.x + 1, y), "3 more timestamps");
    EXPECT_EQ(nameCellTip(layout, tip, layout.pill.x + 1, y), "Best match in this recording");
    EXPECT_EQ(nameCellTip(layout, tip, layout.icon.x + 1, y), "Loaded in the drum machine (track 3)");
    EXPECT_EQ(nameCellTip(layout, tip, layout.name.x + 1, y), "Harbour");
    // A missing file loaded in the drum machine: the missing file's tip.
    tip.notFound = true;
    EXPECT_EQ(nameCellTip(layout, tip, layout.icon.x + 1, y), RowTips::notFound);
    // Neither missing nor loaded: the icon's place gives the name.
    tip.notFound = false;
    tip.drumTrack.reset();
    EXPECT_EQ(nameCellTip(layout, tip, layout.icon.x + 1, y), "Harbour");
    EXPECT_EQ(RowTips::pill(65), "at 1:05");
    EXPECT_EQ(RowTips::extra(3), "+3");
}

TEST(NameCellLayout, OnlyTheChevronAndCountOfAnEnabledRowToggle) {
    NameCellInput input = row(400);
    input.disclosure = true;
    input.extraTextWidth = 12;
    const auto layout = NameCellLayout::make(input);
    EXPECT_TRUE(togglesAt(layout, true, false, layout.disclosure.x + 1, 5));
    EXPECT_TRUE(togglesAt(layout, true, false, layout.extra.x + 1, 5));
    EXPECT_FALSE(togglesAt(layout, true, false, layout.name.x + 1, 5));
    EXPECT_FALSE(togglesAt(layout, true, true, layout.disclosure.x + 1, 5));  // dimmed row
    EXPECT_FALSE(togglesAt(layout, false, false, layout.disclosure.x + 1, 5));
}

TEST(NameCellLayout, DragImageIsTheNamePlusPaddingUpTo260) {
    EXPECT_EQ(RowDragImage::width(40.2), 61);
    EXPECT_EQ(RowDragImage::width(239), 259);
    EXPECT_EQ(RowDragImage::width(900), 260);
}

}  // namespace
}  // namespace velk
