#pragma once

// Named states of the main window for people to look at: each opens the
// real window offscreen on a small fixture library, sets what it shows and
// lets it settle. A view's own file adds its states with one
// VELKDEV_WINDOW_STATE, so adding one never touches another's file:
//
//   VELKDEV_WINDOW_STATE("empty-library");
//   VELKDEV_WINDOW_STATE("status-indexing", [](velkdev::WindowState& state) {
//       state.samples = 6;
//       state.setup = [](velkdev::WindowStage& stage) { ... };
//   });

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/Core/Area.hpp"

class QWidget;

namespace velk {
class AppModel;
class CancelToken;
struct SampleRecord;
struct AppModelOptions;
class StudioApp;
}  // namespace velk

namespace velkdev {

// What a state's setup works on, once the library has opened.
struct WindowStage {
    velk::StudioApp& app;
    velk::AppModel& model;
    QWidget* window;
    std::vector<std::int64_t> sampleIDs;  // the fixture's samples, in order

    // What the picture waits for once the setup has run, beside a quiet
    // window (see settleQuiet): each `ready` in turn, after which its
    // `then` runs and the window settles again. For work the setup starts
    // that ends later (a card read, a dialog posted, a reload that drops
    // what the setup put in). None's `ready`: as soon as the window is quiet.
    struct Awaited {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> then;
    };
    std::shared_ptr<std::vector<Awaited>> awaited = std::make_shared<std::vector<Awaited>>();
    void await(std::string what, std::function<bool()> ready, std::function<void()> then = {}) const {
        awaited->push_back({std::move(what), std::move(ready), std::move(then)});
    }

    // A coordinator or other part of the model by its type
    // (`stage.area<velk::SearchCoordinator>()`); see Core/Area.hpp.
    template <class Part>
    Part& area() const {
        return velk::area<Part>(model);
    }
};

struct WindowState {
    std::string name;
    int width = 1400;
    int height = 900;
    // Samples in the fixture library, under one added folder "Sounds"; 0:
    // no folder added.
    int samples = 0;
    std::function<void(WindowStage&)> setup;
    // Whether the window settles after the setup before it is looked at
    // (settleQuiet and what the setup awaits); false looks at the first
    // frame (a view mode's placeholder shows then).
    bool settles = true;
    // The window its picture shows, once set up; none: the main window.
    std::function<QWidget*(WindowStage&)> pictured{};
    // Which window that is: "main", "settings", "shortcuts" or "acknowledgements".
    std::string window = "main";
    // Fills in the model's parts before the window is made (a workbench over
    // fixture plug-ins); none: the application's own.
    std::function<void(velk::AppModelOptions&)> parts{};
};

void registerWindowState(WindowState state);
// Every registered state, by name.
const std::vector<WindowState>& windowStates();
const WindowState* findWindowState(const std::string& name);

// Registers the state `name` as `configure` leaves it (the defaults above otherwise).
struct WindowStateRegistrar {
    explicit WindowStateRegistrar(std::string name, const std::function<void(WindowState&)>& configure = {}) {
        WindowState state;
        state.name = std::move(name);
        if (configure) configure(state);
        registerWindowState(std::move(state));
    }
};

// A window opened in a state; needs the QApplication.
struct StagedWindow {
    std::filesystem::path folder;
    std::unique_ptr<velk::StudioApp> app;
    QWidget* pictured = nullptr;  // the window the state shows
    ~StagedWindow();
};

// Opens the window on `folder` (the fixture is written there first, unless
// `writeFixture` is false and the folder holds a library already), sized
// `width` x `height` unless those are 0 (then the state's), and brings it
// into `state`. Throws when the library does not open within a minute.
std::unique_ptr<StagedWindow> stageWindow(const WindowState& state, const std::filesystem::path& folder,
                                          bool writeFixture, int width = 0, int height = 0);

// Runs the Qt event loop until `done` holds; throws naming `what` when it
// still does not after a minute. For work that runs off the main thread,
// whose time no fixed wait can cover on a slow or loaded machine.
void settleUntil(const std::function<bool()>& done, const std::string& what);

// Runs the Qt event loop until the window has nothing left to do: every
// event posted (the model's queue, layouts, deferred calls) handled without
// posting more, no job of `model` or of any area on the shared pool running
// (but those held in holdUntilCancelled), no animation running and no
// single-shot timer of a second or less pending. Throws naming what is still
// busy when that does not come within a minute.
void settleQuiet(velk::AppModel& model);
void settleQuiet(const WindowStage& stage);

// For a stand-in of work that runs until it is stopped (a download, a
// plug-in host's job), on its worker: blocks until `cancel` is raised, then
// throws the cancellation. No token: blocks until the process ends. A quiet
// window does not wait for a job held here.
[[noreturn]] void holdUntilCancelled(const velk::CancelToken* cancel);

// Reloads the library's samples and runs the event loop until the record of
// `sampleID` in the new snapshot satisfies `expected` (the snapshot is built
// on a worker); throws naming `what` as settleUntil does.
void reloadSamplesUntil(WindowStage& stage, std::int64_t sampleID,
                        const std::function<bool(const velk::SampleRecord&)>& expected, const std::string& what);

// A popup is a window of its own, so a picture of the main window leaves it
// out: for the picture it is put inside `window` where it hangs.
void pinPopup(QWidget* window, QWidget* popup);

// A fresh private folder for one state's library.
std::filesystem::path freshFolder(const std::string& name);

}  // namespace velkdev

#define VELKDEV_STATE_CONCAT_(a, b) a##b
#define VELKDEV_STATE_CONCAT(a, b) VELKDEV_STATE_CONCAT_(a, b)
#define VELKDEV_WINDOW_STATE(...) \
    static const ::velkdev::WindowStateRegistrar VELKDEV_STATE_CONCAT(velkdevWindowState_, __COUNTER__)(__VA_ARGS__)
