/*
 * Turns a grid of levels into an RGBA picture by looking each level up in a 256-entry colour
 * table. The table is interpolated once from a few colour stops and then shared by every call. The
 * visible time range is first widened to whole columns, then each band becomes a pixel row, with
 * columns grouped when they outnumber the pixels allowed.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "VelkCore/Features/Music/Editor/Sonogram.hpp"

namespace velk::SpectrogramPicture {

namespace {

struct Stop {
    double position, red, green, blue;
};

constexpr std::array<Stop, 7> stops{{
    {0.00, 0.04, 0.04, 0.06},
    {0.18, 0.10, 0.09, 0.26},
    {0.38, 0.30, 0.13, 0.45},
    {0.56, 0.59, 0.17, 0.51},
    {0.72, 0.84, 0.24, 0.38},
    {0.86, 0.94, 0.52, 0.21},
    {1.00, 0.93, 0.91, 0.36},
}};

std::array<std::uint8_t, 1024> makeRamp() {
    std::array<std::uint8_t, 1024> ramp{};
    for (int i = 0; i < 256; ++i) {
        const double x = double(i) / 255;
        std::size_t upper = stops.size() - 1;
        // Finds the first stop at or above x: level 128 gives x ≈ 0.502, so it blends from 0.38 to
        // 0.56 with t ≈ 0.68 and red becomes 127.
        for (std::size_t s = 0; s < stops.size(); ++s)
            if (stops[s].position >= x) {
                upper = s;
                break;
            }
        const Stop& hi = stops[upper];
        const Stop& lo = stops[upper == 0 ? 0 : upper - 1];
        // At level 0 both stops are the first one, so the minimum divisor avoids 0 / 0.
        const double t = std::clamp((x - lo.position) / std::max(hi.position - lo.position, 0.0001), 0.0, 1.0);
        const auto channel = [t](double a, double b) {
            return std::uint8_t(std::clamp(std::round((a + (b - a) * t) * 255), 0.0, 255.0));
        };
        ramp[std::size_t(4 * i)] = channel(lo.red, hi.red);
        ramp[std::size_t(4 * i + 1)] = channel(lo.green, hi.green);
        ramp[std::size_t(4 * i + 2)] = channel(lo.blue, hi.blue);
        ramp[std::size_t(4 * i + 3)] = 255;
    }
    return ramp;
}

}  // namespace

const std::uint8_t* rampRGBA() {
    // Built on first use, thread-safely; the returned pointer stays valid because the table is
    // static.
    static const auto ramp = makeRamp();
    return ramp.data();
}

std::optional<RgbaImage> image(const Spectrogram& spectrogram, const WaveformViewport& showing,
                               std::int64_t points) {
    const std::int64_t columns = spectrogram.columns;
    if (spectrogram.isEmpty() || !(showing.duration > 0) || points <= 0) return std::nullopt;
    const double perSecond = double(columns) / showing.duration;
    const double firstAt = std::floor(showing.visible.lowerBound * perSecond);
    // NaN would pass through clamp, and converting it to an integer is undefined. Stopping at
    // columns - 1 leaves room for the at least one column that `end` guarantees.
    const auto first = std::int64_t(std::clamp(std::isnan(firstAt) ? 0.0 : firstAt, 0.0, double(columns - 1)));
    const double endAt = std::ceil(showing.visible.upperBound * perSecond);
    const auto end =
        std::int64_t(std::clamp(std::isnan(endAt) ? 0.0 : endAt, double(first + 1), double(columns)));
    const std::int64_t n = end - first;
    const std::int64_t width = std::min(points, n);
    const std::int64_t bands = spectrogram.bands;
    const std::uint8_t* ramp = rampRGBA();

    RgbaImage picture{width, bands, std::vector<std::uint8_t>(std::size_t(4 * width * bands))};
    for (std::int64_t y = 0; y < bands; ++y) {
        // Bands are stored lowest first, so rows are read in reverse.
        const std::uint8_t* row = spectrogram.values.data() + (bands - 1 - y) * columns + first;
        std::uint8_t* out = picture.pixels.data() + 4 * width * y;
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint8_t level;
            if (n <= points) {
                level = row[x];
            } else {
                // Groups tile the range without gaps: 10 columns on 4 pixels split at 0, 2, 5, 7,
                // 10. None is empty, since n exceeds width here.
                const std::int64_t g0 = n * x / width, g1 = n * (x + 1) / width;
                level = *std::max_element(row + g0, row + g1);
            }
            std::copy_n(ramp + 4 * level, 4, out + 4 * x);
        }
    }
    return picture;
}

}  // namespace velk::SpectrogramPicture
