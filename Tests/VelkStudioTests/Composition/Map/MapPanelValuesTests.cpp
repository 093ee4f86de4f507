// The map panel's decisions as tables: what the bridge pushes, the dot
// menu, the controls' titles and axis choices, the legends, the caption,
// the banner, the selection bar's collection menu and the overlays shown.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Map/MapPanelValues.hpp"

namespace velk {
namespace {

namespace MapV = MapPanelValues;
using Axes = MapState::Axes;
using Neighbours = std::pair<std::int64_t, std::int64_t>;

TEST(MapPanelValues, BridgeStepsFollowWhatChanged) {
    // Layout, clusters, colours and dots, in the order in which the trace below prints them.
    const MapRevision drawn{5, 5, 5, 5};
    struct Case {
        MapRevision revision;
        MapV::BridgeSteps steps;
    };
    // A new layout asks for the data, the colouring and the visibility even where their own
    // numbers stand still. It also takes the place of the clusters step: {6, 6, 6, 6} asks for no
    // more than {6, 5, 5, 5}. Without a new layout, each changed number asks for its own step.
    const Case cases[] = {
        {MapRevision{6, 5, 5, 5}, {.data = true, .coloring = true, .visibility = true}},
        {MapRevision{6, 6, 6, 6}, {.data = true, .coloring = true, .visibility = true}},
        {MapRevision{5, 6, 5, 5}, {.clusters = true}},
        {MapRevision{5, 5, 6, 5}, {.coloring = true}},
        {MapRevision{5, 5, 6, 6}, {.coloring = true, .visibility = true}},
        {MapRevision{5, 5, 5, 6}, {.visibility = true}},
        {MapRevision{5, 6, 6, 5}, {.clusters = true, .coloring = true}},
        {MapRevision{5, 5, 5, 5}, {}},
    };
    for (const auto& c : cases) {
        // Names the failing row by its four numbers, as in 6555.
        SCOPED_TRACE(testing::Message() << c.revision.layout << c.revision.clusters << c.revision.colors << c.revision.dots);
        EXPECT_EQ(MapV::bridgeSteps(c.revision, drawn), c.steps);
    }
    // A view that drew nothing gets everything, even for a model at zero.
    EXPECT_EQ(MapV::bridgeSteps(MapRevision{}, MapRevision::unknown()),
              (MapV::BridgeSteps{.data = true, .coloring = true, .visibility = true}));
}

TEST(MapPanelValues, PositionsComeFromTheAxesLayoutOnlyWhenItFitsTheSnapshot) {
    AnalysisSnapshot snapshot;
    // Two rows of two components each, so a layout that fits has four floats: an x and a y for
    // each row.
    snapshot.index = VectorIndex({1, 2}, std::vector<float>{0, 1, 1, 0}, 2);
    snapshot.xy = {1, 1, 2, 2};
    snapshot.clusters = {0, 1};
    EXPECT_EQ(MapV::positions(snapshot, std::nullopt), snapshot.xy);
    MapAxes::Layout layout{{9, 9, 8, 8}, BitSet(2, true)};
    EXPECT_EQ(MapV::positions(snapshot, layout), layout.xy);
    // A layout for one row, as could remain from a smaller snapshot. Taking it would leave row 1
    // without a position, so the snapshot's own positions are used.
    MapAxes::Layout stale{{9, 9}, BitSet(1, true)};
    EXPECT_EQ(MapV::positions(snapshot, stale), snapshot.xy);
}

TEST(MapPanelValues, ColouringIsTheModelsOrTheClustersWithNoPalette) {
    // The last number does not fit a byte. Its low eight bits are kept, so 257 becomes 257 - 256 =
    // 1.
    const std::vector<std::int32_t> clusters{0, 3, 257};
    // The cluster numbers are wider than the bytes asked for, so the caller lends a buffer for the
    // conversion. The result is copied into a vector for the comparison before the buffer is
    // passed in again.
    std::vector<std::uint8_t> scratch;
    const auto byCluster = MapV::colourIndices(std::nullopt, clusters, scratch);
    EXPECT_EQ(std::vector<std::uint8_t>(byCluster.begin(), byCluster.end()), (std::vector<std::uint8_t>{0, 3, 1}));
    EXPECT_FALSE(MapV::colourPalette(std::nullopt));

    MapColoring coloring;
    coloring.indices = {7, 7, 2};
    coloring.palette.fill(PaletteColor::hsb(0, 0, 1));
    coloring.palette[1] = PaletteColor::systemOrange();
    // The optional holds a copy of its own, so the pointer check below has to compare with given
    // and not with coloring.
    const std::optional<MapColoring> given = coloring;
    const auto byMode = MapV::colourIndices(given, clusters, scratch);
    // The colouring's own bytes, not a copy.
    EXPECT_EQ(byMode.data(), given->indices.data());
    const auto palette = MapV::colourPalette(given);
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->size(), 48u);
    // Hue 0 with no saturation at full brightness is white, which shows that the palette's colours
    // arrive converted to RGBA.
    EXPECT_EQ((*palette)[0], (MapRGBA{1, 1, 1, 1}));
    // Entry 1 was set to orange and entry 0 left white, so a palette that repeated a single colour
    // would fail here.
    EXPECT_NE((*palette)[1], (*palette)[0]);
}

TEST(MapPanelValues, HighlightsSkipIdsTheSnapshotLacksAndSortDrumRows) {
    const VectorIndex index({10, 20, 30, 40}, std::vector<float>(8, 0.5f), 2);
    // The selection, the marks and the drum pairs come as sample ids, the similar sounds as rows
    // already. Id 30 is row 2. The marks keep their given order, so 40 and 10 become rows 3 and 0
    // and the unknown 99 drops out. The drum ids 40, 10 and 20 become 3, 0 and 1 and are then
    // sorted, while 77 drops out.
    const auto shown = MapV::highlights(index, 30, {40, 99, 10}, {{40, 1}, {10, 2}, {77, 3}, {20, 4}}, {3, 1});
    EXPECT_EQ(shown.selected, 2);
    EXPECT_EQ(shown.marked, (std::vector<std::int32_t>{3, 0}));
    EXPECT_EQ(shown.drum, (std::vector<std::int32_t>{0, 1, 3}));
    EXPECT_EQ(shown.similar, (std::vector<std::int32_t>{3, 1}));
    // An unknown id and no id at all both end as no selected row.
    EXPECT_FALSE(MapV::highlights(index, 99, {}, {}, {}).selected);
    EXPECT_FALSE(MapV::highlights(index, std::nullopt, {}, {}, {}).selected);
}

TEST(MapPanelValues, RowsOutsideTheSnapshotHaveNoSample) {
    AnalysisSnapshot snapshot;
    snapshot.index = VectorIndex({10, 20}, std::vector<float>(4, 0.5f), 2);
    EXPECT_EQ(MapV::sampleOfRow(&snapshot, 1), 20);
    // One below the first row, one past the last of two, and one far beyond.
    for (std::int64_t row : {-1, 2, 1000}) EXPECT_FALSE(MapV::sampleOfRow(&snapshot, row)) << row;
    // Without a snapshot even row 0 has no sample.
    EXPECT_FALSE(MapV::sampleOfRow(nullptr, 0));
}

TEST(MapPanelValues, TheDotMenuChoice) {
    const std::vector<std::int64_t> five{1, 2, 3, 4, 5};
    struct Case {
        std::optional<std::int64_t> id;
        bool notFound;
        std::vector<std::int64_t> selection;
        MapV::DotMenu menu;
    };
    // The order of the tests matters. No dot gives no menu, and a missing file gives the removal
    // menu even though dot 3 is in the selection of five. The whole selection is offered when the
    // dot belongs to it and it holds more than one: dot 9 is outside the five, and {3} alone is no
    // more than the dot itself.
    const Case cases[] = {
        {std::nullopt, false, five, MapV::DotMenu::none},
        {3, true, five, MapV::DotMenu::removeOnly},
        {3, false, five, MapV::DotMenu::wholeSelection},
        {9, false, five, MapV::DotMenu::single},
        {3, false, {3}, MapV::DotMenu::single},
        {3, false, {}, MapV::DotMenu::single},
    };
    for (const auto& c : cases) EXPECT_EQ(MapV::dotMenuChoice(c.id, c.notFound, c.selection), c.menu) << c.id.value_or(-1);
}

TEST(MapPanelValues, SettingsTitleAndLayoutLabel) {
    struct Case {
        std::optional<Axes> axes;
        MapColorMode mode;
        std::string title;
    };
    // The title names what differs from the plain map. Similarity and cluster colours count as the
    // defaults and are left out, and with nothing left to name the title falls back to "Map
    // Settings". Axes and a colour mode together are joined by "and".
    const Case cases[] = {
        {std::nullopt, MapColorMode::cluster, "Map Settings"},
        {Axes{MapProperty::brightness, MapProperty::loudness}, MapColorMode::cluster, "Brightness \u00D7 Loudness"},
        {std::nullopt, MapColorMode::category, "Category"},
        {Axes{MapProperty::length, MapProperty::pitch}, MapColorMode::tempo, "Length \u00D7 Pitch and Tempo"},
        {std::nullopt, MapColorMode::kind, "Loop or one-shot"},
    };
    for (const auto& c : cases) EXPECT_EQ(MapV::settingsTitle(c.axes, c.mode), c.title);
    // Unlike the title, the label names the similarity layout too.
    EXPECT_EQ(MapV::layoutLabel(std::nullopt), "Layout: similarity");
    EXPECT_EQ(MapV::layoutLabel(Axes{MapProperty::tempo, MapProperty::punch}), "Tempo \u00D7 Punch");
}

TEST(MapPanelValues, AxisChoicesTakeDefaultsOnlyLeavingSimilarity) {
    struct Case {
        std::optional<Axes> from;
        bool horizontal;
        MapProperty chosen;
        Axes to;
    };
    using P = MapProperty;
    // Axes are written horizontal first. Leaving similarity, the axis not chosen needs a value:
    // the vertical one takes loudness, or brightness if loudness was just chosen, and the
    // horizontal one takes brightness, or loudness in the same way. With axes already set the
    // other one stays, even when that gives tempo against tempo.
    const Case cases[] = {
        {std::nullopt, true, P::loudness, {P::loudness, P::brightness}},
        {std::nullopt, true, P::pitch, {P::pitch, P::loudness}},
        {std::nullopt, false, P::brightness, {P::loudness, P::brightness}},
        {std::nullopt, false, P::punch, {P::brightness, P::punch}},
        {Axes{P::tempo, P::pitch}, false, P::tempo, {P::tempo, P::tempo}},
        {Axes{P::tempo, P::pitch}, true, P::length, {P::length, P::pitch}},
    };
    for (const auto& c : cases) {
        // The same table drives both functions, with the flag saying which axis the user picked.
        const Axes got = c.horizontal ? MapV::horizontalChoice(c.from, c.chosen) : MapV::verticalChoice(c.from, c.chosen);
        EXPECT_EQ(got, c.to) << toString(c.chosen) << (c.horizontal ? " horizontal" : " vertical");
    }
}

TEST(MapPanelValues, TheStepperStaysWithinItsRange) {
    // The pair holds the counts one step down and one step up.
    EXPECT_EQ(MapV::stepperNeighbours(12), Neighbours(11, 13));
    // At either end the step that would leave the range of 2 to 24 gives the end itself, so 2
    // steps down to 2 and 24 steps up to 24.
    EXPECT_EQ(MapV::stepperNeighbours(2), Neighbours(2, 3));
    EXPECT_EQ(MapV::stepperNeighbours(24), Neighbours(23, 24));
    // A count beyond the range is brought back to 24 first. Its neighbours are then 23 and 24, not
    // 39 and 41.
    EXPECT_EQ(MapV::stepperNeighbours(40), Neighbours(23, 24));
}

TEST(MapPanelValues, ClusterSwatchesAndTheListHeight) {
    struct Case {
        std::int64_t id;
        MapV::HSB hsb;
    };
    // The hue advances by 0.381966 for each id and keeps its fraction: id 3 gives 1.145898, so
    // 0.145898. Ids 1 and 3 take one pair of saturation and brightness, ids 0 and 2 the other,
    // which helps to tell neighbouring ids apart.
    const Case cases[] = {{1, {0.381966, 0.55, 0.98}}, {2, {0.763932, 0.78, 0.92}}, {0, {0, 0.78, 0.92}},
                          {3, {3 * 0.381966 - 1, 0.55, 0.98}}};
    for (const auto& c : cases) {
        const MapV::HSB got = MapV::clusterSwatch(c.id);
        // The hue is multiplied and wrapped, so it may be off in the last digits. Saturation and
        // brightness are compared exactly.
        EXPECT_NEAR(got.hue, c.hsb.hue, 1e-9) << c.id;
        EXPECT_EQ(got.saturation, c.hsb.saturation) << c.id;
        EXPECT_EQ(got.brightness, c.hsb.brightness) << c.id;
    }
    EXPECT_EQ(MapV::listHeight(120), 120);
    // 190 is the greatest height and is itself still allowed. Shorter lists keep their own height.
    EXPECT_EQ(MapV::listHeight(190), 190);
    EXPECT_EQ(MapV::listHeight(640), 190);
}

// Builds a colouring with two legend rows and, on request, a gradient. The rows are there in both
// forms, so the legend tests can see that a gradient leaves them out.
MapColoring colouring(bool gradient, bool filtered) {
    MapColoring c;
    c.palette.fill(PaletteColor::hsb(0.5, 0.5, 0.5));
    // The first number of each entry is the palette entry its row is drawn with.
    c.legend = {{0, "Loop", 4}, {1, "One-shot", 1234}};
    if (gradient) c.gradient = MapColoringData::Gradient{"60 BPM", "180 BPM"};
    c.filtered = filtered;
    return c;
}

TEST(MapPanelValues, TheLegendsForms) {
    const std::vector<ClusterInfo> clusters{{1, 3, "Kicks", "Short, loud"}, {2, 5, "Pads", "Long"}};
    struct Case {
        std::optional<MapColoring> coloring;
        bool mapFiltered;
        MapV::LegendForm form;
        bool saysFiltered;
        std::size_t rows;
    };
    // Each form has its own rule for the filter note. Clusters follow the map's flag. Categories
    // follow the colouring's own flag and ignore the map's, as the last two cases show with the
    // flags crossed. A gradient says nothing about filtering, even with both flags set, and has a
    // ramp in place of rows.
    const Case cases[] = {
        {std::nullopt, true, MapV::LegendForm::clusters, true, 2},
        {std::nullopt, false, MapV::LegendForm::clusters, false, 2},
        {colouring(true, true), true, MapV::LegendForm::gradient, false, 0},
        {colouring(true, false), false, MapV::LegendForm::gradient, false, 0},
        {colouring(false, true), false, MapV::LegendForm::categorical, true, 2},
        {colouring(false, false), true, MapV::LegendForm::categorical, false, 2},
    };
    for (const auto& c : cases) {
        // Without a colouring there is no palette to resolve, and the cluster form draws its
        // swatches without one.
        const std::vector<MapRGBA> palette = c.coloring ? MapV::resolvedPalette(*c.coloring) : std::vector<MapRGBA>{};
        const MapV::Legend legend = MapV::legend(c.coloring, palette, clusters, c.mapFiltered);
        SCOPED_TRACE(std::string(MapV::toString(c.form)));
        EXPECT_EQ(legend.form, c.form);
        EXPECT_EQ(legend.filtered, c.saysFiltered);
        EXPECT_EQ(legend.rows.size(), c.rows);
        if (c.form == MapV::LegendForm::gradient) {
            EXPECT_EQ(legend.low, "60 BPM");
            EXPECT_EQ(legend.high, "180 BPM");
            // The ramp has a fixed number of stops, which the short-palette test below relies on
            // when it indexes them.
            EXPECT_EQ(legend.ramp.size(), MapV::rampStops);
        }
    }
    // A cluster row's help is its detail, its colour its swatch.
    const MapV::Legend byCluster = MapV::legend(std::nullopt, {}, clusters, false);
    EXPECT_EQ(byCluster.rows[0].help, "Short, loud");
    EXPECT_EQ(byCluster.rows[0].label, "Kicks");
    EXPECT_EQ(byCluster.rows[0].colour, MapTheme::fromHSB(0.381966, 0.55, 0.98));
}

TEST(MapPanelValues, AShortPaletteDrawsGreyWhereItHasNoEntry) {
    // Five entries are enough to reach both sides of the boundary: index 4 is the last with a
    // colour, index 5 the first without.
    const std::vector<MapRGBA> five(5, MapRGBA{1, 0, 0, 1});
    MapColoring gradient = colouring(true, false);
    const MapV::Legend ramp = MapV::legend(gradient, five, {}, false);
    // Stops the test if the ramp is shorter than expected, before stops 4 and 5 are read.
    ASSERT_EQ(ramp.ramp.size(), MapV::rampStops);
    EXPECT_EQ(ramp.ramp[4], five[4]);
    EXPECT_EQ(ramp.ramp[5], MapV::missingColour);
    MapColoring rows = colouring(false, false);
    // 47 would be the last entry of a full palette of 48 but lies beyond these five, and -1 lies
    // before the first. Both rows stay in the legend and are drawn in the missing colour, with no
    // read outside the palette.
    rows.legend.push_back({47, "Unknown", 2});
    rows.legend.push_back({-1, "Broken", 1});
    const MapV::Legend categorical = MapV::legend(rows, five, {}, false);
    EXPECT_EQ(categorical.rows[1].colour, five[1]);
    EXPECT_EQ(categorical.rows[2].colour, MapV::missingColour);
    EXPECT_EQ(categorical.rows[3].colour, MapV::missingColour);
}

TEST(MapPanelValues, TheCaptionNamesTheHoveredOrTheFocusedSample) {
    // The caption pairs a name with the folder part of the path: "Field/Day 1/Birds.wav" gives
    // "Field/Day 1", and a file at the top level gives an empty folder.
    SampleRecord field, top, other;
    field.id = 1;
    field.name = "Birds";
    field.relPath = "Field/Day 1/Birds.wav";
    top.id = 2;
    top.name = "Kick";
    top.relPath = "Kick.wav";
    other.id = 3;
    other.name = "Snare";
    other.relPath = "Drums/Snare.wav";
    const SampleTable samples({field, top, other});
    AnalysisSnapshot snapshot;
    // Row 2 holds a sample the table does not know.
    snapshot.index = VectorIndex({1, 2, 50}, std::vector<float>(6, 0.5f), 2);
    const MapV::Caption birds{"Birds", "Field/Day 1"}, kick{"Kick", ""}, snare{"Snare", "Drums"};
    struct Case {
        std::optional<std::int64_t> hover;
        bool onMap;
        std::optional<std::int64_t> focused;
        std::optional<MapV::Caption> caption;
    };
    // The hover is a row, the focus a sample id. A hovered row that leads to a known sample wins,
    // whatever the focus or the flag. When it leads nowhere, because the table lacks its sample
    // (row 2) or the row is outside the snapshot (7 and -4), the focused sample takes its place,
    // but only if the flag says it is on the map. An unknown focus such as 99 gives no caption.
    const Case cases[] = {
        {0, false, std::nullopt, birds},
        {1, true, 3, kick},
        {std::nullopt, true, 3, snare},
        {std::nullopt, false, 3, std::nullopt},
        {std::nullopt, true, std::nullopt, std::nullopt},
        {2, true, 3, snare},
        {7, true, 3, snare},
        {-4, false, 3, std::nullopt},
        {std::nullopt, true, 99, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapV::caption(c.hover, &snapshot, samples, c.onMap, c.focused), c.caption) << c.hover.value_or(-1);
    // Without a snapshot row 0 cannot be turned into a sample, so the focused one is named.
    EXPECT_EQ(MapV::caption(0, nullptr, samples, true, 3), snare);
}

TEST(MapPanelValues, TheBannerPhraseAndTheSelectionTitle) {
    struct Case {
        std::int64_t count;
        std::optional<std::string> phrase;
    };
    // A count of three or more has no phrase. Up to two have one, and with exactly one both the
    // noun and the verb change: "1 sample matches".
    const Case cases[] = {{0, "0 samples match this filter"},
                          {1, "1 sample matches this filter"},
                          {2, "2 samples match this filter"},
                          {3, std::nullopt},
                          {100, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(MapV::bannerPhrase(c.count), c.phrase) << c.count;
    EXPECT_EQ(MapV::selectedTitle(5), "5 selected");
}

TEST(MapPanelValues, TheAddToCollectionMenu) {
    using Kind = MapV::CollectionItem::Kind;
    // The entry for a new collection is there even when there is none to list, and then no divider
    // stands above it.
    EXPECT_EQ(MapV::collectionItems({}, false), (std::vector<MapV::CollectionItem>{{Kind::newCollection, 0, "New Collection\u2026"}}));
    const std::vector<CollectionNode::MenuEntry> entries{{1, "Drums"}, {2, "Drums \u203A Kicks"}};
    // The entries keep their order and their full path labels, then a divider sets off the entry
    // for a new collection. The divider and the new entry belong to no collection and carry id 0.
    EXPECT_EQ(MapV::collectionItems(entries, true),
              (std::vector<MapV::CollectionItem>{{Kind::collection, 1, "Drums"},
                                              {Kind::collection, 2, "Drums \u203A Kicks"},
                                              {Kind::divider, 0, ""},
                                              {Kind::newCollection, 0, "New Collection\u2026"}}));
}

TEST(MapPanelValues, ThePlaceholderAndTheOverlaysShown) {
    EXPECT_EQ(MapV::placeholderText(true), "Building the map once indexing finishes\u2026");
    EXPECT_EQ(MapV::placeholderText(false), "The map appears after samples are indexed.");
    struct Case {
        bool snapshot;
        std::int64_t visible;
        bool pending;
        bool selectionEmpty;
        MapV::Overlays shown;
    };
    // The badge and the selection bar follow their own flags and show even without a snapshot. The
    // map needs the snapshot, and its controls and legend also need at least one visible dot. The
    // banner shows for up to two visible dots, the same limit as its phrase, so the case with 3
    // has none.
    const Case cases[] = {
        {false, 0, false, true, {}},
        {false, 0, true, false, {.badge = true, .selectionBar = true}},
        {true, 0, false, true, {.map = true, .banner = true}},
        {true, 2, false, true, {.map = true, .controls = true, .legend = true, .banner = true}},
        {true, 3, true, false, {.map = true, .controls = true, .legend = true, .badge = true, .selectionBar = true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapV::overlays(c.snapshot, c.visible, c.pending, c.selectionEmpty), c.shown) << c.snapshot << c.visible;
}

}  // namespace
}  // namespace velk
