/*
 * Converts between notes and rectangles by plain scaling, and every hit test builds on the same
 * frame(), so what is drawn and what is clicked agree.
 */
#include "VelkCore/Features/Music/Melody/PianoRollGrid.hpp"

#include <algorithm>
#include <cmath>

namespace velk {

// With rows 10 points high, pitch 60 starts at (127 - 60) * 10 = 670.
double PianoRollGrid::y(std::int64_t ofPitch) const {
    return rowHeight * static_cast<double>(MelodyNote::highestPitch - MelodyNote::clamped(ofPitch));
}

std::int64_t PianoRollGrid::pitch(double atY) const {
    const std::int64_t outside = atY > 0 ? MelodyNote::lowestPitch : MelodyNote::highestPitch;
    if (!(std::isfinite(rowHeight) && rowHeight > 0)) return outside;
    // At a row height of 10, a y of 675 falls in row 67, which is pitch 60.
    const double row = std::floor(atY / rowHeight);
    if (!std::isfinite(row)) return outside;
    const double last = static_cast<double>(rows - 1);
    // The row is clamped while still a double, because converting a double too large for the
    // integer is undefined.
    return MelodyNote::highestPitch - static_cast<std::int64_t>(std::min(std::max(row, 0.0), last));
}

PianoRollGrid::Frame PianoRollGrid::frame(const MelodyNote& of) const {
    return {stepWidth * of.start, y(of.pitch), stepWidth * of.length, rowHeight};
}

double PianoRollGrid::snapped(double value) { return std::round(value); }

// The comparison is false for NaN, which therefore takes the 1 branch; 0.4 rounds to 0 and also
// gives 1.
double PianoRollGrid::snappedLength(double value) {
    const double rounded = std::round(value);
    return rounded >= 1 ? rounded : 1;
}

std::optional<PianoRollGrid::Hit> PianoRollGrid::hit(double px, double py, const std::vector<MelodyNote>& in,
                                                     double endGrip) const {
    for (auto note = in.rbegin(); note != in.rend(); ++note) {
        const Frame box = frame(*note);
        const double right = box.x + box.width;
        if (!(box.x <= px && px <= right && box.y <= py && py < box.y + box.height)) continue;
        // A note 8 points wide with a grip of 6 has its end zone start at 4, so half of it can
        // still be moved.
        const Zone zone = px >= right - std::min(box.width / 2, endGrip) ? Zone::end : Zone::body;
        return Hit{note->id, zone};
    }
    return std::nullopt;
}

std::vector<std::string> PianoRollGrid::notes(double x1, double y1, double x2, double y2,
                                              const std::vector<MelodyNote>& in) const {
    std::vector<std::string> ids;
    for (const MelodyNote& note : in) {
        const Frame box = frame(note);
        // Two intervals meet when each begins no later than the other ends. A box without width or
        // height still selects the note it touches.
        if (std::max(x1, x2) >= box.x && std::min(x1, x2) <= box.x + box.width && std::max(y1, y2) >= box.y &&
            std::min(y1, y2) <= box.y + box.height)
            ids.push_back(note.id);
    }
    return ids;
}

}  // namespace velk
