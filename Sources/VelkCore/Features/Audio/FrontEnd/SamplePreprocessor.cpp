/*
 * Trims, pads and levels a sound into a new buffer. The shorter prepare measures the peak and
 * hands over to the longer one, which asks activeRange for the part to keep, measures the power of
 * that part and copies it, scaled, behind the lead-in. prepare and computeGain both take their
 * gain from gainDB, so the same limits hold for both.
 */
#include "VelkCore/Features/Audio/FrontEnd/SamplePreprocessor.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "csimd.h"
#include "Audio/csimd_mix.h"

namespace velk::SamplePreprocessor {

namespace {
// The smallest of three gains wins. A peak of 0.5 (-6.02 dB) leaves 5.02 dB up to the ceiling; at
// a power of -30 dB the target asks for 12 dB, so the result is 5.02 dB.
double gainDB(float peak, double powerDB) {
    return std::min({peakCeilingDB - 20.0 * std::log10(std::max(double(peak), 1e-20)), targetRMSDB - powerDB,
                     maxBoostDB});
}
}  // namespace

std::vector<float> prepare(const std::vector<float>& samples, double sampleRate, bool trimSilence) {
    if (samples.empty()) return samples;
    float peak = 0;
    if (!csimd_peak_and_finite_f32(samples.data(), std::int64_t(samples.size()), &peak)) return samples;
    return prepare(samples, sampleRate, trimSilence, peak);
}

std::vector<float> prepare(const std::vector<float>& samples, double sampleRate, bool trimSilence, float peak) {
    if (samples.empty() || !std::isfinite(peak) || peak <= silentPeak) return samples;
    std::int64_t start = 0;
    std::int64_t end = std::int64_t(samples.size());
    std::int64_t preRoll = 0;
    if (trimSilence) {
        const SampleRange range = activeRange(samples, peak, sampleRate);
        start = range.start;
        end = range.end;
        // Rounds to nearest where the analysis window truncates: at 44100 Hz the lead-in is 221
        // frames, the window 220.
        preRoll = AudioTime::frameCount(preRollSeconds, sampleRate, RoundingRule::toNearestOrAwayFromZero);
    }
    const std::int64_t kept = end - start;
    const std::int64_t length = preRoll + kept;
    const float sum = csimd_ordered_sumsq_f32(samples.data() + start, kept);
    // The divisor counts the lead-in: the level is that of what the model hears.
    const double power = double(sum) / double(length >= 2 ? length : 1);
    const double powerDB = power <= 1e-20 ? -200.0 : 10.0 * std::log10(power);
    const float gain = float(std::pow(10.0, gainDB(peak, powerDB) / 20.0));

    std::vector<float> out(std::size_t(length), 0.0f);
    csimd_scaled_copy_f32(out.data() + preRoll, samples.data() + start, kept, gain);
    return out;
}

SampleRange activeRange(const std::vector<float>& samples, float peak, double sampleRate) {
    return activeRange(samples.data(), std::int64_t(samples.size()), peak, sampleRate);
}

SampleRange activeRange(const float* samples, std::int64_t count, float peak, double sampleRate) {
    if (count < 1) return {};
    const std::int64_t window = std::max<std::int64_t>(1, AudioTime::frameCount(windowSeconds, sampleRate, RoundingRule::towardZero));
    std::int64_t start = 0, end = 0;
    // 0.001 is 60 dB down as an amplitude ratio, 10^(-60/20).
    csimd_active_range_f32(samples, count, window, &start, &end, double(peak) * 0.001);
    // The end is never before the start, so the length prepare derives cannot be negative.
    return {start, std::max(start, end)};
}

float computeGain(float peak, double power) {
    return float(std::pow(10.0, gainDB(peak, 10.0 * std::log10(std::max(power, 1e-20))) / 20.0));
}

}  // namespace velk::SamplePreprocessor
