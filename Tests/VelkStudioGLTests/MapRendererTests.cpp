// The OpenGL map renderer on a real context (Mesa's software renderer under
// Xvfb): pixels read back from a framebuffer, the painter's frame beside it.

#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "../VelkStudioTests/Views/Map/MapScenes.hpp"
#include "DisplayApplication.hpp"
#include "VelkStudio/Views/Map/MapPainterRenderer.hpp"
#include "VelkStudio/Views/Map/MapRenderer.hpp"

namespace velk {
namespace {

// A current 3.3 core context with a framebuffer to draw into.
class MapRendererTest : public ::testing::Test {
protected:
    // A failure or skip here keeps the test body from running, but TearDown still runs, so it has
    // to cope with members that were never set.
    void SetUp() override {
        test::displayApplication();
        if (!MapRenderer::openGLAvailable()) {
            if (std::getenv("CI")) FAIL() << "no OpenGL 3.3 context on this display";
            GTEST_SKIP() << "no OpenGL 3.3 context on this display";
        }
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        holder = std::make_unique<QOpenGLContext>();
        context = holder.get();
        context->setFormat(format);
        ASSERT_TRUE(context->create());
        surface = std::make_unique<QOffscreenSurface>();
        // Takes the format the context really got, which may differ from the one requested, so
        // that the two are compatible in makeCurrent.
        surface->setFormat(context->format());
        surface->create();
        ASSERT_TRUE(context->makeCurrent(surface.get()));
        ASSERT_TRUE(renderer.initialize());
    }
    // OpenGL objects can be freed only while their context is current, so the renderer and
    // framebuffer let go before doneCurrent.
    void TearDown() override {
        if (surface && context && context->isValid() && context->makeCurrent(surface.get())) {
            renderer.release();
            framebuffer.reset();
            context->doneCurrent();
        }
    }

    // Draws one square frame and reads it back. The framebuffer is kept while the size stays the
    // same, and has to be bound before the draw so that the pixels land in it.
    QImage render(int size) {
        if (!framebuffer || framebuffer->width() != size)
            framebuffer = std::make_unique<QOpenGLFramebufferObject>(size, size);
        framebuffer->bind();
        renderer.draw(size, size);
        context->functions()->glFinish();
        return framebuffer->toImage();
    }

    // Members are destroyed in reverse order, so the context outlives the surface, the renderer
    // and the framebuffer.
    std::unique_ptr<QOpenGLContext> holder;
    QOpenGLContext* context = nullptr;
    std::unique_ptr<QOffscreenSurface> surface;
    MapRenderer renderer;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
};

test::RGB rgbAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

TEST_F(MapRendererTest, ScenesMatchTheirColoursAndThePainter) {
    for (const auto& scene : test::mapScenes()) {
        // The renderer is shared by all scenes, so points and palette are cleared to keep one
        // scene from leaking into the next. The painter is new for each scene.
        renderer.setPoints({}, {});
        renderer.setPalette(std::nullopt);
        scene.apply(renderer);
        const QImage gl = render(scene.size);
        MapPainterRenderer painter;
        scene.apply(painter);
        const QImage cpu = painter.frame(scene.size, scene.size);
        for (const auto& sample : scene.samples) {
            const auto actual = rgbAt(gl, sample.x, sample.y);
            const auto drawn = rgbAt(cpu, sample.x, sample.y);
            for (std::size_t i = 0; i < 3; ++i) {
                // Some samples have no fixed colour and are only compared with the painter. That
                // comparison allows 3 steps per channel, the fixed colours only 1.
                if (sample.expected) {
                    EXPECT_NEAR(actual[i], (*sample.expected)[i], 1)
                        << scene.name << " at " << sample.x << "," << sample.y << " channel " << i;
                }
                EXPECT_NEAR(actual[i], drawn[i], 3)
                    << scene.name << ": the painter at " << sample.x << "," << sample.y << " channel " << i;
            }
        }
    }
}

TEST_F(MapRendererTest, DrawsOnlyWhatItHas) {
    const QImage nothing = render(15);
    EXPECT_EQ(rgbAt(nothing, 7, 7), (test::RGB{18, 19, 23})) << "no buffers: the clear colour";
    EXPECT_EQ(renderer.lastFrameDrawCalls(), 0);

    renderer.setPoints(std::vector<float>{0, 0}, std::vector<std::uint8_t>{0});
    render(15);
    EXPECT_EQ(renderer.lastFrameDrawCalls(), 1) << "an empty highlight list makes no second draw";
    // Row 0 exists and row 7 does not, as there is one dot. The valid row alone is enough for the
    // second draw call.
    renderer.setHighlights({{0, 2}, {7, 1}});
    render(15);
    EXPECT_EQ(renderer.lastFrameDrawCalls(), 2);
    renderer.setHighlights({{7, 1}});
    render(15);
    EXPECT_EQ(renderer.lastFrameDrawCalls(), 1) << "a row beyond the dots is never drawn";

    renderer.setLight(true);
    // With the points gone, only the clear colour is left to see, here the light one.
    renderer.setPoints({}, {});
    EXPECT_EQ(rgbAt(render(15), 7, 7), (test::RGB{244, 244, 247}));
}

// A map read back or rebuilt replaces the dots with more or fewer: every
// dot of the new set is drawn and none of the old, also after the context
// went and came back (a stale vertex count or buffer would draw one dot, or
// the old ones).
TEST_F(MapRendererTest, AReloadedMapDrawsEveryDotItHasAndNoOther) {
    constexpr int size = 63;
    MapUniforms u;
    u.viewport[0] = u.viewport[1] = size;
    // One unit covers 31.5 pixels, so the range from -1 to 1 spans the 63 pixels of the frame.
    u.scale = size / 2.0f;
    u.pointSize = 5;
    u.alpha = 1;
    renderer.uniformsProvider = [u] { return u; };
    // Dots on a ring of radius 0.8, at most eight, one pixel each apart from the others.
    const auto ringDot = [](int i) {
        // Steps of 45 degrees put neighbouring dots about 19 pixels apart, far more than the point
        // size of 5, so no dot covers another's centre.
        const float angle = static_cast<float>(i) * static_cast<float>(M_PI) / 4;
        return std::array<float, 2>{0.8f * std::cos(angle), 0.8f * std::sin(angle)};
    };
    // Maps a dot to the pixel holding its centre, with y flipped because image rows count from the
    // top. Dot 0 at (0.8, 0) gives 56.2 and 31, so pixel (56, 31); dot 2 at (0, 0.8) gives pixel
    // (31, 6).
    const auto pixelOf = [&](std::array<float, 2> p) {
        return std::pair<int, int>{static_cast<int>(std::lround((p[0] + 1) / 2 * size - 0.5f)),
                                   static_cast<int>(std::lround(size - (p[1] + 1) / 2 * size - 0.5f))};
    };
    const test::RGB clear{18, 19, 23};
    struct Case {
        const char* name;
        int dots;
        bool newContext;
    };
    // The order matters, since one renderer goes through all cases: the set grows from three to
    // seven, shrinks to two, grows to eight after a release, and shrinks to one.
    for (const Case c : {Case{"three", 3, false}, Case{"seven", 7, false}, Case{"two", 2, false},
                         Case{"eight after the context came back", 8, true}, Case{"one", 1, false}}) {
        if (c.newContext) {
            // The renderer gives up what it holds and sets itself up again; the points are passed
            // in anew below.
            renderer.release();
            ASSERT_TRUE(renderer.initialize());
        }
        std::vector<float> xy;
        for (int i = 0; i < c.dots; ++i) {
            xy.push_back(ringDot(i)[0]);
            xy.push_back(ringDot(i)[1]);
        }
        renderer.setPoints(xy, std::vector<std::uint8_t>(static_cast<std::size_t>(c.dots), 0));
        const QImage frame = render(size);
        // All eight places are looked at, not just those in use. After seven dots, the case with
        // two must find places 2 to 7 clear.
        for (int i = 0; i < 8; ++i) {
            const auto [x, y] = pixelOf(ringDot(i));
            if (i < c.dots) EXPECT_NE(rgbAt(frame, x, y), clear) << c.name << ": dot " << i << " is drawn";
            else EXPECT_EQ(rgbAt(frame, x, y), clear) << c.name << ": no dot " << i;
        }
    }
}

}  // namespace
}  // namespace velk
