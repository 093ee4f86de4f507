// The map widget on a display with OpenGL: it picks the OpenGL canvas, draws
// the selection, and goes away cleanly with its context.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "DisplayApplication.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Views/Map/MapRenderer.hpp"
#include "VelkStudio/Composition/Map/MapSprite.hpp"
#include "VelkStudio/Views/Map/MapView.hpp"

namespace velk {
namespace {

bool waitForExposure(QWidget& widget) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return widget.windowHandle() && widget.windowHandle()->isExposed();
}

TEST(MapViewGLTest, DrawsWithOpenGLWhereItCan) {
    test::displayApplication();
    if (!MapRenderer::openGLAvailable()) {
        if (std::getenv("CI")) FAIL() << "no OpenGL 3.3 context on this display";
        GTEST_SKIP() << "no OpenGL 3.3 context on this display";
    }
    ManualMainQueue queue;
    MapView* view = MapView::make(queue);
    std::unique_ptr<QWidget> widget(view->widget());
    EXPECT_TRUE(view->usesOpenGL());
    widget->resize(90, 90);
    widget->show();
    ASSERT_TRUE(waitForExposure(*widget));
    view->core().setLight(false);
    // Dots at (0, 0) and (81, 81) fit at scale 1; the third sits at widget pixel (24.5, 25.5).
    view->core().setData({0, 0, 81, 81, 20, 60}, std::vector<std::int32_t>{0, 1, 2}, true);
    view->core().setHighlightedRows(2, {}, {}, {});
    const QImage picture = view->picture();
    ASSERT_FALSE(picture.isNull());
    const qreal ratio = picture.devicePixelRatio();
    // Inside the selection's white ring, at 0.78 of its radius (pixels) right of the dot's centre.
    const float ringAt = 0.78f * MapSprite::highlightSize(HighlightKind::selected, view->core().uniforms()) / 2;
    const QColor ring = picture.pixelColor(QPoint(static_cast<int>(24.5 * ratio + ringAt), static_cast<int>(25.5 * ratio)));
    EXPECT_GT(ring.lightness(), 200) << "the selection's white ring";
    const QColor background = picture.pixelColor(QPoint(60, 60));
    EXPECT_EQ(background, QColor(18, 19, 23));
    widget.reset();
}

}  // namespace
}  // namespace velk
