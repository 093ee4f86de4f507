#include "WindowStates.hpp"

#include <QAbstractAnimation>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <poll.h>

#include "OpenedModel.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/CancelWaker.hpp"
#include "VelkCore/Support/Concurrency/SharedPoolWork.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velkdev {

namespace {

std::vector<WindowState>& registry() {
    static std::vector<WindowState> states;
    return states;
}

// Names a sample library might hold; the fixture cycles through them.
constexpr const char* fixtureNames[] = {"Kick Deep 01.wav",   "Snare Crack.wav",    "Hat Closed 04.wav",
                                        "Rain on Tin.wav",     "Blackbird Dawn.wav", "Pad Warm C.wav",
                                        "Clap Stack.wav",      "Bass Pluck A.wav",   "Wind in Pines.wav"};

void writeFixture(const std::filesystem::path& folder, int samples) {
    std::filesystem::create_directories(folder);
    if (samples <= 0) return;
    std::vector<std::string> names;
    constexpr int nameCount = static_cast<int>(std::size(fixtureNames));
    for (int i = 0; i < samples; ++i) {
        std::string name = fixtureNames[i % nameCount];
        if (i >= nameCount) name = std::to_string(i / nameCount + 1) + " " + name;
        names.push_back(std::move(name));
    }
    velk::addStandInFiles(folder, names);
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) return true;
    const auto until = std::chrono::steady_clock::now() + limit;
    bool held = false;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || std::chrono::steady_clock::now() > until) loop.quit();
    });
    poll.start(5);
    loop.exec();
    return held;
}

// Counts the events the main thread handles that may change what a window
// shows. Timer ticks, paints and deferred deletes are left out: a window
// that only waits (a caret, a spinner, the poll of a wait) still has those.
class Deliveries final : public QObject {
public:
    int counted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Timer:
            case QEvent::UpdateRequest:
            case QEvent::UpdateLater:
            case QEvent::Paint:
            case QEvent::DeferredDelete:
                break;
            default:
                ++counted;
        }
        return QObject::eventFilter(watched, event);
    }
};

// What keeps the window from being quiet, or nothing.
std::string busyness(const velk::AppModel& model) {
    if (velk::hasRunningJobs(model)) return "a job of the model still runs";
    // Any area's work on the shared pool posts what the window shows next;
    // a stand-in held until stopped is parked and not waited for.
    if (velk::detail::sharedPoolJobsAtWork() > 0) return "work on the shared pool still runs";
    // Deferred work of a second or less (a debounce, a call after the next
    // layout) is part of what the window does next; longer timers (a status
    // line clearing, a tooltip) are not waited for.
    constexpr int soon = 1000;
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        for (QObject* child : dispatcher->children()) {
            if (std::strcmp(child->metaObject()->className(), "QSingleShotTimer") != 0) continue;
            for (const auto& timer : dispatcher->registeredTimers(child))
                if (timer.interval <= soon) return "a single-shot timer is pending";
        }
    }
    std::vector<QObject*> roots{QCoreApplication::instance()};
    for (QWidget* top : QApplication::topLevelWidgets()) roots.push_back(top);
    for (QObject* root : roots) {
        for (const QTimer* timer : root->findChildren<QTimer*>())
            if (timer->isActive() && timer->isSingleShot() && timer->interval() <= soon)
                return "the timer " + (timer->objectName().isEmpty() ? std::string(timer->parent()->metaObject()->className())
                                                                      : timer->objectName().toStdString()) +
                       " is pending";
        // An endless animation, and the style's own (a busy bar's sweep),
        // run as long as their widget shows; the picture shows one frame.
        for (const QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0 &&
                !animation->inherits("QStyleAnimation"))
                return "an animation of " + std::string(animation->parent()->metaObject()->className()) + " runs";
        // A line edit's clear button fades in and out on an animation Qt
        // keeps to itself: it is done when fully shown or hidden.
        for (const QWidget* button : root->findChildren<QWidget*>())
            if (button->inherits("QLineEditIconButton")) {
                const double opacity = button->property("opacity").toDouble();
                if (opacity > 0.0 && opacity < 1.0) return "a line edit's clear button is fading";
            }
    }
    return {};
}

}  // namespace

void registerWindowState(WindowState state) {
    auto& states = registry();
    const auto at = std::lower_bound(states.begin(), states.end(), state.name,
                                     [](const WindowState& s, const std::string& name) { return s.name < name; });
    states.insert(at, std::move(state));
}

const std::vector<WindowState>& windowStates() { return registry(); }

const WindowState* findWindowState(const std::string& name) {
    for (const auto& state : registry())
        if (state.name == name) return &state;
    return nullptr;
}

StagedWindow::~StagedWindow() {
    app.reset();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

void settleUntil(const std::function<bool()>& done, const std::string& what) {
    if (!waitFor(done, std::chrono::seconds(60))) throw std::runtime_error(what + " did not happen within a minute.");
}

void reloadSamplesUntil(WindowStage& stage, std::int64_t sampleID,
                        const std::function<bool(const velk::SampleRecord&)>& expected, const std::string& what) {
    stage.area<velk::LibraryOpeningCoordinator>().reloadSamples(false);
    const auto& library = stage.area<velk::LibraryDataCoordinator>();
    settleUntil(
        [&] {
            for (const velk::SampleRecord& record : library.libraryRecords())
                if (record.id == sampleID) return expected(record);
            return false;
        },
        what);
}

void holdUntilCancelled(const velk::CancelToken* cancel) {
    const velk::detail::ParkedPoolJob parked;
    const velk::CancelWaker waker(cancel);
    pollfd woken{waker.descriptor(), POLLIN, 0};
    while (!waker.cancelled()) poll(&woken, 1, -1);
    throw velk::CancellationError();
}

void settleQuiet(velk::AppModel& model) {
    Deliveries deliveries;
    QCoreApplication::instance()->installEventFilter(&deliveries);
    std::string busy;
    int calm = 0;
    // Two calm looks in a row: a job that has just returned posted its
    // outcome before it did, so that is handled (and counted) by the second.
    const bool quiet = waitFor(
            [&] {
                busy = busyness(model);
                if (busy.empty() && deliveries.counted > 0) busy = "events are still being posted";
                deliveries.counted = 0;
                calm = busy.empty() ? calm + 1 : 0;
                return calm >= 2;
            },
            std::chrono::seconds(60));
    QCoreApplication::instance()->removeEventFilter(&deliveries);
    if (!quiet) throw std::runtime_error("The window did not settle within a minute: " + busy + ".");
}

void settleQuiet(const WindowStage& stage) { settleQuiet(stage.model); }

std::filesystem::path freshFolder(const std::string& name) {
    static std::atomic<int> counter{0};
    auto folder = velk::TempDirectory::root() / ("window-" + name + "-" + std::to_string(++counter));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return folder;
}

void pinPopup(QWidget* window, QWidget* popup) {
    const QPoint at = window->mapFromGlobal(popup->pos());
    popup->hide();
    popup->setParent(window, Qt::Widget);
    popup->move(at);
    popup->show();
    popup->raise();
}

std::unique_ptr<StagedWindow> stageWindow(const WindowState& state, const std::filesystem::path& folder,
                                          bool fixture, int width, int height) {
    auto staged = std::make_unique<StagedWindow>();
    if (fixture) {
        writeFixture(folder, state.samples);
        staged->folder = folder;
    }
    staged->app = fixtureApp(folder, state.parts);
    velk::StudioApp& app = *staged->app;
    QWidget* window = app.mainWindow();
    window->resize(width > 0 ? width : state.width, height > 0 ? height : state.height);
    app.showMainWindow();
    const auto& library = velk::area<velk::LibraryDataCoordinator>(app.model());
    const auto& opening = velk::area<velk::LibraryOpeningCoordinator>(app.model());
    if (!waitFor([&] { return library.libraryPhase().isFailed() || opening.isListedAndWritable(); },
                 std::chrono::seconds(60))) {
        throw std::runtime_error("The library did not open within a minute.");
    }
    if (library.libraryPhase().isFailed()) return staged;
    settleQuiet(app.model());
    // The stage outlives the settling: what the setup left to run later
    // (a card read's answer) may still use it.
    WindowStage stage{app, app.model(), window, {}};
    if (state.setup) {
        for (const auto& record : library.libraryRecords()) stage.sampleIDs.push_back(record.id);
        state.setup(stage);
        if (state.pictured) staged->pictured = state.pictured(stage);
    }
    if (!state.settles) {
        QApplication::processEvents();
        return staged;
    }
    settleQuiet(stage);
    // Each awaited step in turn, taken from the front: a step's `then` may
    // await more.
    while (!stage.awaited->empty()) {
        WindowStage::Awaited next = std::move(stage.awaited->front());
        stage.awaited->erase(stage.awaited->begin());
        if (next.ready) settleUntil(next.ready, next.what);
        if (next.then) next.then();
        settleQuiet(stage);
    }
    return staged;
}

}  // namespace velkdev
