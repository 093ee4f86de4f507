/*
 * Checks the arithmetic behind the sample editor, without any drawing: the visible part of the
 * waveform, the drags of trim markers, tags and cues, and the pointer zones. Times are seconds
 * within the sound, zones are positions across the view's width. A drag begins if the matching
 * tool is active, is moved freely, and is limited when its range is read or when it ends, which
 * also clears it. The drawer's presentation, tool and display can be stored and restored; drags
 * are left out of that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPointerZones.hpp"
#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"

namespace velk {
namespace {

void expectRange(ClosedRange actual, double lo, double hi) {
    EXPECT_NEAR(actual.lowerBound, lo, 1e-9);
    EXPECT_NEAR(actual.upperBound, hi, 1e-9);
}

// Sets the visible span directly, so a test can start from spans that zooming and panning would
// not produce, such as an empty one.
WaveformViewport viewport(double duration, double lo, double hi) {
    WaveformViewport v(duration);
    v.visible = {lo, hi};
    return v;
}

TEST(WaveformViewportTest, ZoomKeepsTheAnchorAndClampsOnlyWhenZoomingOut) {
    struct Case {
        ClosedRange from;
        double level;
        double around;
        ClosedRange expected;
    };
    const Case cases[] = {
        {{0, 10}, 4, 5, {3.75, 6.25}},
        {{7.5, 10}, 2, 7.5, {5, 10}},
        {{1, 3.5}, 1.25, 1.5, {0, 8}},
        {{3.75, 6.25}, 8, 9, {4.375, 5.625}},  // outside: the middle is the anchor
        {{3.75, 6.25}, 100, 5, {4.921875, 5.078125}},  // 64 at most
        {{3.75, 6.25}, 0.5, 5, {0, 10}},  // below 1 counts as 1
    };
    // The anchor keeps its relative place. Third case: 1.5 lies 0.2 into the old 2.5 s span, and
    // the new span is 10 / 1.25 = 8 s, so it would start at 1.5 - 1.6 = -0.1 and is moved to 0.
    for (const auto& c : cases) {
        auto v = viewport(10, c.from.lowerBound, c.from.upperBound);
        v.zoomTo(c.level, c.around);
        expectRange(v.visible, c.expected.lowerBound, c.expected.upperBound);
    }
    auto v = viewport(10, 3.75, 6.25);
    // The anchor is the left edge, so that edge stays and the span halves from 2.5 to 1.25 s.
    v.zoomBy(2, 3.75);
    expectRange(v.visible, 3.75, 5.0);
    // A factor that is zero, negative or infinite, or a level that is not a number, leaves the
    // span as it was.
    for (const double factor : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
        auto unchanged = viewport(10, 3.75, 6.25);
        unchanged.zoomBy(factor, 5);
        unchanged.zoomTo(std::nan(""), 5);
        expectRange(unchanged.visible, 3.75, 6.25);
    }
    auto maxed = viewport(10, 0, 10);
    maxed.zoomTo(100, 5);
    EXPECT_DOUBLE_EQ(maxed.zoomLevel(), 64);
}

TEST(WaveformViewportTest, PanAndCenterKeepTheSpanInsideTheSound) {
    auto left = viewport(10, 3.75, 6.25);
    // Panning moves the span without shrinking it: it stops at 0 with its 2.5 s intact.
    left.pan(-10);
    expectRange(left.visible, 0, 2.5);
    auto right = viewport(10, 3.75, 6.25);
    right.pan(10);
    expectRange(right.visible, 7.5, 10);
    // At full width there is no room to move, so both calls have no effect.
    auto whole = WaveformViewport(10);
    whole.pan(3);
    whole.center(8);
    expectRange(whole.visible, 0, 10);
    auto centred = viewport(10, 3.75, 6.25);
    // Centred on 9.5 the span would be 8.25 to 10.75, so it moves back until it ends at 10.
    centred.center(9.5);
    expectRange(centred.visible, 7.5, 10);
}

TEST(WaveformViewportTest, DegenerateDurationsAndFractions) {
    // Unusable durations become 0, and the level and fractions then give fixed values instead of
    // dividing by zero.
    for (const double d : {std::nan(""), -3.0, std::numeric_limits<double>::infinity()}) {
        WaveformViewport v(d);
        EXPECT_EQ(v.duration, 0);
        EXPECT_EQ(v.zoomLevel(), 1);
        expectRange(v.visibleFraction(), 0, 0);
    }
    auto v = viewport(10, 2.5, 5);
    // fraction() measures within the visible span, (3.75 - 2.5) / 2.5 = 0.5, and seconds() is its
    // inverse. visibleFraction() measures against the whole duration.
    EXPECT_DOUBLE_EQ(v.fraction(3.75), 0.5);
    EXPECT_DOUBLE_EQ(v.seconds(0.5), 3.75);
    expectRange(v.visibleFraction(), 0.25, 0.5);
    // An empty span would divide by zero: the fraction gives 0 and the level stops at its maximum.
    EXPECT_EQ(viewport(10, 4, 4).fraction(4), 0);
    EXPECT_EQ(viewport(10, 4, 4).zoomLevel(), 64);
}

SampleEditorDrawer openDrawer(std::optional<WaveformTool> tool) {
    return SampleEditorDrawer(SampleEditorDrawer::Presentation::open, tool, WaveformDisplay::waveform, false, false);
}

TEST(SampleEditorDrawerTest, TrimMarkersKeepTheShortestRange) {
    struct Case {
        TrimMarker marker;
        double to;
        double duration;
        ClosedRange expected;
    };
    const Case cases[] = {
        {TrimMarker::end, 1, 10, {2, 2.01}},
        {TrimMarker::start, 9, 10, {4.99, 5}},
        {TrimMarker::end, 12, 10, {2, 10}},
        {TrimMarker::start, -1, 10, {0, 5}},
        {TrimMarker::end, 1, 0.005, {2, 5}},  // too short a sound: unchanged
    };
    // The dragged marker gives way and the other stays put: an end pulled to 1 s stops 0.01 s
    // after the start at 2, and a start pushed to 9 s stops 0.01 s before the end at 5.
    for (const auto& c : cases)
        expectRange(SampleEditorDrawer::moving(c.marker, c.to, {2, 5}, c.duration), c.expected.lowerBound,
                    c.expected.upperBound);

    auto drawer = openDrawer(WaveformTool::trim);
    ASSERT_TRUE(drawer.beginMarkerDrag(TrimMarker::end, 5));
    drawer.moveMarkerDrag(4);
    // While the drag runs, keptRange shows the trimmed result for the stored range passed in;
    // ending the drag returns that same range.
    expectRange(drawer.keptRange({2, 5}, 10), 2, 4);
    expectRange(drawer.endMarkerDrag({2, 5}, 10).value(), 2, 4);
    EXPECT_FALSE(drawer.markerDrag);
    ASSERT_TRUE(drawer.beginMarkerDrag(TrimMarker::start, 2));
    EXPECT_FALSE(drawer.endMarkerDrag({2, 5}, 10)) << "ending where it started changes nothing";
    EXPECT_FALSE(drawer.endMarkerDrag({2, 5}, 10)) << "no drag in progress";
    // Markers can't be dragged while another tool is active.
    EXPECT_FALSE(openDrawer(WaveformTool::cue).beginMarkerDrag(TrimMarker::end, 1));
}

TEST(SampleEditorDrawerTest, SweepsKeepTheSweptAndSeenRange) {
    const auto drawer = openDrawer(WaveformTool::trim);
    // The sweep covers 0.005 s, less than the shortest range of 0.01 s, so there is no trim.
    EXPECT_FALSE(drawer.trimmedRange(std::nullopt, 3, 2.995, 10));
    expectRange(drawer.trimmedRange(std::nullopt, 3, 1, 10).value(), 1, 3);
    // The given range is joined with the sweep: 0.5 to 1.5 and 1 to 3 become 0.5 to 3. The sweep
    // may run in either direction.
    expectRange(drawer.trimmedRange(ClosedRange{0.5, 1.5}, 3, 1, 10).value(), 0.5, 3);
    // Both ends of the sweep are held inside the sound.
    expectRange(drawer.trimmedRange(std::nullopt, -2, 14, 10).value(), 0, 10);
    EXPECT_FALSE(openDrawer(WaveformTool::tag).trimmedRange(std::nullopt, 3, 1, 10));
}

TEST(SampleEditorDrawerTest, TagsAndCues) {
    auto drawer = openDrawer(WaveformTool::tag);
    ASSERT_TRUE(drawer.beginTagDrag(4));
    drawer.moveTagDrag(4.05);
    EXPECT_FALSE(drawer.endTagDrag(10)) << "shorter than 0.1 s";
    ASSERT_TRUE(drawer.beginTagDrag(5));
    // Drawing backwards is allowed; the ends are put in order, and the missing tag id marks a new
    // tag.
    drawer.moveTagDrag(3);
    const auto drawn = drawer.endTagDrag(10).value();
    EXPECT_FALSE(drawn.tagID);
    expectRange(drawn.range, 3, 5);

    ASSERT_TRUE(drawer.beginTagResize(7, TagEdge::end, 6, {2, 6}));
    // The dragged edge stops 0.1 s from the fixed one, so the end rests at 2.1 instead of 2.02.
    drawer.moveTagDrag(2.02);
    expectRange(drawer.tagRange({2, 6}, 7, 10), 2, 2.1);
    expectRange(drawer.tagRange({8, 9}, 8, 10), 8, 9);  // another tag keeps its range
    const auto resized = drawer.endTagDrag(10).value();
    EXPECT_EQ(resized.tagID, 7);
    expectRange(resized.range, 2, 2.1);
    ASSERT_TRUE(drawer.beginTagResize(7, TagEdge::start, 2, {2, 6}));
    // Pulled past the end at 6, the start stops at 5.9; the edges never change places.
    drawer.moveTagDrag(8);
    expectRange(drawer.tagRange({2, 6}, 7, 10), 5.9, 6);
    // From 5 s the shortest end, 5.1, lies a hair under 0.1 s away in binary.
    ASSERT_TRUE(drawer.beginTagResize(9, TagEdge::end, 6, {5, 6}));
    drawer.moveTagDrag(3);
    ASSERT_TRUE(drawer.endTagDrag(10));

    auto cues = openDrawer(WaveformTool::cue);
    // During the drag the cue reports the raw position, even outside the sound; the limit of 0 to
    // 10 s is applied when the drag ends.
    for (const auto& [to, expected] : {std::pair{-3.0, 0.0}, {12.0, 10.0}, {4.5, 4.5}}) {
        ASSERT_TRUE(cues.beginCueDrag(3, 1));
        cues.moveCueDrag(to);
        EXPECT_EQ(cues.cueSeconds(3, 1), to);
        // A cue that is not being dragged keeps the seconds passed in.
        EXPECT_EQ(cues.cueSeconds(4, 2), 2);
        const auto ended = cues.endCueDrag(10).value();
        EXPECT_EQ(ended.id, 3);
        EXPECT_EQ(ended.seconds, expected);
    }
    ASSERT_TRUE(cues.beginCueDrag(3, 1));
    EXPECT_FALSE(cues.endCueDrag(0));
    EXPECT_FALSE(cues.cueDrag) << "the drag ends either way";
}

TEST(SampleEditorDrawerTest, ToolsPresentationAndStoredState) {
    using P = SampleEditorDrawer::Presentation;
    auto open = openDrawer(WaveformTool::cue);
    ASSERT_TRUE(open.beginCueDrag(1, 2));
    // Toggling the active tool in an open drawer switches it off and drops its unfinished drag.
    open.toggleTool(WaveformTool::cue);
    EXPECT_FALSE(open.tool);
    EXPECT_FALSE(open.cueDrag);
    open.toggleTool(WaveformTool::trim);
    EXPECT_EQ(open.tool, WaveformTool::trim);

    SampleEditorDrawer closed(P::closed, WaveformTool::cue, WaveformDisplay::waveform, false, false);
    // In a closed drawer the same toggle opens it and keeps the tool, even though that tool was
    // already chosen.
    closed.toggleTool(WaveformTool::cue);
    EXPECT_EQ(closed.presentation, P::open);
    EXPECT_EQ(closed.tool, WaveformTool::cue);

    SampleEditorDrawer compact(P::compact, std::nullopt, WaveformDisplay::waveform, false, false);
    // Selecting a sample opens a compact drawer but leaves a closed one closed.
    compact.sampleSelected();
    EXPECT_EQ(compact.presentation, P::open);
    SampleEditorDrawer stillClosed(P::closed, std::nullopt, WaveformDisplay::waveform, false, false);
    stillClosed.sampleSelected();
    EXPECT_EQ(stillClosed.presentation, P::closed);

    auto toggled = openDrawer(WaveformTool::tag);
    ASSERT_TRUE(toggled.beginTagDrag(1));
    // Closing drops the drag in progress.
    toggled.toggle();
    EXPECT_EQ(toggled.presentation, P::closed);
    EXPECT_FALSE(toggled.tagDrag);
    EXPECT_EQ(toggled.cueTapAction(), CueTapAction::play);
    EXPECT_EQ(openDrawer(WaveformTool::cue).cueTapAction(), CueTapAction::remove);

    const auto stored = SampleEditorDrawer::stored(false, "cue", "spectrogram", true, false);
    EXPECT_EQ(stored.presentation, P::closed);
    EXPECT_EQ(stored.tool, WaveformTool::cue);
    EXPECT_EQ(stored.display, WaveformDisplay::spectrogram);
    // With no stored value for open the drawer starts compact. Unknown texts fall back to no tool
    // and to the waveform display.
    const auto fallback = SampleEditorDrawer::stored(std::nullopt, "pen", "sonogram", false, false);
    EXPECT_EQ(fallback.presentation, P::compact);
    EXPECT_FALSE(fallback.tool);
    EXPECT_EQ(fallback.display, WaveformDisplay::waveform);
    EXPECT_EQ(stored.storedState(),
              (SampleEditorStoredState{false, WaveformTool::cue, WaveformDisplay::spectrogram, true, false}));

    auto help = stored;
    // Returns true when it folds the help, which changes the stored state. Showing the help again
    // by hand does not let it fold by itself a second time.
    EXPECT_TRUE(help.foldHelpAfterFirstEdit());
    EXPECT_TRUE(help.storedStateChanged(stored));
    help.setHelp(true);
    EXPECT_FALSE(help.foldHelpAfterFirstEdit()) << "folded once already";
    auto dragging = stored;
    dragging.open();
    dragging.beginCueDrag(1, 1);
    // Set directly, because toggle() would drop the drag. The two states now differ in the drag
    // alone.
    dragging.presentation = P::closed;
    EXPECT_FALSE(dragging.storedStateChanged(stored)) << "a drag is not stored";
}

TEST(WaveformPointerZonesTest, ZonesTileTheWidth) {
    using Z = WaveformPointerZone;
    const auto trimTool = WaveformPointer(WaveformPointers::Tool{WaveformTool::trim});
    const auto start = WaveformPointer(WaveformPointers::Resize{TrimMarker::start});
    const auto end = WaveformPointer(WaveformPointers::Resize{TrimMarker::end});
    // A trim handle reaches 8 to each side: 92 to 108 for the start and 96 to 112 for the end.
    // Where they overlap, one zone with the start's pointer is expected, and the tool's own
    // pointer fills the rest.
    EXPECT_EQ(WaveformPointerZones::zones(200, WaveformTool::trim,
                                          {{100, TrimMarker::start}, {104, TrimMarker::end}}, {}, {}),
              (std::vector<Z>{{0, 92, trimTool}, {92, 112, start}, {112, 200, trimTool}}));
    // Handles at the borders are cut to the width, and the zones come out from left to right
    // although the end marker is passed first.
    EXPECT_EQ(WaveformPointerZones::zones(200, WaveformTool::trim, {{200, TrimMarker::end}, {0, TrimMarker::start}},
                                          {}, {}),
              (std::vector<Z>{{0, 8, start}, {8, 192, trimTool}, {192, 200, end}}));
    EXPECT_EQ(WaveformPointerZones::zones(200, WaveformTool::trim, {{50, TrimMarker::end}, {50, TrimMarker::start}},
                                          {}, {}),
              (std::vector<Z>{{0, 42, trimTool}, {42, 58, start}, {58, 200, trimTool}}))
        << "at equal positions the start handle wins";
    const auto cueTool = WaveformPointer(WaveformPointers::Tool{WaveformTool::cue});
    // A cue reaches 9 to each side, so the one at 50 takes 41 to 59.
    EXPECT_EQ(WaveformPointerZones::zones(200, WaveformTool::cue, {{100, TrimMarker::start}}, {50}, {}),
              (std::vector<Z>{{0, 41, cueTool}, {41, 59, WaveformPointer(WaveformPointers::MoveCue{})}, {59, 200, cueTool}}))
        << "only the active tool's handles count";
    EXPECT_EQ(WaveformPointerZones::zones(200, WaveformTool::tag, {}, {}, {}),
              (std::vector<Z>{{0, 200, WaveformPointer(WaveformPointers::Tool{WaveformTool::tag})}}));
    // A view without width has no zones, even with a handle at 0.
    EXPECT_TRUE(WaveformPointerZones::zones(0, WaveformTool::trim, {{0, TrimMarker::start}}, {}, {}).empty());

    const auto zones = WaveformPointerZones::zones(200, WaveformTool::trim,
                                                   {{100, TrimMarker::start}, {104, TrimMarker::end}}, {}, {});
    EXPECT_EQ(WaveformPointerZones::pointer(92, zones), start) << "a zone's end is the next zone's";
    EXPECT_EQ(WaveformPointerZones::pointer(112, zones), trimTool);
    // Zones include their start but not their end, so the full width already lies outside.
    EXPECT_EQ(WaveformPointerZones::pointer(200, zones), std::nullopt);
    EXPECT_EQ(WaveformPointerZones::pointer(-1, zones), std::nullopt);
}

}  // namespace
}  // namespace velk
