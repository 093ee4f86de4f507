/*
 * Reduces a viewport and a strip width to one Geometry, from which shading, playhead, clicks and
 * drags are worked out on a single linear scale between points and seconds. Nothing is stored
 * here: a drag's start time stays with the caller, who takes it from dragStart and hands it back
 * to dragCentre with the movement so far. The spoken value and the step adjustment read the
 * viewport itself instead.
 */
#include "VelkStudio/Composition/Editor/TimelineMinimapValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkStudio/Composition/Format.hpp"

namespace velk::TimelineMinimapValues {

bool isShown(bool hasSelection, const WaveformViewport& viewport) {
    return hasSelection && viewport.duration > 0 && viewport.zoomLevel() > 1;
}

Geometry geometry(const WaveformViewport& viewport, double containerWidth) {
    Geometry g;
    g.width = std::max(containerWidth, 1.0);
    const double d = viewport.duration;
    g.duration = d;
    if (d > 0) {
        g.lo = std::clamp(viewport.visible.lowerBound / d, 0.0, 1.0);
        g.hi = std::min(std::max(g.lo, viewport.visible.upperBound / d), 1.0);
    }
    const double w = g.width;
    const double fw = std::max(w * (g.hi - g.lo), narrowestFrame);
    // The handle is centred on the frame, then pushed back inside the strip. With a width of 200
    // and 0.50 to 0.51 visible, the frame is 2 wide at 100 and the handle 20 wide at 91. A strip
    // under 20 points caps the handle at its own width, so w - hw can't go negative.
    const double hw = std::min(std::max(fw, narrowestHandle), w);
    g.frame = {w * g.lo, fw};
    g.handle = {std::min(std::max(w * g.lo + fw / 2 - hw / 2, 0.0), w - hw), hw};
    return g;
}

std::optional<Shading> shading(const Geometry& g, const std::optional<ClosedRange>& keptRange) {
    const double d = g.duration;
    // Written as a negation so that a NaN duration is turned away too.
    if (!(d > 0) || !std::isfinite(d)) return std::nullopt;
    const ClosedRange kept = keptRange.value_or(ClosedRange{0, d});
    const double end = g.width * std::clamp(kept.upperBound / d, 0.0, 1.0);
    return Shading{{0, g.width * std::clamp(kept.lowerBound / d, 0.0, 1.0)}, {end, std::max(g.width - end, 0.0)}};
}

std::optional<double> playheadX(const Geometry& g, std::optional<double> playhead) {
    if (!(g.duration > 0) || !playhead) return std::nullopt;
    return std::min(std::max(g.width * *playhead / g.duration, 0.0), g.width - 1);
}

std::optional<double> clickCentre(const Geometry& g, double x) {
    if (g.handle.x <= x && x < g.handle.x + g.handle.width) return std::nullopt;
    return g.duration * x / g.width;
}

double dragStart(const Geometry& g) { return g.duration * (g.lo + g.hi) / 2; }

double dragCentre(const Geometry& g, double start, double translation) {
    // The translation counts from the drag's beginning; adding it to an already moved centre would
    // count it twice.
    return start + g.duration * translation / g.width;
}

std::string accessibleValue(const WaveformViewport& viewport) {
    if (!(viewport.duration > 0)) return "The whole recording";
    return "Showing " + Format::clock(viewport.visible.lowerBound) + " to " + Format::clock(viewport.visible.upperBound) +
           " of " + Format::clock(viewport.duration);
}

std::optional<double> adjustedCentre(const WaveformViewport& viewport, bool forward) {
    const double s = viewport.span();
    if (!(s > 0)) return std::nullopt;
    const double middle = viewport.visible.lowerBound + s / 2;
    return forward ? middle + s / 4 : middle - s / 4;
}

}  // namespace velk::TimelineMinimapValues
