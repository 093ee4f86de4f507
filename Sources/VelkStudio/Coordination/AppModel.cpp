/*
 * Builds the application's root object, connects its state objects to the coordinators that react
 * to them, and takes it down again. make() runs the constructor, which creates the services, then
 * the state objects, then the areas, and calls wire() once a shared pointer owns the model. From
 * then on a change in a state object runs a wired callback, which looks up its coordinator with
 * area<>() or calls the model itself. mainWindowReady() comes later and starts the work that needs
 * a drawn window. The destructor waits for running jobs before any member is destroyed.
 */
#include "VelkStudio/Coordination/AppModel.hpp"

#include <cstdlib>
#include <exception>

#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/Library/LibrarySortMemory.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksHost.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportCoordinator.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportHost.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionHost.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagHost.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingHost.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesHost.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackHost.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallHost.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"

namespace velk {

namespace {
// The list starts in the order the user chose last.
LibraryInputs initialInputs(const Preferences& preferences) {
    // Apart from the sort, the inputs keep their defaults. The result goes into LibraryState's
    // constructor, so the stored order is in place before wire() attaches the callback that
    // refilters on a change.
    LibraryInputs inputs;
    inputs.sort = LibrarySortMemory::restored(preferences);
    return inputs;
}
}  // namespace

std::shared_ptr<AppModel> AppModel::make(MainQueue& queue, Options options) {
    // The constructor is private, so std::make_shared could not reach it; the model is created
    // with new and handed to its owner at once.
    std::shared_ptr<AppModel> model(new AppModel(queue, std::move(options)));
    // Callbacks hold the model weakly, which needs the owner first.
    model->wire();
    return model;
}

// A free function returning a shared pointer, so a caller can make and hold the model where
// AppModel is merely forward declared.
std::shared_ptr<AppModel> makeAppModel(MainQueue& queue, AppModelOptions options) {
    return AppModel::make(queue, std::move(options));
}

AppEnvironment AppEnvironment::of(AppModel& model) { return model.environment(); }

bool hasRunningJobs(const AppModel& model) { return model.hasRunningJobs(); }

AppModel::AppModel(MainQueue& queue, Options options)
    : queue_(queue),
      dataFolder_(options.dataFolder.value_or(std::filesystem::path())),
      effects_(options.effects ? std::move(options.effects) : std::make_shared<RecordingEffectsWorkbench>()),
      platform_(options.platform ? std::move(options.platform) : std::make_shared<RecordingAppPlatform>()),
      preferences_(options.preferences ? std::move(options.preferences) : std::make_shared<InMemoryPreferences>()),
      player_(options.player ? std::move(options.player) : std::make_shared<RecordingSamplePlayer>()),
      services_(std::make_unique<AppServices>(queue, options.microphone ? options.microphone() : nullptr)),
      cache_(std::make_unique<LibraryCache>()),
      modelState_(std::make_unique<ModelState>()),
      drums_(std::make_unique<DrumState>(*preferences_)),
      editorState_(std::make_unique<EditorState>(*preferences_)),
      melodyState_(std::make_unique<MelodyState>()),
      fieldState_(std::make_unique<FieldState>()),
      devices_(std::make_unique<DevicesState>(*preferences_)),
      library_(std::make_unique<LibraryState>(initialInputs(*preferences_))),
      selectionState_(std::make_unique<SelectionState>()),
      playbackStore_(std::make_unique<PlaybackStore>(*preferences_)),
      map_(std::make_unique<MapState>()),
      indexingState_(std::make_unique<IndexingState>()),
      // Bound to the library inputs, so made last.
      collections_(std::make_unique<CollectionsState>(*library_)) {
    // playerOver is given the player inside services_, so it can run only now that services_
    // exists. Its result replaces the player chosen above, and does so before the areas are made
    // and wire() sets volume, looping and the observer, so those settings go to the final player.
    if (options.playerOver) player_ = options.playerOver(*services_->player);
    // The stored settings are read in this order; no side effect runs while
    // the model is made (nobody observes it yet).
    madeAreas_ = std::make_unique<MadeAreas>();
    // madeAreas_ is assigned before make() runs, so the pointer is already set while areas are
    // being made. No shared pointer owns the model yet: weak_from_this() would be empty here and
    // shared_from_this() would throw, which is why callbacks wait for wire(). The effects,
    // platform, preferences and player given in options have been moved out by now and are reached
    // through the model.
    madeAreas_->make(*this, options);
}

// When this runs the last shared owner is gone, so the callbacks from wire() can no longer lock
// the model and do nothing. The members are still whole during the body, which is what lets it
// reach the indexing area; madeAreas_ is declared last and so is destroyed first afterwards.
AppModel::~AppModel() {
    // Every job the model started reads the store the services own, the
    // model or its queue; each ends before any of them goes.
    area<IndexingCoordinator>(*this).stopAndWait();
    waitForStoreTasks();
}

void AppModel::wire() {
    const std::weak_ptr<AppModel> weak = weak_from_this();
    // Runs `body` with the model while it lives; a callback that outlives
    // it does nothing.
    const auto alive = [weak](auto body) {
        // The locked pointer lives until body returns, so the model cannot be destroyed in the
        // middle of a callback, even if its other owners let go meanwhile.
        return [weak, body](auto&&... arguments) {
            if (const auto model = weak.lock()) body(*model, std::forward<decltype(arguments)>(arguments)...);
        };
    };
    // The player starts from the volume held by the playback area, which the constructor has
    // already made. Volume and looping are both passed on before the state observer is attached.
    player_->setVolume(area<PlaybackCoordinator>(*this).volumeObserved().untracked());
    player_->setLooping(playbackStore_->mode() == PlaybackMode::loop);
    player_->setStateObserver(
        alive([](AppModel& model, const PlaybackState& state) { model.playerStateChanged(state); }));
    // The callbacks below look their coordinator up at the time of the call instead of capturing a
    // reference, so they hold nothing but the weak pointer.
    library_->onInputsChanged(alive([](AppModel& model) { area<LibraryDataCoordinator>(model).refilter(); }));
    library_->onViewModeChanged(
        alive([](AppModel& model, ViewMode from, ViewMode to) { model.viewModeSwitch(from, to); }));
    drums_->onGroovesChanged(
        alive([](AppModel& model) { area<DrumGroovesCoordinator>(model).storeDrumGrooves(); }));
    collections_->onNewCollectionSeedChanged(alive([](AppModel& model, const CollectionsState::Seed& seed) {
        area<CollectionsCoordinator>(model).suggestCollectionName(seed);
    }));
    map_->onColorModeChanged(alive([](AppModel& model) { area<MapCoordinator>(model).colorModeChanged(); }));
    map_->onAxesChanged(alive([](AppModel& model) { area<MapCoordinator>(model).refreshMapLayout(); }));
    map_->onSimilarSoundsWeightsChanged(alive([](AppModel& model) { model.similarSoundsWeightsChanged(); }));
}

AppEnvironment AppModel::environment() {
    // The values are matched to AppEnvironment's members by position, so a new member must be
    // added at the same place in both. The sidebar, crash report and split states belong to their
    // coordinators, not to the model directly. The result holds plain references and does not keep
    // the model alive.
    return AppEnvironment{*this,          *modelState_,   *indexingState_, *devices_,        *map_,
                          *library_,      *collections_,  area<SidebarCoordinator>(*this).state(),
                          *selectionState_, *editorState_,
                          *fieldState_,   *drums_,        *melodyState_,   *playbackStore_,
                          area<CrashReportsCoordinator>(*this).state(),
                          area<SplitCoordinator>(*this).state()};
}

SettingsTab AppEnvironment::settingsTab() const {
    const auto raw = model.preferences().string(settingsTabKey);
    // Two fallbacks lead to the general tab: nothing stored, and a stored name that
    // settingsTabFrom does not recognise.
    return raw ? settingsTabFrom(*raw).value_or(SettingsTab::general) : SettingsTab::general;
}

void AppEnvironment::setSettingsTab(SettingsTab tab) const {
    // The text written here has to be one that settingsTabFrom reads back, or the choice is lost
    // at the next read. The method can be const because it changes the preferences, not this
    // struct.
    model.preferences().set(settingsTabKey, std::string(rawValue(tab)));
}

// Can be called more than once. The library is opened only while there is no store, and the two
// counters keep the update checks and crash reports to a single start, while the backup clean-up
// and the catalog read are repeated on each call.
void AppModel::mainWindowReady() {
    if (!services_->store) area<LibraryOpeningCoordinator>(*this).bootstrap();
    area<BackupCoordinator>(*this).removeUnfinishedBackups();
    // Update checks and crash reports are started once per run.
    if (updateCheckStarts_ == 0) {
        // Counted before the start, so a call that came back here from within it would not start
        // the checks twice.
        ++updateCheckStarts_;
        area<UpdatesCoordinator>(*this).startUpdateChecks();
    }
    if (crashReportStarts_ == 0) {
        ++crashReportStarts_;
        area<CrashReportsCoordinator>(*this).startCrashReports();
    }
    // Snapshot and performance runs skip reading the effects catalog.
    if (!EffectsControls::isSnapshotOrPerfRun()) effects_->readCatalog(true);
}

std::string AppModel::applicationVersion() const {
    // A build without a version in its system description reports "development", so callers need
    // no case for a missing version.
    return SystemDescription::current().appVersion.value_or("development");
}

// Each area is reached by its type where only that area is known.

// The root's own parts.
VELK_AREA_OF(MainQueue, queue)
VELK_AREA_OF(AppServices, services)
VELK_AREA_OF(LibraryCache, cache)
VELK_AREA_OF(ModelState, modelState)
VELK_AREA_OF(AppPlatform, platform)
VELK_AREA_OF(Preferences, preferences)
VELK_AREA_OF(SamplePlayerControls, player)
VELK_AREA_OF(EffectsControls, effects)
VELK_AREA_OF(CollectionsState, collections)
VELK_AREA_OF(DevicesState, devices)
VELK_AREA_OF(DrumState, drums)
VELK_AREA_OF(EditorState, editorState)
VELK_AREA_OF(FieldState, fieldState)
VELK_AREA_OF(IndexingState, indexingState)
VELK_AREA_OF(LibraryState, library)
VELK_AREA_OF(MapState, map)
VELK_AREA_OF(MelodyState, melodyState)
VELK_AREA_OF(PlaybackStore, playbackStore)
VELK_AREA_OF(SelectionState, selectionState)

}  // namespace velk
