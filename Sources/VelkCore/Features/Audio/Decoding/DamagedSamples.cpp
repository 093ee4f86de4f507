#include "VelkCore/Features/Audio/Decoding/DamagedSamples.hpp"

#include <cmath>

#include "Audio/csimd_level.h"

namespace velk {

std::int64_t silenceNonFinite(float* samples, std::int64_t count) {
    // The common case, a clean block, costs one vector pass.
    float peak = 0;
    if (count < 1 || (csimd_peak_and_finite_f32(samples, count, &peak) && peak <= largestSample)) return 0;
    std::int64_t silenced = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (!(std::abs(samples[i]) <= largestSample)) {
            samples[i] = 0.0f;
            ++silenced;
        }
    }
    return silenced;
}

}  // namespace velk
