#pragma once

#include <cstdint>
#include <memory>

#include "VelkStudio/Composition/Map/MapDrawing.hpp"

namespace velk {

// The map's dots drawn with OpenGL 3.3 core: one point sprite per dot in a
// normal pass, then the few highlighted dots in a second pass. Setters keep
// the data and mark it; the next frame replaces the whole GPU buffer, so no
// frame sees a half-written one. GL work needs the caller's context current.
class MapRenderer final : public MapDrawing {
public:
    // True when a 3.3 core context can be made here (Qt's offscreen platform
    // has none; a GL widget there would crash).
    static bool openGLAvailable();

    MapRenderer();
    ~MapRenderer() override;

    // Compiles the program and makes the buffers in the current context;
    // false when any step fails (the view then uses the painter).
    bool initialize();
    // Frees the GL objects while the context is still current.
    void release();
    // One frame into the bound framebuffer of width × height pixels.
    void draw(int width, int height);
    // Draw calls of the last frame: 0 without dots, 1 without highlights.
    int lastFrameDrawCalls() const;

    void setPoints(std::span<const float> xy, std::span<const std::uint8_t> clusters) override;
    void setColorIndices(std::span<const std::uint8_t> clusters) override;
    void setVisibility(const std::optional<BitSet>& mask) override;
    void setUnavailable(const std::optional<BitSet>& mask) override;
    void setPalette(const std::optional<std::vector<MapRGBA>>& colours) override;
    void setHighlights(std::vector<HighlightEntry> entries) override;
    void setLight(bool light) override;

    // The shader text, for the tests that read its constants.
    static const char* shaderSource();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk
