#pragma once

#include <optional>
#include <string>

#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Composition/Editor/EditorTagValues.hpp"

namespace velk {

// The strip of the whole recording under a zoomed-in waveform: where the
// visible frame and its grab handle lie, what is trimmed away and where the
// playhead is, and what a click, a drag or an adjustment centres.
namespace TimelineMinimapValues {

inline constexpr double stripHeight = 26;
inline constexpr double frameHeight = 24;
inline constexpr double frameY = 1;
inline constexpr double pictureInset = 3;
inline constexpr double narrowestFrame = 2;
inline constexpr double narrowestHandle = 20;
inline constexpr double backgroundOpacity = 0.18;
inline constexpr double pictureOpacity = 0.55;
inline constexpr double shadingOpacity = 0.45;
inline constexpr double frameFillOpacity = 0.12;
inline constexpr double frameLineWidth = 1.5;

inline constexpr std::string_view help =
    "The whole recording. Click to move the view there, or drag the highlighted part.";
inline constexpr std::string_view accessibleName = "Whole recording overview";

// Shown under the waveform while a sound is selected and zoomed in.
bool isShown(bool hasSelection, const WaveformViewport& viewport);

struct Geometry {
    double width = 1;     // max(container width, 1)
    double duration = 0;  // of the recording
    double lo = 0;        // the visible fractions
    double hi = 0;
    PointSpan frame;
    PointSpan handle;
    bool operator==(const Geometry&) const = default;
};
Geometry geometry(const WaveformViewport& viewport, double containerWidth);

// The dimmed parts before and after the kept range (the whole sound
// without one); none for a recording of no length.
struct Shading {
    PointSpan before;
    PointSpan after;
    bool operator==(const Shading&) const = default;
};
std::optional<Shading> shading(const Geometry& geometry, const std::optional<ClosedRange>& keptRange);

std::optional<double> playheadX(const Geometry& geometry, std::optional<double> playhead);

// A click centres its time unless it lands on the handle.
std::optional<double> clickCentre(const Geometry& geometry, double x);
// The frame's centre time when a drag begins, and where the drag has
// brought it after moving `translation` points.
double dragStart(const Geometry& geometry);
double dragCentre(const Geometry& geometry, double start, double translation);

// "Showing 0:15.000 to 0:30.000 of 1:00.000", or "The whole recording".
std::string accessibleValue(const WaveformViewport& viewport);
// A quarter of the visible span later (`forward`) or earlier; none for an
// empty span.
std::optional<double> adjustedCentre(const WaveformViewport& viewport, bool forward);

}  // namespace TimelineMinimapValues

}  // namespace velk
