/*
 * Keeps the positions, colour indices, masks and palettes of a set of dots. setPoints fixes the
 * dot count from the number of colour indices, and the index and mask setters fit their input to
 * that count, so it has to run before them. The palette and light setters do not depend on the
 * count.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkStudio/Composition/Map/MapTheme.hpp"
#include "VelkStudio/Composition/Map/MapUniforms.hpp"

namespace velk {

// What both map renderers keep of the dots, one byte a dot for each mask:
// always `pointCount` entries, whatever the caller handed over.
struct MapDots {
    std::int64_t pointCount = 0;
    std::vector<float> xy;
    std::vector<std::uint8_t> clusters, visible, muted;
    MapPalette basePalette = MapTheme::palette(std::nullopt);
    MapPalette palette = basePalette;
    bool light = false;
    std::vector<HighlightEntry> highlights;

    void setPoints(std::span<const float> positions, std::span<const std::uint8_t> indices) {
        pointCount = static_cast<std::int64_t>(indices.size());
        // Needs the new pointCount, since count() sizes both masks; masks set for the earlier dots
        // are dropped.
        setVisibility(std::nullopt);
        setUnavailable(std::nullopt);
        xy.assign(positions.begin(), positions.end());
        // Three indices with four floats give six floats, the third dot at 0, 0; surplus floats
        // are cut.
        xy.resize(2 * indices.size(), 0.0f);
        setColorIndices(indices);
    }
    void setColorIndices(std::span<const std::uint8_t> indices) {
        clusters.assign(indices.begin(), indices.end());
        clusters.resize(count(), 0);
    }
    void setVisibility(const std::optional<BitSet>& mask) {
        visible = mask ? mask->bytes() : std::vector<std::uint8_t>(count(), 1);
        // Dots beyond a short mask stay hidden, while no mask at all shows every dot.
        visible.resize(count(), 0);
    }
    void setUnavailable(const std::optional<BitSet>& mask) {
        muted = mask ? mask->bytes() : std::vector<std::uint8_t>(count(), 0);
        muted.resize(count(), 0);
    }
    void setPalette(const std::optional<std::vector<MapRGBA>>& colours) {
        basePalette = MapTheme::palette(colours);
        palette = MapTheme::drawnPalette(basePalette, light);
    }
    void setLight(bool isLight) {
        light = isLight;
        // Starts from basePalette, not from the last drawn palette, so repeated switches do not
        // build on one another.
        palette = MapTheme::drawnPalette(basePalette, light);
    }

private:
    std::size_t count() const { return static_cast<std::size_t>(pointCount); }
};

}  // namespace velk
