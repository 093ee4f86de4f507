// The OpenGL map renderer on a real context (Mesa's software renderer under
// Xvfb): pixels read back from a framebuffer, the painter's frame beside it.

#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <cstdlib>
#include <memory>

#include "../VelkStudioTests/Views/Map/MapScenes.hpp"
#include "DisplayApplication.hpp"
#include "VelkStudio/Views/Map/MapPainterRenderer.hpp"
#include "VelkStudio/Views/Map/MapRenderer.hpp"

namespace velk {
namespace {

// A current 3.3 core context with a framebuffer to draw into.
class MapRendererTest : public ::testing::Test {
protected:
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
        surface->setFormat(context->format());
        surface->create();
        ASSERT_TRUE(context->makeCurrent(surface.get()));
        ASSERT_TRUE(renderer.initialize());
    }
    void TearDown() override {
        if (surface && context && context->isValid() && context->makeCurrent(surface.get())) {
            renderer.release();
            framebuffer.reset();
            context->doneCurrent();
        }
    }

    QImage render(int size) {
        if (!framebuffer || framebuffer->width() != size)
            framebuffer = std::make_unique<QOpenGLFramebufferObject>(size, size);
        framebuffer->bind();
        renderer.draw(size, size);
        context->functions()->glFinish();
        return framebuffer->toImage();
    }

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
    renderer.setHighlights({{0, 2}, {7, 1}});
    render(15);
    EXPECT_EQ(renderer.lastFrameDrawCalls(), 2);
    renderer.setHighlights({{7, 1}});
    render(15);
    EXPECT_EQ(renderer.lastFrameDrawCalls(), 1) << "a row beyond the dots is never drawn";

    renderer.setLight(true);
    renderer.setPoints({}, {});
    EXPECT_EQ(rgbAt(render(15), 7, 7), (test::RGB{244, 244, 247}));
}

}  // namespace
}  // namespace velk
