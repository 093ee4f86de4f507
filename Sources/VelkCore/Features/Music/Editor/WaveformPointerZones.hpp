#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"

namespace velk {

// The pointer the waveform shows: the active tool's, a trim (or tag) edge's
// resize pointer, or the cue mover.
namespace WaveformPointers {
struct Tool {
    WaveformTool tool;
    bool operator==(const Tool&) const = default;
};
struct Resize {
    TrimMarker marker;
    bool operator==(const Resize&) const = default;
};
struct MoveCue {
    bool operator==(const MoveCue&) const = default;
};
}  // namespace WaveformPointers

using WaveformPointer = std::variant<WaveformPointers::Tool, WaveformPointers::Resize, WaveformPointers::MoveCue>;

// A grabbable edge, in points.
struct WaveformHandle {
    double at = 0;
    TrimMarker end = TrimMarker::start;
    bool operator==(const WaveformHandle&) const = default;
};

// start ≤ x < end shows `pointer`.
struct WaveformPointerZone {
    double start = 0;
    double end = 0;
    WaveformPointer pointer;
    bool operator==(const WaveformPointerZone&) const = default;
};

namespace WaveformPointerZones {

// Grab half-widths in points.
inline constexpr double trimGrab = 8;
inline constexpr double cueGrab = 9;
inline constexpr double tagGrab = 8;

// Zones tiling 0 … width in ascending order; only the active tool's handles
// count. Of overlapping handles the leftmost wins the shared stretch.
std::vector<WaveformPointerZone> zones(double width, WaveformTool tool, const std::vector<WaveformHandle>& trimEnds,
                                       const std::vector<double>& cues, const std::vector<WaveformHandle>& tagEnds);

// The pointer of the first zone holding x.
std::optional<WaveformPointer> pointer(double atX, const std::vector<WaveformPointerZone>& in);

}  // namespace WaveformPointerZones

}  // namespace velk
