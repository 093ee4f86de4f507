#pragma once

#include <cstdint>
#include <optional>

#include "VelkCore/Features/Music/Melody/PianoRollGrid.hpp"

namespace velk {

struct MelodyTrack;

// The piano roll laid out from the width it is offered: a 46-point keyboard
// column, then the grid of 128 rows and sixteen steps a bar. A pattern that
// fits at 10 points a step or more is stretched over the width and does not
// scroll sideways; a longer one is drawn at 10 points a step and scrolls,
// in steps, from `left`.
struct PianoRollGeometry {
    static constexpr double keyboardWidth = 46;
    static constexpr double rowHeight = 12;
    static constexpr double contentHeight = rowHeight * 128;
    static constexpr double minimumStepWidth = 10;
    static constexpr std::int64_t stepsPerBar = 16;

    double gridWidth = 0;
    std::int64_t bars = 1;
    double stepWidth = minimumStepWidth;
    double visibleSteps = 0;
    double maxScroll = 0;
    double left = 0;
    // The bars built: those the visible width meets, both ends included.
    std::int64_t firstBar = 0;
    std::int64_t lastBar = 0;

    static PianoRollGeometry make(double offeredWidth, std::int64_t bars, double scroll);

    PianoRollGrid grid() const { return {stepWidth, rowHeight}; }
    double barWidth() const { return stepWidth * static_cast<double>(stepsPerBar); }
    // Where the first built bar starts, left of the grid's edge.
    double shift() const { return stepWidth * (left - static_cast<double>(firstBar * stepsPerBar)); }
    // A point the grid reports at `gridX` in content coordinates, for the
    // scroll position `atLeft`.
    double contentX(double gridX, double atLeft) const { return gridX + stepWidth * atLeft; }
    // The scroll after a wheel delta in points; a negative one brings later
    // bars into view.
    double wheeled(double delta) const;

    bool operator==(const PianoRollGeometry&) const = default;
};

// The pitch the roll centres vertically: the middle of the track's notes
// (rounded down), or its root note while it has none; none without a track.
std::optional<std::int64_t> pianoRollRevealPitch(const MelodyTrack* track);

// The melody playhead over the grid.
namespace PianoRollPlayhead {
inline constexpr double lineWidth = 1.5;
inline constexpr double opacity = 0.85;

// Where the line stands in the grid for the step playing, or none when
// nothing plays or it lies outside 0 ≤ x < width.
std::optional<double> x(std::optional<std::int64_t> step, double stepWidth, double left, double width);
// The scroll a newly playing step asks for: the start of its bar, at most
// the largest scroll, when the roll can scroll and the step lies outside
// the view; none to stay.
std::optional<double> follow(std::optional<std::int64_t> step, double stepWidth, double left, double width,
                             double maxScroll);
}  // namespace PianoRollPlayhead

}  // namespace velk
