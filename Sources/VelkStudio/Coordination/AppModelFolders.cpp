// The model as the host of the folder, watching, relocation and first-run
// flows, and its operations that hand over to them.

#include <algorithm>
#include <unordered_set>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Library/FolderRelocationState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/FirstRunFlows.hpp"
#include "VelkStudio/Coordination/Core/FolderFlows.hpp"
#include "VelkStudio/Coordination/Core/FolderWatching.hpp"
#include "VelkStudio/Coordination/Core/LibraryFlowHost.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingDemoMachinery.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

// Adapter through which the folder, watching and first-run flows reach the model: each override
// forwards to a state object, a coordinator or the platform that the model holds. It keeps a plain
// reference to the model, so it must not outlive it. Flows owns the host and the model owns Flows,
// which gives that order.
class AppModel::FlowHost final : public LibraryFlowHost {
public:
    explicit FlowHost(AppModel& model) : model_(model) {}

    // Work that a flow finishes later can test this handle to learn whether the model still
    // exists. Being weak, it does not keep the model alive.
    std::weak_ptr<void> lifetime() override { return model_.weak_from_this(); }
    MainQueue& queue() override { return model_.queue_; }
    AppServices& services() override { return *model_.services_; }
    Preferences& preferences() override { return *model_.preferences_; }
    LibraryState& library() override { return *model_.library_; }
    SelectionState& selection() override { return *model_.selectionState_; }
    IndexingState& indexing() override { return *model_.indexingState_; }

    std::optional<std::string> runFolderPanel(const FolderPanel& panel) override {
        return model_.platform_->runFolderPanel(panel);
    }
    Signal<>& didBecomeActive() override { return model_.platform_->didBecomeActive; }

    // Read untracked, so a flow that looks at the folders does not become an observer of them. The
    // reference is to the model's own list, so copy it before passing a changed version to
    // setRoots.
    const std::vector<RootRecord>& roots() const override { return model_.libraryData().rootsObserved().untracked(); }
    void setRoots(std::vector<RootRecord> roots) override { model_.libraryData().setRoots(std::move(roots)); }
    bool isLibraryFrozen() const override { return model_.backup().isLibraryFrozen(); }

    void startIndexing(const IndexingSchedule::Scan& scan) override { model_.startIndexing(scan); }
    void reloadSamples(bool refreshing) override { model_.opening().reloadSamples(refreshing); }
    void reloadCollections() override { model_.reloadCollections(); }
    void loadAnalysisSnapshotAsync(const std::string& version) override { model_.opening().loadAnalysisSnapshotAsync(version); }
    // Ends in the same call as loadAnalysisSnapshotAsync, so for this host a first load and a
    // reload do not differ.
    void reloadAnalysisSnapshot(const std::string& version) override { model_.opening().loadAnalysisSnapshotAsync(version); }

    void forEachLibraryRecord(const std::function<void(const SampleRecord&)>& visit) const override {
        for (const auto& record : model_.libraryData().libraryRecords()) visit(record);
    }
    bool hasLibraryRecords() const override { return !model_.libraryData().libraryRecords().empty(); }
    const SampleRecord* sampleByID(std::int64_t id) const override { return model_.libraryData().sampleByIDObserved().untracked()[id]; }
    // Builds a new set on each call. The caller's copy does not follow later changes to the
    // unavailable folders, so ask again after anything that may alter them.
    std::unordered_set<std::int64_t> unavailableRootIDs() const override {
        const auto& ids = model_.libraryData().unavailableRootIDsObserved().untracked();
        return {ids.begin(), ids.end()};
    }
    bool isDriveSample(std::int64_t id) const override { return model_.cache_->usbSampleIDs.contains(id); }

    void clearFocus() override { model_.selectionState_->select(std::nullopt); }
    // Goes through the sidebar coordinator rather than writing the filter into the library state,
    // so the change takes the same path as other sidebar selections.
    void selectAllSamples() override {
        model_.sidebar().selectSidebar(SidebarSelection{SidebarSelection::Smart{SmartFilter::all}});
    }
    bool hasDevices() const override { return model_.devices_->hasDevices(); }
    // Hands editWithUndo four pieces: how to read the old value, the new value, how to apply a
    // list of changes, and how to name the step. The value is optional because a sample may have
    // no manual category, and undo must be able to return it to none.
    void setCategory(const std::vector<std::int64_t>& ids, const std::string& category) override {
        using Value = std::optional<std::string>;
        model_.libraryData().editWithUndo<Value>(
            ids, [](const SampleRecord& record) -> Value { return record.categoryManual; },
            [category](const SampleRecord&) -> Value { return category; },
            [](LibraryDataCoordinator& data, const LibraryDataCoordinator::ChangeList<Value>& changes) {
                using CategoryChange = LibraryDataCoordinator::CategoryChange;
                // The applier receives generic pairs of id and value and turns them into the
                // change type that applyCategories takes. It works on the coordinator passed in
                // and captures nothing, so it holds no reference to this host or the model.
                std::vector<CategoryChange> list;
                list.reserve(changes.size());
                for (const auto& [id, value] : changes) list.push_back(CategoryChange{id, value});
                return data.applyCategories(list);
            },
            [category](std::int64_t count) {
                // The count arrives as an argument, so the name is put together once the number of
                // samples is known, not from the length of the ids passed in.
                std::string name = "Set Category to ";
                name += SoundCategories::displayName(category);
                name += " for ";
                name += LibraryDataCoordinator::samplesPhrase(count);
                return name;
            });
    }
    void setProjectTempo(double bpm) override {
        // A copy of the whole project: only the tempo is replaced and the rest goes back
        // unchanged. Setting a freshly made project instead would reset its other fields.
        auto project = model_.playing().project();
        project.bpm = bpm;
        model_.playing().setProject(std::move(project));
    }
    void maybePresentContributionPrompt() override { model_.notePlaceholder("maybePresentContributionPrompt"); }

    void setStatusMessage(std::string message) override { model_.setStatusMessage(std::move(message)); }
    void show(const std::exception& error, const std::string& sentence) override { model_.show(error, sentence); }
    void showFailure(const std::string& sentence) override { model_.showFailure(sentence); }
    void setSampleRemoval(std::optional<SampleRemovalRequest> request) override {
        model_.setSampleRemoval(std::move(request));
    }

    const Onboarding& onboarding() const override { return model_.onboarding_.untracked(); }
    // The change edits the stored value inside modify rather than a copy that is written back. The
    // reference it receives should not be kept after the call. modifyRelocation works the same
    // way.
    void modifyOnboarding(const std::function<void(Onboarding&)>& change) override {
        model_.onboarding_.modify([&](Onboarding& onboarding) { change(onboarding); });
    }
    const FolderRelocationState& relocation() const override { return model_.relocation_.untracked(); }
    void modifyRelocation(const std::function<void(FolderRelocationState&)>& change) override {
        model_.relocation_.modify([&](FolderRelocationState& relocation) { change(relocation); });
    }

    const std::optional<DownloadProgress<DemoDownloadPhase>>& demoProgress() const override {
        return model_.demoProgress_.untracked();
    }
    void setDemoProgress(std::optional<DownloadProgress<DemoDownloadPhase>> progress) override {
        model_.setDemoProgress(progress);
    }
    const std::optional<DemoPlan>& demoRetry() const override { return model_.demoRetry_.untracked(); }
    void setDemoRetry(std::optional<DemoPlan> plan) override { model_.setDemoRetry(std::move(plan)); }
    DemoMachinery& demoMachinery() override { return demo; }
    DemoSequencer& sequencer() override { return sequencerStub; }

    // Public and of concrete type because Flows hooks stepRecorded and the model hands both
    // objects out, while the flows see them through the DemoMachinery and DemoSequencer
    // interfaces.
    RecordingDemoMachinery demo;
    RecordingDemoSequencer sequencerStub;

private:
    AppModel& model_;
};

// Owns the host together with the flows that run on it, so that they are built and destroyed as
// one.
struct AppModel::Flows {
    explicit Flows(AppModel& model) : host(model), folders(host), watching(host), firstRun(host, folders) {
        // The callback below is stored in an object that the model owns through flows_. A shared
        // pointer here would close a cycle and the model would never be freed.
        std::weak_ptr<AppModel> owner = model.weak_from_this();
        // A closed sequencer edit is one step of the application's undo list.
        host.sequencerStub.stepRecorded = [owner](const std::string& name) {
            // Once the model is gone the lock fails and the closed edit is dropped.
            if (const auto alive = owner.lock()) alive->undo().record(UndoStep{name, [] {}, [] {}});
        };
    }

    // Declaration order matters: members are constructed from top to bottom and destroyed in
    // reverse. The flows are given the host, and firstRun is also given folders, so both must
    // exist before it and be destroyed after it.
    FlowHost host;
    FolderFlows folders;
    FolderWatching watching;
    FirstRunFlows firstRun;
};

// Flows is defined in this source file alone, so code that sees just the header cannot delete it
// properly. Keeping the delete here, where the type is complete, makes the destructors of the
// flows run.
void AppModel::FlowsDeleter::operator()(Flows* flows) const { delete flows; }

// Builds the flows on first use. The cast is needed because const queries such as canLocateFolder
// come through here, while the host needs a model it can change. No lock guards the check, so
// calls belong on one thread. The first call must come after a shared pointer owns the model: the
// constructor of Flows takes weak_from_this, and an empty handle would silence stepRecorded for
// good.
AppModel::Flows& AppModel::flows() const {
    if (!flows_) flows_.reset(new Flows(const_cast<AppModel&>(*this)));
    return *flows_;
}

void AppModel::restartWatcher() {
    notePlaceholder("restartWatcher");
    flows().watching.restart();
}

// Stopping also goes through flows(), so it creates them if nothing has used them yet.
void AppModel::stopWatcher() { flows().watching.stop(); }

// ---- Adding and removing -----------------------------------------------------------

void AppModel::chooseFolder() { flows().folders.chooseFolder(); }
void AppModel::addFolder(const std::string& path) { flows().folders.addFolder(path); }
void AppModel::removeRoot(const RootRecord& root) { flows().folders.removeRoot(root); }
void AppModel::requestRemoval(const std::vector<std::int64_t>& ids) { flows().folders.requestRemoval(ids); }
void AppModel::forgetSamples(const std::vector<std::int64_t>& ids) { flows().folders.forgetSamples(ids); }

// ---- Locating a moved folder ---------------------------------------------------------

bool AppModel::canLocateFolder() const {
    // Tracked reads, so a menu item that asks follows them.
    (void)backup_->isLibraryFrozen();
    (void)libraryData_->roots();
    // The host reads the folder list untracked, so without the read of roots() above, an observer
    // would not be told when a folder is added or removed.
    return flows().folders.canLocateFolder();
}
// Reads with get() where the host uses untracked(), so that a view asking this question follows
// the state as it opens and closes.
bool AppModel::showLocateFolder() const { return relocation_.get().isOpen(); }
void AppModel::openLocateFolder(std::optional<std::int64_t> expectedRootID) {
    flows().folders.openLocateFolder(expectedRootID);
}
void AppModel::closeLocateFolder() { flows().folders.closeLocateFolder(); }
void AppModel::chooseFolderForRelocation(std::optional<std::int64_t> expectedRootID) {
    flows().folders.chooseFolderForRelocation(expectedRootID);
}
void AppModel::chooseRelocationCandidate(const RelocationCandidate& candidate) {
    flows().folders.chooseRelocationCandidate(candidate);
}
void AppModel::confirmRelocation() { flows().folders.confirmRelocation(); }

// ---- Welcome, tour and demo --------------------------------------------------------------

bool AppModel::isFirstRunLibrary() const { return flows().folders.isFirstRunLibrary(); }
void AppModel::presentWelcomeIfNeeded() { flows().firstRun.presentWelcomeIfNeeded(); }
void AppModel::closeWelcome(std::optional<Onboarding::Choice> choice) { flows().firstRun.closeWelcome(choice); }
void AppModel::welcomeDismissed() { flows().firstRun.welcomeDismissed(); }
void AppModel::replayTour() { flows().firstRun.replayTour(); }
void AppModel::showTourScreen(GuidedTour::Screen screen) { flows().firstRun.showTourScreen(screen); }
void AppModel::nextTourHint() { flows().firstRun.nextTourHint(); }
void AppModel::skipTour() { flows().firstRun.skipTour(); }
void AppModel::chooseDemoFolder() { flows().firstRun.chooseDemoFolder(); }
void AppModel::startDemo(const DemoPlan& plan) { flows().firstRun.startDemo(plan); }
void AppModel::cancelDemo() { flows().firstRun.cancelDemo(); }
void AppModel::finishDemoWhenIndexed() { flows().firstRun.finishDemoWhenIndexed(); }
// The same object that the flows reach through the host, not a second one. The reference stays
// valid as long as flows_ does.
RecordingDemoMachinery& AppModel::demoMachinery() { return flows().host.demo; }
RecordingDemoSequencer& AppModel::demoSequencer() { return flows().host.sequencerStub; }

}  // namespace velk
