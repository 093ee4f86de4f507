/*
 * These tests check how map dots get their colours and what the legend says about them. Measured
 * properties become a gradient of 22 steps between two percentiles, and discrete ones get a fixed
 * index per value with a counted legend entry. Colour indices cover every row whether or not it is
 * visible, while legend counts follow the visibility mask. The last test covers the cluster
 * legend, which takes its labels from categories, given names or numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "MapFixture.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/Map/MapColoringData.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"

using namespace velk;
using velk::maptest::sample;

namespace {

constexpr double infMapColoring = std::numeric_limits<double>::infinity();
constexpr double nanMapColoring = std::numeric_limits<double>::quiet_NaN();

std::vector<std::int64_t> idsOf(const std::vector<SampleRecord>& records) {
    std::vector<std::int64_t> ids;
    for (const auto& r : records) ids.push_back(r.id);
    return ids;
}

// Marks every record as a loop, because the tempo of a one-shot is not used for colouring. Ids run
// from 1 in the order of the tempos.
std::vector<SampleRecord> loops(const std::vector<double>& tempos) {
    std::vector<SampleRecord> records;
    for (double bpm : tempos) {
        auto r = sample(std::int64_t(records.size()) + 1);
        r.isLoop = true;
        r.bpm = bpm;
        records.push_back(r);
    }
    return records;
}

// Ids and table come from the same records, so colour i belongs to record i.
std::optional<MapColoringData> tempoColors(const std::vector<SampleRecord>& records) {
    return MapColoringData::make(MapColorMode::tempo, idsOf(records), SampleTable(records), std::nullopt);
}

TEST(MapColoring, GradientNeedsTwoValuesAndCutsAtThePercentiles) {
    // Clusters are not coloured through this data, so this mode yields nothing even for a valid
    // sample.
    EXPECT_EQ(MapColoringData::make(MapColorMode::cluster, {1}, SampleTable({sample(1)}), std::nullopt), std::nullopt);
    EXPECT_EQ(tempoColors({sample(1), sample(2)}), std::nullopt);  // one-shots have no tempo
    EXPECT_EQ(tempoColors(loops({120})), std::nullopt);

    const auto two = tempoColors(loops({140, 90}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->indices, (std::vector<std::uint8_t>{0, 0}));  // lo and hi are both sorted[0]
    EXPECT_EQ(two->gradient, (MapColoringData::Gradient{"90 BPM", "90 BPM"}));
    // A gradient is described by its two end labels, so there are no legend entries to list.
    EXPECT_TRUE(two->legend.empty());
    EXPECT_FALSE(two->filtered);

    // 101 values 0 ... 100: lo = sorted[2], hi = sorted[98].
    std::vector<double> tempos;
    // Values go in from high to low, so the percentiles are right only if the values get sorted.
    // It also puts tempo v at row 100 - v, which the lookup below relies on.
    for (int v = 100; v >= 0; --v) tempos.push_back(v);
    auto records = loops(tempos);
    records.push_back(sample(500));  // no value
    const auto wide = tempoColors(records);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->gradient, (MapColoringData::Gradient{"2 BPM", "98 BPM"}));
    const auto at = [&](int bpm) { return wide->indices[size_t(100 - bpm)]; };
    EXPECT_EQ(at(2), 0);   // at lo
    EXPECT_EQ(at(0), 0);   // below
    // The last step includes its upper end: 22 would be one past the final index, so it is held at
    // 21.
    EXPECT_EQ(at(98), 21); // at hi: t = 22
    EXPECT_EQ(at(100), 21);
    // (50 - 2) / (98 - 2) * 22 = 11.
    EXPECT_EQ(at(50), 11);
    EXPECT_EQ(wide->indices.back(), MapColoringData::unknown);

    // Brightness labels go back to Hz without grouping: 51 values, the 2nd
    // and 98th percentiles at sorted[1] and sorted[49].
    std::vector<SampleRecord> bright;
    std::vector<std::int64_t> brightIDs;
    for (int i = 0; i < 51; ++i) {
        bright.push_back(sample(i + 1));
        // Two equal values at each end make both percentiles land on known numbers, while those
        // between run from 700 to 3000.
        bright.back().centroidHz = i < 2 ? 512 : i >= 49 ? 4096 : 600 + 50 * i;
        brightIDs.push_back(i + 1);
    }
    const auto hz = MapColoringData::make(MapColorMode::brightness, brightIDs, SampleTable(bright), std::nullopt);
    ASSERT_TRUE(hz);
    EXPECT_EQ(hz->gradient, (MapColoringData::Gradient{"512 Hz", "4096 Hz"}));
}

TEST(MapColoring, BinningOfValuesThatAreNotNumbers) {
    struct Case {
        double value, low, high;
        std::int64_t bins, expected;
    };
    // A plain case: 5 of 0 ... 10 is half of 22, so bin 11. An empty range, zero bins or an end
    // that is not a number give 0. From -1e308 to 1e308 the width overflows to infinity, so the
    // middle value 0 falls into bin 0, while a value at the upper end still gets the last bin.
    const std::vector<Case> cases{
        {5, 0, 10, 22, 11},       {10, 0, 10, 22, 21},     {-1, 0, 10, 22, 0},     {0, 0, 10, 22, 0},
        {3, 3, 3, 22, 0},         {3, 0, 10, 0, 0},        {infMapColoring, 0, 10, 22, 21},   {-infMapColoring, 0, 10, 22, 0},
        {infMapColoring, 0, infMapColoring, 22, 21},    {-infMapColoring, -infMapColoring, 0, 22, 0},  {nanMapColoring, 0, 10, 22, 0},    {5, nanMapColoring, 10, 22, 0},
        {1e308, -1e308, 1e308, 22, 21}, {0, -1e308, 1e308, 22, 0}, {5, -infMapColoring, infMapColoring, 22, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapAxes::bin(c.value, c.low, c.high, c.bins), c.expected)
            << c.value << " in " << c.low << "..." << c.high;

    // A value that is not a number is no value, and stays out of the ends.
    auto records = loops({10, 20, 30});
    // Leaves 10 and 30 as the only values, the fewest that still give a gradient.
    records[1].bpm = nanMapColoring;
    const auto colors = tempoColors(records);
    ASSERT_TRUE(colors);
    // Two values left: lo = hi = sorted[0], so every dot with a value gets 0.
    EXPECT_EQ(colors->indices, (std::vector<std::uint8_t>{0, MapColoringData::unknown, 0}));
    EXPECT_EQ(colors->gradient, (MapColoringData::Gradient{"10 BPM", "10 BPM"}));
}

TEST(MapColoring, KindCategoryAndUsageLegendsCountVisibleDots) {
    std::vector<SampleRecord> records;
    for (int i = 1; i <= 5; ++i) records.push_back(sample(i, i <= 2 ? "Kick" : "Snare"));
    records[0].isLoop = true;
    records[1].isLoop = true;
    records[4].useCount = 3;
    const SampleTable table(records);
    // Id 77 has no record, which makes six rows for five records.
    const std::vector<std::int64_t> ids = {1, 2, 3, 4, 5, 77};
    const BitSet all(6, true);
    BitSet some(6, true);
    // Hides the first row, one of the two loops.
    some[0] = false;

    const auto kind = MapColoringData::make(MapColorMode::kind, ids, table, some);
    ASSERT_TRUE(kind);
    // The hidden row keeps its colour; only the legend below leaves it out, counting one loop
    // instead of two. The row without a record gets index 47 and is listed as not measured.
    EXPECT_EQ(kind->indices, (std::vector<std::uint8_t>{0, 0, 1, 1, 1, 47}));
    EXPECT_EQ(kind->legend, (std::vector<MapColoringData::Entry>{{0, "Loops", 1}, {1, "One-shot", 3}, {47, "Not measured", 1}}));
    EXPECT_TRUE(kind->filtered);
    EXPECT_TRUE(MapLegend::hidesAny(some, 6));
    // A mask that hides nothing does not count as a filter.
    EXPECT_FALSE(MapColoringData::make(MapColorMode::kind, ids, table, all)->filtered);
    EXPECT_FALSE(MapLegend::hidesAny(all, 6));
    EXPECT_FALSE(MapLegend::hidesAny(std::nullopt, 6));

    // A legend can also be counted from the colour indices alone, and without a mask every row
    // counts.
    const auto kindOnly = MapColoringData::legendFor(MapColorMode::kind, {0, 1, 0}, std::nullopt);
    EXPECT_EQ(kindOnly, (std::vector<MapColoringData::Entry>{{0, "Loops", 2}, {1, "One-shot", 1}}));

    const auto usage = MapColoringData::make(MapColorMode::usage, ids, table, std::nullopt);
    EXPECT_EQ(usage->indices, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0}));
    // The row without a record counts as never used, making five with the four unused samples.
    // Used comes first although its index is higher.
    EXPECT_EQ(usage->legend, (std::vector<MapColoringData::Entry>{{1, "Used", 1}, {0, "Never used", 5}}));

    const auto category = MapColoringData::make(MapColorMode::category, ids, table, some);
    const auto& names = SoundCategories::names();
    // The expected index is looked up in the vocabulary, so reordering the categories does not
    // break this test.
    const auto slot = [&](const std::string& name) {
        return std::int64_t(std::find(names.begin(), names.end(), name) - names.begin());
    };
    EXPECT_EQ(category->indices[0], slot("Kick"));
    EXPECT_EQ(category->indices[5], MapColoringData::unknown);
    // The row of unknown category is visible but gets no entry here, unlike in the legend by kind.
    // Kick drops to 1 because its first row is hidden.
    EXPECT_EQ(category->legend,
              (std::vector<MapColoringData::Entry>{{slot("Kick"), "Kick", 1}, {slot("Snare"), "Snare", 3}}));
}

TEST(MapLegend, ClusterRowsByDominantCategoryNameOrNumber) {
    // Rows 0 to 3 are cluster 2, rows 4 and 5 cluster 0, row 6 cluster 5 and row 7 cluster 7. Row
    // 7 lies beyond the categories and counts as having none.
    const std::vector<std::int32_t> clusters = {2, 2, 2, 2, 0, 0, 5, 7};
    const std::vector<std::optional<std::string>> categories = {"Snare", "Kick", std::nullopt, "Zzz", std::nullopt,
                                                                std::nullopt, "Kick"};  // shorter than the rows
    BitSet visible(8, true);
    visible[6] = false;
    // Clusters 0 and 7 have no categorised member and take the names given here. Cluster 2 is
    // labelled by its category but counts all four of its rows, including the one without a
    // category.
    const auto rows = MapLegend::clusters(clusters, categories, visible, {{0, "Pads"}, {7, "Unused"}});
    // Kick and Snare tie in cluster 2: Kick comes first in display order, and
    // a name without a rank comes last. Cluster 5 has no visible row.
    EXPECT_EQ(rows, (std::vector<MapLegend::Row>{{0, "Pads", 2}, {2, "Kick", 4}, {7, "Unused", 1}}));
    const auto unnamed = MapLegend::clusters({2}, {}, std::nullopt, {});
    // With neither a category nor a name the label is the cluster's number counted from 1, so
    // index 2 reads as 3.
    EXPECT_EQ(unnamed, (std::vector<MapLegend::Row>{{2, "Cluster 3", 1}}));
    // Out of the display order, a tie goes to the earlier one.
    EXPECT_EQ(MapLegend::clusters({1, 1}, {"Snare", "Hi-hat"}, std::nullopt, {})[0].label,
              SoundCategories::displayRank().at("Snare") < SoundCategories::displayRank().at("Hi-hat") ? "Snare"
                                                                                                     : "Hi-hat");
}

}  // namespace
