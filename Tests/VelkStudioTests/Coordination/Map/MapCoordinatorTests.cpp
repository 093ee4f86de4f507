// The sound map's side of the model over a small library on disk: colours
// and their legend, map selections, the property-axes layout and the spoken
// summary.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../SoundEditFixture.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Features/App/Support/SpokenDescriptions.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {
namespace {

using test::pumpUntil;

class MapTest : public test::SoundEditFixture {
protected:
    // The constructor runs before any SetUp, so the name is in place before a fixture's SetUp can
    // read it.
    MapTest() { thirdFile = "c.flac"; }
};

TEST_F(MapTest, TheMapColoursSelectionAndSummary) {
    auto& soundMap = area<MapCoordinator>(model());
    EXPECT_EQ(soundMap.mapAccessibilitySummary(), "The map appears once the library has been listened to.");
    auto analysis = std::make_shared<AnalysisSnapshot>();
    // Row order fixes everything that follows: row 0 is a with the vector (0, 1), row 1 is b with
    // (1, 0), row 2 is c with (1, 1). The clusters run parallel to the rows, so a is alone in
    // group 0 while b and c share group 1, matching the counts 1 and 2 in the cluster info.
    analysis->index = VectorIndex({a, b, c}, std::vector<float>{0, 1, 1, 0, 1, 1}, 2);
    analysis->clusters = {0, 1, 1};
    area<LibraryOpeningCoordinator>(model()).setSnapshot(analysis);
    soundMap.setClusterInfo({ClusterInfo{0, 1, "Kicks", ""}, ClusterInfo{1, 2, "Pads", ""}});

    // The rows 7 and -1 lie outside the three dots and are dropped. The others become sample ids
    // in the order given, so 2 and 0 yield c before a.
    soundMap.selectOnMap({2, 7, -1, 0});
    EXPECT_EQ(area<SelectionState>(model()).mapSelectionIDs(), (std::vector<std::int64_t>{c, a}));

    auto& mapState = area<MapState>(model());
    // Both modes are set without pumping the queue between them, so the tempo colouring is already
    // out of date when results arrive. Settling after the wait gives a late tempo result the
    // chance to show up in the checks.
    mapState.setColorMode(MapColorMode::tempo);
    mapState.setColorMode(MapColorMode::kind);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return soundMap.mapColoring().has_value(); }));
    library.settle();
    std::int64_t counted = 0;
    for (const auto& entry : soundMap.mapColoring()->legend) counted += entry.count;
    EXPECT_EQ(counted, 3);
    EXPECT_FALSE(soundMap.mapColoring()->gradient);  // the last mode's colouring: kind has no scale
    // Cluster mode has no colouring of its own. The old one must be gone at once, which is why
    // nothing is pumped before the check.
    mapState.setColorMode(MapColorMode::cluster);
    EXPECT_FALSE(soundMap.mapColoring());

    // b is row 1 and therefore in group 1, whose name Pads ends the sentence.
    area<FocusCoordinator>(model()).select(b, false, false, false);
    EXPECT_TRUE(soundMap.isSelectionOnMap());
    EXPECT_EQ(soundMap.mapAccessibilitySummary(), "3 samples in 2 groups. Selected: b, in the group Pads.");
}

// Three dots, a and b with a tempo and a loudness, c without; the map is shown and coloured
// by kind so that the legend follows every change of the shown dots.
class MapDotsTest : public MapTest {
protected:
    // The base SetUp comes first because the lines after it need the model and the sample ids.
    void SetUp() override {
        MapTest::SetUp();
        area<LibraryDataCoordinator>(model()).mutate(a, [](SampleRecord& record) {
            record.bpm = 90;
            record.loudnessDB = -20;
        });
        area<LibraryDataCoordinator>(model()).mutate(b, [](SampleRecord& record) {
            record.bpm = 120;
            record.loudnessDB = -10;
        });
        auto analysis = std::make_shared<AnalysisSnapshot>();
        analysis->index = VectorIndex({a, b, c}, std::vector<float>{0, 1, 1, 0, 1, 1}, 2);
        analysis->clusters = {0, 1, 1};
        area<LibraryOpeningCoordinator>(model()).setSnapshot(analysis);
        area<LibraryState>(model()).setViewMode(ViewMode::map);
        area<MapState>(model()).setColorMode(MapColorMode::kind);
        // The tests call legendCount straight away and it needs a colouring. A failed ASSERT in
        // SetUp also keeps the test body from running without one.
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return area<MapCoordinator>(model()).mapColoring().has_value(); }));
    }

    // Sums the dots over all legend entries. The colouring must exist, since the optional is
    // dereferenced unchecked.
    std::int64_t legendCount() {
        std::int64_t counted = 0;
        for (const auto& entry : area<MapCoordinator>(model()).mapColoring()->legend) counted += entry.count;
        return counted;
    }
};

TEST_F(MapDotsTest, UnderAFilterTheLegendCountsShownDots) {
    EXPECT_EQ(legendCount(), 3);
    auto& soundMap = area<MapCoordinator>(model());
    EXPECT_FALSE(soundMap.mapColoring()->filtered);
    DescriptorFilter tempo;
    // Only a, at 90 BPM, lies between 80 and 100. b has 120 and c has no tempo, so the legend
    // falls from 3 dots to 1.
    tempo.setBPM(80, 100);
    area<LibraryState>(model()).setDescriptorFilter(tempo);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return legendCount() == 1; }));
    EXPECT_TRUE(soundMap.mapColoring()->filtered);
    EXPECT_EQ(soundMap.mapColoring()->indices.size(), 3u);  // colours stay for every dot

    // A default filter restricts nothing, so all three dots count again and the filtered mark goes
    // away.
    area<LibraryState>(model()).setDescriptorFilter(DescriptorFilter());
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return legendCount() == 3; }));
    EXPECT_FALSE(soundMap.mapColoring()->filtered);
}

TEST_F(MapDotsTest, PropertyAxesPlaceTheDotsWithValuesAndHideTheRest) {
    auto& soundMap = area<MapCoordinator>(model());
    // A copy taken before the axes change, so that the layout and dots counters can be compared
    // with their later values.
    const auto before = soundMap.mapRevision();
    // Of two quick choices only the last is laid out.
    auto& mapState = area<MapState>(model());
    mapState.setAxes(MapState::Axes{MapProperty::length, MapProperty::loudness});
    mapState.setAxes(MapState::Axes{MapProperty::loudness, MapProperty::length});
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return mapState.layout().has_value(); }));
    // Lets any outstanding work finish, so a layout for the replaced axes that arrived late would
    // fail the comparison below.
    library.settle();
    // Expected values in row order a, b, c. c has no loudness and so no x, while the length of a
    // is used for all three dots, so the vertical axis has no spread.
    const std::vector<std::optional<double>> x{-20, -10, std::nullopt};
    const std::vector<std::optional<double>> y(3, value(MapProperty::length, record(a)));
    EXPECT_EQ(*mapState.layout(), MapAxes::layout(x, y, {a, b, c}, 10));
    // One missing axis value is enough to make a dot invalid: c has a length but no loudness.
    const BitSet& valid = mapState.layout()->valid;
    EXPECT_TRUE(valid[0] && valid[1]);
    EXPECT_FALSE(valid[2]);
    // The coordinates are stored as x, y pairs, so element 0 is the x of a (-20 dB) and element 2
    // the x of b (-10 dB).
    EXPECT_LT(mapState.layout()->xy[0], mapState.layout()->xy[2]);  // quieter to the left
    EXPECT_GT(soundMap.mapRevision().layout, before.layout);
    EXPECT_GT(soundMap.mapRevision().dots, before.dots);

    // The dot without a loudness leaves the legend and the map.
    EXPECT_EQ(legendCount(), 2);
    EXPECT_TRUE(soundMap.mapColoring()->filtered);
    // c can still be selected, but without a valid place in the layout it does not count as being
    // on the map.
    area<FocusCoordinator>(model()).select(c, false, false, false);
    EXPECT_FALSE(soundMap.isSelectionOnMap());

    // Without axes all three dots return. c was never deselected, so it is on the map again
    // without a new select call.
    mapState.setAxes(std::nullopt);
    EXPECT_FALSE(mapState.layout());
    EXPECT_EQ(legendCount(), 3);
    EXPECT_FALSE(soundMap.mapColoring()->filtered);
    EXPECT_TRUE(soundMap.isSelectionOnMap());
}

TEST(SpokenMapTest, SentencesForShownDotsAndTheSelection) {
    struct Row {
        std::int64_t shown, total, groups;
        std::optional<std::string> name, group;
        const char* sentence;
    };
    // The rows cover a full map, where "of" and "shown" are left out, a filtered map, and the
    // singular forms for one sample in one group. Numbers take a thousands separator, and a
    // selection without a group ends after its name.
    const std::vector<Row> rows{
        {1204, 1204, 12, std::nullopt, std::nullopt, "1,204 samples in 12 groups. Nothing selected."},
        {310, 1204, 12, "Rain", "Water",
         "310 of 1,204 samples shown, in 12 groups. Selected: Rain, in the group Water."},
        {1, 1, 1, "Kick", std::nullopt, "1 sample in 1 group. Selected: Kick."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SpokenDescriptions::soundMap(row.shown, row.total, row.groups, row.name, row.group), row.sentence);
}

}  // namespace
}  // namespace velk
