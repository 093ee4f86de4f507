// The main toolbar's named states: the grouped toggles at 1400, the "View
// Options" menu just below it and open, the project popover, the volume
// panel, and the search field after a search that also asked captions.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/MainToolbar.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Throws when there is no toolbar, so callers get a reference and need no null check of their own.
velk::MainToolbar& toolbarOf(WindowStage& stage) {
    velk::MainToolbar* toolbar = velk::MainToolbar::in(stage.window);
    if (!toolbar) throw std::runtime_error("The window has no toolbar.");
    return *toolbar;
}

// Widens or narrows the window until the main column, which the toolbar
// spans, is `width` pixels wide.
void fitMainColumn(WindowStage& stage, int width) {
    velk::MainToolbar& toolbar = toolbarOf(stage);
    // Each pass adds the toolbar's shortfall to the window's width. With the window at 2100, the
    // toolbar at 1500 and 1400 wanted, the window becomes 2100 + 1400 - 1500 = 2000. The other
    // columns may take part of a change, so it measures again, at most four times, and then goes
    // on with the width it has.
    for (int attempt = 0; attempt < 4 && toolbar.width() != width; ++attempt) {
        stage.window->resize(stage.window->width() + width - toolbar.width(), stage.window->height());
        // The toolbar's width follows the window only once the layout has run; without settling,
        // the next pass would measure the old width.
        velkdev::settleQuiet(stage);
    }
    toolbar.renderNow();
}

// Builds the function that a state is registered with. width is the window's starting width and
// columnWidth the toolbar's final one; then is optional.
std::function<void(WindowState&)> sized(int width, int columnWidth, std::function<void(WindowStage&)> then = {}) {
    // Captures by value, here and in setup, because both lambdas run after sized() has returned
    // and its parameters are gone.
    return [=](WindowState& state) {
        state.samples = 6;
        state.width = width;
        state.setup = [=](WindowStage& stage) {
            // The width is fitted first, so that a menu or popover opened by then is placed
            // against the final layout.
            fitMainColumn(stage, columnWidth);
            if (then) then(stage);
        };
    };
}

// Starts from the same 2100 window as the state below and differs by one pixel of toolbar width,
// so the two show the layout on either side of 1400.
VELKDEV_WINDOW_STATE("toolbar-1400", sized(2100, 1400, [](WindowStage& stage) {
                         auto& toolbar = stage.area<velk::ToolbarCoordinator>();
                         toolbar.setProjectBPM(120);
                         toolbar.setProjectTonic("A");
                         stage.area<velk::PlaybackCoordinator>().setAutoplay(true);
                     }));

// Widgets take whole pixels: 1399 stands for any width below 1400.
VELKDEV_WINDOW_STATE("toolbar-1399.5-menu", sized(2100, 1399));

VELKDEV_WINDOW_STATE("view-options-menu", sized(1200, 800, [](WindowStage& stage) {
                         velk::MainToolbar& toolbar = toolbarOf(stage);
                         QToolButton* button = toolbar.viewOptionsButton();
                         QMenu* menu = toolbar.viewOptionsMenu();
                         // The point (0, height) in the button's own coordinates is its lower left
                         // corner, so the menu hangs just below it. popup() returns at once,
                         // whereas exec() would wait for a choice and the state would never
                         // finish.
                         menu->popup(button->mapToGlobal(QPoint(0, button->height())));
                         // The menu has to be laid out before it is pinned, so the settling comes
                         // between the two.
                         velkdev::settleQuiet(stage);
                         velkdev::pinPopup(stage.window, menu);
                     }));

VELKDEV_WINDOW_STATE("project-popover", sized(1200, 800, [](WindowStage& stage) {
                         auto& project = stage.area<velk::ToolbarCoordinator>();
                         project.setProjectBPM(92.5);
                         project.setProjectTonic("C#");
                         project.setProjectMatchTempo(true);
                         velk::MainToolbar& toolbar = toolbarOf(stage);
                         // Renders at once, so that the toolbar already shows the tempo and key
                         // set above when its button is clicked.
                         toolbar.renderNow();
                         toolbar.projectButton()->click();
                         velkdev::settleQuiet(stage);
                         // The editor is asked for only after the click has opened it and the
                         // window has settled.
                         velkdev::pinPopup(stage.window, toolbar.projectEditor());
                     }));

VELKDEV_WINDOW_STATE("volume-panel", sized(1200, 800, [](WindowStage& stage) {
                         // Set to half before rendering, so that the button and the panel it opens
                         // are drawn for the same volume.
                         stage.area<velk::PlaybackCoordinator>().setVolume(0.5f);
                         velk::MainToolbar& toolbar = toolbarOf(stage);
                         toolbar.renderNow();
                         toolbar.volumeButton()->click();
                     }));

VELKDEV_WINDOW_STATE("search-captions", sized(1200, 800, [](WindowStage& stage) {
                         velk::LibraryState& library = stage.area<velk::LibraryState>();
                         library.setTextSearchAvailable(true);
                         stage.area<velk::SearchCoordinator>().searchFieldEdited("rain on glass");
                         // The captions are filled in by hand after the field is edited, so what
                         // is shown does not depend on a search producing them.
                         library.setSearchCaptions({"light rain on a window", "water dripping on glass"});
                         toolbarOf(stage).renderNow();
                     }));

// A long description with the caption clock shown: the text ends before
// the clock and the clear button.
VELKDEV_WINDOW_STATE("search-long-text-writing", sized(1200, 800, [](WindowStage& stage) {
                         // Text search is marked available before the field is edited, as in
                         // search-captions, so the edit already finds it so.
                         stage.area<velk::LibraryState>().setTextSearchAvailable(true);
                         stage.area<velk::SearchCoordinator>().searchFieldEdited(
                                 "a bright shimmering cymbal with a long airy tail");
                         stage.area<velk::SearchCoordinator>().setCaptionNote(
                                 velk::SearchCoordinator::CaptionNote::writing);
                         toolbarOf(stage).renderNow();
                     }));

}  // namespace
