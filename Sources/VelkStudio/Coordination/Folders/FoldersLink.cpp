// The application model as the host of the folders, their watching,
// relocation and the first run.

#include <unordered_set>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/DemoContent.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/LibraryFlowHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

namespace velk {

// Loading the demo project through the sequencers' own operations, so it is
// one undoable sequencer edit that is sent to the engine and saved.
class ModelDemoSequencer final : public DemoSequencer {
public:
    // Keeps only a reference to the model, which therefore has to outlive this object. Each call
    // looks up its state or coordinator anew.
    explicit ModelDemoSequencer(AppModel& model) : model_(model) {}

    bool drumsHaveTracks() const override { return !model_.drums().pattern().tracks.empty(); }
    bool melodyHasTracks() const override { return !model_.melodyState().pattern().tracks.empty(); }
    // Opening and closing the edit both go through the drums' coordinator, even when the melody
    // changes too. Changes meant to be undone together belong between beginEdit and finishEdit.
    void beginEdit(const std::string& name) override { area<DrumsCoordinator>(model_).beginSequencerEdit(name); }
    void finishEdit() override { area<DrumsCoordinator>(model_).finishSequencerEdit(); }
    std::string drumPresetID() const override { return model_.drums().session().document.presetID.value_or(""); }
    // An empty id clears the preset instead of storing an empty one, so the document keeps the
    // difference between no preset and a named one.
    void setDrumPresetID(const std::string& id) override {
        model_.drums().updateSession([&](DrumSession& session) {
            session.document.presetID = id.empty() ? std::nullopt : std::optional(id);
        });
    }
    void storeDrumPattern() override { area<SequencerDocumentsCoordinator>(model_).storeDrumPattern(); }
    const DrumPattern& drumPattern() const override { return model_.drums().pattern(); }
    // This hands the pattern to the drum state and no more. Sending it to the engine and storing
    // it are separate calls, pushDrumPattern and storeDrumPattern or storeDrumPatternSoon, which
    // the caller has to make as well.
    void setDrumPattern(const DrumPattern& pattern) override { model_.drums().setPattern(pattern); }
    void pushDrumPattern() override { area<DrumsCoordinator>(model_).pushDrumPattern(); }
    void updateDrumTracks() override { area<DrumsCoordinator>(model_).updateDrumTracks(); }
    void storeDrumPatternSoon() override { area<SequencerDocumentsCoordinator>(model_).storeDrumPatternSoon(); }
    const MelodyPattern& melodyPattern() const override { return model_.melodyState().pattern(); }
    // As with the drums, setting the melody, pushing it and storing it are three separate calls.
    void setMelodyPattern(const MelodyPattern& pattern) override { model_.melodyState().setPattern(pattern); }
    void pushMelodyPattern() override { area<MelodyCoordinator>(model_).pushMelodyPattern(); }
    void storeMelodyPatternSoon() override { area<SequencerDocumentsCoordinator>(model_).storeMelodyPatternSoon(); }
    void openDrums() override { area<DrumsCoordinator>(model_).openDrums(); }

private:
    AppModel& model_;
};

// Serves as host for two areas, the folders and the first run, each with an instance of its own.
// It keeps no library state: calls are passed on to the state or coordinator that owns the value,
// so both instances see the same library. What they share directly is the demo content.
class FoldersLink final : public ModelLink<LibraryFlowHost> {
public:
    // The demo pointer must not be null, because demoMachinery dereferences it without a check.
    // The factories below see to that.
    FoldersLink(AppModel& model, std::shared_ptr<DemoMachinery> demoContent)
        : ModelLink(model), demo(std::move(demoContent)), sequencer_(model) {}

    AppServices& services() override { return model_.services(); }
    IndexingState& indexing() override { return model_.indexingState(); }

    // Tracked, so a menu item asking whether a folder can be located follows it.
    const std::vector<RootRecord>& roots() const override { return area<LibraryDataCoordinator>(model_).roots(); }
    void setRoots(std::vector<RootRecord> roots) override {
        area<LibraryDataCoordinator>(model_).setRoots(std::move(roots));
    }
    bool isLibraryFrozen() const override { return area<BackupCoordinator>(model_).isLibraryFrozen(); }

    void startIndexing(const IndexingSchedule::Scan& scan) override {
        area<IndexingCoordinator>(model_).startIndexing(scan);
    }
    void reloadSamples(bool refreshing) override { area<LibraryOpeningCoordinator>(model_).reloadSamples(refreshing); }
    void reloadCollections() override { area<CollectionsCoordinator>(model_).reloadCollections(); }
    void loadAnalysisSnapshotAsync(const std::string& version) override {
        area<LibraryOpeningCoordinator>(model_).loadAnalysisSnapshotAsync(version);
    }
    // Ends in the same call as loadAnalysisSnapshotAsync, so with this host it makes no difference
    // which of the two a flow uses.
    void reloadAnalysisSnapshot(const std::string& version) override {
        area<LibraryOpeningCoordinator>(model_).loadAnalysisSnapshotAsync(version);
    }

    void forEachLibraryRecord(const std::function<void(const SampleRecord&)>& visit) const override {
        for (const auto& record : area<LibraryDataCoordinator>(model_).libraryRecords()) visit(record);
    }
    bool hasLibraryRecords() const override { return !area<LibraryDataCoordinator>(model_).libraryRecords().empty(); }
    // Read untracked, so looking up one sample does not make the caller follow the whole index.
    // Callers have to check for null, as FoldersCoordinator::removable does.
    const SampleRecord* sampleByID(std::int64_t id) const override {
        return area<LibraryDataCoordinator>(model_).sampleByIDObserved().untracked()[id];
    }
    // Returns a copy, so a caller can test many ids against one fixed set even if the observed one
    // changes meanwhile.
    std::unordered_set<std::int64_t> unavailableRootIDs() const override {
        const auto& ids = area<LibraryDataCoordinator>(model_).unavailableRootIDsObserved().untracked();
        return {ids.begin(), ids.end()};
    }
    bool isDriveSample(std::int64_t id) const override { return model_.cache().usbSampleIDs.contains(id); }

    // Selecting nothing is how the focus is cleared.
    void clearFocus() override { model_.selectionState().select(std::nullopt); }
    void selectAllSamples() override {
        area<SidebarCoordinator>(model_).selectSidebar(SidebarSelection{SidebarSelection::Smart{SmartFilter::all}});
    }
    bool hasDevices() const override { return model_.devices().hasDevices(); }
    void setCategory(const std::vector<std::int64_t>& ids, const std::string& category) override {
        using Value = std::optional<std::string>;
        // The first function reads the manual category a sample has now, which may be none, and
        // the second gives the new one. With one sample at none and one at a category of its own,
        // both get the same new value while their old values differ.
        area<LibraryDataCoordinator>(model_).editWithUndo<Value>(
            ids, [](const SampleRecord& record) -> Value { return record.categoryManual; },
            [category](const SampleRecord&) -> Value { return category; },
            [](LibraryDataCoordinator& data, const LibraryDataCoordinator::ChangeList<Value>& changes) {
                using CategoryChange = LibraryDataCoordinator::CategoryChange;
                // The pairs are repacked into the type applyCategories takes. The value stays
                // optional, so a sample that had no manual category can be written back to none.
                std::vector<CategoryChange> list;
                list.reserve(changes.size());
                for (const auto& [id, value] : changes) list.push_back(CategoryChange{id, value});
                return data.applyCategories(list);
            },
            [category](std::int64_t count) {
                // Names the edit by the category's display name and the number of samples, which
                // arrives as an argument because it is not known here beforehand.
                std::string name = "Set Category to ";
                name += SoundCategories::displayName(category);
                name += " for ";
                name += LibraryDataCoordinator::samplesPhrase(count);
                return name;
            });
    }
    void setProjectTempo(double bpm) override {
        // The project is copied, changed and set back as a whole, so its other values survive the
        // new tempo.
        auto project = area<PlaybackCoordinator>(model_).project();
        project.bpm = bpm;
        area<PlaybackCoordinator>(model_).setProject(std::move(project));
    }
    void maybePresentContributionPrompt() override { area<LabelSharingCoordinator>(model_).maybePresentContributionPrompt(); }

    // Passing no request takes the confirmation away again. The value is kept by the folders'
    // coordinator, whose setter notifies on every write.
    void setSampleRemoval(std::optional<SampleRemovalRequest> request) override {
        area<FoldersCoordinator>(model_).setSampleRemoval(std::move(request));
    }

    // The observed values live in the coordinators.
    const Onboarding& onboarding() const override { return area<FirstRunCoordinator>(model_).onboarding_.untracked(); }
    // The change is made in place on the observed value, so several fields can change in one
    // modification.
    void modifyOnboarding(const std::function<void(Onboarding&)>& change) override {
        area<FirstRunCoordinator>(model_).onboarding_.modify([&](Onboarding& onboarding) { change(onboarding); });
    }
    // Tracked, so the sheet's presence follows it.
    const FolderRelocationState& relocation() const override { return area<FoldersCoordinator>(model_).relocation(); }
    // Flows pass functions that write to their own local variables, such as a token or an accepted
    // flag, and read these right after the call. The change must therefore have run by the time
    // this returns; putting it off would leave those variables unset.
    void modifyRelocation(const std::function<void(FolderRelocationState&)>& change) override {
        area<FoldersCoordinator>(model_).relocation_.modify(
            [&](FolderRelocationState& relocation) { change(relocation); });
    }
    const std::optional<DownloadProgress<DemoDownloadPhase>>& demoProgress() const override {
        return area<FirstRunCoordinator>(model_).demoProgress_.untracked();
    }
    void setDemoProgress(std::optional<DownloadProgress<DemoDownloadPhase>> progress) override {
        area<FirstRunCoordinator>(model_).setDemoProgress(progress);
    }
    // Read untracked, like the onboarding and the demo's progress, so a flow that asks does not
    // become an observer of the value.
    const std::optional<DemoPlan>& demoRetry() const override {
        return area<FirstRunCoordinator>(model_).demoRetry_.untracked();
    }
    void setDemoRetry(std::optional<DemoPlan> plan) override {
        area<FirstRunCoordinator>(model_).setDemoRetry(std::move(plan));
    }
    // The reference stays good as long as this link lives, since the link shares ownership of the
    // demo content.
    DemoMachinery& demoMachinery() override { return *demo; }
    DemoSequencer& sequencer() override { return sequencer_; }

    // Shared ownership lets either area go first without taking the demo content from the other.
    std::shared_ptr<DemoMachinery> demo;
    ModelDemoSequencer sequencer_;
};

// Made after the other areas but the sample menu, so gone before them: their
// background work ends while the store is still open. The first run shares
// their demo content.
VELK_MADE_AREA(FoldersCoordinator, 160, [](AppModel& model, AppModelOptions& options) {
    // Content given in the options is kept. Content made here is written back to them, which is
    // how the first run's factory gets the same object.
    if (!options.demo) options.demo = std::make_shared<DemoContent>();
    return MadeAreas::hold<FoldersCoordinator>(std::make_unique<FoldersLink>(model, options.demo));
})

// Right after the folders it uses, so gone before them; it shares their demo
// content.
VELK_MADE_AREA(FirstRunCoordinator, 161, [](AppModel& model, AppModelOptions& options) {
    // Relies on the folders having been made already: their factory has filled options.demo, and
    // the area lookup needs a finished FoldersCoordinator. The order numbers 160 and 161 express
    // this, so they must keep their sequence.
    return MadeAreas::hold<FirstRunCoordinator>(std::make_unique<FoldersLink>(model, options.demo),
                                                area<FoldersCoordinator>(model));
})
}  // namespace velk
