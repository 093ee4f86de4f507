#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/FrontEndConfig.hpp"

namespace velk::Resampling {

// Fills exactly `count` samples of `source` converted from `from` Hz to `to`
// Hz with the chosen resampler, output 0 aligned with source sample 0 and
// the source silent beyond its ends. Writes nothing when a rate is not a
// positive finite number or a count is below 1. Throws
// AudioDecodeError::conversion when libsoxr refuses the conversion.
void into(const float* source, std::int64_t sourceCount, float* out, std::int64_t count, double from, double to,
          Resampler resampler);

// A whole array: the output length is `to` x count / `from` rounded (halves
// away from zero), at least 1 and at most MappedWav::maxResampledCount, as
// MappedWav::resample decides it; equal rates give the input unchanged.
std::vector<float> whole(std::span<const float> samples, double from, double to, Resampler resampler);

}  // namespace velk::Resampling
