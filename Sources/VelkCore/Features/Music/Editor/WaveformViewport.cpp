/*
 * Keeps the visible range inside the sound while it is zoomed, panned or centred. Relative zoom is
 * turned into an absolute level and handed to zoomTo, while pan and center share moveLower, which
 * shifts the range without changing its span. A duration of 0 makes these calls do nothing.
 */
#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"

#include <algorithm>
#include <cmath>

namespace velk {

// The parameter hides the member: the check reads the parameter, while `visible` needs
// this->duration, the checked value, which is set first because it is declared first.
WaveformViewport::WaveformViewport(double duration)
    : duration(std::isfinite(duration) && duration > 0 ? duration : 0), visible{0, this->duration} {}

double WaveformViewport::zoomLevel() const {
    if (duration <= 0) return 1;
    const double s = span();
    if (s == 0) return maximumZoom;
    return std::clamp(duration / s, minimumZoom, maximumZoom);
}

double WaveformViewport::fraction(double seconds) const {
    const double s = span();
    return s == 0 ? 0 : (seconds - visible.lowerBound) / s;
}

double WaveformViewport::seconds(double atFraction) const { return visible.lowerBound + atFraction * span(); }

ClosedRange WaveformViewport::visibleFraction() const {
    if (duration <= 0) return {0, 0};
    const double lo = std::clamp(visible.lowerBound / duration, 0.0, 1.0);
    const double hi = std::min(std::max(lo, visible.upperBound / duration), 1.0);
    return {lo, hi};
}

void WaveformViewport::fit() { visible = {0, std::max(duration, 0.0)}; }

void WaveformViewport::zoomBy(double factor, double around) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    zoomTo(factor * zoomLevel(), around);
}

void WaveformViewport::zoomTo(double level, double around) {
    if (duration <= 0 || !std::isfinite(level)) return;
    const double newSpan = duration / std::clamp(level, minimumZoom, maximumZoom);
    const bool inside = around >= visible.lowerBound && around <= visible.upperBound;
    const double anchor = inside ? around : (visible.lowerBound + visible.upperBound) / 2;
    // fraction still reads the old range, so this must come before `visible` is replaced. With 0
    // to 100 showing, level 2 around 80 gives span 50 and lower 80 - 50 × 0.8 = 40; 80 stays at
    // four fifths of 40 to 90.
    double lower = anchor - newSpan * fraction(anchor);
    lower = std::max(lower, 0.0);
    // Cannot push lower below 0 again, since the clamped level is at least 1 and newSpan therefore
    // never exceeds the duration.
    lower = std::min(lower, duration - newSpan);
    visible = {lower, lower + newSpan};
}

void WaveformViewport::moveLower(double lower) {
    const double s = span();
    // The inner max keeps the upper limit from falling below 0, as std::clamp needs ordered
    // limits. With duration 100 and span 20, centring on 5 asks for -5 and shows 0 to 20.
    lower = std::clamp(lower, 0.0, std::max(duration - s, 0.0));
    visible = {lower, lower + s};
}

void WaveformViewport::pan(double bySeconds) {
    if (duration <= 0 || !std::isfinite(bySeconds) || span() >= duration) return;
    moveLower(visible.lowerBound + bySeconds);
}

void WaveformViewport::center(double onSeconds) {
    if (duration <= 0 || !std::isfinite(onSeconds) || span() >= duration) return;
    moveLower(onSeconds - span() / 2);
}

}  // namespace velk
