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

void OutputLimiter::process(float* left, float* right, int frames) noexcept {
    for (int f = 0; f < frames; ++f) {
        if (gain_ < 1) {
            gain_ += (1 - gain_) * release_;
            if (gain_ > 1 - settled) gain_ = 1;
        }
        const float peak = std::max(std::fabs(left[f]), std::fabs(right[f]));
        // Not a number compares false: such a frame leaves the gain alone.
        if (peak * gain_ > ceiling) gain_ = ceiling / peak;
        if (gain_ != 1) {
            left[f] *= gain_;
            right[f] *= gain_;
        }
    }
}

}  // namespace velk
