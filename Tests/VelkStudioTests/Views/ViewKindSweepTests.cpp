/*
 * Starts the whole application on a temporary data folder and goes through the view kinds the
 * factory lists. Each must be found in the main window under its own name and must paint into a
 * pixmap. The kinds that aren't placeholders are gathered and compared with a fixed list, so a
 * view that becomes built, or stops being so, needs that list changed too.
 */
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <set>
#include <string>

#include "../App/StudioAppFixture.hpp"
#include "../App/OffscreenApp.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

using namespace velk;

namespace {

// Every registered view is placed in the main window under its name and
// renders offscreen; the built ones are not placeholders.
TEST(ViewKindSweep, EveryRegisteredViewIsPlacedAndRenders) {
    test::offscreenApplication();
    test::TempDir data{"views"};
    test::ModelParts options;
    options.dataFolder = data.path();
    // Returns an empty pointer, so the application gets no indexing work to run beside the sweep.
    options.indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
    const auto made = test::makeStudioApp(options);
    StudioApp& app = *made;
    app.showMainWindow();
    // The views are examined once the library is listed and writable, not while it is still
    // opening.
    ASSERT_TRUE(test::runUntil([&] { return area<LibraryOpeningCoordinator>(app.model()).isListedAndWritable(); }));

    std::set<std::string> built;
    for (const ViewKind kind : ViewFactory::kinds()) {
        const std::string name(toString(kind));
        SCOPED_TRACE(name);
        QWidget* view = app.mainView().view(kind);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->objectName().toStdString(), name);
        // A pixmap with a zero side is null, so a view without a size still gets one pixel and
        // doesn't fail the check below.
        QPixmap picture(view->size().expandedTo(QSize(1, 1)));
        view->render(&picture);
        EXPECT_FALSE(picture.isNull());
        if (!ViewFactory::isPlaceholder(kind)) built.insert(name);
    }
    EXPECT_EQ(built, (std::set<std::string>{"collectionHeader", "driveBrowser", "drums", "effects", "filterBar",
                                            "inspector", "map", "melody", "places", "sampleEditor", "sidebar", "tourCard"}));
}

}  // namespace
