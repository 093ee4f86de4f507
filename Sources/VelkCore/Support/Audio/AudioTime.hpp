#pragma once

#include <cstdint>

namespace velk {

// The standard floating-point rounding rules.
enum class RoundingRule {
    toNearestOrAwayFromZero,
    toNearestOrEven,
    up,
    down,
    towardZero,
    awayFromZero,
};

namespace AudioTime {

// Largest frame count any conversion yields (2^40, about 265 days at 48 kHz).
inline constexpr std::int64_t maxFrameCount = std::int64_t{1} << 40;

// The one conversion from seconds to whole frames: seconds × rate rounded by
// `rounding`, clamped to ±2^40; +∞ gives 2^40, −∞ and NaN give 0.
std::int64_t frameCount(double seconds, double rate, RoundingRule rounding);

}  // namespace AudioTime

}  // namespace velk
