/*
 * Builds test scenes as plain data: mapScenes() returns them, a test passes its drawing to apply()
 * and then reads the listed pixels. A scene starts from the defaults, one dot at the origin on a
 * dark square frame, and changes what its case needs. Expected colours are blended in floats by
 * mapOver() and rounded once to bytes, so they can be compared with pixels read back. The ring and
 * pointer scenes also fix the viewport and point size, on which their sample offsets rest.
 */
#pragma once

// Small scenes both map renderers draw, with the colours expected at a few
// pixels: the painter's tests check them, the OpenGL tests check them and
// compare the two frames.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Map/MapDrawing.hpp"
#include "VelkStudio/Composition/Map/MapSprite.hpp"
#include "VelkStudio/Composition/Map/MapTheme.hpp"

namespace velk::test {

using RGB = std::array<int, 3>;

struct MapSample {
    int x = 0, y = 0;  // pixel, y down
    std::optional<RGB> expected;  // none: only compared between the renderers
};

struct MapScene {
    std::string name;
    int size = 63;  // square frame, odd so the centre is a pixel's centre
    bool light = false;
    // False leaves setPoints() uncalled, a different case from loading empty vectors.
    bool loadPoints = true;
    MapUniforms uniforms;
    // Flat x, y pairs with y up; clusters holds one entry per pair.
    std::vector<float> xy{0, 0};
    std::vector<std::uint8_t> clusters{0};
    std::optional<BitSet> visible, unavailable;
    std::vector<HighlightEntry> highlights;
    std::vector<MapSample> samples;

    // Visibility and mute bits go in after the points they index. The uniforms are captured by
    // value, so the drawing can go on asking for them after the scene is gone.
    void apply(MapDrawing& drawing) const {
        drawing.setLight(light);
        if (loadPoints) {
            drawing.setPoints(xy, clusters);
            drawing.setVisibility(visible);
            drawing.setUnavailable(unavailable);
        }
        drawing.setHighlights(highlights);
        drawing.uniformsProvider = [u = uniforms] { return u; };
    }
};

inline int mapByte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
inline RGB mapRGB(MapRGBA c) { return {mapByte(c.r), mapByte(c.g), mapByte(c.b)}; }
// `top` over `bottom` with top's alpha.
inline RGB mapOver(MapRGBA top, MapRGBA bottom) {
    // The bottom's own alpha is ignored and the result is opaque: white at 0.85 over black gives
    // 0.85, which mapByte() turns into 217.
    return mapRGB({top.r * top.a + bottom.r * (1 - top.a), top.g * top.a + bottom.g * (1 - top.a),
                   top.b * top.a + bottom.b * (1 - top.a), 1});
}

inline MapScene namedScene(std::string name) {
    MapScene scene;
    scene.name = std::move(name);
    return scene;
}

inline std::vector<MapScene> mapScenes() {
    const auto palette = MapTheme::palette(std::nullopt);
    const MapRGBA dark = MapTheme::darkBackground;
    const int c = 31;  // the centre pixel of a 63-pixel frame
    std::vector<MapScene> scenes;

    MapScene wrap = namedScene("colour index 50 draws entry 2");
    wrap.clusters = {50};
    // Five pixels off the centre must already be bare background, which bounds the dot's size as
    // well as checking its colour.
    wrap.samples = {{c, c, mapOver({palette[2].r, palette[2].g, palette[2].b, 0.85f}, dark)}, {c + 5, c, RGB{18, 19, 23}}};
    scenes.push_back(wrap);

    MapScene hidden = namedScene("a hidden dot at the centre");
    hidden.visible = BitSet(1, false);
    hidden.samples = {{c, c, RGB{18, 19, 23}}};
    scenes.push_back(hidden);

    MapScene muted = namedScene("a muted dot");
    muted.clusters = {5};
    muted.unavailable = BitSet(1, true);
    muted.samples = {{c, c, mapOver(MapSprite::normalColour(palette[5], 0.85f, true), dark)}};
    scenes.push_back(muted);

    MapScene none = namedScene("no dots, dark");
    none.loadPoints = false;
    none.samples = {{c, c, RGB{18, 19, 23}}, {0, 0, RGB{18, 19, 23}}};
    scenes.push_back(none);
    MapScene emptyLight = namedScene("no dots, light");
    emptyLight.light = true;
    emptyLight.xy.clear();
    emptyLight.clusters.clear();
    emptyLight.samples = {{c, c, RGB{244, 244, 247}}};
    scenes.push_back(emptyLight);

    // Rings: a dot of 10 pixels under each kind, sampled inside its ring.
    struct Ring {
        std::uint32_t kind;
        int offset;  // pixels right of the centre
        MapRGBA colour;
    };
    // The black ring lets 30% of the background through; the others are opaque and must hide it.
    // The centre has no expected colour and is just compared.
    for (const Ring ring : {Ring{1, 7, {0, 0, 0, 0.7f}}, Ring{2, 11, {1, 1, 1, 1}}, Ring{3, 9, {1, 1, 1, 1}},
                            Ring{4, 10, {1, 0.6f, 0.05f, 1}}}) {
        MapScene scene = namedScene("ring of kind " + std::to_string(ring.kind));
        scene.uniforms.viewport[0] = scene.uniforms.viewport[1] = 63;
        scene.uniforms.pointSize = 10;
        scene.highlights = {{0, ring.kind}};
        scene.samples = {{c + ring.offset, c, mapOver(ring.colour, dark)}, {c, c, std::nullopt}};
        scenes.push_back(scene);
    }

    MapScene poke = namedScene("the poked dot dents towards the pointer");
    poke.uniforms.viewport[0] = poke.uniforms.viewport[1] = 63;
    poke.uniforms.pointSize = 10;
    poke.uniforms.hoverDirection[0] = 1;
    poke.uniforms.hoverDirection[1] = 0;
    poke.uniforms.hoverAmplitude = 1;
    poke.uniforms.hoverEffect = 1;
    poke.highlights = {{0, 3}};
    // The pointer lies to the right, yet the pixel 11 to that side must stay background.
    poke.samples = {{c + 11, c, RGB{18, 19, 23}}, {c - 11, c, std::nullopt}, {c, c - 4, std::nullopt}};
    scenes.push_back(poke);

    MapScene light = namedScene("a light selection over many dots");
    light.light = true;
    light.uniforms.viewport[0] = light.uniforms.viewport[1] = 63;
    light.uniforms.pointSize = 6;
    // With y up and one pixel per unit, the dot at (12, -8) lands on pixel (31 + 12, 31 + 8) =
    // (43, 39). The last two samples lie 7 pixels right of the highlighted dots.
    light.xy = {-10, -10, 0, 0, 10, 10, 12, -8};
    light.clusters = {1, 2, 3, 4};
    light.highlights = {{1, 2}, {3, 4}};
    for (const auto& [x, y] : {std::pair{21, 41}, {31, 31}, {41, 21}, {43, 39}, {38, 31}, {50, 39}})
        light.samples.push_back({x, y, std::nullopt});
    scenes.push_back(light);
    return scenes;
}

}  // namespace velk::test
