// The application model as the host of drive watching and the transient roots.

#include <chrono>

#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Features/Devices/Volumes/MountWatcher.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Devices/DevicesHost.hpp"
#include "VelkStudio/Coordination/Devices/DrumBankCalls.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

namespace velk {

// Trying a card's bank in the drum machine, on the real drum wiring.
class ModelDrumBankCalls final : public DrumBankCalls {
public:
    // The drums coordinator is looked up at each call and not kept, so making this object does not
    // reach it.
    explicit ModelDrumBankCalls(AppModel& model) : model_(model) {}
    void stopDrumMachine() override { area<DrumsCoordinator>(model_).stopDrumMachine(); }
    void beginSequencerEdit(const std::string& name) override { area<DrumsCoordinator>(model_).beginSequencerEdit(name); }
    void finishSequencerEdit() override { area<DrumsCoordinator>(model_).finishSequencerEdit(); }
    void pushDrumPattern() override { area<DrumsCoordinator>(model_).pushDrumPattern(); }
    void updateDrumTracks() override { area<DrumsCoordinator>(model_).updateDrumTracks(); }
    void storeDrumPatternSoon() override { area<PendingAreasCoordinator>(model_).notePlaceholder("storeDrumPatternSoon"); }
    void addToDrums(const std::vector<std::int64_t>& ids) override { area<DrumsCoordinator>(model_).addToDrums(ids, std::nullopt); }

private:
    AppModel& model_;
};

// Gives DevicesCoordinator its view of the model. State and services are handed out by reference
// or shared pointer, while actions are passed to the coordinator in charge, looked up when the
// action is asked for.
class DevicesLink final : public ModelLink<DevicesHost> {
public:
    // Building the link also sets the model's volume source, so whatever reads services().volumes
    // afterwards sees the same drives as the coordinator.
    DevicesLink(AppModel& model, std::shared_ptr<VolumeSource> volumes, bool watchMounts,
                std::function<double()> uptime)
        : ModelLink(model),
          watchMounts_(watchMounts),
          drumCalls_(model),
          uptime_(std::move(uptime)) {
        // Without a source of its own the model sees no drive mounted.
        model.services().volumes =
            volumes ? std::move(volumes)
                    : std::make_shared<FolderVolumeSource>(std::vector<std::filesystem::path>{}, std::vector<VolumeFacts>{});
    }

    DevicesState& devices() override { return model_.devices(); }
    std::shared_ptr<VolumeSource> volumes() override { return model_.services().volumes; }
    // A supplied clock wins. The steady clock does not jump when the system time is changed, which
    // the settle deadline relies on; its values only make sense compared with each other.
    double uptime() const override {
        if (uptime_) return uptime_();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    Task& usbRefreshTask() override { return model_.services().usbRefreshTask; }
    std::int64_t& usbRefreshCount() override { return model_.cache().usbRefreshCount; }
    std::shared_ptr<void> watchMounts(std::function<void()> changed) override {
        // No watcher is made, and the coordinator then learns of mounts only through
        // volumesChanged.
        if (!watchMounts_) return nullptr;
        MainQueue& queue = model_.queue();
        // The watcher's report is posted, so `changed` runs on the main queue wherever the report
        // came from. The queue is held by reference and must outlive the watcher.
        return std::make_shared<MountWatcher>([&queue, changed] { queue.post(changed); });
    }

    void reloadSamples(bool refreshing) override { area<LibraryOpeningCoordinator>(model_).reloadSamples(refreshing); }
    void startIndexing(const IndexingSchedule::Scan& scan) override {
        area<IndexingCoordinator>(model_).startIndexing(scan);
    }
    void selectSidebar(const SidebarSelection& selection) override { area<SidebarCoordinator>(model_).selectSidebar(selection); }
    DrumState& drumState() override { return model_.drums(); }
    DrumBankCalls& drumCalls() override { return drumCalls_; }
    // The folder list is replaced first, so the reload, the watcher and the indexing that follow
    // start from the moved paths. Without an open store only the list is skipped; the other steps
    // still run.
    void followReconnectedRoots(const IndexingSchedule::Scan& scan) override {
        if (LibraryStore* store = model_.services().store.get())
            area<LibraryDataCoordinator>(model_).setRoots(store->rootFolders().roots());
        area<LibraryOpeningCoordinator>(model_).reloadSamples(false);
        area<FoldersCoordinator>(model_).restartWatcher();
        area<IndexingCoordinator>(model_).startIndexing(scan);
    }

private:
    // Fixed when the link is made; read by watchMounts().
    bool watchMounts_ = false;
    // Held by value, so the reference drumCalls() returns is good for as long as the link lives.
    ModelDrumBankCalls drumCalls_;
    // Empty unless the options supply a clock; uptime() then uses the steady clock.
    std::function<double()> uptime_;
};

// Before the card edits, sends and pool outline, which take its drives' turns
// and reach it only when asked; it reaches the drums, library and indexing
// only when a drive changes.
VELK_MADE_AREA(DevicesCoordinator, 3, [](AppModel& model, AppModelOptions& options) {
    // The coordinator keeps only a reference to its host, so the link is handed over along with it
    // and has to live as long.
    return MadeAreas::hold<DevicesCoordinator>(
        std::make_unique<DevicesLink>(model, options.volumes, options.watchMounts, options.uptime));
})

}  // namespace velk
