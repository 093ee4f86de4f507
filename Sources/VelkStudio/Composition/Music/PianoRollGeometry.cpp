/*
 * Works out how the piano roll fits its width, which bars to build, and where it scrolls for the
 * wheel, the playhead and the pitch shown first. Scroll positions are in steps while widths are in
 * points, with stepWidth converting between them. make sets its fields in order, each built on the
 * ones before.
 */
#include "VelkStudio/Composition/Music/PianoRollGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

namespace velk {

PianoRollGeometry PianoRollGeometry::make(double offeredWidth, std::int64_t bars, double scroll) {
    PianoRollGeometry made;
    made.bars = std::max<std::int64_t>(bars, 1);
    made.gridWidth = std::max(offeredWidth - keyboardWidth, 0.0);
    const auto totalSteps = static_cast<double>(made.bars * stepsPerBar);
    // With 640 points of grid, 4 bars give 10 points a step and no scrolling; 8 bars would give 5,
    // so they are held at 10, show 64 of 128 steps and scroll up to 64.
    made.stepWidth = std::max(made.gridWidth / totalSteps, minimumStepWidth);
    made.visibleSteps = made.gridWidth / made.stepWidth;
    made.maxScroll = std::max(totalSteps - made.visibleSteps, 0.0);
    // std::clamp would pass a NaN through, so a scroll that is not finite becomes 0.
    made.left = std::isfinite(scroll) ? std::clamp(scroll, 0.0, made.maxScroll) : 0;
    const std::int64_t last = made.bars - 1;
    made.firstBar = std::min(static_cast<std::int64_t>(std::floor(made.left / stepsPerBar)), last);
    const auto reach = static_cast<std::int64_t>(std::floor((made.left + made.visibleSteps) / stepsPerBar));
    made.lastBar = std::max(std::min(reach, last), made.firstBar);
    return made;
}

double PianoRollGeometry::wheeled(double delta) const {
    // A delta of -30 at 10 points a step moves the view 3 steps later.
    const double to = left - delta / stepWidth;
    return std::isfinite(to) ? std::clamp(to, 0.0, maxScroll) : left;
}

std::optional<std::int64_t> pianoRollRevealPitch(const MelodyTrack* track) {
    if (!track) return std::nullopt;
    if (track->notes.empty()) return track->rootNote;
    const auto [low, high] = std::minmax_element(track->notes.begin(), track->notes.end(),
                                                 [](const MelodyNote& l, const MelodyNote& r) { return l.pitch < r.pitch; });
    const std::int64_t sum = low->pitch + high->pitch;
    // Rounded down for negative sums too, as a floor of the half.
    return sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
}

namespace PianoRollPlayhead {

std::optional<double> x(std::optional<std::int64_t> step, double stepWidth, double left, double width) {
    if (!step) return std::nullopt;
    const double at = stepWidth * (static_cast<double>(*step) - left);
    // Written as a negated range so that a NaN position also gives none.
    if (!(at >= 0 && at < width)) return std::nullopt;
    return at;
}

std::optional<double> follow(std::optional<std::int64_t> step, double stepWidth, double left, double width,
                             double maxScroll) {
    if (!step || !(maxScroll > 0)) return std::nullopt;
    const double at = stepWidth * (static_cast<double>(*step) - left);
    if (at >= 0 && at < width) return std::nullopt;
    // Integer division drops the steps within the bar: step 37 gives 32.
    const std::int64_t barStart = *step / PianoRollGeometry::stepsPerBar * PianoRollGeometry::stepsPerBar;
    return std::min(static_cast<double>(barStart), maxScroll);
}

}  // namespace PianoRollPlayhead

}  // namespace velk
