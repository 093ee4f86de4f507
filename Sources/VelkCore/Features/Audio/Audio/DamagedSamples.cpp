#include "VelkCore/Features/Audio/Audio/DamagedSamples.hpp"

#include <cmath>

#include "csimd_finite.h"

namespace velk {

std::int64_t silenceNonFinite(float* samples, std::int64_t count) {
    // The common case, a clean block, costs one vector pass.
    if (count < 1 || csimd_all_finite_f32(samples, count)) return 0;
    std::int64_t silenced = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) {
            samples[i] = 0.0f;
            ++silenced;
        }
    }
    return silenced;
}

}  // namespace velk
