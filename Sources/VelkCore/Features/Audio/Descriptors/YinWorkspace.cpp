/*
 * Pitch comes from the first deep dip in a normalised difference function, refined between lags by
 * a parabola. The difference is computed by a DFT kernel with setups from the shared cache.
 * Scratch belongs to the object, so a call overwrites the results of the one before, and entries
 * above the current largest lag may be left from earlier calls.
 */
#include "VelkCore/Features/Audio/Descriptors/YinWorkspace.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/FrontEnd/SharedDFT.hpp"
#include "Spectral/csimd_spectral.h"

namespace velk {

namespace {

// Integer part of v, limited to lo .. hi (v finite).
std::int64_t clampedTrunc(double v, std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int64_t>(std::clamp(std::trunc(v), static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

YinWorkspace::YinWorkspace()
    : fwd4096(SharedDFT::Cache::shared().setup(4096, true)),
      inv4096(SharedDFT::Cache::shared().setup(4096, false)),
      fwd8192(SharedDFT::Cache::shared().setup(8192, true)),
      inv8192(SharedDFT::Cache::shared().setup(8192, false)),
      aRe(4096, 0.0f),
      aIm(4096, 0.0f),
      bRe(4096, 0.0f),
      bIm(4096, 0.0f),
      cRe(4096, 0.0f),
      cIm(4096, 0.0f),
      diff_(maxLagLimit + 1, 0.0f),
      cmnd_(maxLagLimit + 1, 1.0f) {}

std::optional<double> YinWorkspace::pitch(const float* signal, std::int64_t count, double sampleRate,
                                          std::int64_t center) {
    if (!std::isfinite(sampleRate)) return std::nullopt;
    // Lags from sampleRate / 2000 (the highest pitch) to sampleRate / 30.
    const std::int64_t maxLag = clampedTrunc(sampleRate / 30.0, 0, maxLagLimit);
    const std::int64_t minLag = std::max<std::int64_t>(clampedTrunc(sampleRate / 2000.0, 0, maxLagLimit), 2);
    // At 48 kHz the lags run from 24 to 1600, so at least 3650 samples are needed. A zero or
    // negative rate also ends here.
    if (maxLag + window + 1 >= count || minLag >= maxLag) return std::nullopt;

    const std::int64_t start = std::max<std::int64_t>(0, std::min(count - maxLag - window - 1, center));
    // 1600 + 2048 fits in 4096 points; at 96 kHz the lag is capped at 2400 and 4448 needs 8192.
    const bool small = maxLag + window <= 4096;
    const std::int32_t n = small ? 4096 : 8192;
    csimd_yin_diff_f32(small ? fwd4096 : fwd8192, small ? inv4096 : inv8192, n, signal + start,
                       static_cast<std::int32_t>(window), static_cast<std::int32_t>(maxLag), aRe.data(), aIm.data(),
                       bRe.data(), bIm.data(), cRe.data(), cIm.data(), diff_.data());

    cmnd_[0] = 1.0f;
    float running = 0.0f;
    for (std::int64_t tau = 1; tau <= maxLag; ++tau) {
        // running / tau is the mean difference so far. Silence leaves it at 0 and yields 1, which
        // is above the threshold and so reads as no pitch.
        running += diff_[static_cast<std::size_t>(tau)];
        cmnd_[static_cast<std::size_t>(tau)] =
            running > 0.0f ? diff_[static_cast<std::size_t>(tau)] * static_cast<float>(tau) / running : 1.0f;
    }

    // Taking the first dip, not the deepest, keeps multiples of the period from winning.
    std::int64_t tau = minLag;
    while (tau < maxLag && !(cmnd_[static_cast<std::size_t>(tau)] < threshold)) ++tau;
    if (tau >= maxLag) return std::nullopt;
    // Walk down to the bottom of the dip.
    while (tau + 1 < maxLag && cmnd_[static_cast<std::size_t>(tau + 1)] < cmnd_[static_cast<std::size_t>(tau)]) ++tau;

    // tau is between 2 and maxLag - 1 here, so both neighbours were written by this call.
    const double a = cmnd_[static_cast<std::size_t>(tau - 1)];
    const double b = cmnd_[static_cast<std::size_t>(tau)];
    const double c = cmnd_[static_cast<std::size_t>(tau + 1)];
    const double den = a - 2.0 * b + c;
    const double shift = den == 0.0 ? 0.0 : 0.5 * (a - c) / den;
    return sampleRate / (static_cast<double>(tau) + shift);
}

}  // namespace velk
