#pragma once

// The model packs' coordinator over a host double: the real model state, a
// manual main queue, a models folder of the test's own and a scripted pack
// source whose installs can be held open until the test lets them go.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksHost.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"

namespace velk::test {

// How a scripted install ends.
enum class InstallScript { installs, fails, waitsForRelease };

class ScriptedPackSource final : public ModelPackSource {
public:
    explicit ScriptedPackSource(std::filesystem::path models) : models_(std::move(models)) {}

    ModelManifest fetchManifest(const CancelToken* cancel) override;
    void install(const ModelPack& pack, const ModelManifest::Entry& entry, const Progress& progress,
                 const CancelToken* cancel) override;
    ModelStore store() override;
    // A scripted partial removal deletes the first file and keeps the rest.
    void remove(const ModelPack& pack) override;
    bool removalLeavesFiles = false;
    // Places one of a pack's files at its path; a stand-in file or folder
    // when unset. Set before the install starts.
    std::function<void(const std::filesystem::path&)> placing;
    // Holds every removal until release(), which counts as holding.
    void holdRemovals();
    // Puts the pack's files into the models folder as a user copies them
    // there by hand: no download and no record of a version.
    void copyIn(const ModelPack& pack);

    // The list to answer, or the error to throw.
    void answer(ModelManifest manifest);
    void refuse(std::function<void()> thrower);
    // Holds every fetch until release().
    void holdFetches();
    void script(const std::string& pack, InstallScript script);
    void release();
    int fetches() const;
    std::vector<std::string> started() const;
    // Whether an install is waiting for release().
    bool isHolding() const;

private:
    std::filesystem::path models_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::optional<ModelManifest> manifest_;
    std::function<void()> refusal_;
    bool holdFetches_ = false;
    bool holdRemovals_ = false;
    bool released_ = false;
    int holding_ = 0;
    int fetches_ = 0;
    std::map<std::string, InstallScript> scripts_;
    std::vector<std::string> started_;
};

class ModelPacksTestHost final : public ModelPacksHost {
public:
    ModelPacksTestHost();
    ~ModelPacksTestHost() override;

    std::weak_ptr<void> lifetime() override { return life_; }
    MainQueue& queue() override { return queue_; }
    AppPlatform& platform() override { return platform_; }
    Preferences& preferences() override { return preferences_; }
    LibraryStore* store() override { return nullptr; }
    LibraryState& library() override { return library_; }
    SelectionState& selectionState() override { return selection_; }
    const SampleTable& samples() const override { return samples_; }
    std::optional<std::int64_t> selectedID() const override { return std::nullopt; }
    void holdStoreTask(TaskHandle) override {}
    void record(UndoStep) override {}
    void show(const std::exception& error, const std::string& sentence) override {
        errors.push_back(sentence);
        errorDetail = error.what();
    }
    void showFailure(const std::string& sentence) override {
        errors.push_back(sentence);
        errorDetail.reset();
    }
    void setStatusMessage(std::string text) override { statusLines.push_back(std::move(text)); }

    ModelState& modelState() override { return state_; }
    std::shared_ptr<ModelPackSource> packSource() override {
        return otherSource ? otherSource : std::shared_ptr<ModelPackSource>(source);
    }
    std::set<std::string>& shownModelProblems() override { return shown_; }
    bool indexingIdleOrListening() const override { return !indexingBusy; }
    void startIndexingAll() override { ++fullScans; }
    bool hasRoots() const override { return roots; }
    void speciesChanged() override { ++speciesChanges; }
    bool isWelcomeOpen() const override { return welcomeOpen; }
    bool isSnapshotRun() const override { return snapshotRun; }
    std::string searchText() const override { return search; }
    bool isExampleSearch() const override { return exampleSearch; }
    bool listeningModelOfferVisible() const override { return offerVisible; }
    void setListeningModelOfferVisible(bool visible) override { offerVisible = visible; }
    bool forgetTextEncoderFailure() override {
        ++textEncoderForgets;
        return textEncoderFailed;
    }

    // Runs the queue until `done` holds, the pool's work landing between
    // turns; false once the program's other threads have stalled for 20 s.
    bool pumpUntil(const std::function<bool()>& done);
    ModelPacksCoordinator& packs() { return *packs_; }

    TempDir dir{"modelpacks"};
    ScopedEnv modelsFolder;
    ManualMainQueue queue_;
    RecordingAppPlatform platform_;
    InMemoryPreferences preferences_;
    std::shared_ptr<ScriptedPackSource> source;
    // A source of another kind over the same models folder, in place of `source`.
    std::shared_ptr<ModelPackSource> otherSource;

    std::vector<std::string> errors;
    std::optional<std::string> errorDetail;
    std::vector<std::string> statusLines;
    bool indexingBusy = false;
    bool roots = false;
    bool welcomeOpen = false;
    bool snapshotRun = false;
    bool exampleSearch = false;
    bool offerVisible = false;
    std::string search;
    int fullScans = 0;
    // What forgetTextEncoderFailure() answers, and how often it was asked.
    bool textEncoderFailed = false;
    int textEncoderForgets = 0;
    int speciesChanges = 0;

private:
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    LibraryState library_;
    SelectionState selection_;
    SampleTable samples_;
    ModelState state_;
    std::set<std::string> shown_;
    std::unique_ptr<ModelPacksCoordinator> packs_;
};

// A list entry for a catalogue pack.
ModelManifest::Entry entryFor(const std::string& pack, std::int64_t size = 1000, std::string version = "1");
ModelManifest listOf(std::vector<ModelManifest::Entry> entries);
const ModelPack& catalogPack(const std::string& id);

}  // namespace velk::test
