#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkStudio/Composition/Map/MapTheme.hpp"
#include "VelkStudio/Composition/Map/MapUniforms.hpp"

namespace velk {

// What the map view hands a renderer: numbered dots, their masks, colours and
// the short highlight list. The renderer asks for the transform every frame.
class MapDrawing {
public:
    virtual ~MapDrawing() = default;

    // Two floats per colour index; visibility and muted reset to none.
    virtual void setPoints(std::span<const float> xy, std::span<const std::uint8_t> clusters) = 0;
    virtual void setColorIndices(std::span<const std::uint8_t> clusters) = 0;
    virtual void setVisibility(const std::optional<BitSet>& mask) = 0;
    virtual void setUnavailable(const std::optional<BitSet>& mask) = 0;
    virtual void setPalette(const std::optional<std::vector<MapRGBA>>& colours) = 0;
    virtual void setHighlights(std::vector<HighlightEntry> entries) = 0;
    virtual void setLight(bool light) = 0;

    std::function<MapUniforms()> uniformsProvider = [] { return MapUniforms{}; };
    std::function<void()> onFrame = [] {};
};

}  // namespace velk
