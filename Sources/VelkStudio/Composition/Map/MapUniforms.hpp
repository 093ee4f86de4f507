#pragma once

#include <cstddef>
#include <cstdint>

namespace velk {

// The per-frame values both map renderers draw with. The layout is the
// shader's uniform block as the original GPU format had it: 52 bytes of
// fields, passed with a stride of 56.
struct MapUniforms {
    float center[2] = {0, 0};     // world point at the middle of the view
    float viewport[2] = {1, 1};   // view size in points
    float scale = 1;              // points per world unit
    float pointSize = 3;          // diameter of a normal dot in pixels
    float alpha = 0.85f;          // opacity of normal dots
    float light = 0;              // 1 on a light appearance; the renderer sets it
    float hoverDirection[2] = {0, -1};  // poke direction in sprite coordinates (y down)
    float hoverAmplitude = 0;     // -1 ... 1
    float hoverEffect = 0;        // 1 while the poke is drawn
    float hoverMinSize = 0;       // smallest diameter of a poked hovered dot, pixels

    static constexpr std::size_t stride = 56;
};

static_assert(sizeof(MapUniforms) == 52);
static_assert(offsetof(MapUniforms, scale) == 16 && offsetof(MapUniforms, light) == 28);
static_assert(offsetof(MapUniforms, hoverDirection) == 32 && offsetof(MapUniforms, hoverMinSize) == 48);

// One highlighted dot: its row and how it is drawn.
struct HighlightEntry {
    std::uint32_t index = 0;
    std::uint32_t kind = 0;
    bool operator==(const HighlightEntry&) const = default;
};
static_assert(sizeof(HighlightEntry) == 8);

namespace HighlightKind {
inline constexpr std::uint32_t marked = 1;  // lasso selection and similar sounds
inline constexpr std::uint32_t selected = 2;
inline constexpr std::uint32_t hovered = 3;
inline constexpr std::uint32_t drum = 4;
}  // namespace HighlightKind

}  // namespace velk
