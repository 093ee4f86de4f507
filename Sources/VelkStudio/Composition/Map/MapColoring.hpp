#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/Features/Library/Map/MapColoringData.hpp"

namespace velk {

// A colour as the map asks for it: hue, saturation and brightness, a level
// of white, or one of the desktop's own colours, which the view resolves for
// the current appearance.
struct PaletteColor {
    enum class Kind { hsb, white, systemGray, systemOrange };

    Kind kind = Kind::hsb;
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    double white = 0;
    double alpha = 1;

    bool operator==(const PaletteColor&) const = default;

    static PaletteColor hsb(double hue, double saturation, double brightness) {
        return {Kind::hsb, hue, saturation, brightness, 0, 1};
    }
    static PaletteColor whiteLevel(double white) { return {Kind::white, 0, 0, 0, white, 1}; }
    static PaletteColor systemGray() { return {Kind::systemGray, 0, 0, 0, 0, 1}; }
    static PaletteColor systemOrange() { return {Kind::systemOrange, 0, 0, 0, 0, 1}; }
};

// The map's dot colours under one colour mode, as the map view draws them.
struct MapColoring {
    using Entry = MapColoringData::Entry;
    using Gradient = MapColoringData::Gradient;
    using Palette = std::array<PaletteColor, MapColoringData::colorCount>;

    std::vector<std::uint8_t> indices;
    Palette palette{};
    std::vector<Entry> legend;
    std::optional<Gradient> gradient;
    bool filtered = false;

    bool operator==(const MapColoring&) const = default;

    MapColoring() = default;
    MapColoring(MapColoringData data, MapColorMode mode);

    // Always 48 colours; the field of the same name holds this for the mode.
    static Palette paletteFor(MapColorMode mode);
};

}  // namespace velk
