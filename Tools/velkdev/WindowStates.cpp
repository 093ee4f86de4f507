#include "WindowStates.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>

#include "OpenedModel.hpp"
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
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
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

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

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
    if (!waitFor([&] { return library.libraryPhase().isFailed() || opening.hasLibrarySnapshot(); },
                 std::chrono::seconds(60))) {
        throw std::runtime_error("The library did not open within a minute.");
    }
    if (library.libraryPhase().isFailed()) return staged;
    settle(50);
    if (state.setup) {
        WindowStage stage{app, app.model(), window, {}};
        for (const auto& record : library.libraryRecords()) stage.sampleIDs.push_back(record.id);
        state.setup(stage);
        if (state.pictured) staged->pictured = state.pictured(stage);
    }
    if (state.settleMs > 0) {
        settle(state.settleMs);
    } else {
        QApplication::processEvents();
    }
    return staged;
}

}  // namespace velkdev
