// The map panel on a real display: its map draws with OpenGL where a 3.3
// context can be made, under the overlays it lays over it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "DisplayApplication.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Views/Map/MapPanel.hpp"
#include "VelkStudio/Views/Map/MapRenderer.hpp"
#include "VelkStudio/Views/Map/MapView.hpp"

namespace velk {
namespace {

TEST(MapPanelGLTest, TheMapDrawsWithOpenGLUnderItsOverlays) {
    test::displayApplication();
    // Without a context the test is skipped on a developer's machine but fails where CI is set, so
    // a broken display there cannot pass unnoticed.
    if (!MapRenderer::openGLAvailable()) {
        if (std::getenv("CI")) FAIL() << "no OpenGL 3.3 context on this display";
        GTEST_SKIP() << "no OpenGL 3.3 context on this display";
    }
    // Declared before the model, so the folder is destroyed after it.
    test::TempDir data{"map-panel-gl"};
    HeadlessModel setup;
    setup.dataFolder = data.path();
    // The factory returns a null pointer, so the model gets no indexing work.
    setup.indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
    ManualMainQueue queue;
    const auto model = setup.makeModel(queue);
    const AppEnvironment environment = AppEnvironment::of(*model);
    auto panel = std::make_unique<MapPanel>(environment, queue, nullptr);
    panel->resize(400, 300);
    panel->show();

    auto analysis = std::make_shared<AnalysisSnapshot>();
    // Three ids with two values each, so the flat vector holds six floats; xy below is flat in the
    // same way, one pair per dot.
    analysis->index = VectorIndex({1, 2, 3}, std::vector<float>{0, 1, 1, 0, 1, 1}, 2);
    analysis->clusters = {0, 1, 2};
    analysis->xy = {-1, -1, 0, 1, 1, -1};
    area<LibraryOpeningCoordinator>(*model).setSnapshot(analysis);
    area<MapCoordinator>(*model).setMapVisibleCount(3);
    // The queue is run by hand, so the panel is checked after the snapshot and the count have had
    // their pending work done.
    queue.runPending();

    ASSERT_NE(panel->map(), nullptr);
    EXPECT_TRUE(panel->map()->usesOpenGL());
    EXPECT_EQ(panel->map()->core().pointCount(), 3);
    EXPECT_TRUE(panel->shown().controls);
    // A window is exposed only once events have been handled, so they are pumped until then, for
    // at most ten seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(panel->windowHandle() && panel->windowHandle()->isExposed()) && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage picture = panel->map()->picture();
    ASSERT_FALSE(picture.isNull());
    // The picture is in device pixels: at a ratio of 2 it would be 800 by 600, which divides back
    // to the panel's 400 by 300.
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(400, 300));
    // The panel goes first, while the model and queue it was built on still exist.
    panel.reset();
}

}  // namespace
}  // namespace velk
