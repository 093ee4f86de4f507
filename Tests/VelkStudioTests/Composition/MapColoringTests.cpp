// The map's palettes by colour mode and the coloring built from the core's
// colour data.

#include <gtest/gtest.h>

#include <vector>

#include "VelkStudio/Composition/Map/MapColoring.hpp"

namespace velk {
namespace {

using Color = PaletteColor;

// Components are compared one by one with tolerances because hues computed in floating point can
// differ in their last digits; hue gets the wider margin of 1e-9. Alpha is compared with 1 rather
// than with the expected colour, so a translucent palette entry fails in any row.
void expectColor(const Color& actual, const Color& expected, const char* what, int index) {
    EXPECT_EQ(actual.kind, expected.kind) << what << " " << index;
    EXPECT_NEAR(actual.hue, expected.hue, 1e-9) << what << " " << index;
    EXPECT_NEAR(actual.saturation, expected.saturation, 1e-12) << what << " " << index;
    EXPECT_NEAR(actual.brightness, expected.brightness, 1e-12) << what << " " << index;
    EXPECT_NEAR(actual.white, expected.white, 1e-12) << what << " " << index;
    EXPECT_EQ(actual.alpha, 1) << what << " " << index;
}

TEST(MapPaletteTest, EachModeColoursItsIndices) {
    struct Row {
        MapColorMode mode;
        int index;
        Color color;
    };
    // Cluster hues step by 0.381966 and keep the fraction: index 3 gives 1.145898, which wraps to
    // 0.145898, and category 46 gives 17.570436, hence the 17 taken off. Even indices use the
    // 0.78/0.92 pair, odd ones 0.55/0.98. The scale rows run from hue 0.68 at index 0 down to 0 at
    // index 21, so brightness 7 lands two thirds of the way up, and index 22 is already gray.
    const std::vector<Row> rows{
        {MapColorMode::cluster, 0, Color::hsb(0, 0.78, 0.92)},
        {MapColorMode::cluster, 1, Color::hsb(0.381966, 0.55, 0.98)},
        {MapColorMode::cluster, 3, Color::hsb(0.145898, 0.55, 0.98)},  // the hue wraps
        {MapColorMode::category, 46, Color::hsb(46 * 0.381966 - 17, 0.78, 0.92)},
        {MapColorMode::category, 47, Color::systemGray()},
        {MapColorMode::kind, 0, Color::hsb(0, 0.78, 0.92)},
        {MapColorMode::kind, 1, Color::hsb(0.145898, 0.55, 0.98)},
        {MapColorMode::kind, 2, Color::hsb(0.291796, 0.78, 0.92)},
        {MapColorMode::kind, 3, Color::systemGray()},
        {MapColorMode::kind, 47, Color::systemGray()},
        {MapColorMode::usage, 0, Color::whiteLevel(0.55)},
        {MapColorMode::usage, 1, Color::systemOrange()},
        {MapColorMode::usage, 47, Color::whiteLevel(0.55)},
        {MapColorMode::tempo, 0, Color::hsb(0.68, 0.8, 0.95)},  // blue at the low end
        {MapColorMode::loudness, 21, Color::hsb(0, 0.8, 0.95)},  // red at the high end
        {MapColorMode::brightness, 7, Color::hsb((1 - 7.0 / 21) * 0.68, 0.8, 0.95)},
        {MapColorMode::brightness, 22, Color::systemGray()},
    };
    for (const Row& row : rows) {
        const auto palette = MapColoring::paletteFor(row.mode);
        // Rows reach index 47, so each palette looked up that way must hold at least 48 entries.
        expectColor(palette[static_cast<std::size_t>(row.index)], row.color, toString(row.mode).data(), row.index);
    }
}

TEST(MapPaletteTest, AColoringCopiesTheDataAndTakesTheModesPalette) {
    MapColoringData data;
    data.indices = {0, 47, 1};
    data.legend = {{0, "Loop", 1}, {1, "One-shot", 1}};
    data.filtered = true;
    const MapColoring coloring(data, MapColorMode::kind);
    EXPECT_EQ(coloring.indices, data.indices);
    EXPECT_EQ(coloring.legend, data.legend);
    // The data sets no gradient, and a coloring for this mode must not make one up.
    EXPECT_EQ(coloring.gradient, std::nullopt);
    EXPECT_TRUE(coloring.filtered);
    EXPECT_EQ(coloring.palette, MapColoring::paletteFor(MapColorMode::kind));
}

}  // namespace
}  // namespace velk
