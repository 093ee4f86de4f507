// The model views over the hub's pinned list with its real sizes: the Models
// tab, the download sheet and the offer banner with the listening model not
// downloaded, downloading (at 40 % of the real byte count), installed (its
// real size on disk, from a sparse stand-in of the weights) and failed.
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "WindowStates.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubPackLayout.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"

namespace {

namespace fs = std::filesystem;
using velkdev::WindowStage;
using velkdev::WindowState;

// The hub's list as the program has it; installs that hold at 40 % or fail
// with a bad checksum, into a models folder of the state's own.
class HubStatesSource final : public velk::ModelPackSource {
public:
    // What install() does; the list itself loads the same way in both cases.
    enum class Install { holdsAt40, fails };

    // The folder is made here, so each source starts with an empty models folder of its own.
    explicit HubStatesSource(Install install) : install_(install) {
        folder_ = velkdev::freshFolder("hub-models");
        fs::create_directories(folder_);
    }
    // The error_code form keeps a failed removal from throwing out of the destructor, which would
    // end the program.
    ~HubStatesSource() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    velk::ModelManifest fetchManifest(const velk::CancelToken*) override {
        return velk::HubModelList::manifest(velk::HubModelList::endpoint());
    }

    // Nothing is fetched or written here. The caller sees either an exception or a single progress
    // report followed by a wait on the cancel token.
    void install(const velk::ModelPack&, const velk::ModelManifest::Entry& entry, const Progress& progress,
                 const velk::CancelToken* cancel) override {
        if (install_ == Install::fails)
            throw velk::ModelInstallError(velk::ModelInstallError::Case::checksumMismatch);
        // Multiplying before dividing keeps the integer result at 40 %: a size of 1,000 gives
        // 2,000 / 5 = 400, whereas 2 / 5 on its own would be 0. The report has to precede the
        // hold, or the views would have no progress to show.
        progress({velk::ModelInstallPhase::downloading, entry.size * 2 / 5, entry.size});
        velkdev::holdUntilCancelled(cancel);
    }

    velk::ModelStore store() override { return velk::ModelStore{folder_, std::nullopt}; }

    // The clap pack in place as the hub install lays it out, each checkpoint
    // file a sparse file of its pinned size, and its revision recorded.
    void placeClap() {
        // The dereference relies on the hub's list having a "clap" entry.
        const velk::HubPack& hub = *velk::HubModelList::pack("clap");
        const fs::path downloads = folder_ / "Downloads";
        fs::create_directories(downloads);
        for (const auto& file : hub.files) {
            const fs::path part = downloads / file.name;
            { std::ofstream(part, std::ios::binary); }
            // resize_file needs an existing file, hence the empty one created and closed just
            // above. Growing it gives the full pinned length without writing the weights' bytes,
            // so the size shown is real while little disk is used where the file system supports
            // sparse files.
            fs::resize_file(part, static_cast<std::uintmax_t>(file.size));
        }
        // The layout asks for each checkpoint file by name and is given its path in Downloads, so
        // that folder may only be removed after this call.
        velk::HubPackLayout::of(hub)->layOut(folder_, [&](std::string_view name) { return downloads / name; });
        fs::remove_all(downloads);
        // The record lock is held while the revision is written, and is taken only once the files
        // are in place.
        const std::lock_guard guard(velk::ModelStore::recordLock());
        store().record(hub.packID, hub.revision);
    }

private:
    Install install_;
    fs::path folder_;
};

// The window that gets pictured: settings opens the Models tab, main leaves the state's default
// window.
enum class Window { settings, main };

// Builds the function that fills in a WindowState. Everything is captured by value, because the
// callbacks run after this function has returned and its parameters are gone.
std::function<void(WindowState&)> hubState(HubStatesSource::Install install, Window window, bool installed,
                                           std::function<void(WindowStage&)> setup) {
    return [=](WindowState& state) {
        state.samples = 2;  // a library with a folder: no welcome sheet
        // A shared slot that starts out empty: the source, and with it its folder on disk, is
        // created only when parts runs, not when the state is registered.
        auto source = std::make_shared<std::shared_ptr<HubStatesSource>>();
        state.parts = [=](velk::AppModelOptions& options) {
            *source = std::make_shared<HubStatesSource>(install);
            // The files are placed before the source is handed to the options, so the application
            // finds the pack installed from its first look.
            if (installed) (*source)->placeClap();
            options.modelPacks = *source;
        };
        state.setup = [=](WindowStage& stage) {
            // The list is loaded and left to settle before the state's own step, so that a
            // download or prompt starts with the hub's sizes at hand.
            stage.area<velk::ModelPacksCoordinator>().loadModelList(false);
            velkdev::settleQuiet(stage);
            setup(stage);
        };
        if (window == Window::settings) {
            state.window = "settings";
            state.pictured = [](WindowStage& stage) {
                // The tab is stored before the window is shown, so that settings open on Models.
                stage.area<velk::SettingsCoordinator>().storeTab(velk::SettingsTab::models);
                stage.app.showSettings();
                velkdev::settleQuiet(stage);
                return stage.app.settingsWindow();
            };
        }
    };
}

// Looked up on each call, and valid only while the catalog has a pack with this id.
velk::ModelPack clap() { return *velk::ModelCatalog::pack("clap"); }

using Install = HubStatesSource::Install;

// For states whose picture needs no step beyond the loaded list.
void nothing(WindowStage&) {}
void download(WindowStage& stage) { stage.area<velk::ModelPacksCoordinator>().downloadModels({clap()}); }
void prompt(WindowStage& stage) { stage.area<velk::ModelPacksCoordinator>().prompt(velk::ModelFeature::textSearch); }

VELKDEV_WINDOW_STATE("hub-models-tab-not-downloaded", hubState(Install::holdsAt40, Window::settings, false, nothing));
VELKDEV_WINDOW_STATE("hub-models-tab-downloading", hubState(Install::holdsAt40, Window::settings, false, download));
// The install behaviour plays no part here, as this state starts no download; the pack is on disk
// before the window exists.
VELKDEV_WINDOW_STATE("hub-models-tab-installed", hubState(Install::holdsAt40, Window::settings, true, nothing));
VELKDEV_WINDOW_STATE("hub-models-tab-failed", hubState(Install::fails, Window::settings, false, download));

VELKDEV_WINDOW_STATE("hub-prompt-not-downloaded", hubState(Install::holdsAt40, Window::main, false, prompt));
// The sheet is opened first and the download started under it, so the picture shows the sheet with
// its download in progress.
VELKDEV_WINDOW_STATE("hub-prompt-downloading", hubState(Install::holdsAt40, Window::main, false, [](WindowStage& stage) {
                         prompt(stage);
                         download(stage);
                     }));
// The reverse order of the downloading state: the install fails and settles first, so the sheet
// opens on a pack that has already failed.
VELKDEV_WINDOW_STATE("hub-prompt-failed", hubState(Install::fails, Window::main, false, [](WindowStage& stage) {
                         download(stage);
                         velkdev::settleQuiet(stage);
                         prompt(stage);
                     }));

// The banner is switched on directly through the search coordinator, so no search has to be run to
// bring it up.
VELKDEV_WINDOW_STATE("hub-offer-banner", hubState(Install::holdsAt40, Window::main, false, [](WindowStage& stage) {
                         stage.area<velk::SearchCoordinator>().setListeningModelOfferVisible(true);
                     }));

}  // namespace
