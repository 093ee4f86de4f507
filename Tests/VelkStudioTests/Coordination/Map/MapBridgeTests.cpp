// The bridge between the model and a map view, over three sounds on disk
// and a real view core whose renderer is a spy: what each kind of change
// pushes, the view's closures and the dot menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../../Coordination/ModelRoot.hpp"
#include "../../Coordination/SoundEditFixture.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Map/MapBridge.hpp"
#include "VelkStudio/Composition/Map/MapDrawing.hpp"
#include "VelkStudio/Composition/Map/MapPanelValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"

namespace velk {
namespace {

// Records what the view hands its renderer, highlights apart.
class SpyDrawing final : public MapDrawing {
public:
    // Copies both spans, because a span only views memory that belongs to the caller.
    void setPoints(std::span<const float> positions, std::span<const std::uint8_t> indices) override {
        calls.push_back("points");
        xy.assign(positions.begin(), positions.end());
        colours.assign(indices.begin(), indices.end());
    }
    void setColorIndices(std::span<const std::uint8_t> indices) override {
        calls.push_back("colours");
        colours.assign(indices.begin(), indices.end());
    }
    void setVisibility(const std::optional<BitSet>&) override { calls.push_back("visibility"); }
    void setUnavailable(const std::optional<BitSet>&) override { calls.push_back("unavailable"); }
    void setPalette(const std::optional<std::vector<MapRGBA>>& given) override {
        calls.push_back("palette");
        palette = given;
    }
    // Counted and kept out of calls, so a test can require that nothing else was pushed while
    // highlights were.
    void setHighlights(std::vector<HighlightEntry>) override { ++highlightPushes; }
    void setLight(bool) override {}

    // Empties the log as it returns it, so each check sees just the calls since the last one. The
    // positions, colours and palette stay as last given.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    std::vector<float> xy;
    std::vector<std::uint8_t> colours;
    std::optional<std::vector<MapRGBA>> palette;
    int highlightPushes = 0;
};

// Tests compare this with the whole log, so it fixes the order of a full push as well as its
// content.
const std::vector<std::string> everyPush{"points", "palette", "colours", "visibility", "unavailable"};

std::vector<std::string> titles(const std::vector<SampleMenuEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.title);
    return names;
}

class MapBridgeTest : public test::SoundEditFixture {
protected:
    void SetUp() override {
        SoundEditFixture::SetUp();
        auto analysis = std::make_shared<AnalysisSnapshot>();
        // The row of a dot is its place in this list: a is row 0, b row 1 and c row 2. The floats
        // are two per sample, giving (0, 1), (1, 0) and (1, 1).
        analysis->index = VectorIndex({a, b, c}, std::vector<float>{0, 1, 1, 0, 1, 1}, 2);
        analysis->clusters = {0, 1, 1};
        // Also two numbers per row, which puts a at (0, 0), b at (4, 0) and c at (4, 2).
        analysis->xy = {0, 0, 4, 0, 4, 2};
        snapshot = analysis;
        area<LibraryOpeningCoordinator>(model()).setSnapshot(analysis);
        library.settle();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
        makeView();
    }
    void makeView() {
        // The old view first: its core resets the drawing it was given.
        bridge.reset();
        core.reset();
        drawing = std::make_unique<SpyDrawing>();
        // The view takes its time from the library's queue, in seconds, so it runs on the same
        // clock as the work the tests settle.
        core = std::make_unique<MapViewCore>(library.queue, drawing.get(),
                                             [this] { return std::chrono::duration<double>(library.queue.now()).count(); });
        core->resize(400, 300);
        bridge = std::make_unique<MapBridge>(*environment, *core);
    }
    MapCoordinator& soundMap() { return area<MapCoordinator>(model()); }
    SelectionState& selection() { return area<SelectionState>(model()); }
    template <class F>
    void bump(F change) {
        // The bridge decides what to push by comparing revisions, so a test changes the state
        // first and then marks here which part changed.
        soundMap().modifyMapRevision(change);
    }
    // One update with whatever the model settled on first.
    void firstUpdate() {
        // Brings the view up to date and drops the log, so that later checks don't see the opening
        // push.
        bridge->update();
        drawing->take();
    }

    std::shared_ptr<const AnalysisSnapshot> snapshot;
    // Members are destroyed in reverse order, so this order matters: the bridge goes before the
    // core and environment it was built on, and the core before the drawing it points to.
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<SpyDrawing> drawing;
    std::unique_ptr<MapViewCore> core;
    std::unique_ptr<MapBridge> bridge;
};

TEST_F(MapBridgeTest, TheFirstUpdatePushesEverythingAndFits) {
    selection().setSelectedID(b);
    bridge->update();
    EXPECT_EQ(drawing->take(), everyPush);
    EXPECT_EQ(drawing->xy, snapshot->xy);
    // With no colouring set, the colour indices are the cluster numbers of the rows.
    EXPECT_EQ(drawing->colours, (std::vector<std::uint8_t>{0, 1, 1}));
    EXPECT_FALSE(drawing->palette);  // the renderer's 48 colours
    EXPECT_EQ(core->selectedRow(), 1);
    // The view is centred on the dots: x runs from 0 to 4 and y from 0 to 2, which gives (2, 1).
    EXPECT_EQ(core->center(), (std::array<float, 2>{2, 1}));
    EXPECT_EQ(bridge->drawn(), soundMap().mapRevision());
}

TEST_F(MapBridgeTest, EachKindOfChangePushesOnlyItsPart) {
    firstUpdate();
    // Moves the scale away from the fitted one, so that an unwanted refit would show.
    core->zoom(2, {10, 10});
    const float zoomed = core->scale();

    bump([](MapRevision& r) { r.regrouped(); });
    bridge->update();
    EXPECT_EQ(drawing->take(), (std::vector<std::string>{"colours"}));
    EXPECT_EQ(core->scale(), zoomed);  // no refit

    MapColoring coloring;
    coloring.indices = {5, 6, 7};
    coloring.palette.fill(PaletteColor::hsb(0.2, 0.5, 0.5));
    soundMap().setMapColoring(coloring);
    // A change of colours sends the palette ahead of the indices, whereas the regrouping above
    // sent the indices alone.
    bump([](MapRevision& r) { r.colorsChanged(); });
    bridge->update();
    EXPECT_EQ(drawing->take(), (std::vector<std::string>{"palette", "colours"}));
    EXPECT_EQ(drawing->colours, coloring.indices);
    ASSERT_TRUE(drawing->palette);
    EXPECT_EQ(drawing->palette->size(), 48u);

    // Another palette, then the first again: each arrives as it is.
    const std::vector<MapRGBA> first = *drawing->palette;
    // Differs from the first colouring in its palette only; the indices are the same.
    MapColoring other = coloring;
    other.palette = MapColoring::paletteFor(MapColorMode::kind);
    for (const MapColoring* next : {&other, &coloring}) {
        soundMap().setMapColoring(*next);
        bump([](MapRevision& r) { r.colorsChanged(); });
        bridge->update();
        drawing->take();
        ASSERT_TRUE(drawing->palette);
        EXPECT_EQ(*drawing->palette, MapPanelValues::resolvedPalette(*next));
    }
    EXPECT_EQ(*drawing->palette, first);

    // Two marks made in one change add up: the push holds the parts of both and still leaves the
    // points alone.
    bump([](MapRevision& r) {
        r.colorsChanged();
        r.dotsChanged();
    });
    bridge->update();
    EXPECT_EQ(drawing->take(), (std::vector<std::string>{"palette", "colours", "visibility", "unavailable"}));

    bump([](MapRevision& r) { r.dotsChanged(); });
    bridge->update();
    EXPECT_EQ(drawing->take(), (std::vector<std::string>{"visibility", "unavailable"}));

    bump([](MapRevision& r) { r.positionsChanged(); });
    bridge->update();
    EXPECT_EQ(drawing->take(), everyPush);
    // Moved dots bring a refit, which ends the zoom made at the start of the test.
    EXPECT_EQ(core->scale(), core->fitScale());
}

TEST_F(MapBridgeTest, AxesPlaceTheDotsWhileColoursStayTheClustersOrTheColouring) {
    firstUpdate();
    // Places the rows at (-1, -1), (0, 1) and (1, -1), with the bit of each of the three rows set.
    MapAxes::Layout layout{{-1, -1, 0, 1, 1, -1}, BitSet(3, true)};
    area<MapState>(model()).setLayout(layout);
    bump([](MapRevision& r) { r.positionsChanged(); });
    bridge->update();
    // The layout takes the place of the snapshot's own positions, while the colours still come
    // from the clusters.
    EXPECT_EQ(drawing->xy, layout.xy);
    EXPECT_EQ(drawing->colours, (std::vector<std::uint8_t>{0, 1, 1}));

    MapColoring coloring;
    coloring.indices = {9, 8, 7};
    soundMap().setMapColoring(coloring);
    // A position change pushes everything again, so the new colouring arrives along with the
    // unchanged layout.
    bump([](MapRevision& r) { r.positionsChanged(); });
    bridge->update();
    EXPECT_EQ(drawing->xy, layout.xy);
    EXPECT_EQ(drawing->colours, coloring.indices);
}

TEST_F(MapBridgeTest, UnchangedRevisionsPushOnlyHighlightsAndEqualOnesRedrawNothing) {
    firstUpdate();
    const int pushes = drawing->highlightPushes;
    bridge->update();
    EXPECT_TRUE(drawing->take().empty());
    // The highlights are worked out on each update, but a result equal to the last one doesn't
    // reach the drawing.
    EXPECT_EQ(drawing->highlightPushes, pushes);

    // The focus, the map selection and the drum tracks all change, yet one update sends them as a
    // single push. The id 999 has no row on the map.
    selection().setSelectedID(c);
    selection().setMapSelection({a, b, 999});
    area<DrumState>(model()).setTracks({{c, 1}, {a, 2}});
    bridge->update();
    EXPECT_TRUE(drawing->take().empty());
    EXPECT_EQ(drawing->highlightPushes, pushes + 1);
    EXPECT_EQ(core->selectedRow(), 2);
}

TEST_F(MapBridgeTest, WithoutASnapshotNothingIsPushedAndANewViewGetsEverything) {
    firstUpdate();
    const MapRevision drawn = bridge->drawn();
    area<LibraryOpeningCoordinator>(model()).setSnapshot(nullptr);
    bump([](MapRevision& r) { r.positionsChanged(); });
    bridge->update();
    EXPECT_TRUE(drawing->take().empty());
    // The revision isn't marked as drawn when there is nothing to draw, so the position change
    // isn't lost.
    EXPECT_EQ(bridge->drawn(), drawn);
    EXPECT_FALSE(bridge->dotMenu(0));

    area<LibraryOpeningCoordinator>(model()).setSnapshot(snapshot);
    makeView();
    // A new bridge starts from the unknown revision, which is why its first update pushes every
    // part to the empty drawing.
    EXPECT_EQ(bridge->drawn(), MapRevision::unknown());
    bridge->update();
    EXPECT_EQ(drawing->take(), everyPush);
}

TEST_F(MapBridgeTest, TheClosuresActOnTheRowsSample) {
    firstUpdate();
    // The closures take rows and not ids: row 1 stands for b. The library is settled before the
    // player's log is read.
    core->closures.onClick(1);
    library.settle();
    EXPECT_EQ(selection().selectedID(), b);
    EXPECT_NE(std::find(player().calls.begin(), player().calls.end(), "play"), player().calls.end());

    core->closures.onGrab(2);
    const auto& drags = area<AppServices>(model()).recentDrags;
    EXPECT_NE(std::find(drags.begin(), drags.end(), c), drags.end());
    EXPECT_EQ(core->closures.urlForRow(0), record(a).url());

    // The selection keeps the order of the rows given, so 2 and 0 become c and a, and row 9, which
    // doesn't exist, is dropped.
    core->closures.onLasso({2, 0, 9});
    EXPECT_EQ(selection().mapSelectionIDs(), (std::vector<std::int64_t>{c, a}));
    core->closures.onLasso({});
    EXPECT_TRUE(selection().mapSelectionIDs().empty());

    // Rows outside the snapshot do nothing.
    const auto calls = player().calls.size();
    // Valid rows are 0 to 2, so this tries the first one past the end, and the next line one below
    // the start.
    core->closures.onClick(3);
    core->closures.onClick(-1);
    EXPECT_EQ(selection().selectedID(), b);
    EXPECT_EQ(player().calls.size(), calls);
    EXPECT_FALSE(core->closures.urlForRow(3));

    // The accessibility actions step along the sweep of similar sounds.
    area<MapState>(model()).setSweep({a, b, c});
    // Starting from b, the steps lead to c, back to b and then to a. The last step stays on a: the
    // sweep stops at its end and doesn't wrap round.
    for (const auto& [step, selected] : {std::pair{1, c}, std::pair{-1, b}, std::pair{-1, a}, std::pair{-1, a}}) {
        bridge->accessibilityStep(step);
        EXPECT_EQ(selection().selectedID(), selected) << step;
    }
    library.settle();

    // The recording player never reports playing, so the toggle starts the focused sample again.
    const auto before = player().calls.size();
    bridge->accessibilityPlay();
    library.settle();
    EXPECT_EQ(player().calls.size(), before + 1);
    EXPECT_EQ(player().calls.back(), "play");
}

TEST_F(MapBridgeTest, TheDotMenu) {
    auto& menus = area<SampleMenuCoordinator>(model());
    selection().setMapSelection({a, b, c});
    selection().setSelectedID(a);
    // Row 1 is b, which belongs to the map selection, so the menu covers all three sounds and
    // neither the selection nor the focus on a changes.
    auto whole = bridge->dotMenu(1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(titles(*whole), titles(menus.entries({a, b, c})));
    EXPECT_EQ(selection().mapSelectionIDs(), (std::vector<std::int64_t>{a, b, c}));
    EXPECT_EQ(selection().selectedID(), a);

    selection().setMapSelection({a, b});
    const auto calls = player().calls.size();
    // Row 2 is c, which lies outside the selection of a and b, so it takes the focus and gets a
    // menu of its own.
    auto single = bridge->dotMenu(2);
    ASSERT_TRUE(single);
    EXPECT_EQ(selection().selectedID(), c);
    EXPECT_EQ(titles(*single), titles(menus.entries({c})));
    library.settle();
    // Counts only the calls made since the menu was asked for: moving the focus this way must not
    // start the sound.
    EXPECT_EQ(std::count(player().calls.begin() + static_cast<std::ptrdiff_t>(calls), player().calls.end(), "play"), 0);

    // The status is changed in the loaded record alone, without a new snapshot, and the menu for a
    // missing file shrinks to its removal.
    area<LibraryDataCoordinator>(model()).mutate(b, [](SampleRecord& r) { r.status = SampleStatus::missing; });
    auto missing = bridge->dotMenu(1);
    ASSERT_TRUE(missing);
    EXPECT_EQ(titles(*missing), (std::vector<std::string>{"Remove from Library\u2026"}));

    EXPECT_FALSE(bridge->dotMenu(3));
}

}  // namespace
}  // namespace velk
