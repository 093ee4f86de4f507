/*
 * These tests cover the geometry of the sample map: turning property values into positions,
 * deciding which rows are shown or unavailable, and the short wobble of a hovered dot. Positions
 * are ranks, not raw values, spread over a square and shifted slightly by an amount derived from
 * the sample's id. Row masks follow the order of the vector index, and an absent mask means that
 * nothing is restricted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "MapFixture.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/Map/MapMask.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"

using namespace velk;
using velk::maptest::sample;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
using Values = std::vector<std::optional<double>>;
using Ranks = std::vector<std::optional<float>>;

TEST(MapAxes, RanksShareTheMeanPositionOfEqualValues) {
    // Sorted, the four values are 1, 2, 2, 3 at positions 0 to 3. The two 2s share position 1.5,
    // and 1.5 / 3 gives 0.5. A value on its own has no range to divide by and goes to the middle,
    // as the next check shows.
    EXPECT_EQ(MapAxes::ranks({3, 2, std::nullopt, 1, 2}), (Ranks{1.0f, 0.5f, std::nullopt, 0.0f, 0.5f}));
    EXPECT_EQ(MapAxes::ranks({std::nullopt, 7}), (Ranks{std::nullopt, 0.5f}));
    // Not a number is no value: it neither ranks nor shifts the others.
    EXPECT_EQ(MapAxes::ranks({nan, 4, 8, 8, 8}), (Ranks{std::nullopt, 0.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}));
    EXPECT_EQ(MapAxes::ranks({}), Ranks{});
}

TEST(MapAxes, LayoutSpreadsRanksOverTheExtentWithAStableJitter) {
    const Values x = {1, 2, 3, std::nullopt, 5};
    const Values y = {1, 1, 3, 4, std::nullopt};
    const std::vector<std::int64_t> ids = {1, 2, 3, 4, 5};
    const auto layout = MapAxes::layout(x, y, ids, 10);
    ASSERT_EQ(layout.xy.size(), 10u);
    // A row is placed only if both of its values exist, which leaves out the last two.
    for (std::int64_t i = 0; i < 5; ++i) EXPECT_EQ(layout.valid[i], i < 3) << i;
    // Rows with one value only stay at the origin.
    EXPECT_EQ(layout.xy[6], 0.0f);
    EXPECT_EQ(layout.xy[9], 0.0f);
    // Jitter from the id alone: within half a percent of the extent.
    const auto jitter = [](std::int64_t id) {
        // Repeats the layout's own computation so the results can be compared exactly. The product
        // wraps in unsigned arithmetic; the low 16 bits shift x and the next 16 shift y, each
        // scaled to -0.5 ... 0.5.
        std::uint64_t h = std::uint64_t(id) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
        return std::pair{float(h & 0xFFFF) / 65535.0f - 0.5f, float((h >> 16) & 0xFFFF) / 65535.0f - 0.5f};
    };
    const auto [jx, jy] = jitter(1);
    EXPECT_EQ(layout.xy[0], 10.0f * (2 * 0.0f - 1) + 10.0f * jx * 0.01f);
    // The y values are 1, 1, 3, 4, so the first two share position 0.5 of 3, a rank of 1/6, which
    // lands near -6.67. The 4 belongs to a row that is not placed, yet it still counts in the
    // ranking.
    EXPECT_EQ(layout.xy[1], 10.0f * (2 * (1.0f / 2.0f / 3.0f) - 1) + 10.0f * jy * 0.01f);
    EXPECT_NE(jitter(1), jitter(2));
    // The extent of 10 plus the largest jitter, 10 * 0.5 * 0.01.
    for (const float v : layout.xy) EXPECT_LE(std::abs(v), 10.05f);
    EXPECT_EQ(MapAxes::layout(x, y, ids, 10), layout);

    // From records: the loudness floor and one-shots without tempo.
    std::vector<std::optional<SampleRecord>> records = {sample(1), sample(2), std::nullopt};
    // A loudness of exactly -90 counts as no value, while anything just above it does count.
    records[0]->loudnessDB = -90;
    records[1]->loudnessDB = -89.9;
    records[0]->centroidHz = records[1]->centroidHz = 1000;
    const auto placed = MapAxes::layout(records, MapProperty::brightness, MapProperty::loudness, 10);
    EXPECT_FALSE(placed.valid[0]);
    EXPECT_TRUE(placed.valid[1]);
    EXPECT_FALSE(placed.valid[2]);
    EXPECT_EQ(MapAxes::layout(records, MapProperty::tempo, MapProperty::loudness, 10).valid.populationCount(), 0);
}

TEST(MapMask, VisibilityAndUnavailability) {
    const VectorIndex index({10, 20, 30}, std::vector<float>(3, 1.0f), 1);
    // With neither a filter nor a placement there is no mask at all, which differs from a mask
    // that shows every row.
    EXPECT_EQ(MapMask::make(index, std::nullopt, std::nullopt), std::nullopt);
    BitSet placed(3, true);
    placed[1] = false;
    EXPECT_EQ(MapMask::make(index, std::nullopt, placed), placed);
    // A filter whose ids are all unknown hides everything; it must not be mistaken for having no
    // filter.
    EXPECT_EQ(MapMask::make(index, std::vector<std::int64_t>{99, 98}, std::nullopt), BitSet(3, false));
    // Ids 20 and 30 are rows 1 and 2. Row 1 is not placed, so only row 2 passes both conditions.
    const auto visible = MapMask::make(index, std::vector<std::int64_t>{20, 30, 99}, placed);
    EXPECT_EQ(visible, BitSet::withRows(3, {2}));

    std::vector<SampleRecord> records = {sample(10), sample(20), sample(30), sample(40)};
    EXPECT_EQ(MapMask::unavailable(index, SampleTable(records), {}), std::nullopt);
    records[0].status = SampleStatus::missing;
    records[2].rootID = 2;
    records[3].status = SampleStatus::missing;  // not in the index: changes nothing
    // Row 0 is out because its file is missing, and row 2 because its root is in the given set.
    EXPECT_EQ(MapMask::unavailable(index, SampleTable(records), {2}), BitSet::withRows(3, {0, 2}));
}

TEST(MapHoverWobble, StartStopAndAmplitude) {
    MapHoverWobble wobble;
    EXPECT_EQ(wobble.amplitude(5), 0.0f);
    EXPECT_FALSE(wobble.isActive(5));
    wobble.start({3, 4}, 0);
    // The direction is scaled to length 1: (3, 4) has length 5.
    EXPECT_EQ(wobble.direction, (std::array<float, 2>{0.6f, 0.8f}));
    EXPECT_EQ(wobble.amplitude(0), 1.0f);
    // A time before the start is treated as the start itself.
    EXPECT_EQ(wobble.amplitude(-1), 1.0f);
    // Halfway through, the swing is already on the opposite side and smaller.
    EXPECT_NEAR(wobble.amplitude(0.225), -0.354, 0.001);
    EXPECT_EQ(wobble.amplitude(0.45), 0.0f);
    EXPECT_TRUE(wobble.isActive(0.44));
    EXPECT_FALSE(wobble.isActive(0.45));
    // A zero or tiny vector has no usable direction, so the fixed fallback replaces it.
    for (const std::array<float, 2> tiny : {std::array<float, 2>{0, 0}, std::array<float, 2>{0, 1e-6f}}) {
        wobble.start(tiny, 11);
        EXPECT_EQ(wobble.direction, MapHoverWobble::fallbackDirection);
    }
    // One for each start so far, the two tiny ones included; stopping does not count.
    EXPECT_EQ(wobble.generation, 3u);
    wobble.stop();
    EXPECT_EQ(wobble.generation, 3u);
    // At time 11, the moment of the last start, a running wobble would be at full amplitude, so
    // the 0 comes from stopping.
    EXPECT_EQ(wobble.amplitude(11), 0.0f);
    MapHoverWobble wrapping;
    // The counter may wrap around to 0, so generations can be compared for equality but not for
    // order.
    wrapping.generation = ~std::uint64_t{0};
    wrapping.start({1, 0}, 0);
    EXPECT_EQ(wrapping.generation, 0u);
}

}  // namespace
