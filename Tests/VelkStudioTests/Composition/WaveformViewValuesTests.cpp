// The waveform area's decisions without a display: the time mapping, what a
// click or a press reaches, the trim's dimming and handles, the cue markers,
// the pinch anchor, the picture's equality and size, the delayed spinner and
// the cursors.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Editor/EditorTimeline.hpp"
#include "VelkStudio/Composition/Editor/WaveformViewValues.hpp"

namespace velk {
namespace {

using namespace WaveformViewValues;

// Sets the visible range directly, without any adjustment here, so callers can also build an empty
// window with equal ends.
WaveformViewport viewportOver(double duration, double lower, double upper) {
    WaveformViewport viewport(duration);
    viewport.visible = {lower, upper};
    return viewport;
}

// A 2-second sound over 400 points, the drawer open on `tool`.
WaveformFacts facts(std::optional<WaveformTool> tool, double lower = 0, double upper = 2) {
    // With the default window, 400 points cover 2 seconds, so one second is 200 points. A window
    // of 1 to 2 doubles that to 400 points a second. The expected positions below rest on these
    // two scales.
    WaveformFacts f;
    f.timeline = EditorTimeline::of(2, viewportOver(2, lower, upper), 400);
    f.height = 150;
    f.drawer.open();
    f.drawer.select(tool);
    f.hasSelection = true;
    f.keptRange = ClosedRange{0, 2};
    return f;
}

// Both fields have to change together. The default facts keep the whole sound with no selected
// trim, and in that state the handles appear with the trim tool but not with the cue tool.
void trimTo(WaveformFacts& f, ClosedRange range) {
    f.keptRange = range;
    f.selectedTrim = range;
}

// The window of 2.5 to 5 spreads over 500 points, or 200 a second, so 3.75 lies at 1.25 × 200 =
// 250. The upper edge still counts as shown.
TEST(EditorTimelineTest, MapsTimesAndPositionsBothWays) {
    const EditorTimeline line = EditorTimeline::of(10, viewportOver(10, 2.5, 5), 500);
    EXPECT_DOUBLE_EQ(line.x(2.5), 0);
    EXPECT_DOUBLE_EQ(line.x(3.75), 250);
    EXPECT_DOUBLE_EQ(line.seconds(250), 3.75);
    EXPECT_TRUE(line.shows(5));
    EXPECT_FALSE(line.shows(5.01));

    // A window of no length would divide by zero, so both times must map to position 0 instead of
    // infinity or NaN.
    const EditorTimeline empty = EditorTimeline::of(10, viewportOver(10, 3, 3), 500);
    EXPECT_EQ(empty.x(3), 0);
    EXPECT_EQ(empty.x(8), 0);

    const EditorTimeline narrow = EditorTimeline::of(2, WaveformViewport(2), 0.5);
    EXPECT_DOUBLE_EQ(narrow.seconds(0.5), 1);  // the width counts as 1
    EXPECT_DOUBLE_EQ(narrow.seconds(5), 2);    // held at the duration
    EXPECT_DOUBLE_EQ(narrow.seconds(-1), 0);

    const EditorTimeline none = EditorTimeline::of(0, WaveformViewport(), 100);
    EXPECT_DOUBLE_EQ(none.duration, 0.001);
    EXPECT_DOUBLE_EQ(none.upper(), 0.001);  // the shown viewport is the whole sound
    EXPECT_DOUBLE_EQ(none.seconds(100), 0.001);
}

TEST(WaveformClickTest, CuesHandlesAndTagsTakeTheClickInOrder) {
    struct Case {
        const char* name;
        std::optional<WaveformTool> tool;
        double x;
        bool option;
        AreaClick::Kind kind;
    };
    const Case cases[] = {
        {"9 pt from a cue", std::nullopt, 209, false, AreaClick::Kind::none},
        {"10 pt from a cue", std::nullopt, 210, false, AreaClick::Kind::placeStartMarker},
        {"Alt with no tool", std::nullopt, 300, true, AreaClick::Kind::addCue},
        {"Alt with the trim tool", WaveformTool::trim, 300, true, AreaClick::Kind::addCue},
        {"Alt with the tag tool", WaveformTool::tag, 50, true, AreaClick::Kind::addCue},
        {"the cue tool adds", WaveformTool::cue, 300, false, AreaClick::Kind::addCue},
        {"plain with the trim tool", WaveformTool::trim, 300, false, AreaClick::Kind::placeStartMarker},
        {"on a trim handle", WaveformTool::trim, 395, false, AreaClick::Kind::none},
        {"inside a selected tag", WaveformTool::tag, 130, true, AreaClick::Kind::none},
        {"on a tag's end", WaveformTool::tag, 163, false, AreaClick::Kind::none},
    };
    for (const Case& c : cases) {
        WaveformFacts f = facts(c.tool);
        f.cues = {{7, 1.0, ""}};
        f.selectedSoundTags = {{0.6, 0.8}};
        const AreaClick click = areaClick(f, c.x, c.option);
        EXPECT_EQ(click.kind, c.kind) << c.name;
        // The tag selection is cleared exactly when the click has an effect, so a click swallowed
        // by a tag keeps it selected.
        EXPECT_EQ(click.clearsTagSelection, c.kind != AreaClick::Kind::none) << c.name;
    }
    WaveformFacts f = facts(std::nullopt);
    f.nativeRate = 48000;
    EXPECT_EQ(areaClick(f, 100.0025, true).frame, 24'001);  // 24,000.6 frames round to the nearest
    EXPECT_DOUBLE_EQ(areaClick(f, 100, false).seconds, 0.5);
}

// The number in a grab is an index, not a cue ID. The cues lie at 200 and 210, so a press at 205
// is equally near both and the later one wins with index 1. A press at 195 reaches just the first.
// For handles, 0 is the start at 100 and 1 the end at 300, each caught here from 7 points away.
TEST(WaveformClickTest, TheTopmostMarkerThenADraggableHandleTakeAPress) {
    WaveformFacts f = facts(WaveformTool::trim);
    trimTo(f, {0.5, 1.5});
    f.cues = {{1, 1.0, ""}, {2, 1.05, ""}};  // 10 pt apart
    EXPECT_EQ(grab(f, 205), (WaveformGrab{WaveformGrab::Kind::cue, 1}));
    EXPECT_EQ(grab(f, 195), (WaveformGrab{WaveformGrab::Kind::cue, 0}));
    EXPECT_EQ(grab(f, 107), (WaveformGrab{WaveformGrab::Kind::handle, 0}));
    EXPECT_EQ(grab(f, 293), (WaveformGrab{WaveformGrab::Kind::handle, 1}));
    EXPECT_EQ(grab(f, 250), WaveformGrab{});
    f.drawer.select(WaveformTool::cue);  // handles shown but not draggable
    EXPECT_EQ(grab(f, 100), WaveformGrab{});
}

// The handles are at 100 and 300, and the resize pointer also covers 5 points outside them. With
// the cue tool, a handle gives the tool's own pointer, since it cannot be dragged then, while a
// spot near the cue at 200 offers to move it.
TEST(WaveformPointerTest, ZonesFollowTheToolAndOnlyAnOpenDrawerShowsThem) {
    WaveformFacts f = facts(WaveformTool::trim);
    trimTo(f, {0.5, 1.5});
    const auto resizeAt = [&](double x) { return pointer(f, x); };
    EXPECT_EQ(resizeAt(95), WaveformPointer(WaveformPointers::Resize{TrimMarker::start}));
    EXPECT_EQ(resizeAt(305), WaveformPointer(WaveformPointers::Resize{TrimMarker::end}));
    EXPECT_EQ(resizeAt(200), WaveformPointer(WaveformPointers::Tool{WaveformTool::trim}));
    f.drawer.select(WaveformTool::cue);
    f.cues = {{1, 1.0, ""}};
    EXPECT_EQ(resizeAt(205), WaveformPointer(WaveformPointers::MoveCue{}));
    EXPECT_EQ(resizeAt(100), WaveformPointer(WaveformPointers::Tool{WaveformTool::cue}));
    // The cue tool remains selected, but outside the open presentation there is no special pointer
    // at all.
    f.drawer.presentation = SampleEditorDrawer::Presentation::compact;
    EXPECT_EQ(resizeAt(205), std::nullopt);
}

// The left dim runs from 0 to the kept start and the right one begins at the kept end, both held
// inside the view. Zoomed to 1 to 2 s, a start of 0.5 s would fall at -200: the dim width becomes
// 0 and its handle is left out, while the end at 1.5 s lands on 200. A kept range wholly left of
// the view gives 0 for both, which dims the full width.
TEST(TrimOverlayTest, DimmingAndHandlesOnATwoSecondSound) {
    struct Case {
        const char* name;
        std::optional<WaveformTool> tool;
        std::optional<ClosedRange> trim;
        double lower, upper;
        double left, right;
        std::vector<std::pair<TrimMarker, double>> handles;
    };
    const Case cases[] = {
        {"trim tool, no trim", WaveformTool::trim, std::nullopt, 0, 2, 0, 400,
         {{TrimMarker::start, 0}, {TrimMarker::end, 400}}},
        {"cue tool, no trim", WaveformTool::cue, std::nullopt, 0, 2, 0, 400, {}},
        {"trimmed", WaveformTool::trim, ClosedRange{0.5, 1.5}, 0, 2, 100, 300,
         {{TrimMarker::start, 100}, {TrimMarker::end, 300}}},
        {"trimmed, cue tool", WaveformTool::cue, ClosedRange{0.5, 1.5}, 0, 2, 100, 300,
         {{TrimMarker::start, 100}, {TrimMarker::end, 300}}},
        {"zoomed past the start", WaveformTool::trim, ClosedRange{0.5, 1.5}, 1, 2, 0, 200, {{TrimMarker::end, 200}}},
        {"kept range left of the view", WaveformTool::trim, ClosedRange{0.2, 0.6}, 1, 2, 0, 0, {}},
        {"nothing visible", WaveformTool::trim, ClosedRange{0.5, 1.5}, 1, 1, 0, 0, {}},
    };
    for (const Case& c : cases) {
        WaveformFacts f = facts(c.tool, c.lower, c.upper);
        if (c.trim) trimTo(f, *c.trim);
        const TrimOverlayValues overlay = trimOverlay(f);
        EXPECT_TRUE(overlay.shown) << c.name;
        EXPECT_DOUBLE_EQ(overlay.leftDimWidth, c.left) << c.name;
        EXPECT_DOUBLE_EQ(overlay.rightDimStart, c.right) << c.name;
        std::vector<std::pair<TrimMarker, double>> handles;
        for (const TrimHandle& handle : overlay.handles) {
            handles.emplace_back(handle.marker, handle.x);
            // Handles may be drawn under another tool, but only the trim tool makes them
            // draggable.
            EXPECT_EQ(handle.draggable, c.tool == WaveformTool::trim) << c.name;
        }
        EXPECT_EQ(handles, c.handles) << c.name;
    }
    WaveformFacts none = facts(WaveformTool::trim);
    none.keptRange.reset();
    // Without a kept range there is nothing to dim, unlike the untrimmed rows above, where the
    // overlay is shown with zero dimming.
    EXPECT_FALSE(trimOverlay(none).shown);
}

// The drag asks for 1.9 s, past the end at 1.5 s, and is held at 1.49 s, which is 1.49 × 200 =
// 298. The position comes from the drawer's running drag, as the facts' own trim still starts at
// 0.5 s.
TEST(TrimOverlayTest, AHandleDragHoldsAHundredthOfASecondFromTheOtherEnd) {
    WaveformFacts f = facts(WaveformTool::trim);
    trimTo(f, {0.5, 1.5});
    ASSERT_TRUE(f.drawer.beginMarkerDrag(TrimMarker::start, 1.9));
    EXPECT_DOUBLE_EQ(trimOverlay(f).leftDimWidth, 298);
}

// The cue at 1.5004 s keeps full opacity and the one at 1.5006 s fades, so a cue may lie slightly
// past the trim's end before it counts as outside. Selection changes the colour independently of
// fading. The cue at 2.5 s lies beyond the sound, yet it keeps an invisible entry, so markers and
// cues share their indexes.
TEST(CueMarkerTest, VisibilityColourOpacityAndTexts) {
    WaveformFacts f = facts(WaveformTool::trim);
    trimTo(f, {0.5, 1.5});
    f.cues = {{1, 1.5004, "Kick"}, {2, 1.5006, ""}, {3, 1.25, ""}, {4, 2.5, ""}};
    f.selectedCueID = 2;
    const auto markers = cueMarkers(f);
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_EQ(markers[0].opacity, 1);
    EXPECT_EQ(markers[1].opacity, fadedCueOpacity);
    EXPECT_EQ(markers[0].color, CueColor::orange);
    EXPECT_EQ(markers[1].color, CueColor::yellow);
    EXPECT_EQ(markers[0].help, "Kick");
    EXPECT_EQ(markers[2].help, "Cue 3");
    EXPECT_EQ(markers[2].accessibleName, "Cue 3");
    EXPECT_EQ(markers[2].accessibleValue, "0:01.250");
    EXPECT_DOUBLE_EQ(markers[2].x, 250);
    EXPECT_FALSE(markers[3].visible);
    EXPECT_FALSE(markers[2].draggable);

    f.drawer.select(WaveformTool::cue);
    // Selecting the cue tool changes the help from the cue's label to instructions, so the text
    // has to be computed again after a tool change.
    EXPECT_EQ(cueMarkers(f)[2].help, "Click to remove cue 3, drag to move it");
    EXPECT_TRUE(cueMarkers(f)[2].draggable);
    // The drag names the cue by its ID, 3, while the marker is found at index 2. Moving to 0.25 s
    // draws it at 0.25 × 200 = 50, although the cue in the facts still says 1.25 s.
    ASSERT_TRUE(f.drawer.beginCueDrag(3, 1.25));
    f.drawer.moveCueDrag(0.25);
    EXPECT_DOUBLE_EQ(cueMarkers(f)[2].x, 50);  // drawn where the drag is
}

// The window of 1 to 2 s gives 400 points a second. Frame 66,150 is 1.5 s at 44,100 frames a
// second, hence 200. Frame 22,050 is 0.5 s, left of the view, and gives no position instead of one
// held at the edge. The playhead follows the same rule.
TEST(WaveformMarksTest, StartMarkerPlayheadWashAndPinch) {
    WaveformFacts f = facts(std::nullopt, 1, 2);
    f.startMarkerFrame = 66'150;  // 1.5 s
    EXPECT_EQ(startMarkerX(f), 200);
    f.startMarkerFrame = 22'050;
    EXPECT_EQ(startMarkerX(f), std::nullopt);
    f.playhead = 1.25;
    EXPECT_EQ(playheadX(f), 100);
    f.playhead = 0.5;
    EXPECT_EQ(playheadX(f), std::nullopt);

    // The ends may come in either order, as when a drag runs leftwards, and the result is sorted.
    EXPECT_EQ(wash(1.6, 0.4), (ClosedRange{0.4, 1.6}));

    const WaveformViewport whole(10);
    const EditorTimeline line = EditorTimeline::of(10, whole, 400);
    EXPECT_EQ(pinchAnchor(whole, line, 100), (PinchAnchor{1, 2.5}));
    // Position 900 would be 22.5 s at 40 points a second, so the anchor is held at the sound's
    // end, 10 s.
    EXPECT_EQ(pinchAnchor(whole, line, 900), (PinchAnchor{1, 10}));
    // Each 120 units of wheel travel multiply by 1.1, so -240 gives 1.1 to the power of -2, or 1 /
    // 1.21. Equal travel in both directions cancels out.
    EXPECT_NEAR(wheelMagnification(120), 1.1, 1e-12);
    EXPECT_NEAR(wheelMagnification(-240), 1 / 1.21, 1e-12);
}

// Equal revisions settle the matter without looking at the peaks, so new peaks need a new revision
// or the picture counts as unchanged. Peaks decide when neither side has a revision. The mixed
// case is checked from both sides to keep the comparison symmetric.
TEST(WaveformPictureTest, EqualityComparesRevisionsElsePeaks) {
    WaveformViewInputs one{{0.1f, 0.2f}, 3, WaveformViewport(2), 0xff0000ff, false, 400, 150, 2};
    WaveformViewInputs other = one;
    other.peaks = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(one, other);  // equal revisions
    other.revision.reset();
    EXPECT_NE(one, other);
    EXPECT_NE(other, one);
    one.revision.reset();
    EXPECT_NE(one, other);  // neither has one: the peaks count
    other.peaks = one.peaks;
    EXPECT_EQ(one, other);
    other.scale = 1;
    EXPECT_NE(one, other);

    // Waveform widths round down and spectrogram widths round up: 400.7 gives 400, but 400.2 gives
    // 401. Both stay at 1 or more, so a picture never has zero width.
    EXPECT_EQ(waveformPoints(0.4), 1);
    EXPECT_EQ(waveformPoints(400.7), 400);
    EXPECT_EQ(spectrogramPoints(400.2), 401);
    EXPECT_EQ(spectrogramPoints(0), 1);
}

// A target exists only while a sample is being read, and it joins the sample's ID with the
// display.
TEST(PictureOverlayTest, TheSpinnerBelongsToOneSampleAndDisplay) {
    using P = EditorPicturePhase;
    using D = WaveformDisplay;
    EXPECT_EQ(spinnerTarget(5, P::reading, D::spectrogram), (SpinnerTarget{5, D::spectrogram}));
    EXPECT_EQ(spinnerTarget(std::nullopt, P::reading, D::waveform), std::nullopt);
    EXPECT_EQ(spinnerTarget(5, P::ready, D::waveform), std::nullopt);

    const SpinnerTarget waited{5, D::waveform};
    struct Case {
        std::optional<std::int64_t> id;
        P phase;
        D display;
        std::optional<SpinnerTarget> delayed;
        PictureOverlay overlay;
    };
    // The delayed target must match the current sample and display, so a wait begun on the
    // waveform shows no spinner on the spectrogram. Once the phase is ready, a leftover target is
    // ignored. The unreadable notice needs no delay, but it does need a sample.
    const Case cases[] = {
        {5, P::reading, D::waveform, std::nullopt, PictureOverlay::none},
        {5, P::reading, D::waveform, waited, PictureOverlay::spinner},
        {5, P::reading, D::spectrogram, waited, PictureOverlay::none},
        {5, P::ready, D::waveform, waited, PictureOverlay::none},
        {5, P::unavailable, D::waveform, std::nullopt, PictureOverlay::unreadable},
        {5, P::unavailable, D::spectrogram, std::nullopt, PictureOverlay::unreadable},
        {std::nullopt, P::unavailable, D::waveform, std::nullopt, PictureOverlay::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureOverlay(c.id, c.phase, c.display, c.delayed), c.overlay)
            << toString(c.phase) << " " << toString(c.display);
}

// The trim and tag pictures have their hot spot in the middle, 13 of 26. Resizing has no picture,
// so its sizes are 0 and the fallback cursor stands alone.
TEST(WaveformCursorLookTest, SizesHotSpotsAndFallbacks) {
    struct Case {
        WaveformPointer pointer;
        WaveformCursorLook look;
    };
    const Case cases[] = {
        {WaveformPointers::Tool{WaveformTool::trim}, {"scissors", "", 26, 26, 13, 13, CursorFallback::sizeHorizontal}},
        {WaveformPointers::Tool{WaveformTool::tag}, {"tag", "", 26, 26, 13, 13, CursorFallback::cross}},
        {WaveformPointers::Resize{TrimMarker::end}, {"", "", 0, 0, 0, 0, CursorFallback::sizeHorizontal}},
    };
    for (const Case& c : cases) EXPECT_EQ(cursorLook(c.pointer), c.look);
    const WaveformCursorLook cue = cursorLook(WaveformPointers::Tool{WaveformTool::cue});
    EXPECT_EQ(cue.symbol, "mappin");
    // The hot spot lies low in the picture, at 0.88 × 26 = 22.88, and is compared with a tolerance
    // because it is a fraction.
    EXPECT_NEAR(cue.hotY, 22.88, 1e-9);
    EXPECT_EQ(cue.fallback, CursorFallback::cross);
    const WaveformCursorLook move = cursorLook(WaveformPointers::MoveCue{});
    EXPECT_EQ(move.extra, "arrow.left.and.right");
    EXPECT_EQ(move.width, 38);
    EXPECT_EQ(move.height, 34);
    // The second symbol enlarges the picture to 38 by 34, but the hot spot must not move with it:
    // it keeps the height of the plain cue cursor, so switching between the two does not shift the
    // point being aimed at.
    EXPECT_NEAR(move.hotX, 13, 1e-9);
    EXPECT_NEAR(move.hotY, 22.88, 1e-9);
    EXPECT_EQ(move.fallback, CursorFallback::openHand);
}

}  // namespace
}  // namespace velk
