#pragma once

#include <cstdint>
#include <memory>

#include "VelkStudio/Composition/Map/MapDrawing.hpp"

class QImage;

namespace velk {

// The map drawn with the CPU where there is no OpenGL: the same picture as
// the OpenGL renderer, pixel by pixel. The normal dots stay in a cached
// image, rebuilt when the data, masks, palette, transform or size change;
// each frame paints the highlights over a copy of it.
class MapPainterRenderer final : public MapDrawing {
public:
    MapPainterRenderer();
    ~MapPainterRenderer() override;

    void setPoints(std::span<const float> xy, std::span<const std::uint8_t> clusters) override;
    void setColorIndices(std::span<const std::uint8_t> clusters) override;
    void setVisibility(const std::optional<BitSet>& mask) override;
    void setUnavailable(const std::optional<BitSet>& mask) override;
    void setPalette(const std::optional<std::vector<MapRGBA>>& colours) override;
    void setHighlights(std::vector<HighlightEntry> entries) override;
    void setLight(bool light) override;

    // One frame of width × height pixels (the view's size times its pixel ratio).
    QImage frame(int width, int height);
    // How often the cached normal dots were drawn again.
    std::uint64_t rebuildCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk
