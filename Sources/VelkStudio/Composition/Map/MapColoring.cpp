#include "VelkStudio/Composition/Map/MapColoring.hpp"

#include <cmath>
#include <utility>

namespace velk {

namespace {

// The golden-angle step keeps neighbouring groups far apart in hue; odd
// indices are paler so that two groups of close hue still differ.
MapColoring::Palette groups() {
    MapColoring::Palette palette;
    palette.fill(PaletteColor::systemGray());
    for (int i = 0; i < MapColoringData::unknown; ++i) {
        double whole = 0;
        const double hue = std::modf(i * 0.381966, &whole);
        palette[static_cast<std::size_t>(i)] =
            i % 2 == 0 ? PaletteColor::hsb(hue, 0.78, 0.92) : PaletteColor::hsb(hue, 0.55, 0.98);
    }
    return palette;
}

MapColoring::Palette kinds() {
    MapColoring::Palette palette;
    palette.fill(PaletteColor::systemGray());
    palette[0] = PaletteColor::hsb(0, 0.78, 0.92);         // loop
    palette[1] = PaletteColor::hsb(0.145898, 0.55, 0.98);  // one-shot
    palette[2] = PaletteColor::hsb(0.291796, 0.78, 0.92);  // field recording
    return palette;
}

MapColoring::Palette usage() {
    MapColoring::Palette palette;
    palette.fill(PaletteColor::whiteLevel(0.55));
    palette[1] = PaletteColor::systemOrange();  // used at least once
    return palette;
}

// Blue at the low end to red at the high end.
MapColoring::Palette scale() {
    MapColoring::Palette palette;
    palette.fill(PaletteColor::systemGray());
    const int last = MapColoringData::gradientBins - 1;
    for (int i = 0; i <= last; ++i)
        palette[static_cast<std::size_t>(i)] = PaletteColor::hsb((1 - static_cast<double>(i) / last) * 0.68, 0.8, 0.95);
    return palette;
}

}  // namespace

MapColoring::MapColoring(MapColoringData data, MapColorMode mode)
    : indices(std::move(data.indices)),
      palette(paletteFor(mode)),
      legend(std::move(data.legend)),
      gradient(std::move(data.gradient)),
      filtered(data.filtered) {}

MapColoring::Palette MapColoring::paletteFor(MapColorMode mode) {
    switch (mode) {
    case MapColorMode::cluster:
    case MapColorMode::category:
        return groups();
    case MapColorMode::kind:
        return kinds();
    case MapColorMode::usage:
        return usage();
    case MapColorMode::tempo:
    case MapColorMode::loudness:
    case MapColorMode::brightness:
        break;
    }
    return scale();
}

}  // namespace velk
