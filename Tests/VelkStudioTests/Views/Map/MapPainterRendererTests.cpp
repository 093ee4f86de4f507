// The map's painter renderer: the scenes' expected pixels, and the cache of
// normal dots it keeps between frames.

#include <gtest/gtest.h>

#include <QImage>

#include "MapScenes.hpp"
#include "VelkStudio/Views/Map/MapPainterRenderer.hpp"

namespace velk {
namespace {

// Each scene gets a renderer of its own, so no dots cached for one scene can reach the picture of
// the next.
TEST(MapPainterRendererTest, ScenesShowTheirColours) {
    for (const auto& scene : test::mapScenes()) {
        MapPainterRenderer renderer;
        scene.apply(renderer);
        const QImage frame = renderer.frame(scene.size, scene.size);
        for (const auto& sample : scene.samples) {
            // A sample may carry no expected colour; it is passed over here.
            if (!sample.expected) continue;
            const QRgb pixel = frame.pixel(sample.x, sample.y);
            const test::RGB actual{qRed(pixel), qGreen(pixel), qBlue(pixel)};
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(actual[static_cast<std::size_t>(i)], (*sample.expected)[static_cast<std::size_t>(i)], 1)
                    << scene.name << " at " << sample.x << "," << sample.y << " channel " << i;
        }
    }
}

TEST(MapPainterRendererTest, NormalDotsAreCachedUntilTheirInputsChange) {
    MapPainterRenderer renderer;
    MapUniforms u;
    u.viewport[0] = u.viewport[1] = 40;
    // The provider captures u by reference, so a later write such as u.center[0] = 1 counts at the
    // next frame without setting the provider again.
    renderer.uniformsProvider = [&] { return u; };
    renderer.setPoints(std::vector<float>{0, 0, 5, 5}, std::vector<std::uint8_t>{1, 2});
    renderer.frame(40, 40);
    renderer.setHighlights({{1, 2}});
    const QImage highlighted = renderer.frame(40, 40);
    // Two frames have been drawn by now and only the first built the dots.
    EXPECT_EQ(renderer.rebuildCount(), 1u) << "highlights paint over the cached dots";
    renderer.setHighlights({});
    EXPECT_NE(renderer.frame(40, 40), highlighted);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes add up from one entry to the next. The size entry does nothing itself, because
    // the size is an argument of frame().
    const std::vector<Change> changes{
        {"transform", [&] { u.center[0] = 1; }},
        {"size", [] {}},
        {"visibility", [&] { renderer.setVisibility(BitSet(2, true)); }},
        {"palette", [&] { renderer.setPalette(std::vector<MapRGBA>{{1, 0, 0, 1}}); }},
        {"light", [&] { renderer.setLight(true); }},
    };
    int size = 40;
    for (const auto& change : changes) {
        // The count is read anew for each change. The size goes from 40 to 41 once and stays
        // there, so the later entries rebuild for their own change alone.
        const auto before = renderer.rebuildCount();
        change.apply();
        if (std::string(change.what) == "size") ++size;
        renderer.frame(size, size);
        EXPECT_EQ(renderer.rebuildCount(), before + 1) << change.what;
    }
}

}  // namespace
}  // namespace velk
