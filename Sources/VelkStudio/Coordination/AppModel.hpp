#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"

namespace velk {

enum class ViewMode : std::uint8_t;
struct PlaybackState;

class AppPlatform;
class AppServices;
class DevicesState;
class DrumState;
class EditorState;
class FieldState;
class IndexingState;
class LibraryState;
class MadeAreas;
class MainQueue;
class MapState;
class MelodyState;
class ModelState;
class PlaybackStore;
class Preferences;
class SamplePlayerControls;
class SelectionState;
struct LibraryCache;

// The application's coordinator on the main queue. Making it touches only
// memory and the settings; the opening's bootstrap() opens the library off the
// main thread and publishes its first list.
class AppModel : public std::enable_shared_from_this<AppModel> {
public:
    using Options = AppModelOptions;

    // Makes the model and wires its callbacks; every callback holds the
    // model weakly and does nothing once it is gone.
    static std::shared_ptr<AppModel> make(MainQueue& queue, Options options = {});
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    MainQueue& queue() const { return queue_; }
    // The data folder holding "library.sqlite"; empty: the user's.
    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    // Long-lived services and state objects, made once and never replaced.
    AppServices& services() { return *services_; }
    LibraryCache& cache() { return *cache_; }
    ModelState& modelState() { return *modelState_; }
    DrumState& drums() { return *drums_; }
    EditorState& editorState() { return *editorState_; }
    MelodyState& melodyState() { return *melodyState_; }
    FieldState& fieldState() { return *fieldState_; }
    DevicesState& devices() { return *devices_; }
    LibraryState& libraryState() { return *library_; }
    LibraryState& library() { return *library_; }
    SelectionState& selectionState() { return *selectionState_; }
    PlaybackStore& playbackStore() { return *playbackStore_; }
    MapState& map() { return *map_; }
    IndexingState& indexingState() { return *indexingState_; }
    CollectionsState& collections() { return *collections_; }
    EffectsControls& effects() { return *effects_; }
    AppPlatform& platform() { return *platform_; }
    Preferences& preferences() { return *preferences_; }
    SamplePlayerControls& player() { return *player_; }

    // The model and its state objects for the windows.
    AppEnvironment environment();

    // ---- Start-up.

    // The main window's start-up steps once it has been drawn (or waited
    // for long enough): open the library when none is open, then start the
    // background services.
    void mainWindowReady();

    // How often the start-up steps ran.
    int updateCheckStarts() const { return updateCheckStarts_; }
    int crashReportStarts() const { return crashReportStarts_; }

    // True while a job the model holds has not returned (tests wait on it).
    bool hasRunningJobs() const;

    // ---- What the areas' adaptors ask of the root.
    // Background work that reads the open store through the services: held
    // until it ends, so the model never goes before it.
    void holdStoreTask(TaskHandle task);
    // The map legend for the current filter (AppModelIndexing.cpp).
    void clusterInfoForCurrentFilter();
    std::string applicationVersion() const;

private:
    AppModel(MainQueue& queue, Options options);
    // The callbacks on the player and the state objects, in order.
    void wire();
    void viewModeSwitch(ViewMode from, ViewMode to);
    void similarSoundsWeightsChanged();
    void playerStateChanged(const PlaybackState& state);

    MainQueue& queue_;
    std::filesystem::path dataFolder_;  // empty: the user's
    // Given from outside (or recording stand-ins): not made here.
    std::shared_ptr<EffectsControls> effects_;
    std::shared_ptr<AppPlatform> platform_;
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<SamplePlayerControls> player_;

    // Made in this order: services, cache and model state, then the
    // observable properties, then the other state objects, collections last.
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<LibraryCache> cache_;
    std::unique_ptr<ModelState> modelState_;

    std::unique_ptr<DrumState> drums_;
    std::unique_ptr<EditorState> editorState_;
    std::unique_ptr<MelodyState> melodyState_;
    std::unique_ptr<FieldState> fieldState_;
    std::unique_ptr<DevicesState> devices_;
    std::unique_ptr<LibraryState> library_;
    std::unique_ptr<SelectionState> selectionState_;
    std::unique_ptr<PlaybackStore> playbackStore_;
    std::unique_ptr<MapState> map_;
    std::unique_ptr<IndexingState> indexingState_;
    std::unique_ptr<CollectionsState> collections_;

    int updateCheckStarts_ = 0;
    int crashReportStarts_ = 0;

    void waitForStoreTasks();
    std::vector<TaskHandle> storeTasks_;


    // ---- The areas their own files make (Core/MadeAreas.hpp): made after
    // the state objects.
    friend class MadeAreas;
    std::unique_ptr<MadeAreas> madeAreas_;
};

}  // namespace velk
