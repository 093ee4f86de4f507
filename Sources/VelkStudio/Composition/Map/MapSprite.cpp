/*
 * Works out how large a dot's sprite is and what colour each point of it gets. normalColour() and
 * highlightSize() give values for the whole dot; shade() then takes one point at a time: it finds
 * the distance from the centre relative to the outline, picks fill or ring, and fades the rim. No
 * state is kept between calls.
 */
#include "VelkStudio/Composition/Map/MapSprite.hpp"

#include <algorithm>
#include <cmath>

namespace velk::MapSprite {

namespace {
constexpr MapRGBA orangeRing{1.0f, 0.6f, 0.05f, 1.0f};
constexpr MapRGBA darkRing{0, 0, 0, 0.7f};
constexpr float glintOffset = 0.42f;
constexpr float glintReach = 0.28f;
constexpr float glintStrength = 0.65f;

float smoothStep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
}  // namespace

MapRGBA ink(bool light) { return light ? MapRGBA{0.06f, 0.07f, 0.1f, 1} : MapRGBA{1, 1, 1, 1}; }

MapRGBA normalColour(MapRGBA entry, float alpha, bool muted) {
    MapRGBA c{entry.r, entry.g, entry.b, alpha};
    if (muted) {
        const float grey = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
        // Each channel keeps a fifth of its distance from the grey: pure red has grey 0.2126, so
        // its red becomes 0.2126 + 0.2 × 0.7874 = 0.37.
        c.r = grey + mutedColour * (c.r - grey);
        c.g = grey + mutedColour * (c.g - grey);
        c.b = grey + mutedColour * (c.b - grey);
        c.a *= mutedAlpha;
    }
    return c;
}

float highlightSize(std::uint32_t kind, const MapUniforms& u) {
    switch (kind) {
        case HighlightKind::selected: return u.pointSize * 2.8f;
        case HighlightKind::hovered:
            // The sprite is enlarged by `inflated` and shade() divides by it again, so a poked dot
            // at rest keeps its size and has room to bulge.
            if (u.hoverEffect > 0.5f) return std::max(u.pointSize * 2.4f, u.hoverMinSize) * inflated;
            return u.pointSize * 2.4f;
        case HighlightKind::drum: return u.pointSize * 3.2f;
        default: return u.pointSize * 1.7f;
    }
}

std::optional<MapRGBA> shade(const MapSpriteVertex& vx, float u, float v) {
    const float qx = u - 0.5f, qy = v - 0.5f;
    const float rr = std::sqrt(qx * qx + qy * qy);
    if (rr > 0.5f) return std::nullopt;
    MapRGBA c = vx.colour;
    const MapRGBA inkColour = ink(vx.light > 0.5f);
    float r = 0;
    if (vx.kind > 2.5f && vx.kind < 3.5f && vx.effect > 0.5f) {
        const float ux = rr > 0.00001f ? qx / rr : 0.0f, uy = rr > 0.00001f ? qy / rr : 1.0f;
        const float e = vx.amplitude * peakDeform;
        const float cosA = ux * vx.direction[0] + uy * vx.direction[1];
        // At amplitude 1 the outline shrinks to 0.85 towards the direction and grows to 1.15 away
        // from it; 0.5 / 1.15 × 1.15 = 0.5 just reaches the sprite's edge, so a larger deformation
        // would be cut off.
        const float factor = 1 - e * cosA + 0.5f * e * e * (1 - cosA * cosA);
        const float radius = (0.5f / inflated) * factor;
        r = rr / std::max(radius, 0.0001f);
        if (r > 1) return std::nullopt;
        const float gx = qx - vx.direction[0] * radius * glintOffset, gy = qy - vx.direction[1] * radius * glintOffset;
        const float d = std::sqrt(gx * gx + gy * gy) / std::max(radius, 0.0001f);
        const float g = (1 - smoothStep(0, glintReach, d)) * std::clamp(std::fabs(vx.amplitude), 0.0f, 1.0f) * glintStrength;
        c.r += (inkColour.r - c.r) * g;
        c.g += (inkColour.g - c.g) * g;
        c.b += (inkColour.b - c.b) * g;
    } else {
        r = 2 * rr;
        if (r > 1) return std::nullopt;
    }
    // The order matters: selected and hovered dots pass the last test too, so their ink ring has
    // to be chosen first.
    if (vx.kind > 3.5f && r > 0.5f) c = orangeRing;
    else if (vx.kind >= 2 && vx.kind < 3.5f && r > 0.7f) c = inkColour;
    else if (vx.kind >= 1 && r > 0.82f) c = darkRing;
    c.a *= 1 - smoothStep(0.85f, 1, r);
    return c;
}

}  // namespace velk::MapSprite
