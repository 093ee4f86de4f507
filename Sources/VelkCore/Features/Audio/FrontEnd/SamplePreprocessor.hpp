#pragma once

#include <cstdint>
#include <vector>

namespace velk {

// Gets a sound ready for a listening model: silence trimmed (for sounds that
// are not loops), 5 ms of silence in front, and one gain that brings it to a
// common level without clipping.
namespace SamplePreprocessor {

inline constexpr double targetRMSDB = -18;
inline constexpr double peakCeilingDB = -1;
inline constexpr double maxBoostDB = 30;
inline constexpr double silenceThresholdDB = -60;
inline constexpr double preRollSeconds = 0.005;
inline constexpr double windowSeconds = 0.005;
// A sound whose peak is at or below this has nothing to listen to: prepare
// leaves it as it is, and nothing is concluded from its embedding (no mood,
// no automatic category). The same level in dB, as the stored peak holds it.
inline constexpr float silentPeak = 1e-6f;
inline constexpr double silentPeakDB = -120.0;

// A half-open range of sample indices.
struct SampleRange {
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const SampleRange&) const = default;
};

// The prepared samples; silent, empty or non-finite input comes back as it is.
std::vector<float> prepare(const std::vector<float>& samples, double sampleRate, bool trimSilence);
// The same with the samples' peak already measured (the largest magnitude,
// NaN when a sample is not finite), so the samples are not read for it again.
std::vector<float> prepare(const std::vector<float>& samples, double sampleRate, bool trimSilence, float peak);

// The part that is not silence: windows of 5 ms reaching 60 dB below `peak`.
SampleRange activeRange(const std::vector<float>& samples, float peak, double sampleRate);
SampleRange activeRange(const float* samples, std::int64_t count, float peak, double sampleRate);

// The linear gain for a peak (linear) and a mean power: to -18 dB RMS, at
// most -1 dBFS peak and +30 dB.
float computeGain(float peak, double power);

}  // namespace SamplePreprocessor

}  // namespace velk
