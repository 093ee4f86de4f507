#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Melody/PianoRollGrid.hpp"

namespace velk {

struct MelodyPattern;

// One bar of the piano roll's grid as a list of shapes, in drawing order:
// the black-key rows' shading, the octave lines, the step, beat and bar
// lines, the other tracks' notes as faint ghosts, then the shown track's
// notes and the selected ones' outlines. Positions are in points from the
// bar's top-left corner; a note that crosses the bar's edges lies partly
// outside it, so the parts drawn by two bars line up.
namespace PianoRollBarDrawing {

inline constexpr double lineWidth = 0.5;
inline constexpr double cornerRadius = 2;
inline constexpr double outlineWidth = 1.5;
inline constexpr double minimumNoteWidth = 2;
inline constexpr double rowShade = 0.14;
inline constexpr double octaveLine = 0.5;
inline constexpr double barLine = 0.55;
inline constexpr double beatLine = 0.30;
inline constexpr double stepLine = 0.12;
inline constexpr double ghost = 0.28;

// What a shape is filled or stroked with; `track` colours are the melody
// track colours, entry `colour` mod 4.
enum class Paint { black, secondary, primary, track };
enum class Kind { fill, roundedFill, roundedOutline };

struct Shape {
    Kind kind = Kind::fill;
    double x = 0, y = 0, width = 0, height = 0;
    Paint paint = Paint::black;
    std::int64_t colour = 0;
    double opacity = 1;
    bool operator==(const Shape&) const = default;
};

struct Inputs {
    std::int64_t bar = 0;
    bool isLast = false;
    PianoRollGrid grid;
    const MelodyPattern* pattern = nullptr;
    std::string trackID;
    const std::set<std::string>* selected = nullptr;
};

std::vector<Shape> shapes(const Inputs& inputs);
// The shown track's colour entry: its position in the pattern, 0 when no
// track has the id.
std::int64_t trackColour(const MelodyPattern& pattern, const std::string& trackID);

}  // namespace PianoRollBarDrawing

}  // namespace velk
