/*
 * Turns a peak array into a grey-and-alpha picture. The visible range is first reduced to one
 * (minimum, maximum) pair per column, each pair then becomes a top and a bottom edge in pixels,
 * and a SIMD routine fills the pixels from those edges. Edges are worked out in points and scaled
 * last, so the one-point minimum thickness grows with the scale.
 */
#include "VelkCore/Features/Music/Editor/WaveformPicture.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "csimd.h"

namespace velk::WaveformPicture {

namespace {

// Normalising never raises the gain above 1 / this (silence stays a line).
constexpr float quietestNormalized = 0.0001f;

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

float maxAmplitude(const std::vector<float>& values) {
    float largest = 0;
    for (const float v : values) largest = std::max(largest, std::fabs(v));
    return largest;
}

std::optional<GrayAlphaImage> image(const std::vector<float>& peaks, const WaveformViewport& showing,
                                    std::int64_t points, double height, double scale, bool normalize) {
    if (peaks.size() < 2 || points < 1 || !positiveFinite(showing.duration) || !positiveFinite(height) ||
        !positiveFinite(scale))
        return std::nullopt;
    const auto pairs = WaveformPeaks::columns(peaks, showing.visible, showing.duration, points);
    if (pairs.empty()) return std::nullopt;

    const auto rows = std::max<std::int64_t>(1, std::int64_t(std::ceil(height * scale)));
    // Measured over the whole peak array, not just the visible pairs, so zooming and panning leave
    // the gain alone. A largest peak of 0.5 gives gain 2; total silence gives 10,000 instead of a
    // division by zero.
    const float gain = normalize ? 1.0f / std::max(maxAmplitude(peaks), quietestNormalized) : 1.0f;
    const double half = height * 0.5;
    std::vector<float> tops(static_cast<std::size_t>(points)), bottoms(static_cast<std::size_t>(points));
    float smallestTop = float(rows), largestBottom = 0;
    for (std::int64_t x = 0; x < points; ++x) {
        const double lowest = pairs[std::size_t(2 * x)], highest = pairs[std::size_t(2 * x + 1)];
        // Row 0 is the top, so the maximum sets the upper edge. With height 100 and gain 1, the
        // pair (-0.5, 0.25) gives top 37.5 and bottom 75; the silent pair (0, 0) gives 50 and 51.
        const double top = half - std::min(double(gain) * highest, 1.0) * half;
        const double bottom = top + std::max(half - std::max(double(gain) * lowest, -1.0) * half - top, 1.0);
        tops[std::size_t(x)] = float(top * scale);
        bottoms[std::size_t(x)] = float(bottom * scale);
        smallestTop = std::min(smallestTop, tops[std::size_t(x)]);
        largestBottom = std::max(largestBottom, bottoms[std::size_t(x)]);
    }
    GrayAlphaImage picture{points, rows, std::vector<std::uint8_t>(std::size_t(2 * points * rows))};
    csimd_rasterize_waveform_la8(tops.data(), bottoms.data(), points, rows, picture.pixels.data(), smallestTop,
                                 largestBottom);
    return picture;
}

}  // namespace velk::WaveformPicture
