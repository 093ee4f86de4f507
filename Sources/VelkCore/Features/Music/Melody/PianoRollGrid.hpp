#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

namespace velk {

// The piano roll's geometry: notes to rectangles in points and points back to
// pitches, steps and notes. Row 0, at the top, holds pitch 127.
struct PianoRollGrid {
    static constexpr std::int64_t rows = 128;

    // The part of a note under a point: its body moves it, its end stretches it.
    enum class Zone { body, end };

    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Frame&) const = default;
    };

    struct Hit {
        std::string id;
        Zone zone = Zone::body;
        bool operator==(const Hit&) const = default;
    };

    double stepWidth = 0;
    double rowHeight = 0;

    double height() const { return rowHeight * static_cast<double>(rows); }
    // The top of the pitch's row.
    double y(std::int64_t ofPitch) const;
    // Points above the grid give 127, below it 0; so does a row height that
    // is no positive number (by the side of 0 the point lies).
    std::int64_t pitch(double atY) const;
    double x(double ofStep) const { return ofStep * stepWidth; }
    // Not rounded.
    double step(double atX) const { return atX / stepWidth; }
    Frame frame(const MelodyNote& of) const;

    // To the nearest whole number, halves away from zero.
    static double snapped(double value);
    // As snapped, at least 1 (a value that is not a number gives 1).
    static double snappedLength(double value);

    // The note under the point, the last in the list first (drawn on top).
    // Edges left, right and top count, the bottom belongs to the row below;
    // the end zone is `endGrip` points wide, never more than half the note.
    std::optional<Hit> hit(double x, double y, const std::vector<MelodyNote>& in, double endGrip) const;
    // The ids of the notes a box meets, edges included, in list order; the
    // box's corners in any order.
    std::vector<std::string> notes(double x1, double y1, double x2, double y2,
                                   const std::vector<MelodyNote>& in) const;

    bool operator==(const PianoRollGrid&) const = default;
};

}  // namespace velk
