#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Window/MenuValues.hpp"

class QMenuBar;
class QObject;
class QWidget;

namespace velk {

class MainQueue;

// The menu bar drawn from the menu values, rebuilt whenever a value the
// model gave for them changes. Main thread only.
class AppMenuBar {
public:
    // Commands of the windows themselves (About, Settings, Quit, …) run
    // through `windowCommands`; everything else goes to the model.
    AppMenuBar(QMenuBar* bar, MenuModel& model, std::map<std::string, std::function<void()>> windowCommands,
               MainQueue& queue);
    ~AppMenuBar();
    AppMenuBar(const AppMenuBar&) = delete;
    AppMenuBar& operator=(const AppMenuBar&) = delete;

    void rebuild();
    // Runs a command as its menu item would.
    void run(const std::string& command, const std::string& argument);
    // The menu bar sits in the main window: another top-level window (the
    // settings) answers the keys of these commands itself, running them as
    // the menu items would.
    void answerKeysIn(QWidget* window, const std::vector<std::string>& commands);
    // How often Undo or Redo found nothing to do.
    int beeps() const { return beeps_; }

    // Text fields claim Ctrl+Z and Ctrl+Shift+Z for themselves even with
    // nothing to undo; this filter on the application leaves both keys to
    // the Edit menu, whose undo chain offers them to the field first.
    static void installUndoKeyFilter();

private:
    struct State;
    std::unique_ptr<State> state_;
    int beeps_ = 0;
};

}  // namespace velk
