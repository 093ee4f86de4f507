/*
 * Builds the shape list for one bar of the piano roll, from back to front, since later shapes
 * cover earlier ones. The grid needs only the step and row sizes; the notes need a pattern, and
 * without one the list ends after the grid. Notes are placed relative to the bar's first step, so
 * the same note can be drawn by each bar it touches.
 */
#include "VelkStudio/Composition/Music/PianoRollBarDrawing.hpp"

#include <algorithm>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"

namespace velk::PianoRollBarDrawing {

namespace {

constexpr std::int64_t barSteps = MelodyPattern::stepsPerBar;

}  // namespace

std::int64_t trackColour(const MelodyPattern& pattern, const std::string& trackID) {
    for (std::size_t i = 0; i < pattern.tracks.size(); ++i)
        if (pattern.tracks[i].id == trackID) return static_cast<std::int64_t>(i);
    return 0;
}

std::vector<Shape> shapes(const Inputs& in) {
    std::vector<Shape> out;
    const double sw = in.grid.stepWidth;
    const double rh = in.grid.rowHeight;
    const double width = sw * static_cast<double>(barSteps);
    const double height = in.grid.height();
    const auto y = [&](std::int64_t pitch) { return in.grid.y(pitch); };
    for (std::int64_t p = 0; p < PianoRollGrid::rows; ++p) {
        if (NoteNames::isBlackKey(static_cast<int>(p))) out.push_back({Kind::fill, 0, y(p), width, rh, Paint::black, 0, rowShade});
        // The line lies inside the bottom edge of every twelfth row, counted from pitch 0.
        if (p % 12 == 0)
            out.push_back({Kind::fill, 0, y(p) + rh - lineWidth, width, lineWidth, Paint::secondary, 0, octaveLine});
    }
    for (std::int64_t j = 0; j < barSteps; ++j) {
        // Step 0 gets the bar line, steps 4, 8 and 12 the beat line, the others the step line.
        const double opacity = j == 0 ? barLine : j % 4 == 0 ? beatLine : stepLine;
        out.push_back({Kind::fill, sw * static_cast<double>(j), 0, lineWidth, height, Paint::secondary, 0, opacity});
    }
    // Other bars leave their right edge to the next bar's step 0 line; the last bar has no
    // neighbour to draw it.
    if (in.isLast) out.push_back({Kind::fill, width, 0, lineWidth, height, Paint::secondary, 0, barLine});
    if (!in.pattern) return out;

    const MelodyPattern& pattern = *in.pattern;
    const double barStart = static_cast<double>(in.bar * barSteps);
    const double barEnd = barStart + static_cast<double>(barSteps);
    // The track count stands for "not found" and also keeps the search going, so the first
    // matching id wins. An unknown id then falls back to track 0, as in trackColour.
    std::size_t shown = pattern.tracks.size();
    for (std::size_t i = 0; i < pattern.tracks.size() && shown == pattern.tracks.size(); ++i)
        if (pattern.tracks[i].id == in.trackID) shown = i;
    const std::size_t colourIndex = shown == pattern.tracks.size() ? 0 : shown;
    // At 10 points a step, a note starting at step 18 with length 4 lies at x = 20 in bar 1 and is
    // 39.5 wide; the half point left off separates it from a following note.
    const auto noteShape = [&](const MelodyNote& note, Paint paint, std::int64_t colour, double opacity) {
        return Shape{Kind::roundedFill,
                     (note.start - barStart) * sw,
                     y(note.pitch) + 0.5,
                     std::max(note.length * sw - 0.5, minimumNoteWidth),
                     rh - 1,
                     paint,
                     colour,
                     opacity};
    };
    // Both tests are strict, so a note that ends exactly at step 16 belongs to bar 0 and not to
    // bar 1.
    const auto overlaps = [&](const MelodyNote& note) { return note.start < barEnd && barStart < note.end(); };
    for (std::size_t k = 0; k < pattern.tracks.size(); ++k) {
        if (k == colourIndex) continue;
        for (const MelodyNote& note : pattern.tracks[k].notes)
            if (overlaps(note)) out.push_back(noteShape(note, Paint::track, static_cast<std::int64_t>(k), ghost));
    }
    // True only for a pattern without tracks, where index 0 would be out of range.
    if (colourIndex >= pattern.tracks.size()) return out;
    for (const MelodyNote& note : pattern.tracks[colourIndex].notes) {
        if (!overlaps(note)) continue;
        // Louder notes are more opaque: velocity 0 gives 0.35, 0.5 gives 0.675 and 1 gives 1.
        out.push_back(noteShape(note, Paint::track, static_cast<std::int64_t>(colourIndex),
                                static_cast<double>(note.velocity) * 0.65 + 0.35));
        if (in.selected && in.selected->contains(note.id))
            out.push_back({Kind::roundedOutline, (note.start - barStart) * sw, y(note.pitch), note.length * sw, rh,
                           Paint::primary, 0, 1});
    }
    return out;
}

}  // namespace velk::PianoRollBarDrawing
