#pragma once

#include <array>
#include <optional>
#include <vector>

namespace velk {

// A colour as the map renderers take it: red, green, blue and alpha in 0 ... 1.
struct MapRGBA {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const MapRGBA&) const = default;
};

inline constexpr std::size_t mapPaletteSize = 48;
using MapPalette = std::array<MapRGBA, mapPaletteSize>;

// The map's background colours and the rule that keeps dots readable on the
// pale background.
namespace MapTheme {
inline constexpr MapRGBA darkBackground{0.07f, 0.075f, 0.09f, 1};
inline constexpr MapRGBA lightBackground{0.955f, 0.958f, 0.968f, 1};

inline constexpr MapRGBA background(bool light) { return light ? lightBackground : darkBackground; }
// Light or dark follows the window colour's lightness, as the main window decides.
inline constexpr bool isLight(int windowLightness) { return windowLightness >= 128; }

// Same hue, saturation × 1.2 (at most 1), brightness × 0.8, alpha kept.
MapRGBA forLightBackground(MapRGBA colour);
// Hue, saturation and brightness in 0 ... 1 to red, green, blue.
MapRGBA fromHSB(double hue, double saturation, double brightness, double alpha = 1);
// Entry i of the default palette: golden-ratio hues, alternating two tones.
MapRGBA defaultColor(std::size_t index);
// The given colours as entries 0 ... n - 1 (alpha 1), the defaults after them.
MapPalette palette(const std::optional<std::vector<MapRGBA>>& colours);
// The palette drawn: the base one, or each entry for the light background.
MapPalette drawnPalette(const MapPalette& base, bool light);
}  // namespace MapTheme

}  // namespace velk
