#pragma once

#include <cstdint>
#include <optional>

#include "VelkStudio/Composition/Map/MapTheme.hpp"
#include "VelkStudio/Composition/Map/MapUniforms.hpp"

namespace velk {

// What the vertex step hands each dot's sprite.
struct MapSpriteVertex {
    MapRGBA colour;
    float kind = 0;  // 0 normal, else the highlight kind
    float light = 0;
    float direction[2] = {0, -1};
    float amplitude = 0;
    float effect = 0;
};

// The dot rules the OpenGL shader runs, written once in C++ for the painter
// and for the tests that compare the two.
namespace MapSprite {
inline constexpr float peakDeform = 0.15f;
inline constexpr float inflated = 1.15f;
inline constexpr float mutedAlpha = 0.45f;
inline constexpr float mutedColour = 0.2f;

MapRGBA ink(bool light);
// A normal dot's colour: the palette entry at `alpha`, greyed when muted.
MapRGBA normalColour(MapRGBA entry, float alpha, bool muted);
// A highlight's sprite diameter in pixels.
float highlightSize(std::uint32_t kind, const MapUniforms& uniforms);
// The colour at point coordinate (u, v) of the sprite (0 ... 1, y down), or
// none where the fragment is discarded. Not premultiplied.
std::optional<MapRGBA> shade(const MapSpriteVertex& vertex, float u, float v);
}  // namespace MapSprite

}  // namespace velk
