/*
 * Builds the map's dot colours and adapts them to the background. palette() fills a fixed-size
 * array from the given colours and the defaults; drawnPalette() then passes each entry through
 * forLightBackground() when the background is light, which takes the colour apart into hue,
 * saturation and brightness and rebuilds it with fromHSB().
 */
#include "VelkStudio/Composition/Map/MapTheme.hpp"

#include <algorithm>
#include <cmath>

namespace velk::MapTheme {

namespace {
constexpr double goldenHueStep = 0.381966;  // 2 minus the golden ratio
constexpr double lightSaturationGain = 1.2;
constexpr double lightBrightnessGain = 0.8;
}  // namespace

MapRGBA fromHSB(double hue, double saturation, double brightness, double alpha) {
    // A hue outside 0 ... 1 wraps round: -0.25 becomes 0.75, so h is 4.5, which is sector 4 with f
    // = 0.5.
    const double h = (hue - std::floor(hue)) * 6;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double v = brightness, p = v * (1 - saturation), q = v * (1 - saturation * f),
                 t = v * (1 - saturation * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        case 5: r = v, g = p, b = q; break;
        default: break;
    }
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(alpha)};
}

MapRGBA forLightBackground(MapRGBA colour) {
    const double r = colour.r, g = colour.g, b = colour.b;
    const double maxC = std::max({r, g, b}), minC = std::min({r, g, b}), delta = maxC - minC;
    double hue = 0;
    if (delta > 0) {
        // Adding 6 before the remainder keeps the hue from going negative when blue exceeds green:
        // (1, 0, 0.5) gives -0.5 + 6 = 5.5.
        if (maxC == r) hue = std::fmod((g - b) / delta + 6, 6);
        else if (maxC == g) hue = (b - r) / delta + 2;
        else hue = (r - g) / delta + 4;
        hue /= 6;
    }
    const double saturation = maxC > 0 ? delta / maxC : 0;
    return fromHSB(hue, std::min(saturation * lightSaturationGain, 1.0), maxC * lightBrightnessGain, colour.a);
}

MapRGBA defaultColor(std::size_t index) {
    const double hue = static_cast<double>(index) * goldenHueStep;
    const bool even = index % 2 == 0;
    return fromHSB(hue - std::floor(hue), even ? 0.78 : 0.55, even ? 0.92 : 0.98);
}

MapPalette palette(const std::optional<std::vector<MapRGBA>>& colours) {
    MapPalette result;
    for (std::size_t i = 0; i < mapPaletteSize; ++i) {
        // A list longer than the palette is cut off, and an empty one gives the defaults
        // throughout.
        if (colours && i < colours->size()) {
            const auto& c = (*colours)[i];
            result[i] = {c.r, c.g, c.b, 1};
        } else {
            result[i] = defaultColor(i);
        }
    }
    return result;
}

MapPalette drawnPalette(const MapPalette& base, bool light) {
    if (!light) return base;
    MapPalette result;
    std::transform(base.begin(), base.end(), result.begin(), forLightBackground);
    return result;
}

}  // namespace velk::MapTheme
