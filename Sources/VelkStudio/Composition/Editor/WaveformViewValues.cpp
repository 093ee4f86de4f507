/*
 * Decides what the waveform area shows and what a press, click, pinch or wheel turn on it means,
 * from WaveformFacts and a position in points. EditorTimeline converts between points and seconds,
 * and the drawer supplies the active tool and the positions to draw for the kept range and the
 * cues. Hit tests build on the same values as the drawing: grab searches the results of cueMarkers
 * and trimOverlay, and areaClick asks tapHitsControl first. The later functions settle when a
 * picture must be redrawn, which overlay covers it and how the cursor looks. The functions keep no
 * state, so callers hold pinch anchors and delayed spinner targets.
 */
#include "VelkStudio/Composition/Editor/WaveformViewValues.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "VelkStudio/Composition/Format.hpp"

namespace velk::WaveformViewValues {

namespace {

// Used when nativeRate is not above zero. areaClick and startMarkerX share it, so seconds to
// frames and frames to seconds agree.
constexpr double fallbackRate = 44100;

// A Tool pointer marks plain ground where the tool itself works, so a click there still belongs to
// the area; the other pointers mark something to take hold of.
bool isActionablePointer(const WaveformPointer& pointer) {
    return !std::holds_alternative<WaveformPointers::Tool>(pointer);
}

std::string cueTitle(const WaveformCue& cue, int number) {
    return cue.label.empty() ? "Cue " + std::to_string(number) : cue.label;
}

}  // namespace

bool isTrimming(const SampleEditorDrawer& drawer) { return drawer.isOpen() && drawer.tool == WaveformTool::trim; }

std::string_view areaHelp(const WaveformFacts& facts) {
    return isTrimming(facts.drawer) ? trimmingHelp : playingHelp;
}

// Trim ends and tag ends are collected for their own tool only, while cues are passed whichever
// tool is set. Ends and cues outside the visible stretch are left out, so they get no zone.
std::vector<WaveformPointerZone> pointerZones(const WaveformFacts& facts) {
    if (!facts.drawer.tool) return {};
    const WaveformTool tool = *facts.drawer.tool;
    const EditorTimeline& line = facts.timeline;
    std::vector<WaveformHandle> trimEnds;
    if (tool == WaveformTool::trim && facts.keptRange) {
        if (line.shows(facts.keptRange->lowerBound))
            trimEnds.push_back({line.x(facts.keptRange->lowerBound), TrimMarker::start});
        if (line.shows(facts.keptRange->upperBound))
            trimEnds.push_back({line.x(facts.keptRange->upperBound), TrimMarker::end});
    }
    std::vector<double> cues;
    for (const WaveformCue& cue : facts.cues)
        if (line.shows(cue.seconds)) cues.push_back(line.x(cue.seconds));
    std::vector<WaveformHandle> tagEnds;
    if (tool == WaveformTool::tag)
        for (const ClosedRange& tag : facts.selectedSoundTags) {
            if (line.shows(tag.lowerBound)) tagEnds.push_back({line.x(tag.lowerBound), TrimMarker::start});
            if (line.shows(tag.upperBound)) tagEnds.push_back({line.x(tag.upperBound), TrimMarker::end});
        }
    return WaveformPointerZones::zones(line.width, tool, trimEnds, cues, tagEnds);
}

std::optional<WaveformPointer> pointer(const WaveformFacts& facts, double x) {
    if (!facts.drawer.isOpen() || !facts.drawer.tool) return std::nullopt;
    return WaveformPointerZones::pointer(x, pointerZones(facts));
}

bool tapHitsControl(const WaveformFacts& facts, double x) {
    const EditorTimeline& line = facts.timeline;
    // Cues count under any tool and even without one, up to and including 9 points to either side.
    for (const WaveformCue& cue : facts.cues)
        if (line.shows(cue.seconds) && std::abs(line.x(cue.seconds) - x) <= cueHalfWidth) return true;
    if (facts.drawer.tool == WaveformTool::tag) {
        const double t = line.seconds(x);
        for (const ClosedRange& tag : facts.selectedSoundTags)
            if (tag.lowerBound <= t && t <= tag.upperBound) return true;
    }
    if (facts.drawer.tool) {
        // Zones are half-open, so an x on a shared border belongs to the right-hand one. The first
        // zone containing x gives the answer, even when that answer is no.
        for (const WaveformPointerZone& zone : pointerZones(facts))
            if (zone.start <= x && x < zone.end) return isActionablePointer(zone.pointer);
    }
    return false;
}

AreaClick areaClick(const WaveformFacts& facts, double x, bool option) {
    // The default AreaClick has kind none and leaves the tag selection alone, so a click on a
    // control changes nothing here.
    if (tapHitsControl(facts, x)) return {};
    AreaClick click;
    click.clearsTagSelection = true;
    const double t = facts.timeline.seconds(x);
    // The option flag adds a cue under any tool. The frame is the nearest whole one: 1.5 s at
    // 44100 becomes frame 66150.
    if (option || facts.drawer.tool == WaveformTool::cue) {
        const double rate = facts.nativeRate > 0 ? facts.nativeRate : fallbackRate;
        click.kind = AreaClick::Kind::addCue;
        click.frame = static_cast<std::int64_t>(std::llround(t * rate));
    } else {
        click.kind = AreaClick::Kind::placeStartMarker;
        click.seconds = t;
    }
    return click;
}

TrimOverlayValues trimOverlay(const WaveformFacts& facts) {
    TrimOverlayValues values;
    if (!facts.keptRange) return values;
    const EditorTimeline& line = facts.timeline;
    const ClosedRange shown = facts.drawer.keptRange(*facts.keptRange, line.duration);
    const double xs = line.x(shown.lowerBound);
    const double xe = line.x(shown.upperBound);
    values.shown = true;
    // An end scrolled out of view gives an x outside the strip. Clamping turns a start at -40 into
    // no left dimming, and an end past the right edge into none on the right. The inner max keeps
    // the upper bound from falling below 0, which std::clamp requires.
    values.leftDimWidth = std::clamp(xs, 0.0, std::max(line.width, 0.0));
    values.rightDimStart = std::clamp(xe, 0.0, std::max(line.width, 0.0));
    const bool draggable = isTrimming(facts.drawer);
    // A selected trim shows its handles without the trim tool too, but then they are not draggable
    // and grab passes over them.
    if (draggable || facts.selectedTrim) {
        if (line.shows(shown.lowerBound))
            values.handles.push_back(
                {TrimMarker::start, xs, draggable, "Drag to move where the sound starts", "Trim start"});
        if (line.shows(shown.upperBound))
            values.handles.push_back({TrimMarker::end, xe, draggable, "Drag to move where the sound ends", "Trim end"});
    }
    return values;
}

std::string_view toString(CueColor color) { return color == CueColor::yellow ? "yellow" : "orange"; }

std::vector<CueMarkerValues> cueMarkers(const WaveformFacts& facts) {
    const EditorTimeline& line = facts.timeline;
    const bool draggable = facts.drawer.isOpen() && facts.drawer.tool == WaveformTool::cue;
    std::vector<CueMarkerValues> markers;
    markers.reserve(facts.cues.size());
    int number = 0;
    for (const WaveformCue& cue : facts.cues) {
        // Hidden cues are counted and get an entry as well, so a cue keeps its number while the
        // view scrolls and a marker's index equals its cue's index, which grab's result relies on.
        ++number;
        CueMarkerValues marker;
        marker.id = cue.id;
        marker.number = number;
        marker.visible = line.shows(cue.seconds);
        // Only x goes through the drawer's cueSeconds; visibility, fading and the spoken time use
        // the stored time.
        marker.x = line.x(facts.drawer.cueSeconds(cue.id, cue.seconds));
        marker.color = facts.selectedCueID == cue.id ? CueColor::yellow : CueColor::orange;
        // The tolerance spares cues sitting on a trim end: with a trim from 1.0 s, a cue at 0.9996
        // keeps full opacity and one at 0.999 fades.
        if (facts.selectedTrim && (cue.seconds < facts.selectedTrim->lowerBound - cueTrimTolerance ||
                                   cue.seconds > facts.selectedTrim->upperBound + cueTrimTolerance))
            marker.opacity = fadedCueOpacity;
        marker.draggable = draggable;
        marker.accessibleName = cueTitle(cue, number);
        marker.help = draggable ? "Click to remove cue " + std::to_string(number) + ", drag to move it"
                                : marker.accessibleName;
        marker.accessibleValue = Format::clock(cue.seconds);
        markers.push_back(std::move(marker));
    }
    return markers;
}

WaveformGrab grab(const WaveformFacts& facts, double x) {
    const std::vector<CueMarkerValues> markers = cueMarkers(facts);
    // Searched from the back, so the later of two overlapping cues wins: with markers at 100 and
    // 105, a press at 103 takes the second. The test before the decrement also ends the loop at
    // once for an empty list.
    for (std::size_t i = markers.size(); i-- > 0;)
        if (markers[i].visible && std::abs(markers[i].x - x) <= cueHalfWidth) return {WaveformGrab::Kind::cue, i};
    const TrimOverlayValues overlay = trimOverlay(facts);
    // The start handle is listed first and wins when both are in reach. If only the end is visible
    // it sits at index 0, so read the handle's marker rather than inferring it from the index.
    for (std::size_t i = 0; i < overlay.handles.size(); ++i)
        if (overlay.handles[i].draggable && std::abs(overlay.handles[i].x - x) <= handleHalfWidth)
            return {WaveformGrab::Kind::handle, i};
    return {};
}

std::optional<double> startMarkerX(const WaveformFacts& facts) {
    if (!facts.startMarkerFrame) return std::nullopt;
    const double rate = facts.nativeRate > 0 ? facts.nativeRate : fallbackRate;
    const double t = static_cast<double>(*facts.startMarkerFrame) / rate;
    if (!facts.timeline.shows(t)) return std::nullopt;
    return facts.timeline.x(t);
}

std::optional<double> playheadX(const WaveformFacts& facts) {
    if (!facts.playhead || !facts.timeline.shows(*facts.playhead)) return std::nullopt;
    return facts.timeline.x(*facts.playhead);
}

ClosedRange wash(double t0, double t1) { return {std::min(t0, t1), std::max(t0, t1)}; }

PinchAnchor pinchAnchor(const WaveformViewport& editorViewport, const EditorTimeline& timeline, double startX) {
    // On a width of 800, a pinch starting at 200 gives 0.25; with 10 s to 14 s in view the anchor
    // is 11 s. A start outside the area counts as its nearer edge.
    const double fraction = std::clamp(startX / std::max(timeline.width, 1.0), 0.0, 1.0);
    return {editorViewport.zoomLevel(), timeline.lower() + timeline.length() * fraction};
}

// A standard wheel notch is 120, so one notch gives 1.1, two give 1.21, and an equal turn back
// cancels them out.
double wheelMagnification(double angleDelta) { return std::pow(pinchZoomNotch, angleDelta / 120.0); }

bool WaveformViewInputs::operator==(const WaveformViewInputs& other) const {
    if (!(viewport == other.viewport && color == other.color && normalize == other.normalize &&
          points == other.points && height == other.height && scale == other.scale))
        return false;
    // Inputs with a revision on one side only are unequal. New peaks under an unchanged revision
    // still compare equal, so the revision has to change along with the peaks.
    if (revision) return other.revision == revision;
    return !other.revision && peaks == other.peaks;
}

std::int64_t waveformPoints(double width) {
    // The finite test comes before the cast because converting NaN or infinity to an integer is
    // undefined; both end up as 1. A width of 300.7 gives 300 here and 301 in spectrogramPoints.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::isfinite(width) ? std::trunc(width) : 0));
}

std::int64_t spectrogramPoints(double width) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::isfinite(width) ? std::ceil(width) : 0));
}

std::optional<SpinnerTarget> spinnerTarget(std::optional<std::int64_t> selectedID, EditorPicturePhase phase,
                                           WaveformDisplay display) {
    if (!selectedID || phase != EditorPicturePhase::reading) return std::nullopt;
    return SpinnerTarget{*selectedID, display};
}

std::string_view toString(PictureOverlay overlay) {
    switch (overlay) {
        case PictureOverlay::spinner: return "spinner";
        case PictureOverlay::unreadable: return "unreadable";
        case PictureOverlay::none: break;
    }
    return "none";
}

PictureOverlay pictureOverlay(std::optional<std::int64_t> selectedID, EditorPicturePhase phase,
                              WaveformDisplay display, const std::optional<SpinnerTarget>& delayed) {
    if (!selectedID) return PictureOverlay::none;
    if (phase == EditorPicturePhase::unavailable) return PictureOverlay::unreadable;
    // The delayed target must match the current sample and display, so a delay begun for sample 3
    // shows no spinner once sample 4 is selected. An unavailable picture is reported without any
    // delay.
    if (phase == EditorPicturePhase::reading && delayed == SpinnerTarget{*selectedID, display})
        return PictureOverlay::spinner;
    return PictureOverlay::none;
}

WaveformCursorLook cursorLook(const WaveformPointer& pointer) {
    return std::visit(
        [](const auto& p) -> WaveformCursorLook {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, WaveformPointers::Tool>) {
                switch (p.tool) {
                    case WaveformTool::trim: return {"scissors", "", 26, 26, 13, 13, CursorFallback::sizeHorizontal};
                    case WaveformTool::cue: return {"mappin", "", 26, 26, 13, 26 * 0.88, CursorFallback::cross};
                    case WaveformTool::tag: break;
                }
                // Reached by the tag tool, and it also gives the lambda a return value should no
                // case match.
                return {"tag", "", 26, 26, 13, 13, CursorFallback::cross};
            } else if constexpr (std::is_same_v<P, WaveformPointers::MoveCue>) {
                // The hot spot works out at 13 across and 22.88 down, the same as the cue tool's,
                // so the pin's active point stays put when the cursor switches between the two;
                // the extra size makes room for the arrows.
                return {"mappin", "arrow.left.and.right", 38, 34, 38 * (13.0 / 38), 34 * (22.88 / 34),
                        CursorFallback::openHand};
            } else {
                return {"", "", 0, 0, 0, 0, CursorFallback::sizeHorizontal};
            }
        },
        pointer);
}

}  // namespace velk::WaveformViewValues
