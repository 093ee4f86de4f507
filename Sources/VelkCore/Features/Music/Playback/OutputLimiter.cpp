#include "VelkCore/Features/Music/Playback/OutputLimiter.hpp"

#include <algorithm>
#include <cmath>

namespace velk {

namespace {

// Closer to 1 than this, the gain is 1: quiet material after a loud hit
// plays exactly as it would have without it.
constexpr float settled = 1e-5f;

}  // namespace

OutputLimiter::OutputLimiter(double sampleRate)
    : release_(float(1.0 - std::exp(-1.0 / (releaseSeconds * std::max(sampleRate, 1.0))))) {}

float OutputLimiter::step(float peak) noexcept {
    if (gain_ < 1) {
        gain_ += (1 - gain_) * release_;
        if (gain_ > 1 - settled) gain_ = 1;
    }
    // Not a number compares false: such a frame leaves the gain alone.
    if (peak * gain_ > ceiling) gain_ = ceiling / peak;
    return gain_;
}

void OutputLimiter::process(float* left, float* right, std::int64_t frames) noexcept {
    for (std::int64_t f = 0; f < frames; ++f) {
        const float gain = step(std::max(std::fabs(left[f]), std::fabs(right[f])));
        if (gain != 1) {
            left[f] *= gain;
            right[f] *= gain;
        }
    }
}

void OutputLimiter::follow(const float* left, const float* right, std::int64_t frames) noexcept {
    for (std::int64_t f = 0; f < frames; ++f) step(std::max(std::fabs(left[f]), std::fabs(right[f])));
}

}  // namespace velk
