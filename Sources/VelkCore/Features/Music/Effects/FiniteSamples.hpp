#pragma once

#include <cstddef>
#include <cstdint>

#include "Audio/csimd_finite.h"

namespace velk {

// No infinity and no NaN among the samples, through the vectorised kernel:
// every effect's every block is checked.
inline bool allFiniteSamples(const float* samples, std::size_t count) {
    return csimd_all_finite_f32(samples, static_cast<std::int64_t>(count));
}

}  // namespace velk
