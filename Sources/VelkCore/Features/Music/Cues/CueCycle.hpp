#pragma once

#include <optional>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

// Steps through the cue points inside a sound's trim for "play next cue":
// each call gives the next position after the one last played, wrapping to
// the first. Positions are seconds.
struct CueCycle {
    // Positions within this distance of a trim end, or of the last one
    // played, count as on it.
    static constexpr double tolerance = 0.0005;

    std::optional<double> last;

    static bool isUsable(double seconds, const std::optional<ClosedRange>& trim);
    // The usable positions, ascending.
    static std::vector<double> usable(const std::vector<double>& cues, const std::optional<ClosedRange>& trim);

    std::optional<double> next(const std::vector<double>& cues, const std::optional<ClosedRange>& trim);
    void played(double seconds) { last = seconds; }
    void reset() { last.reset(); }
};

}  // namespace velk
