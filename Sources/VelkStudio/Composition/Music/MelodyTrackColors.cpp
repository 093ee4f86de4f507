/*
 * Maps a track's position to one of four repeating colours, and a colour to its name or its RGB
 * value where it has a fixed one.
 */
#include "VelkStudio/Composition/Music/MelodyTrackColors.hpp"

namespace velk {

MelodyTrackColor melodyTrackColor(std::size_t position) {
    // The palette wraps, so position 5 gives entry 1, orange.
    return melodyTrackColors[position % melodyTrackColors.size()];
}

std::string_view toString(MelodyTrackColor color) {
    switch (color) {
    case MelodyTrackColor::accent: return "accent";
    case MelodyTrackColor::orange: return "orange";
    case MelodyTrackColor::green: return "green";
    case MelodyTrackColor::pink: return "pink";
    }
    // Reached only by a value outside the enumerators, which is named like the accent.
    return "accent";
}

std::optional<MelodyTrackRgb> fixedRgb(MelodyTrackColor color) {
    switch (color) {
    case MelodyTrackColor::accent: return std::nullopt;
    // The drum panel's orange, so one orange reads the same across both drawers.
    case MelodyTrackColor::orange: return MelodyTrackRgb{0xf0, 0x89, 0x1a};
    case MelodyTrackColor::green: return MelodyTrackRgb{0x34, 0xc7, 0x59};
    case MelodyTrackColor::pink: return MelodyTrackRgb{0xff, 0x2d, 0x55};
    }
    return std::nullopt;
}

}  // namespace velk
