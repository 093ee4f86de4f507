// The model pack views for people to look at: the Models tab offline, with a
// download at 40 %, with an update waiting and with a shipped pack, and the
// model download sheet without a list, with its size and with a failed pack;
// the sheet's buttons under "presented", and the tab's rows for
// `velkdev window --settings models`.
#include <nlohmann/json.hpp>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ModelViewsReport.hpp"
#include "WindowPresentedReport.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"
#include "VelkStudio/Views/Models/ModelPackRow.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/Settings/ModelsSettingsView.hpp"

namespace {

namespace fs = std::filesystem;
using velkdev::WindowStage;
using velkdev::WindowState;

// The size of every pack in the fixture list. At 40 % a download therefore reports 120,000,000
// bytes.
constexpr std::int64_t packSize = 300'000'000;

// Packs from a folder of the state's own: the list answered, refused as
// offline or held until the model ends, and installs that stop at 40 % or fail.
class FixturePackSource final : public velk::ModelPackSource {
public:
    // How fetchManifest() answers: with a list, with an error, or only after waiting on the cancel
    // token.
    enum class List { loaded, offline, held };
    // How install() ends; neither case writes any files.
    enum class Install { holdsAt40, fails };

    FixturePackSource(List list, Install install, std::string version)
        : list_(list), install_(install), version_(std::move(version)) {
        folder_ = velkdev::freshFolder("models");
        // Both folders are made up front because place() opens files straight inside them, and an
        // ofstream doesn't create missing folders.
        fs::create_directories(folder_ / "Models");
        fs::create_directories(folder_ / "Shipped");
    }
    ~FixturePackSource() override {
        // Errors are collected and dropped here, as an exception leaving a destructor would end
        // the program.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    velk::ModelManifest fetchManifest(const velk::CancelToken* cancel) override {
        if (list_ == List::offline) throw velk::ModelInstallError(velk::ModelInstallError::Case::listUnavailable);
        if (list_ == List::held) waitForCancel(cancel);
        velk::ModelManifest manifest;
        // Every pack in the catalog gets an entry, and they differ only in id and URL; the version
        // is the one the state was built with.
        for (const auto& pack : velk::ModelCatalog::packs()) {
            velk::ModelManifest::Entry entry;
            entry.id = pack.id;
            entry.version = version_;
            entry.size = packSize;
            // A placeholder with the length of a SHA-256 in hex. The install below never compares
            // it with anything.
            entry.sha256 = std::string(64, 'a');
            // The .invalid top-level domain is reserved and doesn't resolve, so this URL can't
            // reach a server.
            entry.url = "https://example.invalid/" + pack.id + ".zip";
            manifest.entries.push_back(entry);
        }
        return manifest;
    }

    // The pack and the cancel token's owner see a download that never completes by itself: it
    // throws at once, or reports once and waits.
    void install(const velk::ModelPack&, const velk::ModelManifest::Entry& entry, const Progress& progress,
                 const velk::CancelToken* cancel) override {
        if (install_ == Install::fails)
            throw velk::ModelInstallError(velk::ModelInstallError::Case::checksumMismatch);
        // Reported before the wait, so the views have the 40 % to show while the install is held.
        // The product is taken first, since 2 / 5 in integers is 0.
        progress({velk::ModelInstallPhase::downloading, entry.size * 2 / 5, entry.size});
        waitForCancel(cancel);
    }

    // A new store on each call, over the same two folders, so files written by place() and
    // keepPart() are seen by any of them.
    velk::ModelStore store() override { return velk::ModelStore{folder_ / "Models", folder_ / "Shipped"}; }

    // The pack's files, `bytes` each, in the models folder (with its
    // recorded version) or the shipped folder.
    void place(const std::string& id, bool shipped, std::int64_t bytes) {
        // An id the catalog doesn't know places nothing and raises no error.
        const auto pack = velk::ModelCatalog::pack(id);
        if (!pack) return;
        const fs::path where = folder_ / (shipped ? "Shipped" : "Models");
        for (const auto& name : pack->files) {
            std::ofstream file(where / name, std::ios::binary);
            // The content is filler; only the file names and sizes matter to the pictures. With
            // 1,000 bytes and a pack of two files, 2,000 bytes are written.
            file << std::string(static_cast<std::size_t>(bytes), 'm');
        }
        // A shipped pack gets no recorded version; only one in the models folder does.
        if (shipped) return;
        // The lock covers the write to the store's record. It is taken after the files are
        // written, so it isn't held during that work.
        const std::lock_guard guard(velk::ModelStore::recordLock());
        // Always version "1". A state whose list offers "2" therefore has an installed pack that
        // is behind the list.
        store().record(id, "1");
    }

    // What a download stopped part way leaves: one part file of the pack.
    void keepPart(const std::string& id, std::int64_t bytes) {
        const fs::path downloads = folder_ / "Models" / "Downloads";
        // The constructor doesn't make this folder, so only states that keep a part have it.
        fs::create_directories(downloads);
        // For "clap" the file is named clap-0123456789ab.part. No version is recorded, so the pack
        // has a part on disk but no installed files.
        std::ofstream file(downloads / (id + "-0123456789ab.part"), std::ios::binary);
        file << std::string(static_cast<std::size_t>(bytes), 'p');
    }

private:
    static void waitForCancel(const velk::CancelToken* cancel) { velkdev::holdUntilCancelled(cancel); }

    List list_;
    Install install_;
    std::string version_;
    fs::path folder_;
};

// A state over a fixture source, set up by `setup` with the source at hand.
std::function<void(WindowState&)> modelsState(FixturePackSource::List list, FixturePackSource::Install install,
                                              std::string version, bool settings,
                                              std::function<void(WindowStage&, FixturePackSource&)> setup) {
    return [=](WindowState& state) {
        // A library with a folder, so no welcome sheet covers the window.
        state.samples = 2;
        // The slot is shared by two callbacks: parts fills it and setup reads it. Capturing the
        // source itself wouldn't work, as it doesn't exist yet when they are created.
        auto source = std::make_shared<std::shared_ptr<FixturePackSource>>();
        state.parts = [=](velk::AppModelOptions& options) {
            *source = std::make_shared<FixturePackSource>(list, install, version);
            options.modelPacks = *source;
        };
        // Both dereferences need parts to have run first; until then the slot holds a null
        // pointer.
        state.setup = [=](WindowStage& stage) { setup(stage, **source); };
        if (settings) {
            state.window = "settings";
            state.pictured = [](WindowStage& stage) {
                // Stored before the settings window is shown, so that it opens on the Models tab.
                stage.area<velk::SettingsCoordinator>().storeTab(velk::SettingsTab::models);
                stage.app.showSettings();
                // Pending work gets to settle before the window is returned for its picture.
                velkdev::settleQuiet(stage);
                return stage.app.settingsWindow();
            };
        }
    };
}

// The id must be in the catalog, as the lookup result is dereferenced without a test.
velk::ModelPack catalogPack(const std::string& id) { return *velk::ModelCatalog::pack(id); }

using List = FixturePackSource::List;
using Install = FixturePackSource::Install;

// The setup is empty because the refused list alone produces this state.
VELKDEV_WINDOW_STATE("models-tab-offline",
                     modelsState(List::offline, Install::holdsAt40, "1", true, [](WindowStage&, FixturePackSource&) {}));

VELKDEV_WINDOW_STATE("models-tab-downloading-40pct",
                     modelsState(List::loaded, Install::holdsAt40, "1", true, [](WindowStage& stage, FixturePackSource&) {
                         // The install reports 120,000,000 of 300,000,000 bytes and then holds,
                         // which keeps the row at 40 %.
                         stage.area<velk::ModelPacksCoordinator>().downloadModels({catalogPack("clap")});
                     }));

VELKDEV_WINDOW_STATE("models-tab-update-available",
                     modelsState(List::loaded, Install::holdsAt40, "2", true,
                                 [](WindowStage& stage, FixturePackSource& source) {
                                     // The files are recorded as version "1" while this state's
                                     // list says "2", and that difference is the waiting update.
                                     source.place("birdnet", false, 1'500'000);
                                     // The files were written behind the application's back, so
                                     // the revision is raised afterwards to have the views look at
                                     // the folder again.
                                     stage.area<velk::ModelState>().downloads().raiseRevision();
                                 }));

VELKDEV_WINDOW_STATE("models-tab-partly-downloaded",
                     modelsState(List::loaded, Install::holdsAt40, "1", true,
                                 [](WindowStage& stage, FixturePackSource& source) {
                                     // Only a part file of 1,200,000 bytes is left, with no
                                     // download running, unlike the state at 40 %.
                                     source.keepPart("clap", 1'200'000);
                                     stage.area<velk::ModelState>().downloads().raiseRevision();
                                 }));

VELKDEV_WINDOW_STATE("models-tab-bundled",
                     modelsState(List::loaded, Install::holdsAt40, "1", true,
                                 [](WindowStage& stage, FixturePackSource& source) {
                                     // Placed in the shipped folder, so the pack is present
                                     // without having been downloaded and without a recorded
                                     // version.
                                     source.place("deepfilternet", true, 1000);
                                     stage.area<velk::ModelState>().downloads().raiseRevision();
                                 }));

// The list is held rather than refused, so the sheet is pictured while it is still waiting and has
// no size to show.
VELKDEV_WINDOW_STATE("prompt-textsearch-no-list",
                     modelsState(List::held, Install::holdsAt40, "1", false, [](WindowStage& stage, FixturePackSource&) {
                         stage.area<velk::ModelPacksCoordinator>().prompt(velk::ModelFeature::textSearch);
                     }));

// Same prompt as the state before, but the list answers, so the sheet can show the size.
VELKDEV_WINDOW_STATE("prompt-textsearch-size",
                     modelsState(List::loaded, Install::holdsAt40, "1", false, [](WindowStage& stage, FixturePackSource&) {
                         stage.area<velk::ModelPacksCoordinator>().prompt(velk::ModelFeature::textSearch);
                     }));

VELKDEV_WINDOW_STATE("prompt-failed-row",
                     modelsState(List::loaded, Install::fails, "1", false, [](WindowStage& stage, FixturePackSource&) {
                         // The download is requested before the sheet is opened, and the source
                         // refuses it with a checksum mismatch, which gives the failed row.
                         auto& packs = stage.area<velk::ModelPacksCoordinator>();
                         packs.loadModelList(false);
                         packs.downloadModels({catalogPack("clap")});
                         packs.prompt(velk::ModelFeature::textSearch);
                     }));

VELKDEV_WINDOW_REPORT({.name = "modelPrompt",
                       .summary = "presented.buttons as [{title, enabled, default}] while the model download sheet "
                                  "is up",
                       .order = 33,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           // The buttons are looked up under the sheet's object name, so renaming
                           // the sheet means changing this string too.
                           velkdev::addPresentedSheetButtons(look.window, {"modelPromptSheet"}, out);
                       }});

}  // namespace

namespace velkdev {

// Reads the tab's widgets as they stand and changes none of them. The text comes from the buttons
// and labels themselves, so the report follows what the user would see.
void addModelsTab(QWidget* page, Json& out) {
    auto* view = velk::ModelsSettingsView::of(page);
    // When the page holds no Models view, out is left untouched and none of the keys below appear.
    if (!view) return;
    Json rows = Json::array();
    // Rows keep the order of the view, and a row without buttons gets an empty array.
    for (const velk::ModelPackRow* row : view->rows()) {
        Json buttons = Json::array();
        for (const QPushButton* button : row->buttons()) buttons.push_back(button->text().toStdString());
        rows.push_back(Json{{"id", row->pack().id},
                            {"title", row->pack().title},
                            {"buttons", buttons},
                            {"status", row->statusText()}});
    }
    out["content"] = rows;
    out["diskSpaceUsed"] = view->diskSpaceUsed()->text().toStdString();
    out["checkEnabled"] = view->checkForUpdates()->isEnabled();
    // Visibility is asked relative to the page, so a failure line that is switched on counts even
    // if the page itself isn't on screen. A hidden line gives null, whatever text its label still
    // holds.
    out["failure"] = view->failureLine()->isVisibleTo(page) ? Json(view->failureText()->text().toStdString())
                                                            : Json(nullptr);
}

}  // namespace velkdev
