/*
 * Holds the editor drawer's state changes and the arithmetic of its drags. A begin method starts a
 * drag only while the drawer is open with the matching tool; the move methods overwrite the
 * position unclamped, and the end methods clear the drag and return a limited result, or none.
 * Closing the drawer or changing the tool drops a running drag without a result. Results are only
 * returned, so keeping them is up to the caller.
 */
#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"

#include <algorithm>

#include "VelkCore/Storage/Store/SoundTags.hpp"

namespace velk {

std::string_view toString(WaveformTool tool) {
    switch (tool) {
        case WaveformTool::trim: return "trim";
        case WaveformTool::cue: return "cue";
        case WaveformTool::tag: return "tag";
    }
    return "trim";
}

std::optional<WaveformTool> waveformToolFrom(std::string_view raw) {
    for (const auto tool : allWaveformTools)
        if (toString(tool) == raw) return tool;
    return std::nullopt;
}

std::string_view toString(WaveformDisplay display) {
    return display == WaveformDisplay::spectrogram ? "spectrogram" : "waveform";
}

std::optional<WaveformDisplay> waveformDisplayFrom(std::string_view raw) {
    for (const auto display : allWaveformDisplays)
        if (toString(display) == raw) return display;
    return std::nullopt;
}

ClosedRange TagDrag::range(double duration) const {
    const double d = std::max(duration, 0.0);
    const double a = std::clamp(anchor, 0.0, d);
    if (!edge) {
        // A new tag may be drawn in either direction and has no least length here; endTagDrag
        // rejects short ones.
        const double p = std::clamp(pointer, 0.0, d);
        return {std::min(a, p), std::max(a, p)};
    }
    if (*edge == TagEdge::end) {
        // The end stays at least shortestTag past the anchor, except where the sound stops first:
        // anchor 2 and pointer 1.5 in 10 seconds give 2 to 2.1, but anchor 9.95 gives 9.95 to 10.
        const double end = std::min(std::max(pointer, std::min(a + shortestTag, d)), d);
        return {a, end};
    }
    // The mirror case, bounded by 0: anchor 0.05 and pointer 1 give 0 to 0.05, shorter than
    // shortestTag.
    const double start = std::max(std::min(pointer, std::max(a - shortestTag, 0.0)), 0.0);
    return {start, a};
}

std::string_view SampleEditorDrawer::toString(Presentation presentation) {
    switch (presentation) {
        case Presentation::compact: return "compact";
        case Presentation::open: return "open";
        case Presentation::closed: return "closed";
    }
    return "compact";
}

std::optional<SampleEditorDrawer::Presentation> SampleEditorDrawer::presentationFrom(std::string_view raw) {
    for (const auto p : {Presentation::compact, Presentation::open, Presentation::closed})
        if (toString(p) == raw) return p;
    return std::nullopt;
}

std::optional<bool> SampleEditorDrawer::storedValue(Presentation presentation) {
    if (presentation == Presentation::compact) return std::nullopt;
    return presentation == Presentation::open;
}

SampleEditorDrawer::Presentation SampleEditorDrawer::presentationFromStored(std::optional<bool> storedValue) {
    if (!storedValue) return Presentation::compact;
    return *storedValue ? Presentation::open : Presentation::closed;
}

SampleEditorDrawer::SampleEditorDrawer(Presentation presentation, std::optional<WaveformTool> tool,
                                       WaveformDisplay display, bool helpExpanded, bool helpFoldedOnce)
    : presentation(presentation),
      tool(tool),
      display(display),
      isHelpExpanded(helpExpanded),
      helpFoldedOnce(helpFoldedOnce) {}

SampleEditorDrawer SampleEditorDrawer::stored(std::optional<bool> storedOpen,
                                              std::optional<std::string_view> toolName,
                                              std::optional<std::string_view> displayName, bool helpExpanded,
                                              bool helpFoldedOnce) {
    const auto tool = toolName ? waveformToolFrom(*toolName) : std::nullopt;
    const auto display = displayName == std::optional<std::string_view>("spectrogram") ? WaveformDisplay::spectrogram
                                                                                      : WaveformDisplay::waveform;
    return SampleEditorDrawer(presentationFromStored(storedOpen), tool, display, helpExpanded, helpFoldedOnce);
}

SampleEditorStoredState SampleEditorDrawer::storedState() const {
    return {storedValue(presentation), tool, display, isHelpExpanded, helpFoldedOnce};
}

void SampleEditorDrawer::endDrags() {
    markerDrag.reset();
    cueDrag.reset();
    tagDrag.reset();
}

void SampleEditorDrawer::close() {
    presentation = Presentation::closed;
    endDrags();
}

void SampleEditorDrawer::toggle() {
    if (presentation == Presentation::open) close();
    else open();
}

void SampleEditorDrawer::sampleSelected() {
    // Only the compact form opens by itself; a closed drawer stays closed when a sample is
    // selected.
    if (presentation == Presentation::compact) open();
}

void SampleEditorDrawer::select(std::optional<WaveformTool> newTool) {
    // Choosing the current tool again leaves a running drag alone.
    if (newTool == tool) return;
    tool = newTool;
    endDrags();
}

void SampleEditorDrawer::toggleTool(WaveformTool chosen) {
    if (isOpen()) {
        // Choosing the current tool in an open drawer turns it off; when the drawer is not open,
        // the same call opens it and leaves that tool on.
        tool = tool == chosen ? std::nullopt : std::optional<WaveformTool>(chosen);
        endDrags();
        return;
    }
    open();
    if (tool == chosen) return;
    tool = chosen;
    endDrags();
}

bool SampleEditorDrawer::foldHelpAfterFirstEdit() {
    // A panel that is already folded does not use up the one automatic fold, because the flag is
    // set only when a fold happens.
    if (!isHelpExpanded || helpFoldedOnce) return false;
    isHelpExpanded = false;
    helpFoldedOnce = true;
    return true;
}

bool SampleEditorDrawer::beginMarkerDrag(TrimMarker marker, double atSeconds) {
    if (!isOpen() || tool != WaveformTool::trim) return false;
    markerDrag = MarkerDrag{marker, atSeconds};
    return true;
}

void SampleEditorDrawer::moveMarkerDrag(double toSeconds) {
    if (markerDrag) markerDrag->seconds = toSeconds;
}

ClosedRange SampleEditorDrawer::moving(TrimMarker marker, double to, ClosedRange in, double duration) {
    // No range of the least length fits in so short a sound.
    if (duration < shortestKeptRange) return in;
    if (marker == TrimMarker::end) {
        // The least length wins over the pointer: for a kept range of 2 to 5 in 10 seconds, an end
        // dragged to 1 gives 2 to 2.01, and a start dragged to 7 gives 4.99 to 5.
        const double end = std::max(std::min(to, duration), std::min(in.lowerBound + shortestKeptRange, duration));
        return {in.lowerBound, end};
    }
    const double start = std::min(std::max(to, 0.0), std::max(in.upperBound - shortestKeptRange, 0.0));
    return {start, in.upperBound};
}

ClosedRange SampleEditorDrawer::keptRange(ClosedRange kept, double duration) const {
    if (!markerDrag) return kept;
    return moving(markerDrag->marker, markerDrag->seconds, kept, duration);
}

std::optional<ClosedRange> SampleEditorDrawer::endMarkerDrag(ClosedRange kept, double duration) {
    if (!markerDrag) return std::nullopt;
    // Worked out before the reset, since keptRange reads markerDrag.
    const ClosedRange range = keptRange(kept, duration);
    markerDrag.reset();
    if (range == kept) return std::nullopt;
    return range;
}

std::optional<ClosedRange> SampleEditorDrawer::trimmedRange(std::optional<ClosedRange> seen, double from, double to,
                                                            double duration) const {
    if (!isOpen() || tool != WaveformTool::trim) return std::nullopt;
    const double d = std::max(duration, 0.0);
    double lo = std::clamp(std::min(from, to), 0.0, d);
    double hi = std::clamp(std::max(from, to), 0.0, d);
    if (seen) {
        // `seen` can only widen the sweep: 3 to 4 with 2 to 6 seen keeps 2 to 6. A sweep too short
        // by itself can thus still pass the length test.
        lo = std::min(lo, std::clamp(seen->lowerBound, 0.0, d));
        hi = std::max(hi, std::clamp(seen->upperBound, 0.0, d));
    }
    if (hi - lo >= shortestKeptRange) return ClosedRange{lo, hi};
    return std::nullopt;
}

bool SampleEditorDrawer::beginCueDrag(std::int64_t id, double atSeconds) {
    if (!isOpen() || tool != WaveformTool::cue) return false;
    cueDrag = CueDrag{id, atSeconds};
    return true;
}

void SampleEditorDrawer::moveCueDrag(double toSeconds) {
    if (cueDrag) cueDrag->seconds = toSeconds;
}

double SampleEditorDrawer::cueSeconds(std::int64_t id, double stored) const {
    // During the drag the position is given as moved, without limits; endCueDrag clamps it.
    return cueDrag && cueDrag->id == id ? cueDrag->seconds : stored;
}

std::optional<SampleEditorDrawer::CueDrag> SampleEditorDrawer::endCueDrag(double duration) {
    const auto drag = cueDrag;
    cueDrag.reset();
    // The drag has ended even when the duration is zero, negative or NaN and nothing is returned.
    if (!drag || !(duration > 0)) return std::nullopt;
    return CueDrag{drag->id, std::clamp(drag->seconds, 0.0, duration)};
}

bool SampleEditorDrawer::beginTagDrag(double atSeconds) {
    if (!isOpen() || tool != WaveformTool::tag) return false;
    // Anchor and pointer start together, so the range has no length until the pointer moves.
    tagDrag = TagDrag{std::nullopt, std::nullopt, atSeconds, atSeconds};
    return true;
}

bool SampleEditorDrawer::beginTagResize(std::int64_t id, TagEdge edge, double atSeconds, ClosedRange stored) {
    if (!isOpen() || tool != WaveformTool::tag) return false;
    // The edge opposite the dragged one stays fixed.
    const double anchor = edge == TagEdge::end ? stored.lowerBound : stored.upperBound;
    tagDrag = TagDrag{id, edge, anchor, atSeconds};
    return true;
}

void SampleEditorDrawer::moveTagDrag(double toSeconds) {
    if (tagDrag) tagDrag->pointer = toSeconds;
}

ClosedRange SampleEditorDrawer::tagRange(ClosedRange stored, std::int64_t id, double duration) const {
    // A tag being drawn has no edge and no id, so stored tags keep their range meanwhile.
    if (tagDrag && tagDrag->edge && tagDrag->tagID == id) return tagDrag->range(duration);
    return stored;
}

std::optional<SampleEditorDrawer::EndedTagDrag> SampleEditorDrawer::endTagDrag(double duration) {
    if (!tagDrag) return std::nullopt;
    const TagDrag drag = *tagDrag;
    tagDrag.reset();
    const ClosedRange range = drag.range(duration);
    // The test covers resizes as well as new tags; a range that fails gives no result, and the
    // drag is already gone.
    if (!SoundTag::isLongEnough(range.upperBound - range.lowerBound)) return std::nullopt;
    return EndedTagDrag{drag.tagID, range};
}

}  // namespace velk
