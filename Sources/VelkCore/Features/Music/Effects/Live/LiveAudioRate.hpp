#pragma once

#include <cmath>

namespace velk {

// The rate a live audition runs at: the output device's, or a usual one
// when the device reports none that can be used.
namespace LiveAudioRate {

inline constexpr double fallback = 44100;

inline double choose(double deviceRate) { return deviceRate > 0 && std::isfinite(deviceRate) ? deviceRate : fallback; }

}  // namespace LiveAudioRate

}  // namespace velk
