/*
 * Draws the map's dots into a QImage on the CPU. The setters pass their data to one MapDots and
 * raise a version number, and `frame` compares that number, the size and the transform with the
 * key of its cached image to decide whether the normal dots must be drawn again. Highlights leave
 * the number alone, because they are painted over a copy of the cache. Both passes share the same
 * pixel mapping, clip test and sprite blending, so a highlight lands exactly on its dot.
 */
#include "VelkStudio/Views/Map/MapPainterRenderer.hpp"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VelkStudio/Composition/Map/MapDots.hpp"
#include "VelkStudio/Composition/Map/MapSprite.hpp"

namespace velk {

namespace {

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Drops the colour's alpha: qRgb sets it to 255.
QRgb opaque(MapRGBA c) { return qRgb(toByte(c.r), toByte(c.g), toByte(c.b)); }

// Blends one sprite into an opaque image as the OpenGL pipeline does: a
// point of `size` pixels covers the pixels whose centres lie in its square,
// source over with straight alpha, each result rounded to 8 bits.
void blendSprite(QImage& image, float x, float y, float size, const MapSpriteVertex& vertex) {
    const int width = image.width(), height = image.height();
    const float half = size / 2;
    // Pixel px has its centre at px + 0.5, hence the extra half in each bound. With x = 10 and
    // size = 4 the bounds are ceil(7.5) = 8 and floor(11.5) = 11, four pixels. They are also cut
    // to the image, and a sprite wholly outside leaves an empty range.
    const int x0 = std::max(0, static_cast<int>(std::ceil(x - half - 0.5f)));
    const int x1 = std::min(width - 1, static_cast<int>(std::floor(x + half - 0.5f)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(y - half - 0.5f)));
    const int y1 = std::min(height - 1, static_cast<int>(std::floor(y + half - 0.5f)));
    for (int py = y0; py <= y1; ++py) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        // Position within the sprite, near 0 at the top edge and near 1 at the bottom. For y = 10
        // and size = 4, row 8 gives 0.5 + (8.5 - 10) / 4 = 0.125.
        const float v = 0.5f + (static_cast<float>(py) + 0.5f - y) / size;
        for (int px = x0; px <= x1; ++px) {
            const float u = 0.5f + (static_cast<float>(px) + 0.5f - x) / size;
            const auto c = MapSprite::shade(vertex, u, v);
            // No colour means the sprite does not cover this pixel, so what lies below stays.
            if (!c) continue;
            const float a = std::clamp(c->a, 0.0f, 1.0f);
            const QRgb d = line[px];
            const auto mix = [a](float s, int dst) { return s * a + static_cast<float>(dst) / 255 * (1 - a); };
            line[px] = qRgb(toByte(mix(c->r, qRed(d))), toByte(mix(c->g, qGreen(d))), toByte(mix(c->b, qBlue(d))));
        }
    }
}

// Everything the cached dots depend on; `dataVersion` stands for the whole content of MapDots. The
// hover uniforms are absent because only highlights use them, so a hover animation does not force
// a rebuild.
struct NormalKey {
    std::uint64_t dataVersion = 0;
    int width = 0, height = 0;
    float center[2]{}, viewport[2]{}, scale = 0, pointSize = 0, alpha = 0, light = 0;
    bool operator==(const NormalKey& o) const {
        return dataVersion == o.dataVersion && width == o.width && height == o.height && center[0] == o.center[0] &&
               center[1] == o.center[1] && viewport[0] == o.viewport[0] && viewport[1] == o.viewport[1] &&
               scale == o.scale && pointSize == o.pointSize && alpha == o.alpha && light == o.light;
    }
};

}  // namespace

struct MapPainterRenderer::State {
    MapDots dots;
    std::uint64_t dataVersion = 1;
    // Empty until the first frame, which therefore always builds the image.
    std::optional<NormalKey> cachedKey;
    QImage cached;
    std::uint64_t rebuilds = 0;

    // Window pixel of a world point, y down.
    std::array<float, 2> pixelOf(std::size_t dot, const MapUniforms& u, int width, int height) const {
        // World to clip space, where -1 and 1 are the viewport's edges. An offset of 1 at scale
        // 100 in a viewport 400 wide gives 0.5, which is pixel 600 of an image 800 wide. The
        // viewport may thus use other units than the image.
        const float cx = (dots.xy[2 * dot] - u.center[0]) * u.scale * 2 / u.viewport[0];
        const float cy = (dots.xy[2 * dot + 1] - u.center[1]) * u.scale * 2 / u.viewport[1];
        return {(cx + 1) / 2 * static_cast<float>(width), static_cast<float>(height) - (cy + 1) / 2 * static_cast<float>(height)};
    }
    static bool insideClip(std::array<float, 2> p, int width, int height) {
        return p[0] >= 0 && p[0] <= static_cast<float>(width) && p[1] >= 0 && p[1] <= static_cast<float>(height);
    }

    void rebuild(const MapUniforms& u, int width, int height) {
        ++rebuilds;
        cached = QImage(width, height, QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, so the fill must come before any blending and
        // before the early return for an empty map.
        cached.fill(opaque(MapTheme::background(dots.light)));
        if (dots.pointCount <= 0) return;
        MapSpriteVertex vertex;
        vertex.light = u.light;
        for (std::int64_t i = 0; i < dots.pointCount; ++i) {
            const auto dot = static_cast<std::size_t>(i);
            if (!dots.visible[dot]) continue;
            const auto p = pixelOf(dot, u, width, height);
            if (!insideClip(p, width, height)) continue;  // OpenGL clips a point by its centre
            // The modulo keeps the cluster number within the palette. Dots are blended in index
            // order, so later ones cover earlier ones.
            vertex.colour = MapSprite::normalColour(dots.palette[dots.clusters[dot] % mapPaletteSize], u.alpha, dots.muted[dot] != 0);
            blendSprite(cached, p[0], p[1], u.pointSize, vertex);
        }
    }
};

MapPainterRenderer::MapPainterRenderer() : state_(std::make_unique<State>()) {}
// Defined here because the unique_ptr needs the complete State to delete it.
MapPainterRenderer::~MapPainterRenderer() = default;

// Any change but the highlights redraws the cached dots.
void MapPainterRenderer::setPoints(std::span<const float> xy, std::span<const std::uint8_t> clusters) {
    state_->dots.setPoints(xy, clusters);
    ++state_->dataVersion;
}
void MapPainterRenderer::setColorIndices(std::span<const std::uint8_t> clusters) {
    state_->dots.setColorIndices(clusters);
    ++state_->dataVersion;
}
void MapPainterRenderer::setVisibility(const std::optional<BitSet>& mask) {
    state_->dots.setVisibility(mask);
    ++state_->dataVersion;
}
void MapPainterRenderer::setUnavailable(const std::optional<BitSet>& mask) {
    state_->dots.setUnavailable(mask);
    ++state_->dataVersion;
}
void MapPainterRenderer::setPalette(const std::optional<std::vector<MapRGBA>>& colours) {
    state_->dots.setPalette(colours);
    ++state_->dataVersion;
}
// Leaves the version as it is: highlights are not part of the cached image.
void MapPainterRenderer::setHighlights(std::vector<HighlightEntry> entries) { state_->dots.highlights = std::move(entries); }
void MapPainterRenderer::setLight(bool light) {
    state_->dots.setLight(light);
    ++state_->dataVersion;
}

std::uint64_t MapPainterRenderer::rebuildCount() const { return state_->rebuilds; }

QImage MapPainterRenderer::frame(int width, int height) {
    // Runs before the uniforms and the version are read, so changes it makes through the setters
    // already show in this frame.
    onFrame();
    auto& s = *state_;
    width = std::max(width, 1);
    height = std::max(height, 1);
    MapUniforms u = uniformsProvider();
    // Replaces the provider's value, so that the sprites match the background, which is also
    // chosen from `dots.light`.
    u.light = s.dots.light ? 1.0f : 0.0f;
    const NormalKey key{s.dataVersion, width, height, {u.center[0], u.center[1]}, {u.viewport[0], u.viewport[1]},
                        u.scale, u.pointSize, u.alpha, u.light};
    if (!s.cachedKey || !(*s.cachedKey == key)) {
        s.rebuild(u, width, height);
        s.cachedKey = key;
    }
    if (s.dots.highlights.empty() || s.dots.pointCount <= 0) return s.cached;
    // A deep copy, so the highlights never get into the cache.
    QImage image = s.cached.copy();
    for (const auto& entry : s.dots.highlights) {
        // An index past the current points would read beyond the arrays.
        if (entry.index >= s.dots.pointCount) continue;
        const auto dot = static_cast<std::size_t>(entry.index);
        const auto p = s.pixelOf(dot, u, width, height);
        if (!State::insideClip(p, width, height)) continue;
        MapSpriteVertex vertex;
        // Takes the palette colour directly, without the muting `normalColour` applies, and at
        // full opacity.
        vertex.colour = s.dots.palette[s.dots.clusters[dot] % mapPaletteSize];
        vertex.colour.a = 1;
        vertex.kind = static_cast<float>(entry.kind);
        vertex.light = u.light;
        vertex.direction[0] = u.hoverDirection[0];
        vertex.direction[1] = u.hoverDirection[1];
        vertex.amplitude = u.hoverAmplitude;
        vertex.effect = u.hoverEffect;
        blendSprite(image, p[0], p[1], MapSprite::highlightSize(entry.kind, u), vertex);
    }
    return image;
}

}  // namespace velk
