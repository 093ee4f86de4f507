// The map's backgrounds, palettes, uniform layout and the sprite rule both
// renderers share.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "VelkStudio/Composition/Map/MapSprite.hpp"
#include "VelkStudio/Composition/Map/MapTheme.hpp"
#include "VelkStudio/Composition/Map/MapUniforms.hpp"

namespace velk {
namespace {

// A tolerance of 0 asks for equal channels, which suits colours that are passed through and not
// computed.
void expectRGBA(MapRGBA actual, MapRGBA expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << what;
}

TEST(MapThemeTest, BackgroundsAndDefaultPalette) {
    expectRGBA(MapTheme::background(false), {0.07f, 0.075f, 0.09f, 1}, 0, "dark");
    expectRGBA(MapTheme::background(true), {0.955f, 0.958f, 0.968f, 1}, 0, "light");
    // Entry 0: hue 0; entry 1: hue 0.381966 (greenish), the second tone.
    expectRGBA(MapTheme::defaultColor(0), MapTheme::fromHSB(0, 0.78, 0.92), 1e-6f, "0");
    // The same entry worked out by hand: at hue 0 red is the brightness 0.92, and green and blue
    // are 0.92 × (1 - 0.78) = 0.2024. This checks fromHSB itself, which the line before takes on
    // trust.
    expectRGBA(MapTheme::defaultColor(0), {0.92f, 0.92f * 0.22f, 0.92f * 0.22f, 1}, 1e-5f, "0 as rgb");
    expectRGBA(MapTheme::defaultColor(1), MapTheme::fromHSB(0.381966, 0.55, 0.98), 1e-6f, "1");
    expectRGBA(MapTheme::defaultColor(3), MapTheme::fromHSB(3 * 0.381966 - 1, 0.55, 0.98), 1e-6f, "3 wraps");
    const auto full = MapTheme::palette(std::nullopt);
    // With no colours given, every entry is the default for its own index.
    for (std::size_t i = 0; i < mapPaletteSize; ++i) expectRGBA(full[i], MapTheme::defaultColor(i), 0, "default entry");
}

TEST(MapThemeTest, GivenColoursComeFirstAndLightRoundTrips) {
    const std::vector<MapRGBA> given{{1, 0, 0, 0.5f}, {0, 1, 0, 1}, {0.2f, 0.4f, 0.6f, 1}};
    const auto base = MapTheme::palette(given);
    expectRGBA(base[0], {1, 0, 0, 1}, 0, "given alpha becomes 1");
    expectRGBA(base[2], given[2], 0, "2");
    // The defaults continue at index 3 and do not start again from 0, so a given colour replaces
    // its own entry and shifts none.
    for (std::size_t i = 3; i < mapPaletteSize; ++i) expectRGBA(base[i], MapTheme::defaultColor(i), 0, "default");

    const auto light = MapTheme::drawnPalette(base, true);
    // (0.2, 0.4, 0.6): hue 7/12, saturation 2/3 → 0.8, brightness 0.6 → 0.48.
    expectRGBA(light[2], MapTheme::fromHSB(7.0 / 12, 0.8, 0.48), 1e-5f, "deeper and more saturated");
    // Pure red already has saturation 1, and 1 × 1.2 is held at 1, so just the brightness falls,
    // from 1 to 0.8.
    expectRGBA(light[0], {0.8f, 0, 0, 1}, 1e-6f, "saturation capped at 1");
    // Grey has no saturation to raise, and its brightness goes from 0.5 to 0.4. The alpha of 0.3
    // passes through here, whereas palette() sets a given alpha to 1.
    expectRGBA(MapTheme::forLightBackground({0.5f, 0.5f, 0.5f, 0.3f}), {0.4f, 0.4f, 0.4f, 0.3f}, 1e-6f, "grey, alpha kept");
    // On the dark background the palette is drawn as it is.
    EXPECT_EQ(MapTheme::drawnPalette(base, false), base);
}

TEST(MapUniformsTest, DefaultsAndStride) {
    const MapUniforms u;
    EXPECT_EQ(MapUniforms::stride, 56u);
    EXPECT_EQ(u.viewport[0], 1);
    EXPECT_EQ(u.pointSize, 3);
    EXPECT_FLOAT_EQ(u.alpha, 0.85f);
    EXPECT_EQ(u.hoverDirection[1], -1);
    EXPECT_EQ(u.hoverMinSize, 0);
}

// Leaves the poke fields at their defaults, so a test that needs a dent has to set the effect,
// direction and amplitude itself.
MapSpriteVertex vertexOf(float kind, bool light = false) {
    MapSpriteVertex v;
    v.colour = {0.2f, 0.4f, 0.6f, 1};
    v.kind = kind;
    v.light = light ? 1.0f : 0.0f;
    return v;
}

TEST(MapSpriteTest, RingsByKind) {
    struct Case {
        float kind;
        bool light;
        float r;  // distance from the centre as a fraction of the radius
        std::optional<MapRGBA> expected;
    };
    const MapRGBA dot{0.2f, 0.4f, 0.6f, 1}, black70{0, 0, 0, 0.7f}, white{1, 1, 1, 1};
    const MapRGBA inkLight{0.06f, 0.07f, 0.1f, 1}, orange{1, 0.6f, 0.05f, 1};
    // The radii come in pairs on either side of a ring's inner edge: kind 1 changes between 0.80
    // and 0.84, kind 2 between 0.69 and 0.72, kind 4 between 0.49 and 0.52. Kind 0 has no ring and
    // keeps its colour at 0.84. Beyond the rim, at 1.02, nothing is drawn.
    const std::vector<Case> cases{
        {0, false, 0.80f, dot},        {0, false, 0.84f, dot},
        {1, false, 0.80f, dot},        {1, false, 0.84f, black70},
        {2, false, 0.69f, dot},        {2, false, 0.72f, white},
        {3, true, 0.72f, inkLight},    {4, false, 0.49f, dot},
        {4, false, 0.52f, orange},     {0, false, 1.02f, std::nullopt},
    };
    for (const auto& c : cases) {
        // The sprite spans 0 to 1 with its centre at 0.5, so a radius fraction is halved: 0.80
        // samples at u = 0.9.
        const auto colour = MapSprite::shade(vertexOf(c.kind, c.light), 0.5f + c.r / 2, 0.5f);
        const std::string what = "kind " + std::to_string(c.kind) + " r " + std::to_string(c.r);
        // Has to stop the test on a mismatch, since the next line dereferences both values.
        ASSERT_EQ(colour.has_value(), c.expected.has_value()) << what;
        if (colour) expectRGBA(*colour, *c.expected, 1e-6f, what);
    }
    // The edge fades from 0.85 to the rim: half way the smoothstep is 0.5.
    EXPECT_NEAR(MapSprite::shade(vertexOf(0), 0.5f + 0.925f / 2, 0.5f)->a, 0.5f, 1e-5f);
}

TEST(MapSpriteTest, PokeDentsTowardsThePointer) {
    auto poked = vertexOf(3);
    poked.effect = 1;
    poked.direction[0] = 1;
    poked.direction[1] = 0;  // towards +u
    // Walks outwards in steps of 0.0005 and keeps the last radius that drew something, which stays
    // within the 0.001 allowed below.
    const auto edgeAlong = [&](float sign) {
        // The outermost drawn fragment along u in that direction.
        float last = 0;
        for (float r = 0; r <= 0.5f; r += 0.0005f)
            if (MapSprite::shade(poked, 0.5f + sign * r, 0.5f)) last = r;
        return last;
    };
    poked.amplitude = 1;
    // The hovered sprite is enlarged by 1.15, so the resting rim lies at 0.5 / 1.15 = 0.435. At
    // full amplitude the side facing the pointer is pressed in to 0.85 of that, about 0.370, while
    // the far side bulges out to the sprite's edge.
    EXPECT_NEAR(edgeAlong(1), 0.85f * 0.5f / 1.15f, 0.001f);
    EXPECT_NEAR(edgeAlong(-1), 0.5f, 0.001f);
    poked.amplitude = 0;
    EXPECT_NEAR(edgeAlong(1), 0.5f / 1.15f, 0.001f);
    EXPECT_NEAR(edgeAlong(-1), 0.5f / 1.15f, 0.001f);
    // No glint at rest: the glint centre keeps the dot's colour.
    expectRGBA(*MapSprite::shade(poked, 0.5f + 0.42f * 0.5f / 1.15f, 0.5f), poked.colour, 1e-6f, "no glint");
    poked.amplitude = 1;
    // The glint moves in with the dented side, hence the extra 0.85. The dot's own red is 0.2, so
    // a value above 0.5 has to come from the white.
    EXPECT_GT(MapSprite::shade(poked, 0.5f + 0.42f * 0.85f * 0.5f / 1.15f, 0.5f)->r, 0.5f) << "a white glint";
}

TEST(MapSpriteTest, MutedAndHighlightSizes) {
    const auto muted = MapSprite::normalColour({1, 0, 0, 1}, 0.85f, true);
    // The luminance of pure red. Muting keeps a fifth of the colour: red becomes 0.2126 + 0.2 ×
    // 0.7874 = 0.370, the other two 0.8 × 0.2126 = 0.170, and the alpha 0.85 × 0.45 = 0.3825.
    const float grey = 0.2126f;
    expectRGBA(muted, {grey + 0.2f * (1 - grey), 0.8f * grey, 0.8f * grey, 0.85f * 0.45f}, 1e-6f, "muted");
    MapUniforms u;
    u.pointSize = 10;
    u.hoverMinSize = 36;
    EXPECT_FLOAT_EQ(MapSprite::highlightSize(1, u), 17);
    EXPECT_FLOAT_EQ(MapSprite::highlightSize(2, u), 28);
    // With no hover effect the minimum of 36 does not apply, and the size is 2.4 times the dot's.
    EXPECT_FLOAT_EQ(MapSprite::highlightSize(3, u), 24);
    EXPECT_FLOAT_EQ(MapSprite::highlightSize(4, u), 32);
    u.hoverEffect = 1;
    // At full effect the minimum replaces the smaller 24, and the factor of 1.15 leaves the room
    // the poke's bulge needs.
    EXPECT_FLOAT_EQ(MapSprite::highlightSize(3, u), 36 * 1.15f);
}

}  // namespace
}  // namespace velk
