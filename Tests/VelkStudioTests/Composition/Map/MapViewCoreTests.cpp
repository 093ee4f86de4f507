// The sound map's transform, hit tests, hover, press states, lasso and
// highlight list, driven without a window on a manual main queue.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <vector>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Map/MapDrawing.hpp"
#include "VelkStudio/Composition/Map/MapSprite.hpp"
#include "VelkStudio/Composition/Map/MapViewCore.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using MapRow = MapViewCore::Row;

// Records what the view hands its renderer.
class RecordingDrawing final : public MapDrawing {
public:
    // Two floats make one dot. The spans point into storage owned by the caller, so the colours
    // are copied for the tests to read later.
    void setPoints(std::span<const float> xy, std::span<const std::uint8_t> clusters) override {
        points = xy.size() / 2;
        colours.assign(clusters.begin(), clusters.end());
    }
    void setColorIndices(std::span<const std::uint8_t> clusters) override { colours.assign(clusters.begin(), clusters.end()); }
    // The masks and highlights are kept as last handed over. A later call replaces them and
    // nothing is accumulated.
    void setVisibility(const std::optional<BitSet>& mask) override { visibility = mask; }
    void setUnavailable(const std::optional<BitSet>&) override {}
    void setPalette(const std::optional<std::vector<MapRGBA>>&) override { ++palettes; }
    void setHighlights(std::vector<HighlightEntry> entries) override { highlights = std::move(entries); }
    void setLight(bool) override {}

    std::size_t points = 0;
    std::vector<std::uint8_t> colours;
    std::optional<BitSet> visibility;
    std::vector<HighlightEntry> highlights;
    int palettes = 0;
};

// A 90 × 90 point view over dots that fit at scale 1: the anchors at (0, 0)
// and (81, 81) make view point p the world point p - 4.5.
class MapViewCoreTest : public ::testing::Test {
protected:
    // The callbacks write into the fixture's own lists, so a test can check both what was reported
    // and how often.
    MapViewCoreTest() {
        core.closures.onHover = [this](std::optional<MapRow> row) { hovers.push_back(row); };
        core.closures.onClick = [this](MapRow row) { clicks.push_back(row); };
        core.closures.onLasso = [this](std::vector<MapRow> rows) { lassos.push_back(std::move(rows)); };
        core.closures.onGrab = [this](MapRow row) { grabs.push_back(row); };
        core.surface.beginDrag = [this](MapRow row, const std::filesystem::path& path) { drags.push_back({row, path}); };
        core.surface.selectionChanged = [this] { ++selectionChanges; };
        // Comes before any data, so that load() fits its dots to 90 × 90 points.
        core.resize(90, 90);
    }

    void load(std::vector<float> dots) {
        // The two anchors take rows 0 and 1, so a test's own first dot is row 2. They span 81
        // units, and 90 × 0.9 / 81 gives the scale of 1 on which at() depends. Dots outside that
        // square could change the fit.
        std::vector<float> xy{0, 0, 81, 81};
        xy.insert(xy.end(), dots.begin(), dots.end());
        const std::vector<std::int32_t> clusters(xy.size() / 2, 1);
        core.setData(xy, clusters, true);
    }
    // The fit centres world 40.5 on view point 45, so a world point lies 4.5 further along both
    // axes. This holds at the first fit alone: after a zoom or a pan the result is still a view
    // point, but over another place in the world.
    static MapViewPoint at(float worldX, float worldY) { return {worldX + 4.5f, worldY + 4.5f}; }

    ManualMainQueue queue;
    RecordingDrawing drawing;
    // Time in seconds, read through the lambda at each call, so a test moves time on by adding to
    // it.
    double clock = 100;
    // Declared after the queue, the drawing and the clock because its initialiser uses all three.
    // Members are destroyed in reverse order, so it also goes before them.
    MapViewCore core{queue, &drawing, [this] { return clock; }};
    std::vector<std::optional<MapRow>> hovers;
    std::vector<MapRow> clicks, grabs;
    std::vector<std::vector<MapRow>> lassos;
    std::vector<std::pair<MapRow, std::filesystem::path>> drags;
    int selectionChanges = 0;
};

TEST_F(MapViewCoreTest, FitAndZoomLimits) {
    load({20, 20});
    EXPECT_FLOAT_EQ(core.scale(), 1);
    EXPECT_FLOAT_EQ(core.center()[0], 40.5f);
    // One wheel step zooms by e to the power of 1/12, so each turn of -12 divides the scale by e.
    // A hundred of them would go far below the limit.
    for (int i = 0; i < 100; ++i) core.scroll(0, -12, false, false, at(20, 20));
    EXPECT_FLOAT_EQ(core.scale(), 0.5f) << "many wheel steps out stop at half the fit";
    core.zoom(1e6f, at(20, 20));
    // The upper limit is 400 times the fit, which is 1 here.
    EXPECT_FLOAT_EQ(core.scale(), 400);

    // Dots that all coincide fit with an extent of 0.0001.
    core.setData({3, 3, 3, 3}, std::vector<std::int32_t>{0, 0}, true);
    // Without that least extent the fit would divide by zero. It gives a scale of about 810,000,
    // centred on the shared point.
    EXPECT_FLOAT_EQ(core.scale(), 90 / 0.0001f * 0.9f);
    EXPECT_FLOAT_EQ(core.center()[1], 3);
}

// A widget Qt has not laid out yet has a size of its own (100 × 30): dots
// that arrived then were fitted to its 30 px and stayed a blob once the map
// had its real size. A fit nobody has moved since follows the size; a view
// the user zoomed or panned keeps its camera.
TEST_F(MapViewCoreTest, AnUntouchedFitFollowsTheViewsSize) {
    // A view of its own, since the fixture's has already been given its size.
    MapViewCore fresh{queue, &drawing, [this] { return clock; }};
    fresh.resize(100, 30);
    std::vector<float> xy{0, 0, 81, 81, 20, 20};
    fresh.setData(xy, std::vector<std::int32_t>(3, 1), true);
    // The shorter side decides: 30 / 81 × 0.9 is a third of a pixel to the unit, and at 900 × 500
    // it becomes about 5.6.
    EXPECT_FLOAT_EQ(fresh.scale(), 30 / 81.0f * 0.9f);
    fresh.resize(900, 500);
    EXPECT_FLOAT_EQ(fresh.scale(), 500 / 81.0f * 0.9f) << "the real size fits the map";
    EXPECT_FLOAT_EQ(fresh.fitScale(), fresh.scale());
    EXPECT_FLOAT_EQ(fresh.center()[0], 40.5f);

    // The middle of the 900 × 500 view, so the zoom itself leaves the centre where it is.
    fresh.zoom(2, {450, 250});
    const float zoomed = fresh.scale();
    const auto center = fresh.center();
    fresh.resize(1000, 600);
    EXPECT_FLOAT_EQ(fresh.scale(), zoomed) << "a zoom the user chose stays";
    EXPECT_EQ(fresh.center(), center);

    fresh.mouseDown({450, 250}, false, 2);  // a double click on no dot fits again
    fresh.mouseUp();
    // Shows that the double click also made the camera untouched again: the next size is followed
    // once more.
    fresh.resize(900, 500);
    EXPECT_FLOAT_EQ(fresh.scale(), 500 / 81.0f * 0.9f);
    fresh.scroll(5, 0, true, false, {450, 250});  // a pan
    const auto panned = fresh.center();
    fresh.resize(1000, 600);
    EXPECT_EQ(fresh.center(), panned);
    // The pan left the scale alone but still counts as a move, so the scale stays the one fitted
    // for a height of 500.
    EXPECT_FLOAT_EQ(fresh.scale(), 500 / 81.0f * 0.9f);
}

// The map's own panels (the "Hover to play / Map Settings" strip at the top
// leading corner, the legend at the bottom leading corner) lie over the view:
// a fit keeps every framed dot out from under them, in wide, tall and
// nearly square views, and gives up no more room than it needs. Boxes as
// the panel places them: 12 points from the edges.
TEST_F(MapViewCoreTest, AFitKeepsTheDotsClearOfTheOverlayBoxes) {
    struct Case {
        float width, height;
        MapViewBox controls, legend;
    };
    // View points grow upwards, so the strip at the top has the large y values: at a height of 500
    // it runs from 444 to 488.
    const auto top = [](float height, float w, float h) { return MapViewBox{12, height - 12 - h, 12 + w, height - 12}; };
    const auto bottom = [](float w, float h) { return MapViewBox{12, 12, 12 + w, 12 + h}; };
    const Case cases[] = {
        {900, 500, top(500, 230, 44), bottom(150, 120)},
        {600, 600, top(600, 230, 44), bottom(150, 260)},
        {420, 700, top(700, 230, 44), bottom(150, 200)},
        {700, 420, top(420, 230, 44), bottom(180, 300)},
    };
    // A square of dots, as a layout scaled to radius 1 gives.
    std::vector<float> xy;
    // 21 × 21 dots from -1 to 1 fill the square up to its corners, so a panel over any corner of
    // the fitted square covers some of them.
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            xy.push_back(-1 + i / 10.0f);
            xy.push_back(-1 + j / 10.0f);
        }
    const std::vector<std::int32_t> clusters(xy.size() / 2, 1);
    // Counts the dots strictly inside a box, using the view's transform. A dot on the box's edge
    // is clear of it.
    const auto under = [&](const MapViewCore& view, float width, float height, const MapViewBox& box) {
        int count = 0;
        for (std::size_t i = 0; i < xy.size(); i += 2) {
            const float x = (xy[i] - view.center()[0]) * view.scale() + width / 2;
            const float y = (xy[i + 1] - view.center()[1]) * view.scale() + height / 2;
            count += x > box.minX && x < box.maxX && y > box.minY && y < box.maxY;
        }
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        MapViewCore plain{queue, &drawing, [this] { return clock; }};
        plain.resize(c.width, c.height);
        plain.setData(xy, clusters, true);
        // Guards the case itself: if the plain fit already missed both panels, the checks that
        // follow would prove nothing.
        EXPECT_GT(under(plain, c.width, c.height, c.controls) + under(plain, c.width, c.height, c.legend), 0)
            << "the whole view's fit puts dots under a panel here";

        MapViewCore view{queue, &drawing, [this] { return clock; }};
        view.resize(c.width, c.height);
        view.setData(xy, clusters, true);
        // The boxes arrive after the data, so the view has to make its untouched fit again at this
        // point.
        view.setClearOfBoxes({c.controls, c.legend});
        EXPECT_EQ(under(view, c.width, c.height, c.controls), 0);
        EXPECT_EQ(under(view, c.width, c.height, c.legend), 0);
        const MapViewBox fitted = view.fittedBox();
        // Two boxes are apart when one ends before the other begins on either axis. Touching sides
        // are allowed.
        for (const MapViewBox& box : {c.controls, c.legend})
            EXPECT_TRUE(fitted.maxX <= box.minX || fitted.minX >= box.maxX || fitted.maxY <= box.minY ||
                        fitted.minY >= box.maxY);
        EXPECT_GE(fitted.minX, 0);
        EXPECT_GE(fitted.minY, 0);
        EXPECT_LE(fitted.maxX, c.width);
        EXPECT_LE(fitted.maxY, c.height);
        // Giving up the band beside the narrower box never costs more than
        // both panels' widths or the strip's height.
        const float best = std::max(std::min(c.width - std::max(c.controls.maxX, c.legend.maxX), c.height),
                                    std::min(c.width, c.height - (c.height - c.controls.minY) - c.legend.maxY));
        // The square is 2 units wide, and 0.9 is the share a fit fills. At 900 × 500 the choices
        // are 658 × 500 beside the panels or 900 × 312 between them, so the side is 500 and the
        // scale at least 225. The 0.999 allows for rounding.
        EXPECT_GE(view.scale(), best / 2 * 0.9f * 0.999f) << "the largest square the choices leave";
        EXPECT_FLOAT_EQ(view.scale(), view.fitScale());
    }

    // A camera the user moved stays where it is when the panels change.
    core.resize(900, 500);
    core.setData(xy, clusters, true);
    // The zoom has to come before the boxes, since it is what marks the camera as the user's.
    core.zoom(2, {450, 250});
    const float zoomed = core.scale();
    const auto center = core.center();
    core.setClearOfBoxes({top(500, 230, 44)});
    EXPECT_FLOAT_EQ(core.scale(), zoomed);
    EXPECT_EQ(core.center(), center);
}

// 113 one-shots in four clumps within radius 1 of the middle, as the layout
// leaves them, and one long recording far out at (30, 0).
std::vector<float> clumpsAndOutlier() {
    std::vector<float> xy;
    for (int i = 0; i < 113; ++i) {
        // The remainders by 2 and 4 give the four corners in turn: i = 0 is at (-0.6, 0.6), 1 at
        // (0.6, 0.6), 2 at (-0.6, -0.6) and 3 at (0.6, -0.6).
        const float cx = i % 2 ? 0.6f : -0.6f, cy = i % 4 < 2 ? 0.6f : -0.6f;
        // Small offsets, up to 0.032 in x and 0.024 in y, keep a clump's dots from all falling on
        // one point.
        xy.push_back(cx + 0.002f * static_cast<float>(i % 17));
        xy.push_back(cy - 0.002f * static_cast<float>(i % 13));
    }
    // The outlier goes last, so the test can leave it out by dropping the final two floats or by
    // ending its loops one dot early.
    xy.push_back(30);
    xy.push_back(0);
    return xy;
}

TEST_F(MapViewCoreTest, AnOutlierDoesNotSetTheFrameButStaysReachable) {
    const std::vector<float> xy = clumpsAndOutlier();
    core.setData(xy, std::vector<std::int32_t>(xy.size() / 2, 0), true);
    // Turns the view's two opposite corners into world points and asks whether the point lies
    // between them, so it holds for the camera as it is at the moment of the call.
    const auto shown = [&](float x, float y) {
        const auto low = core.worldPoint({0, 0}), high = core.worldPoint({90, 90});
        return x >= low[0] && x <= high[0] && y >= low[1] && y <= high[1];
    };
    // The clumps fill the view: 1.2 world units plus their spread across 90 % of it.
    EXPECT_NEAR(core.scale(), 90 * 0.9f / (1.2f + 0.032f), 0.5f);
    for (std::size_t i = 0; i + 2 < xy.size(); i += 2) EXPECT_TRUE(shown(xy[i], xy[i + 1])) << "dot " << i / 2;
    // Leaving the outlier out of the frame is what gives the clumps a scale near 66. With it, a
    // span of more than 30 units would give less than 3.
    EXPECT_FALSE(shown(30, 0));
    EXPECT_FLOAT_EQ(core.uniforms().pointSize, 10) << "dots at their fitted size";

    for (int i = 0; i < 200; ++i) core.scroll(0, -12, false, false, {45, 45});
    EXPECT_TRUE(shown(30, 0)) << "zooming out reaches the outlier";
    // The size follows the zoom to the power of 0.38, giving about 7.7 here. The camera has gone
    // far beyond half the fit to reach the outlier, but the size stops shrinking at that point.
    EXPECT_NEAR(core.uniforms().pointSize, 10 * std::pow(0.5f, 0.38f), 1e-4f) << "dots no smaller than at half the fit";
    for (std::size_t i = 0; i + 2 < xy.size(); i += 2) EXPECT_TRUE(shown(xy[i], xy[i + 1])) << "dot " << i / 2;

    // Without the outlier nothing changes the rule: every dot frames the view.
    const std::vector<float> clumps(xy.begin(), xy.end() - 2);
    core.setData(clumps, std::vector<std::int32_t>(clumps.size() / 2, 0), true);
    EXPECT_NEAR(core.scale(), 90 * 0.9f / (1.2f + 0.032f), 0.5f);
    for (int i = 0; i < 200; ++i) core.scroll(0, -12, false, false, {45, 45});
    EXPECT_FLOAT_EQ(core.scale(), core.fitScale() * 0.5f) << "half the fit, as before";
}

TEST_F(MapViewCoreTest, PointSizesAlphaAndHoverSize) {
    struct Case {
        std::size_t dots;
        float zoom;
        float pointSize;
    };
    // The base size falls once there are more than 8,000 dots and again at the largest count here:
    // 10, 6.4, 4.4. The last case meets the upper limit, since 10 × 400 to the power of 0.38 would
    // be about 97 and is held at 52.
    for (const Case c : {Case{8000, 1, 10}, Case{8001, 1, 6.4f}, Case{30001, 1, 4.4f}, Case{100, 400, 52}}) {
        // All dots share one point, so just their count and the zoom can change the size.
        core.setData(std::vector<float>(2 * c.dots, 0), std::vector<std::int32_t>(c.dots, 0), true);
        core.zoom(c.zoom, {45, 45});
        EXPECT_NEAR(core.uniforms().pointSize, c.pointSize, 1e-4f) << c.dots << " dots at zoom " << c.zoom;
    }
    const auto plain = core.uniforms();
    EXPECT_FLOAT_EQ(plain.alpha, 0.88f);
    EXPECT_FLOAT_EQ(plain.hoverMinSize, 36);
    core.setHighlightedRows(0, {}, {}, {});
    // A highlighted row makes the other dots fainter, from 0.88 to 0.5, so that it stands out.
    EXPECT_FLOAT_EQ(core.uniforms().alpha, 0.5f);

    load({20, 20});
    // Set before the pointer moves, so the hover begins without a poke.
    core.setReduceMotion(true);
    core.pointerMoved(at(20, 20));
    const auto calm = core.uniforms();
    EXPECT_EQ(calm.hoverAmplitude, 0);
    EXPECT_EQ(calm.hoverEffect, 0);
    // With no effect the hovered dot is 2.4 times a plain one, without the minimum size or the
    // room for a bulge.
    EXPECT_FLOAT_EQ(MapSprite::highlightSize(HighlightKind::hovered, calm), 2.4f * calm.pointSize);
    EXPECT_FALSE(core.isContinuous()) << "no poke frames with reduce motion";
}

TEST_F(MapViewCoreTest, HoverAndClickReach) {
    // Both dots lie close to the pointer, so this tests that the nearest one wins and not just
    // that one is found.
    load({20, 20, 34, 20});
    core.pointerMoved(at(25, 20));  // 5 from row 2, 9 from row 3
    EXPECT_EQ(core.hoverRow(), 2);
    load({20, 20});
    core.pointerMoved(at(33, 20));
    EXPECT_EQ(core.hoverRow(), std::nullopt) << "13 points from the only dot";

    // A press 8 points away hits nothing and the drag pans.
    core.mouseDown(at(28, 20), false, 1);
    core.mouseDragged(at(38, 20));
    core.mouseUp();
    EXPECT_TRUE(clicks.empty());
    // Dragging 10 points to the right at scale 1 moves the centre 10 units to the left, from 40.5
    // to 30.5, so the world follows the hand.
    EXPECT_FLOAT_EQ(core.center()[0], 30.5f);
}

TEST_F(MapViewCoreTest, FilteredAndUnavailableDots) {
    load({20, 20});
    struct Case {
        bool hidden;
        bool hoverable, clickable, lassoed, menu;
    };
    for (const Case c : {Case{true, false, false, false, false}, Case{false, false, false, false, true}}) {
        // The two masks read in opposite ways. Visibility marks the rows that are shown, so {0, 1}
        // filters out row 2, while the unavailable mask marks the very rows it affects.
        const BitSet hidden = BitSet::withRows(3, {0, 1});
        const BitSet unavailable = BitSet::withRows(3, {2});
        core.setVisibility(c.hidden ? std::optional(hidden) : std::nullopt,
                           c.hidden ? std::nullopt : std::optional(unavailable));
        // Both cases run on the same view, so the first one's reports have to go before the second
        // is counted.
        clicks.clear();
        lassos.clear();
        core.pointerMoved(at(20, 20));
        core.mouseDown(at(20, 20), false, 1);
        core.mouseUp();
        // A square drawn from 10 to 30 goes around row 2 and leaves both anchors outside, so any
        // row reported would have to be row 2.
        core.mouseDown(at(10, 10), true, 1);
        core.mouseDragged(at(30, 10));
        core.mouseDragged(at(30, 30));
        core.mouseDragged(at(10, 30));
        core.mouseUp();
        const std::string what = c.hidden ? "filtered" : "unavailable";
        EXPECT_EQ(core.hoverRow().has_value(), c.hoverable) << what;
        EXPECT_EQ(!clicks.empty(), c.clickable) << what;
        // The lasso reports once in both cases. What the masks change is the list of rows, which
        // is empty.
        ASSERT_EQ(lassos.size(), 1u) << what;
        EXPECT_EQ(!lassos[0].empty(), c.lassoed) << what;
        // An unavailable dot can still be reached by the menu, although hover, click and lasso all
        // pass over it.
        EXPECT_EQ(core.menuRow(at(20, 20)).has_value(), c.menu) << what;
    }
}

TEST_F(MapViewCoreTest, LassoNeedsThreePoints) {
    load({20, 20});
    core.mouseDown(at(10, 10), true, 1);
    core.mouseDragged(at(30, 10));
    // The press itself is the first point and the single move the second, which encloses no area
    // and is dropped on release.
    EXPECT_EQ(core.lassoPoints().size(), 2u);
    core.mouseUp();
    EXPECT_TRUE(lassos.empty());
    EXPECT_TRUE(core.lassoPoints().empty()) << "no lasso left drawn";

    core.mouseDown(at(40, 40), true, 1);
    core.mouseDragged(at(50, 40));
    // This move adds the third point, just enough for a report.
    core.mouseDragged(at(50, 50));
    core.mouseUp();
    ASSERT_EQ(lassos.size(), 1u);
    EXPECT_TRUE(lassos[0].empty()) << "around no dot the lasso still reports";

    core.mouseDown(at(10, 10), true, 1);
    for (const auto p : {at(30, 10), at(30, 30), at(10, 30)}) core.mouseDragged(p);
    core.mouseUp();
    EXPECT_EQ(lassos.back(), std::vector<MapRow>{2});
}

TEST_F(MapViewCoreTest, HighlightOrderCapAndStaleRows) {
    load({20, 20, 30, 30, 40, 40, 50, 50});  // rows 2 ... 5
    core.setVisibility(BitSet(6, [](std::int64_t r) { return r != 3; }), std::nullopt);
    core.pointerMoved(at(50, 50));
    // Rows 3, 99 and 77 are there to be dropped: 3 is hidden by the mask, the other two lie beyond
    // the six rows.
    core.setHighlightedRows(4, {2, 3, 99}, {5, 3, 77}, {2});
    // Each entry is a row and its kind. Marked and similar rows share kind 1, and a row can be
    // listed more than once: row 2 is both similar and a drum row, row 5 both marked and hovered.
    // If the order of the list changed, another ring would end up on top.
    const std::vector<HighlightEntry> expected{{5, 1}, {2, 1}, {2, 4}, {5, 3}, {4, 2}};
    EXPECT_EQ(core.highlights(), expected) << "marked, similar, drum, hover, selected; hidden and stale rows dropped";
    EXPECT_EQ(drawing.highlights, expected);
    EXPECT_EQ(selectionChanges, 1);
    core.setHighlightedRows(4, {2, 3, 99}, {5, 3, 77}, {2});
    EXPECT_EQ(selectionChanges, 1) << "only a new selected row is announced";

    core.setHighlightedRows(99, {}, {}, {});
    // The hover stays on row 5, since setting the highlights does not touch it.
    EXPECT_EQ(core.highlights(), (std::vector<HighlightEntry>{{5, 3}})) << "a stale selection is not drawn";

    std::vector<float> many(2 * 25000);
    std::vector<MapRow> marked(25000);
    std::iota(marked.begin(), marked.end(), 0);
    core.setData(many, std::vector<std::int32_t>(25000, 0), true);
    // All 25,000 rows are marked, which is 5,000 more than the list may hold.
    core.setHighlightedRows(std::nullopt, {}, marked, {});
    EXPECT_EQ(core.highlights().size(), 20000u);
    // The cap keeps the first rows and cuts off the rest, so the last entry is row 19,999.
    EXPECT_EQ(core.highlights().back(), (HighlightEntry{19999, 1}));
}

TEST_F(MapViewCoreTest, HoverNoticeAfterRest) {
    load({20, 20, 40, 40, 60, 60});
    core.pointerMoved(at(20, 20));
    // Together with the next step this pins the rest at 35 ms: nothing at 34, the report at 35.
    queue.advance(34ms);
    EXPECT_TRUE(hovers.empty());
    queue.advance(1ms);
    EXPECT_EQ(hovers, (std::vector<std::optional<MapRow>>{2}));

    core.pointerMoved(at(40, 40));
    // Shorter than the rest, so moving on to row 4 cancels the report of row 3.
    queue.advance(10ms);
    core.pointerMoved(at(60, 60));
    queue.advance(100ms);
    EXPECT_EQ(hovers.back(), 4) << "a quick sweep reports only the last dot";
    EXPECT_EQ(hovers.size(), 2u);

    core.pointerExited();
    EXPECT_EQ(hovers.back(), std::nullopt) << "leaving is reported at once";
    core.pointerMoved(at(60, 60));
    // The new data arrives while the report for row 4 is still waiting. After the wait the last
    // entry is still empty, so that report is not delivered for dots that have been replaced.
    load({20, 20});
    queue.advance(100ms);
    EXPECT_EQ(hovers.back(), std::nullopt) << "new data clears the hover";
    EXPECT_EQ(core.hoverRow(), std::nullopt);
}

TEST_F(MapViewCoreTest, PokeRunsForItsDuration) {
    std::vector<bool> continuous;
    // Set before the hover, so that the switch to continuous drawing is recorded too.
    core.surface.setContinuous = [&](bool on) { continuous.push_back(on); };
    load({20, 20});
    core.pointerMoved(at(25, 20));  // the pointer is to the right of the dot
    EXPECT_TRUE(core.isContinuous());
    auto u = core.uniforms();
    EXPECT_FLOAT_EQ(u.hoverAmplitude, 1);
    EXPECT_FLOAT_EQ(u.hoverEffect, 1);
    // The direction runs from the dot to the pointer, here towards +x.
    EXPECT_FLOAT_EQ(u.hoverDirection[0], 1);
    clock += 0.2;
    core.advanceAnimation();
    EXPECT_TRUE(core.isContinuous());
    // 0.46 seconds after the start the poke is over, while at 0.2 it was still running. The view
    // notices the end when advanceAnimation() is called, not when the clock moves.
    clock += 0.26;
    core.advanceAnimation();
    EXPECT_FALSE(core.isContinuous());
    EXPECT_EQ(core.uniforms().hoverAmplitude, 0);
    // One switch on and one off: the frames between do not ask again.
    EXPECT_EQ(continuous, (std::vector<bool>{true, false}));
}

TEST_F(MapViewCoreTest, WheelAndPinch) {
    load({20, 20});
    // Away from the middle of the view, since a zoom about the centre would keep the centre point
    // still even if the pointer were ignored.
    const MapViewPoint pointer{70, 30};
    const auto before = core.worldPoint(pointer);
    // With both flags set a scroll zooms, and 120 units multiply the scale by e. The world point
    // under the pointer has to stay there.
    core.scroll(0, 120, true, true, pointer);
    EXPECT_NEAR(core.scale(), std::exp(1.0f), 1e-5f);
    EXPECT_NEAR(core.worldPoint(pointer)[0], before[0], 1e-4f);
    EXPECT_NEAR(core.worldPoint(pointer)[1], before[1], 1e-4f);

    const float scale = core.scale();
    const auto center = core.center();
    // Without the second flag the same kind of scroll pans. The distance is divided by the scale,
    // so the dots move by as many points as the fingers, and the two axes take opposite signs.
    core.scroll(10, 5, true, false, pointer);
    EXPECT_NEAR(core.center()[0], center[0] - 10 / scale, 1e-4f);
    EXPECT_NEAR(core.center()[1], center[1] + 5 / scale, 1e-4f);

    // With neither flag it is a wheel, which zooms by e to the power of 1/12, about 1.087, for one
    // step.
    core.scroll(0, 1, false, false, pointer);
    EXPECT_NEAR(core.scale(), scale * std::exp(1.0f / 12), 1e-4f);
    const float wheeled = core.scale();
    // The amount is added to 1, so 0.5 makes the scale one and a half times as large.
    core.magnify(0.5f, pointer);
    EXPECT_NEAR(core.scale(), wheeled * 1.5f, 1e-4f);
}

TEST_F(MapViewCoreTest, DoubleClicks) {
    load({20, 20});
    core.mouseDown(at(60, 60), false, 1);
    // Pans away first, so that the fit has something to undo. Otherwise the centre would be 40.5
    // in any case.
    core.mouseDragged(at(70, 60));
    core.mouseUp();
    core.mouseDown(at(60, 60), false, 2);
    core.mouseUp();
    EXPECT_FLOAT_EQ(core.center()[0], 40.5f) << "a double click on empty space fits";

    core.mouseDown(at(20, 20), false, 1);
    core.mouseUp();
    core.mouseDown(at(20, 20), false, 2);
    core.mouseUp();
    // On a dot the second press is one more click and does not fit the view.
    EXPECT_EQ(clicks, (std::vector<MapRow>{2, 2}));
}

TEST_F(MapViewCoreTest, DragOut) {
    load({20, 20});
    // A drag needs a file to hand over, so the row has to have a path. The row's number in the
    // name shows which one was asked for.
    core.closures.urlForRow = [](MapRow row) { return std::optional(std::filesystem::path("/sounds/" + std::to_string(row))); };
    core.mouseDown(at(20, 20), false, 1);
    core.mouseDragged(at(23, 20));
    EXPECT_TRUE(drags.empty()) << "3 points is not yet a drag";
    // Five points from the press is far enough to begin. The move after it belongs to the same
    // drag and must not begin another.
    core.mouseDragged(at(25, 20));
    core.mouseDragged(at(30, 20));
    core.mouseUp();
    EXPECT_EQ(grabs, std::vector<MapRow>{2});
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].second, "/sounds/2");
    // A press that became a drag does not click on release.
    EXPECT_TRUE(clicks.empty());

    core.closures.urlForRow = [](MapRow) { return std::optional<std::filesystem::path>(); };
    core.mouseDown(at(20, 20), false, 1);
    core.mouseDragged(at(30, 20));
    // Ten points would have been a drag. With no path none begins, and the press still counts as a
    // click on its dot.
    core.mouseUp();
    EXPECT_EQ(drags.size(), 1u);
    EXPECT_EQ(clicks, std::vector<MapRow>{2}) << "without a file the release clicks";
}

}  // namespace
}  // namespace velk
