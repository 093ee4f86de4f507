// The settings window: made and shown on General, then switched to Privacy
// (its ten sections of wrapping rows laid out), offscreen, beside making and
// showing an empty window of the same size, measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <QWidget>

#include <memory>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "OffscreenApplication.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Views/Settings/SettingsWindow.hpp"

namespace {

using namespace velk;

struct SettingsBench {
    QApplication& app = bench::offscreenApplication();
    ManualMainQueue queue;
    std::shared_ptr<AppModel> model = bench::makeModel(queue, bench::runFolder() / "settings-window");
    AppEnvironment environment = bench::environmentOf(*model);
};

// Kept to the end of the process: its widgets must not outlive Qt's own globals.
SettingsBench& settingsBench() {
    static SettingsBench* made = new SettingsBench;
    return *made;
}

void BM_SettingsWindowGeneralThenPrivacy(benchmark::State& state) {
    SettingsBench& b = settingsBench();
    const int privacy = 5;
    const double window = bench::bestIterationSeconds(state, [&] {
        SettingsWindow settings(b.environment, b.queue, SettingsTabFactories::standard(b.environment, b.queue),
                                SettingsTab::general);
        settings.window()->show();
        QApplication::processEvents();
        settings.tabs()->setCurrentIndex(privacy);
        QApplication::processEvents();
        b.queue.runPending();
    });
    const double empty = bench::bestSeconds(
        [&] {
            QWidget plain(nullptr, Qt::Window);
            plain.setFixedSize(SettingsWindowValues::width, SettingsWindowValues::height);
            plain.show();
            QApplication::processEvents();
        },
        20);
    state.counters["settings_ms"] = window * 1000;
    state.counters["emptyWindow_ms"] = empty * 1000;
    state.counters["ratio"] = window / empty;
}
BENCHMARK(BM_SettingsWindowGeneralThenPrivacy)->Iterations(20);

}  // namespace
