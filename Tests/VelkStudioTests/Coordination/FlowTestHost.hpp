/*
 * Answers the coordinators' calls from plain members: state accessors hand out the real objects,
 * while most commands append to a vector or raise a counter for a test to read afterwards. Library
 * rows reach the coordinators through an in-memory map filled from the SQLite store, so a row
 * written to the store stays unseen until the next reload. Work posted to the main queue waits
 * until the test drains it, either until a condition holds or until the queue falls quiet. Store
 * tasks handed over are kept, and destruction waits for them.
 */
#pragma once

// A stand-in for the application model around the folders and first-run
// coordinators and the watching: a real library file in a temporary folder,
// the real state objects, and a record of every call they make of the model.

#include <chrono>
#include <map>
#include <thread>
#include <unordered_set>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkStudio/Composition/Window/Onboarding.hpp"
#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/FolderRelocationState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Folders/LibraryFlowHost.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingDemoMachinery.hpp"

namespace velk::test {

class FlowTestHost final : public LibraryFlowHost {
public:
    // The body runs before any member is destroyed, so the store, the queue and the state outlive
    // every held task. The queue is not drained here, so a held task must be able to finish
    // without a posted callback having run.
    ~FlowTestHost() override {
        for (const auto& task : heldTasks) task.wait();
    }
    // With false the store stays null and loadRecords yields an empty library; syncFolder needs a
    // host built with true.
    explicit FlowTestHost(bool openStore = true) : services_(queue_) {
        if (openStore) services_.store = std::make_unique<LibraryStore>(dir / "library.sqlite");
    }

    // ---- LibraryFlowHost --------------------------------------------------

    std::weak_ptr<void> lifetime() override { return life_; }
    MainQueue& queue() override { return queue_; }
    AppPlatform& platform() override { return platform_; }
    Preferences& preferences() override { return preferences_; }
    // Null for a host built without a store. The pointer is borrowed, since services_ keeps
    // ownership.
    LibraryStore* store() override { return services_.store.get(); }
    LibraryState& library() override { return library_; }
    SelectionState& selectionState() override { return selection_; }
    const SampleTable& samples() const override { return samples_; }
    std::optional<std::int64_t> selectedID() const override { return selection_.selectedID(); }
    void holdStoreTask(TaskHandle task) override { heldTasks.push_back(std::move(task)); }
    // Keeps the name alone, so a test can check which steps were recorded and in what order, but
    // cannot run them.
    void record(UndoStep step) override { recordedSteps.push_back(step.name); }
    AppServices& services() override { return services_; }
    IndexingState& indexing() override { return indexing_; }

    const std::vector<RootRecord>& roots() const override { return roots_; }
    // Counts every assignment, even one with an equal list, so a needless assignment shows up.
    void setRoots(std::vector<RootRecord> roots) override {
        roots_ = std::move(roots);
        ++rootAssignments;
    }
    bool isLibraryFrozen() const override { return frozen; }

    void startIndexing(const IndexingSchedule::Scan& scan) override { scans.push_back(scan); }
    // Reloads before returning, and the flag is merely noted. Pointers obtained from sampleByID
    // are invalid afterwards.
    void reloadSamples(bool refreshing) override {
        reloads.push_back(refreshing);
        loadRecords();
    }
    void reloadCollections() override { ++collectionReloads; }
    void loadAnalysisSnapshotAsync(const std::string& version) override { analysisLoads.push_back(version); }
    void reloadAnalysisSnapshot(const std::string& version) override { analysisReloads.push_back(version); }

    // Visits in ascending id order. The visitor must not trigger a reload, which would clear the
    // map being walked.
    void forEachLibraryRecord(const std::function<void(const SampleRecord&)>& visit) const override {
        for (const auto& [id, record] : records) visit(record);
    }
    bool hasLibraryRecords() const override { return !records.empty(); }
    // Null for an unknown id; otherwise the pointer holds until the next loadRecords.
    const SampleRecord* sampleByID(std::int64_t id) const override {
        const auto found = records.find(id);
        return found == records.end() ? nullptr : &found->second;
    }
    std::unordered_set<std::int64_t> unavailableRootIDs() const override { return unavailable; }
    bool isDriveSample(std::int64_t id) const override { return driveSamples.count(id) != 0; }

    // Besides counting, this clears the selected id in the real selection state, so selectedID()
    // answers nullopt afterwards.
    void clearFocus() override {
        ++focusClears;
        selection_.setSelectedID(std::nullopt);
    }
    void selectAllSamples() override { ++allSamplesSelections; }
    bool hasDevices() const override { return devices; }
    // A second call for the same category replaces its ids: {1, 2} followed by {3} leaves {3}. The
    // records keep their own category.
    void setCategory(const std::vector<std::int64_t>& ids, const std::string& category) override {
        categories[category] = ids;
    }
    void setProjectTempo(double bpm) override { tempos.push_back(bpm); }
    void maybePresentContributionPrompt() override { ++contributionPrompts; }

    void setStatusMessage(std::string message) override {
        // The comparison must come before the move below. Setting "A", "A", "B" logs two changes,
        // and an empty first message logs none, because the status starts out empty.
        if (message != statusMessage) statusChanges.push_back(message);
        statusMessage = std::move(message);
    }
    void show(const std::exception& error, const std::string& sentence) override {
        errorMessage = sentence;
        errorDetail = error.what();
    }
    void showFailure(const std::string& sentence) override {
        errorMessage = sentence;
        // Drops the detail of an earlier error, which would otherwise appear to belong to this
        // sentence.
        errorDetail.reset();
    }
    void setSampleRemoval(std::optional<SampleRemovalRequest> request) override {
        sampleRemoval = std::move(request);
        // Withdrawing a request with nullopt counts as a notice too.
        ++sampleRemovalNotices;
    }

    const Onboarding& onboarding() const override { return onboarding_; }
    void modifyOnboarding(const std::function<void(Onboarding&)>& change) override {
        change(onboarding_);
        // Rises even when the change leaves the value as it was.
        ++onboardingNotices;
    }
    const FolderRelocationState& relocation() const override { return relocation_; }
    void modifyRelocation(const std::function<void(FolderRelocationState&)>& change) override {
        change(relocation_);
    }

    const std::optional<DownloadProgress<DemoDownloadPhase>>& demoProgress() const override { return demoProgress_; }
    void setDemoProgress(std::optional<DownloadProgress<DemoDownloadPhase>> progress) override {
        demoProgress_ = progress;
    }
    const std::optional<DemoPlan>& demoRetry() const override { return demoRetry_; }
    void setDemoRetry(std::optional<DemoPlan> plan) override { demoRetry_ = std::move(plan); }
    DemoMachinery& demoMachinery() override { return demo; }
    DemoSequencer& sequencer() override { return sequencerStub; }

    // ---- Helpers ----------------------------------------------------------

    void loadRecords() {
        // Cleared before the store check, so a host without a store ends with no rows rather than
        // old ones.
        records.clear();
        if (!services_.store) return;
        for (auto& record : services_.store->sampleQuery().loadSamples()) records.emplace(record.id, std::move(record));
    }
    // Records the folder's files as they are now (missing ones marked so).
    void syncFolder(std::int64_t rootID, const std::vector<std::string>& present) {
        std::vector<ScannedFile> scanned;
        // Every file gets the same values besides its name, so two syncs of one folder differ just
        // in which names are present.
        for (const auto& name : present) scanned.push_back(ScannedFile{name, 4, 1.0, std::nullopt});
        // No volumes are passed and the callback answers nullopt for every path, so the drives of
        // the machine running the test play no part.
        store()->folderSync().sync(rootID, scanned, {}, VolumeLocator::fromVolumes({}),
                     [](const std::string&) { return std::nullopt; });
        loadRecords();
    }
    // Gives 0 when no record has the path. If two roots hold the same relative path, the lowest id
    // wins.
    std::int64_t idOf(const std::string& relPath) const {
        for (const auto& [id, record] : records)
            if (record.relPath == relPath) return id;
        return 0;
    }
    // Runs what background work posts until `done` holds; false after
    // twenty seconds.
    template <class Done>
    bool runUntil(Done done) {
        const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give) {
            // Posted work runs before the check, so `done` sees its effects in the same round and
            // on the same thread.
            queue_.runPending();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    // Runs what background work posts until nothing more arrives for a while.
    void settle(int quietMilliseconds = 100) {
        // Counts empty rounds in a row: with 100, work arriving after 99 quiet rounds starts the
        // count again. There is no deadline, and a background job silent for longer than the
        // window is not waited for.
        for (int quiet = 0; quiet < quietMilliseconds;) {
            if (queue_.runPending() > 0) {
                quiet = 0;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++quiet;
            }
        }
    }

    // Declared first and so destroyed last: the folder outlives the store whose file lies in it.
    test::TempDir dir{"flows"};
    // Must stay above services_, whose constructor takes it.
    ManualMainQueue queue_;
    // Just the ownership matters, not the number: lifetime() hands out weak pointers that expire
    // with the host.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    AppServices services_;
    InMemoryPreferences preferences_;
    LibraryState library_;
    SelectionState selection_;
    IndexingState indexing_;
    Onboarding onboarding_;
    FolderRelocationState relocation_;
    std::optional<DownloadProgress<DemoDownloadPhase>> demoProgress_;
    std::optional<DemoPlan> demoRetry_;
    RecordingDemoMachinery demo;
    RecordingDemoSequencer sequencerStub;
    SampleTable samples_;
    std::vector<TaskHandle> heldTasks;
    std::vector<std::string> recordedSteps;

    std::vector<RootRecord> roots_;
    std::map<std::int64_t, SampleRecord> records;
    std::unordered_set<std::int64_t> unavailable;
    std::set<std::int64_t> driveSamples;
    bool frozen = false;
    bool devices = false;

    RecordingAppPlatform platform_;  // its panels and their answers; activating it retries watching
    int rootAssignments = 0;
    std::vector<IndexingSchedule::Scan> scans;
    std::vector<bool> reloads;
    int collectionReloads = 0;
    std::vector<std::string> analysisLoads;
    std::vector<std::string> analysisReloads;
    int focusClears = 0;
    int allSamplesSelections = 0;
    std::map<std::string, std::vector<std::int64_t>> categories;
    std::vector<double> tempos;
    int contributionPrompts = 0;
    std::string statusMessage;
    std::vector<std::string> statusChanges;
    std::optional<std::string> errorMessage;
    // Empty while errorMessage is set means the failure came without an exception.
    std::optional<std::string> errorDetail;
    std::optional<SampleRemovalRequest> sampleRemoval;
    int sampleRemovalNotices = 0;
    int onboardingNotices = 0;
};

}  // namespace velk::test
