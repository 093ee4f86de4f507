/*
 * Mean-removed flux is autocorrelated over a range of beat lags, and the local peak that scores
 * best after a weighting centred on 120 bpm gives the tempo. A parabola through that peak refines
 * the lag, and a known file length may then snap the result. Mean and energy from the first pass
 * are used again for the onset threshold, so they must be computed before anything else.
 */
#include "VelkCore/Features/Audio/Descriptors/TempoEstimator.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velk::TempoEstimator {

namespace {

// The clamp runs on doubles, before the cast, because converting an out-of-range double to an
// integer is undefined. NaN would pass through it, so callers check for finite rates first.
std::int64_t clampedTrunc(double v, std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int64_t>(std::clamp(std::trunc(v), static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

double snappedToWholeFile(double bpm, double wholeFileSeconds) {
    if (!(wholeFileSeconds > 1)) return bpm;
    // An 8 s file gives 120 bpm at 16 beats, so 118 becomes 120 (1.7 % off). An estimate of 61
    // also becomes 120, through the half-tempo test.
    for (int beats : {2, 4, 8, 16, 32, 64}) {
        const double u = beats * 60.0 / wholeFileSeconds;
        if (u < 70 || u > 180) continue;
        if (std::abs(u - bpm) / bpm < 0.04) bpm = u;
        if (std::abs(2 * u - bpm) / bpm < 0.04) bpm = u;
        if (std::abs(u / 2 - bpm) / bpm < 0.04) bpm = u;
    }
    return bpm;
}

std::optional<Result> estimate(std::span<const float> flux, std::optional<std::int64_t> count, double frameRate,
                               std::optional<double> wholeFileSeconds) {
    // A count beyond the values given cannot be read.
    const auto available = static_cast<std::int64_t>(flux.size());
    const std::int64_t n = count ? std::clamp<std::int64_t>(*count, 0, available) : available;
    if (n < 17) return std::nullopt;
    const auto at = [&flux](std::int64_t i) { return flux[static_cast<std::size_t>(i)]; };

    float sum = 0;
    for (std::int64_t i = 0; i < n; ++i) sum += at(i);
    const float mean = sum / static_cast<float>(n);
    std::vector<float> centred(static_cast<std::size_t>(n));
    float energy = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const float c = at(i) - mean;
        centred[static_cast<std::size_t>(i)] = c;
        energy += c * c;
    }
    // Flat flux has nothing to correlate and would divide by zero below; the negated test also
    // rejects NaN.
    if (!(energy > 1e-9f) || !std::isfinite(frameRate)) return std::nullopt;

    // Lags from 200 bpm down to one second (60 bpm), at most half the values.
    const std::int64_t half = n / 2;
    // At 100 values per second the lags run from 30 to 100. The minimum of 2 keeps lag - 1
    // positive.
    const std::int64_t l0 = std::max<std::int64_t>(clampedTrunc(frameRate * 60.0 / 200.0, 0, half), 2);
    const std::int64_t l1 = std::min(half, clampedTrunc(frameRate, 0, half));
    if (l0 >= l1) return std::nullopt;

    std::vector<double> a(static_cast<std::size_t>(l1 + 2), 0.0);
    // One extra lag on both sides feeds the neighbour test and the parabola.
    for (std::int64_t lag = l0 - 1; lag <= l1 + 1 && lag < n; ++lag) {
        float s = 0;
        for (std::int64_t i = 0; i < n - lag; ++i)
            s += centred[static_cast<std::size_t>(i)] * centred[static_cast<std::size_t>(i + lag)];
        a[static_cast<std::size_t>(lag)] = s / energy;
    }
    const auto ac = [&a](std::int64_t lag) { return a[static_cast<std::size_t>(lag)]; };

    std::optional<std::int64_t> best;
    double bestScore = 0;
    for (std::int64_t lag = l0; lag <= l1; ++lag) {
        if (!(ac(lag - 1) <= ac(lag) && ac(lag) >= ac(lag + 1))) continue;
        const double bpm = frameRate * 60.0 / static_cast<double>(lag);
        const double octaves = std::log2(bpm / 120.0) / 0.8;
        // The weight falls with distance in octaves: 60 bpm is one octave away, giving exp(-0.78),
        // about 0.46.
        const double score = ac(lag) * std::exp(-0.5 * octaves * octaves);
        if (!best || score > bestScore) {
            best = lag;
            bestScore = score;
        }
    }
    if (!best) return std::nullopt;

    const double left = ac(*best - 1), centre = ac(*best), right = ac(*best + 1);
    const double den = left - 2 * centre + right;
    // Vertex of the parabola: values 0.5, 0.8, 0.6 give a shift of 0.1 towards the larger
    // neighbour.
    const double shift = den == 0 ? 0 : 0.5 * (left - right) / den;
    Result result;
    result.bpm = frameRate * 60.0 / (static_cast<double>(*best) + shift);
    result.confidence = std::clamp(centre, 0.0, 1.0);
    if (wholeFileSeconds) result.bpm = snappedToWholeFile(result.bpm, *wholeFileSeconds);

    const std::int64_t spacing = std::max<std::int64_t>(1, std::llround(frameRate * 0.048));
    // energy / n is the variance, so an onset must exceed the mean by 1.5 standard deviations.
    const float threshold = mean + 1.5f * std::sqrt(energy / static_cast<float>(n));
    for (std::int64_t i = 1; i < n - 1;) {
        if (at(i) > threshold && at(i - 1) <= at(i) && at(i + 1) <= at(i)) {
            ++result.onsets;
            i += spacing;
        } else {
            ++i;
        }
    }
    return result;
}

}  // namespace velk::TempoEstimator

