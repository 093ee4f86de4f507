#pragma once

#include <cstddef>

#include <QColor>
#include <QPalette>

#include "VelkStudio/Composition/Music/MelodyTrackColors.hpp"
#include "VelkStudio/Views/Drums/DrumLook.hpp"

namespace velk {

// The melody's track colours as the desktop draws them: the accent is the
// palette's highlight. Only view sources include this header.
namespace MelodyLook {
inline QColor trackColor(MelodyTrackColor color, const QPalette& palette) {
    if (const auto rgb = fixedRgb(color)) return {rgb->red, rgb->green, rgb->blue};
    return DrumLook::accent(palette);
}
// The colour of the track at `position` in the pattern.
inline QColor trackColor(std::size_t position, const QPalette& palette) {
    return trackColor(melodyTrackColor(position), palette);
}
}  // namespace MelodyLook

}  // namespace velk
