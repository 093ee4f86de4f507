#pragma once

#include <functional>
#include <optional>

class QWidget;

namespace velk {

// Sideways scrolling over a view: an application-wide watch of wheel
// events that hands the sideways part of those over the view to `onScroll`
// (points) and swallows them; everything else passes on.
namespace SidewaysScroll {

// One wheel event: its pixel deltas (0 where the device sends none) and
// angle deltas in eighths of a degree.
struct Wheel {
    double pixelX = 0;
    double pixelY = 0;
    double angleX = 0;
    double angleY = 0;
    bool shift = false;
};

// The sideways delta in points, or none when the event passes on: the
// horizontal delta when not 0, else the vertical one with Shift; without a
// pixel delta the angle delta ÷ 3 (a notch of 120 is 40 points); a mostly
// vertical event without Shift passes.
std::optional<double> delta(const Wheel& wheel);

// Watches while `view` is shown in a window, until it is destroyed; a move
// into another window watches there.
void attach(QWidget* view, std::function<void(double)> onScroll);
// Whether the watch of `view` looks at wheel events now.
bool watching(const QWidget* view);

}  // namespace SidewaysScroll

}  // namespace velk
