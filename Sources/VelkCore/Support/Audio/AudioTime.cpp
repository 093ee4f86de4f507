/*
 * Turns seconds into a frame count by rounding the product first and limiting it afterwards, so
 * the conversion to an integer sees only finite values in range.
 */
#include "VelkCore/Support/Audio/AudioTime.hpp"

#include <cmath>

namespace velk::AudioTime {

namespace {
double rounded(double value, RoundingRule rule) {
    switch (rule) {
    case RoundingRule::toNearestOrAwayFromZero: return std::round(value);
    case RoundingRule::toNearestOrEven: {
        // nearbyint follows the current rounding mode; compute the even case
        // directly so a changed mode elsewhere cannot leak in.
        double floor = std::floor(value);
        double diff = value - floor;
        if (diff < 0.5) return floor;
        if (diff > 0.5) return floor + 1.0;
        // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor
        // -3, so it gives -2.
        return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
    }
    case RoundingRule::up: return std::ceil(value);
    case RoundingRule::down: return std::floor(value);
    case RoundingRule::towardZero: return std::trunc(value);
    case RoundingRule::awayFromZero: return value < 0 ? std::floor(value) : std::ceil(value);
    }
    return std::round(value);
}
}  // namespace

std::int64_t frameCount(double seconds, double rate, RoundingRule rounding) {
    double value = rounded(seconds * rate, rounding);
    if (std::isnan(value)) return 0;
    if (std::isinf(value)) return value > 0 ? maxFrameCount : 0;
    // Converting a double outside the integer's range is undefined in C++, so the limits come
    // before the cast; 2^40 is exact as a double.
    const double bound = static_cast<double>(maxFrameCount);
    if (value > bound) return maxFrameCount;
    if (value < -bound) return -maxFrameCount;
    return static_cast<std::int64_t>(value);
}

}  // namespace velk::AudioTime
