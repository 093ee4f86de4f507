// What a default build shows on a fresh models folder, for people to look
// at: the packs are those the hub list pins (a build without the release
// server's keys), so the noise-reduction and species packs cannot be
// obtained. The Models and Species tabs of the settings window, a field
// recording's inspector and its sample menu with the reason Reduce Noise
// is disabled.
#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"

namespace {

namespace fs = std::filesystem;
using velkdev::WindowStage;
using velkdev::WindowState;

// The packs of a build without the release server's keys, over an empty
// models folder of the state's own: the hub's pinned checkpoints and
// nothing else. Nothing is fetched: that list is part of the program.
class DefaultBuildPacks final : public velk::ModelPackSource {
public:
    DefaultBuildPacks() : folder_(velkdev::freshFolder("default-build-models")) {
        fs::create_directories(folder_ / "Models");
        fs::create_directories(folder_ / "Shipped");
    }
    ~DefaultBuildPacks() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    velk::ModelManifest fetchManifest(const velk::CancelToken*) override {
        return velk::HubModelList::manifest(velk::HubModelList::endpoint());
    }
    void install(const velk::ModelPack&, const velk::ModelManifest::Entry&, const Progress&,
                 const velk::CancelToken*) override {
        throw velk::ModelInstallError(velk::ModelInstallError::Case::notOffered);
    }
    velk::ModelStore store() override { return velk::ModelStore{folder_ / "Models", folder_ / "Shipped"}; }
    bool offers(const velk::ModelPack& pack) const override { return velk::HubModelList::pack(pack.id) != nullptr; }

private:
    fs::path folder_;
};

void defaultBuildPacks(velk::AppModelOptions& options) { options.modelPacks = std::make_shared<DefaultBuildPacks>(); }

// The same, with the map drawing no tiles: pictures stay on this machine.
void defaultBuildPacksOffline(velk::AppModelOptions& options) {
    defaultBuildPacks(options);
    auto preferences = std::make_shared<velk::InMemoryPreferences>();
    preferences->set(std::string(velk::MapAddresses::tileAddressKey), std::string());
    preferences->set(std::string(velk::MapAddresses::searchAddressKey), std::string());
    options.preferences = preferences;
}

std::function<QWidget*(WindowStage&)> settingsTab(velk::SettingsTab tab) {
    return [tab](WindowStage& stage) {
        stage.area<velk::SettingsCoordinator>().storeTab(tab);
        stage.app.showSettings();
        velkdev::settleQuiet(stage);
        return stage.app.settingsWindow();
    };
}

constexpr double recordingSeconds = 95;

// The fixture's second sample as a field recording of a minute and a half,
// stored so, and listed again.
std::int64_t fieldRecording(WindowStage& stage) {
    const std::int64_t id = stage.sampleIDs.at(1);
    stage.area<velk::LibraryActionsCoordinator>().setCategory(std::vector<std::int64_t>{id},
                                                              std::string(velk::SoundCategories::fieldRecording));
    {
        velk::SQLiteDB db(stage.area<velk::AppServices>().store->path());
        db.run("UPDATE samples SET duration = ?, sample_rate = 48000, channels = 2 WHERE id = ?",
               {recordingSeconds, id});
    }
    velkdev::reloadSamplesUntil(
            stage, id,
            [](const velk::SampleRecord& record) {
                return record.duration == recordingSeconds && record.isFieldRecording();
            },
            "The reloaded field recording");
    return id;
}

VELKDEV_WINDOW_STATE("default-build-models-tab", [](WindowState& state) {
    state.samples = 2;
    state.window = "settings";
    state.parts = defaultBuildPacks;
    state.setup = [](WindowStage&) {};
    state.pictured = settingsTab(velk::SettingsTab::models);
});

VELKDEV_WINDOW_STATE("default-build-species-tab", [](WindowState& state) {
    state.samples = 2;
    state.window = "settings";
    state.parts = defaultBuildPacksOffline;
    state.setup = [](WindowStage&) {};
    state.pictured = settingsTab(velk::SettingsTab::species);
});

VELKDEV_WINDOW_STATE("default-build-field-inspector", [](WindowState& state) {
    state.samples = 6;
    state.parts = defaultBuildPacks;
    state.setup = [](WindowStage& stage) {
        const std::int64_t id = fieldRecording(stage);
        stage.area<velk::FocusCoordinator>().select(id, false, false, false);
    };
});

// The menu with the reason Reduce Noise is disabled, as its tooltip shows it.
VELKDEV_WINDOW_STATE("default-build-field-menu", [](WindowState& state) {
    state.samples = 6;
    state.parts = defaultBuildPacks;
    state.setup = [](WindowStage& stage) {
        const std::int64_t id = fieldRecording(stage);
        velk::LibraryTable& table = stage.app.table();
        table.update();
        velkdev::settleQuiet(stage);
        const auto row = table.list() ? table.list()->rowOfID(id) : std::nullopt;
        if (!row) throw std::runtime_error("The field recording is not listed.");
        const QPoint at = table.rowRect(*row).center();
        QMenu* menu = table.openMenuAt(at.x(), at.y());
        if (!menu) throw std::runtime_error("No menu opened.");
        velkdev::settleQuiet(stage);
        // The entry's reason, drawn as the tooltip the pointer over it shows
        // (a real tooltip is a window of its own that places itself).
        QString reason;
        QRect place;
        for (QAction* action : menu->actions()) {
            if (action->text() != QStringLiteral("Reduce Noise") || action->isEnabled()) continue;
            reason = action->toolTip();
            place = menu->actionGeometry(action);
        }
        if (reason.isEmpty()) throw std::runtime_error("Reduce Noise has no reason to show.");
        velkdev::pinPopup(stage.window, menu);
        auto* tip = new QLabel(reason, stage.window);
        tip->setPalette(QToolTip::palette());
        tip->setFont(QToolTip::font());
        tip->setAutoFillBackground(true);
        tip->setFrameStyle(QFrame::Box | QFrame::Plain);
        tip->setMargin(3);
        tip->adjustSize();
        // Below the entry, kept inside the window as a tooltip keeps to the screen.
        const QPoint below = menu->geometry().topLeft() + place.bottomLeft() + QPoint(24, 4);
        tip->move(std::max(0, std::min(below.x(), stage.window->width() - tip->width())), below.y());
        tip->show();
        tip->raise();
    };
});

}  // namespace
