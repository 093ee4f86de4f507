#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/Library/Filtering/LibraryPhase.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/Signal.hpp"
#include "VelkCore/Support/State/UndoList.hpp"
#include "VelkStudio/Coordination/UndoStep.hpp"

namespace velk {

class AppPlatform;
class AppServices;
class DrumMachine;
class LibraryColumns;
class LibraryState;
class MainQueue;
class Preferences;
class SamplePlayerControls;
struct AnalysisSnapshot;
struct LibraryCounts;
struct LibraryEdit;
struct LibraryInputs;
struct LibraryPlacesInput;
struct LibraryView;
struct LibraryViewMemo;
struct IDRowMap;
struct LibraryCache;
struct LibrarySnapshot;
struct SampleRecord;

// The plug-in catalogue reader start-up asks for; the effects subsystem
// provides the real one.
class EffectsWorkbench {
public:
    virtual ~EffectsWorkbench() = default;
    // Cancels a read that is running and starts again.
    virtual void readCatalog(bool reusingSaved) = 0;
    // The output volume of the effects preview, 0...1.
    virtual void setVolume(float volume) = 0;
    // A screenshot or performance run: any of the variables present, even empty.
    static bool isSnapshotOrPerfRun();
};

// Records catalogue reads until the effects subsystem exists.
class RecordingEffectsWorkbench final : public EffectsWorkbench {
public:
    void readCatalog(bool reusingSaved) override { reads.push_back(reusingSaved); }
    void setVolume(float volume) override { volumes.push_back(volume); }
    std::vector<bool> reads;
    std::vector<float> volumes;
};

// The application's coordinator on the main queue. Making it opens
// nothing; bootstrap() opens the library off the main thread and publishes
// its first list.
class AppModel : public std::enable_shared_from_this<AppModel> {
public:
    struct Options {
        // The data folder holding "library.sqlite"; none: the user's.
        std::optional<std::filesystem::path> dataFolder;
        std::shared_ptr<EffectsWorkbench> effects;
        // The desktop; none: a recording stand-in (tests, tools).
        std::shared_ptr<AppPlatform> platform;
        // The user's settings; none: settings kept in memory for this run.
        std::shared_ptr<Preferences> preferences;
        // none: recording stand-ins until playback and the sequencer exist.
        std::shared_ptr<SamplePlayerControls> player;
        std::shared_ptr<DrumMachine> drumMachine;
        // The process arguments after the program's name; opening reads
        // "--add-folder PATH" from them.
        std::vector<std::string> arguments;
    };

    static std::shared_ptr<AppModel> make(MainQueue& queue, Options options = {});
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    AppServices& services() { return *services_; }
    LibraryCache& cache() { return *cache_; }
    LibraryState& library() { return *library_; }
    const LibraryPhase& phase() const { return phase_; }
    EffectsWorkbench& effects() { return *effects_; }
    AppPlatform& platform() { return *platform_; }
    Preferences& preferences() { return *preferences_; }
    SamplePlayerControls& player() { return *player_; }
    DrumMachine* drumMachine() { return drumMachine_.get(); }

    // Settings keys the model keeps itself.
    static constexpr std::string_view volumeKey = "drum.volume";
    static constexpr std::string_view exportManualOnlyKey = "developer.exportManualOnly";
    static constexpr std::string_view contributionKey = "contribution.enabled";
    // The stored output volume: 0.9 when absent, not a number or not
    // finite; clamped to 0...1.
    static float savedVolume(const Preferences& preferences);

    // Output volume of the player, the effects preview and the drum machine.
    // Every assignment reaches all three and is stored, equal or not.
    float volume() const { return volume_.get(); }
    void setVolume(float volume);
    bool exportManualLabelsOnly() const { return exportManualLabelsOnly_.get(); }
    void setExportManualLabelsOnly(bool manualOnly);
    bool contributionEnabled() const { return contributionEnabled_.get(); }
    void setContributionEnabled(bool enabled);
    // The project's musical settings: every assignment is stored; a changed
    // tempo reaches the drum machine (120 without one).
    const ProjectSettings& project() const { return project_.get(); }
    void setProject(ProjectSettings project);
    // Writes `project` to the settings.
    void saveProjectSettings();

    // The added folders; watching restarts only when their paths change.
    const std::vector<RootRecord>& roots() const { return roots_.get(); }
    void setRoots(std::vector<RootRecord> roots);
    std::int64_t failedCount() const { return failedCount_.get(); }
    void setFailedCount(std::int64_t count) { failedCount_.set(count); }

    // The status line's last outcome, and the error alert's sentence and
    // technical detail. A different sentence (or none) drops the detail.
    const std::string& statusMessage() const { return statusMessage_.get(); }
    void setStatusMessage(std::string message) { statusMessage_.set(std::move(message)); }
    const std::optional<std::string>& errorMessage() const { return errorMessage_.get(); }
    void setErrorMessage(std::optional<std::string> message);
    const std::optional<std::string>& errorDetail() const { return errorDetail_.get(); }
    void setErrorDetail(std::optional<std::string> detail) { errorDetail_.set(std::move(detail)); }

    // A thrown error under a user sentence: logged, shown, and its detail
    // built from the error and the recent log (paths and file names
    // redacted).
    void show(const std::exception& error, const std::string& message);
    // A failure without an error worth showing: the sentence, no detail.
    void showFailure(const std::string& sentence);
    // Put the redacted diagnostics, or the current error's detail redacted
    // with the user's names, on the clipboard; the outcome arrives later in
    // the status line or the error alert.
    void copyDiagnostics();
    void copyErrorDetails();
    // A screenshot or fuzz run: TESSMERE_SNAPSHOT present (even empty), or
    // TESSMERE_FUZZ exactly "1".
    static bool isSnapshotRun();

    // The record at a list position; none outside the list.
    std::optional<SampleRecord> visibleSample(std::int64_t position) const;
    // Each listed sample's position in the list, by id.
    IDRowMap visiblePositions() const;
    // The listed rows as bits over the filter columns; built once per change.
    const BitSet& visibleRowSet();

    // Incremented whenever a new list is published or the list switches
    // between the library and the places views.
    std::int64_t listViewRevision() const { return listViewRevision_.get(); }

    // How often folder watching restarted, the sharing eligibility was asked
    // for and the places list was rebuilt, and which analysis snapshots were
    // asked for: the watcher, label sharing, the places map and the analysis
    // loader fill these in.
    int watcherRestarts() const { return watcherRestarts_; }
    int eligibilityRefreshes() const { return eligibilityRefreshes_; }
    int placesRefilters() const { return placesRefilters_; }
    const std::vector<std::string>& analysisLoads() const { return analysisLoads_; }

    // Each observable field by name, for observers that name what changed.
    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const;

    // Opens the library unless an open holds the claim or it is open.
    void bootstrap();
    // The main window's start-up steps once it has been drawn (or waited
    // for long enough): open the library when none is open, then start the
    // background services.
    void mainWindowReady();

    // The list the table shows: snapshot rows in display order.
    const LibrarySnapshot* snapshot() const { return snapshot_.get(); }
    const std::vector<std::int32_t>& visibleRows() const { return visibleRows_.get(); }
    // Drops the cached row set when the rows change.
    void setVisibleRows(std::vector<std::int32_t> rows);
    const SampleRecord& recordAt(std::int32_t row) const;
    // "1,234 samples" or "12 of 1,234 samples".
    std::string statusLine() const;
    // Emitted on the main queue each time a new list is published.
    Signal<> listChanged;
    // Emitted once the library could not be opened, with the reason.
    Signal<const std::string&> openFailed;

    // How often the library was opened and the start-up steps ran.
    int libraryOpens() const { return libraryOpens_; }
    int updateCheckStarts() const { return updateCheckStarts_; }
    int crashReportStarts() const { return crashReportStarts_; }


    // ---- Opening, snapshots, the visible list, record edits and undo -------
    // AppModelOpening.cpp, AppModelSnapshots.cpp, AppModelListing.cpp,
    // AppModelEdits.cpp, AppModelUndo.cpp.

    // A build's result on its way back to the main queue: the snapshot, or
    // the error's sentence.
    struct SnapshotOutcome {
        std::shared_ptr<LibrarySnapshot> snapshot;
        std::optional<std::string> message;
    };
    struct CategoryChange {
        std::int64_t id = 0;
        std::optional<std::string> category;  // none: the automatic category
        bool operator==(const CategoryChange&) const = default;
    };
    struct MoodsChange {
        std::int64_t id = 0;
        std::optional<std::vector<std::string>> moods;  // none: the detected moods
        bool operator==(const MoodsChange&) const = default;
    };

    // The range of the map's group count; a stored count outside it (the
    // library file may come from a restore) is clamped into it.
    static constexpr int minClusterCount = 2;
    static constexpr int maxClusterCount = 24;
    // The stored "cluster_k" text as a group count: a base-10 whole number
    // with an optional sign, clamped; none for anything else.
    static std::optional<int> storedClusterCount(const std::optional<std::string>& text);
    // The argument after the first "--add-folder"; none without one or when
    // it is the last argument.
    static std::optional<std::string> addFolderArgument(const std::vector<std::string>& arguments);

    // True exactly once per successful opening: when the first snapshot
    // completes the open claim.
    bool endOpenWithFirstSnapshot();
    // Loads the stored analysis off the main queue; only the newest load for
    // the same open store is installed.
    void loadAnalysisSnapshotAsync(const std::string& modelVersion);

    // Asks for a new snapshot; at most one build runs, and requests made
    // meanwhile collapse into one. Nothing without an open store.
    void reloadSamples(bool refreshing);
    void startSnapshot(std::int64_t generation);
    void finishSnapshot(std::int64_t generation, std::int64_t version, SnapshotOutcome outcome);
    // Installs a snapshot in one step and refilters.
    void applySnapshot(LibrarySnapshot snapshot);

    // Rebuilds the views from the current inputs (through their memos) and
    // publishes them. Nothing while a text search waits for its scores.
    void refilter();
    void refilterLibrary();
    void refilterPlaces();
    // What an in-memory record edit forces on the lists, counts and order.
    void apply(const LibraryEdit& edit);
    // Sorts every row for the current sort in the background.
    void requestOrder();
    // The full inputs of the library view.
    LibraryInputs libraryInputs() const;
    void selectVisibleRows();
    // The position of a sample in the list; none when it is not listed.
    std::optional<std::int64_t> visibleRowPosition(std::int64_t id);
    // The map points to draw; none: all of them.
    std::optional<BitSet> mapMask(const AnalysisSnapshot& analysis);

    // Replaces one in-memory record through `change` and refreshes what
    // derives from its row. Writes nothing and records no step.
    void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change);
    // Database first, then memory, then one publication; false (and nothing
    // changed in memory) without a store, for an empty list or when the
    // write fails, which is shown.
    bool setHidden(const std::vector<std::int64_t>& ids, bool hidden);
    bool applyCategories(const std::vector<CategoryChange>& changes);
    bool applyMoods(const std::vector<MoodsChange>& changes);

    // The undoable edit every library action shares: for the held ids,
    // `before` and `after` values; the pairs that differ are applied through
    // `applying` and recorded as one step named by `name` (given how many
    // samples changed), whose undo and redo apply the before and after lists.
    template <class Value>
    using ChangeList = std::vector<std::pair<std::int64_t, Value>>;
    template <class Value>
    bool editWithUndo(const std::vector<std::int64_t>& ids, const std::function<Value(const SampleRecord&)>& before,
                      const std::function<Value(const SampleRecord&)>& after,
                      std::function<bool(AppModel&, const ChangeList<Value>&)> applying,
                      const std::function<std::string(std::int64_t count)>& name);
    // "Hide 2 samples": the step names' count phrase.
    static std::string samplesPhrase(std::int64_t count);

    // The undo history: each record empties the redo list and keeps the
    // newest 100 steps; undo and redo close an open sequencer gesture first
    // and notify even when there is nothing to take.
    void record(UndoStep step);
    void undoLastEdit();
    void redoLastEdit();

    // Calls into subsystems that are not built yet, by name, in order.
    const std::vector<std::string>& deferredCalls() const { return deferredCalls_; }

private:
    AppModel(MainQueue& queue, Options options);
    void publish();
    void inputsChanged();
    void restartWatcher() { ++watcherRestarts_; }
    void viewModeSwitch(ViewMode from, ViewMode to);
    void refreshContributionEligibility() { ++eligibilityRefreshes_; }
    const LibraryColumns& filterColumns() const;
    void finishCopy(const std::string& text, const std::string& copiedMessage);

    MainQueue& queue_;
    std::filesystem::path dataFolder_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<LibraryCache> cache_;
    std::unique_ptr<LibraryState> library_;
    std::shared_ptr<EffectsWorkbench> effects_;
    std::shared_ptr<AppPlatform> platform_;
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<SamplePlayerControls> player_;
    std::shared_ptr<DrumMachine> drumMachine_;
    LibraryPhase phase_;
    std::shared_ptr<const LibrarySnapshot> snapshot_;
    std::vector<std::int32_t> order_;
    Observed<std::vector<std::int32_t>> visibleRows_;
    Observed<std::vector<RootRecord>> roots_;
    Observed<std::int64_t> failedCount_;
    Observed<float> volume_;
    Observed<ProjectSettings> project_;
    Observed<bool> exportManualLabelsOnly_;
    Observed<bool> contributionEnabled_;
    Observed<std::string> statusMessage_;
    Observed<std::optional<std::string>> errorMessage_;
    Observed<std::optional<std::string>> errorDetail_;
    Observed<std::int64_t> listViewRevision_;
    int watcherRestarts_ = 0;
    int placesRefilters_ = 0;
    std::vector<std::string> analysisLoads_;
    int eligibilityRefreshes_ = 0;
    int libraryOpens_ = 0;
    int updateCheckStarts_ = 0;
    int crashReportStarts_ = 0;

    // ---- Opening, snapshots, the visible list, record edits and undo -------
    struct OpenedLibrary;
    void openLibrary();
    void finishOpening(std::shared_ptr<OpenedLibrary> opened, std::optional<std::string> problem);
    void addFolderFromArguments();
    void registerTerminateObservers();
    void publish(LibraryView library, LibraryView places);
    const LibraryView& buildView(LibraryViewMemo& memo, const LibraryInputs& inputs, const LibraryPlacesInput* places);
    LibraryInputs rebuildInputs() const;
    BitSet baseRows(const LibraryInputs& inputs) const;
    const LibraryCounts& currentCounts();
    void refreshVisibleFolderTree();
    std::vector<std::string> keptFolderIDs() const;
    void pruneMapSelection();
    std::vector<std::int64_t> selectedIDsOf(const std::vector<std::int32_t>& rows) const;
    void deferred(std::string name) { deferredCalls_.push_back(std::move(name)); }
    std::vector<std::string> deferredCalls_;
};

}  // namespace velk
