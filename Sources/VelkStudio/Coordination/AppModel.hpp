#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/PoolOutline.hpp"
#include "VelkCore/Features/Library/Duplicates/DuplicateSearch.hpp"
#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryPhase.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryView.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/Library/Sidebar/FolderNode.hpp"
#include "VelkCore/Features/Library/Library/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Features/Library/Library/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Join/JoinFlow.hpp"
#include "VelkCore/Features/Recording/Split/SplitFlow.hpp"
#include "VelkCore/Features/Recording/Split/SplitPreview.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Features/Music/Editor/EditorTag.hpp"
#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkCore/Features/Music/Effects/EffectsPlaybackPlan.hpp"
#include "VelkCore/Features/Music/Effects/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/Features/Search/Recording/RecordingPhase.hpp"
#include "VelkCore/Features/Search/SoundSearchState.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/FolderRelocationState.hpp"
#include "VelkCore/State/Library/MapRevision.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/Signal.hpp"
#include "VelkStudio/Coordination/Core/WildlifeOccurrenceReader.hpp"
#include "VelkCore/Support/State/UndoList.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/MainWindowValues.hpp"
#include "VelkStudio/Composition/MapColoring.hpp"
#include "VelkStudio/Composition/SampleMenuEntry.hpp"
#include "VelkStudio/Composition/WindowLayout.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Core/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/DemoMachinery.hpp"
#include "VelkStudio/Coordination/Core/EffectsPicture.hpp"
#include "VelkStudio/Coordination/Core/Onboarding.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/DeviceExportRequest.hpp"
#include "VelkStudio/Coordination/DropZoneFrames.hpp"
#include "VelkStudio/Coordination/EffectsWorkbench.hpp"
#include "VelkStudio/Coordination/LibraryRecords.hpp"

namespace velk {

class AppPlatform;
class AppServices;
class AudioInput;
class CrashReportState;
class DevicesState;
class DrumMachine;
class DrumState;
enum class SecondaryControlID : std::uint8_t;
class EditorState;
class EmbeddingProvider;
class ExampleSearcher;
class FieldState;
class JoinState;
class IndexingDriver;
class IndexingHost;
class IndexingState;
class IndexingWork;
class LibraryColumns;
class LibraryAnalyzer;
class LibraryState;
class LibraryStore;
class MainQueue;
class MapState;
class MelodyState;
class ModelState;
class NoiseReductionState;
class PlaybackStore;
class Preferences;
class RecordingDemoMachinery;
class RecordingDemoSequencer;
class SamplePlayerControls;
class SelectionState;
class SidebarNesting;
class SidebarState;
struct KeyContext;
struct KeyRoute;
struct SidebarMenuItem;
class SplitState;
class TextEmbedding;
struct AnalysisSnapshot;
struct AspectWeights;
struct ClusterRows;
struct LibraryEdit;
struct LoopExportRequest;
struct IDRowMap;
struct LibraryCache;
struct LibraryContainerInputs;
struct LibrarySnapshot;
struct SampleEdit;
struct MultiSelectionShown;

class AppModel;
struct DeviceDrive;
struct DriveSetUpRequest;
enum class DriveJob;

// The application's coordinator on the main queue. Making it touches only
// memory and the settings; bootstrap() opens the library off the main
// thread and publishes its first list.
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
        // The application's choice: controls made over the services' own
        // sample player, in place of `player`.
        std::function<std::shared_ptr<SamplePlayerControls>(SamplePlayer&)> playerOver;
        std::shared_ptr<DrumMachine> drumMachine;
        // The process arguments after the program's name; opening reads
        // "--add-folder PATH" from them.
        std::vector<std::string> arguments;
        // The background passes' work on an open library; none: the store's
        // own (scan, index, measure, classify, map). A factory that gives
        // none keeps the passes from running (tests of other concerns).
        std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)> indexingWork;
        // Seconds since 1970 for grabs and plays; none: the system clock.
        std::function<double()> now;
        // Makes the record button's input; none: the system's microphone,
        // opened on first use.
        std::function<std::unique_ptr<AudioInput>()> microphone;
        // Seconds on a steady clock for heard checks; none: the process's own.
        std::function<double()> uptime;
    };

    // A collection cover already drawn; it counts only while `updated`
    // equals the collection's cover update time.
    struct CachedCoverThumbnail {
        double updated = 0;
        std::shared_ptr<const CoverImage> image;
    };

    // Makes the model and wires its callbacks; every callback holds the
    // model weakly and does nothing once it is gone.
    static std::shared_ptr<AppModel> make(MainQueue& queue, Options options = {});
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Long-lived services and state objects, made once and never replaced.
    AppServices& services() { return *services_; }
    LibraryCache& cache() { return *cache_; }
    ModelState& modelState() { return *modelState_; }
    NoiseReductionState& noise() { return *noise_; }
    CrashReportState& crashReports() { return *crashReports_; }
    DrumState& drums() { return *drums_; }
    EditorState& editorState() { return *editorState_; }
    MelodyState& melodyState() { return *melodyState_; }
    FieldState& fieldState() { return *fieldState_; }
    SidebarState& sidebar() { return *sidebar_; }
    DevicesState& devices() { return *devices_; }
    LibraryState& libraryState() { return *library_; }
    LibraryState& library() { return *library_; }
    SelectionState& selectionState() { return *selectionState_; }
    PlaybackStore& playbackStore() { return *playbackStore_; }
    MapState& map() { return *map_; }
    IndexingState& indexingState() { return *indexingState_; }
    CollectionsState& collections() { return *collections_; }
    EffectsWorkbench& effects() { return *effects_; }
    AppPlatform& platform() { return *platform_; }
    Preferences& preferences() { return *preferences_; }
    SamplePlayerControls& player() { return *player_; }
    DrumMachine* drumMachine() { return drumMachine_.get(); }

    // The model and its state objects for the windows.
    AppEnvironment environment();

    // Settings keys the model keeps itself.
    static constexpr std::string_view volumeKey = "drum.volume";
    static constexpr std::string_view exportManualOnlyKey = "developer.exportManualOnly";
    static constexpr std::string_view contributionKey = "contribution.enabled";
    // The stored output volume: 0.9 when absent, not a number or not
    // finite; clamped to 0...1.
    static float savedVolume(const Preferences& preferences);

    // ---- Observable state. Setters that compare notify only on change;
    // the others (values without equality) notify on every assignment.

    // Library data.
    const std::vector<RootRecord>& roots() const { return roots_.get(); }
    const SampleTable& sampleByID() const { return sampleByID_.get(); }
    void setSampleByID(SampleTable value) { sampleByID_.set(std::move(value)); }
    const std::vector<std::int32_t>& visibleRows() const { return visibleRows_.get(); }
    const LibraryView& libraryView() const { return libraryView_.get(); }
    void setLibraryView(LibraryView value) { libraryView_.set(std::move(value)); }
    const LibraryView& placesView() const { return placesView_.get(); }
    void setPlacesView(LibraryView value) { placesView_.set(std::move(value)); }
    std::int64_t listViewRevision() const { return listViewRevision_.get(); }
    const LibraryPhase& libraryPhase() const { return libraryPhase_.get(); }
    void setLibraryPhase(LibraryPhase value) { libraryPhase_.set(std::move(value)); }
    std::int64_t recordChangeRevision() const { return recordChangeRevision_.get(); }
    std::int64_t joinedLinksRevision() const { return joinedLinksRevision_.get(); }
    const std::vector<FolderNode>& folderTree() const { return folderTree_.get(); }
    void setFolderTree(std::vector<FolderNode> value) { folderTree_.set(std::move(value)); }
    const std::vector<FolderNode>& visibleFolderTree() const { return visibleFolderTree_.get(); }
    void setVisibleFolderTree(std::vector<FolderNode> value) { visibleFolderTree_.set(std::move(value)); }
    const std::set<std::int64_t>& unavailableRootIDs() const { return unavailableRootIDs_.get(); }
    void setUnavailableRootIDs(std::set<std::int64_t> value) { unavailableRootIDs_.set(std::move(value)); }
    std::int64_t failedCount() const { return failedCount_.get(); }
    void setFailedCount(std::int64_t value) { failedCount_.set(value); }
    const std::unordered_map<std::int64_t, GeoPoint>& locations() const { return locations_.get(); }
    void setLocations(std::unordered_map<std::int64_t, GeoPoint> value) { locations_.set(std::move(value)); }
    const std::map<std::int64_t, std::string>& cueSyncIssues() const { return cueSyncIssues_.get(); }
    void setCueSyncIssues(std::map<std::int64_t, std::string> value) { cueSyncIssues_.set(std::move(value)); }
    const std::shared_ptr<const AnalysisSnapshot>& snapshot() const { return snapshot_.get(); }
    void setSnapshot(std::shared_ptr<const AnalysisSnapshot> value) { snapshot_.set(std::move(value)); }
    const std::shared_ptr<const ClusterRows>& clusterRows() const { return clusterRows_.get(); }
    void setClusterRows(std::shared_ptr<const ClusterRows> value) { clusterRows_.set(std::move(value)); }
    // Search, map and similar sounds.
    const SoundSearchState& soundSearchState() const { return soundSearchState_.get(); }
    void setSoundSearchState(SoundSearchState value) { soundSearchState_.set(std::move(value)); }
    const std::unordered_map<std::int64_t, SegmentMatch>& soundSegments() const { return soundSegments_.get(); }
    void setSoundSegments(std::unordered_map<std::int64_t, SegmentMatch> value) { soundSegments_.set(std::move(value)); }
    const std::vector<SimilarResult>& similar() const { return similar_.get(); }
    void setSimilar(std::vector<SimilarResult> value) { similar_.set(std::move(value)); }
    const std::vector<std::int64_t>& similarRows() const { return similarRows_.get(); }
    void setSimilarRows(std::vector<std::int64_t> value) { similarRows_.set(std::move(value)); }
    const MapRevision& mapRevision() const { return mapRevision_.get(); }
    void setMapRevision(MapRevision value) { mapRevision_.set(std::move(value)); }
    std::int64_t clusterCount() const { return clusterCount_.get(); }
    void setClusterCount(std::int64_t value) { clusterCount_.set(value); }
    const std::vector<ClusterInfo>& clusterInfo() const { return clusterInfo_.get(); }
    void setClusterInfo(std::vector<ClusterInfo> value) { clusterInfo_.set(std::move(value)); }
    const std::optional<MapColoring>& mapColoring() const { return mapColoring_.get(); }
    void setMapColoring(std::optional<MapColoring> value) { mapColoring_.set(std::move(value)); }
    bool mapFiltered() const { return mapFiltered_.get(); }
    void setMapFiltered(bool value) { mapFiltered_.set(value); }
    std::int64_t mapVisibleCount() const { return mapVisibleCount_.get(); }
    void setMapVisibleCount(std::int64_t value) { mapVisibleCount_.set(value); }
    // Playback, pointer and layout.
    const PlaybackState& playback() const { return playback_.get(); }
    void setPlayback(PlaybackState value) { playback_.set(std::move(value)); }
    bool autoplay() const { return autoplay_.get(); }
    void setAutoplay(bool value) { autoplay_.set(value); }
    bool hoverPlay() const { return hoverPlay_.get(); }
    void setHoverPlay(bool value) { hoverPlay_.set(value); }
    std::optional<std::int64_t> hoverRow() const { return hoverRow_.get(); }
    void setHoverRow(std::optional<std::int64_t> value) { hoverRow_.set(value); }
    float volume() const { return volume_.get(); }
    const ProjectSettings& project() const { return project_.get(); }
    const DropZoneFrames& dropZones() const { return dropZones_.get(); }
    void setDropZones(DropZoneFrames value) { dropZones_.set(std::move(value)); }
    const std::optional<DropZone>& dropHover() const { return dropHover_.get(); }
    void setDropHover(std::optional<DropZone> value) { dropHover_.set(std::move(value)); }
    const InspectorLayout& inspectorLayout() const { return inspectorLayout_.get(); }
    void setInspectorLayout(InspectorLayout value) { inspectorLayout_.set(std::move(value)); }
    // Flows, sheets and long jobs.
    const FolderRelocationState& relocation() const { return relocation_.get(); }
    void setRelocation(FolderRelocationState value) { relocation_.set(std::move(value)); }
    const std::optional<RootRemovalRequest>& rootRemoval() const { return rootRemoval_.get(); }
    void setRootRemoval(std::optional<RootRemovalRequest> value) { rootRemoval_.set(std::move(value)); }
    const std::optional<SampleRemovalRequest>& sampleRemoval() const { return sampleRemoval_.get(); }
    void setSampleRemoval(std::optional<SampleRemovalRequest> value) { sampleRemoval_.set(std::move(value)); }
    const Onboarding& onboarding() const { return onboarding_.get(); }
    void setOnboarding(Onboarding value) { onboarding_.set(std::move(value)); }
    bool listeningModelOfferVisible() const { return listeningModelOfferVisible_.get(); }
    void setListeningModelOfferVisible(bool value) { listeningModelOfferVisible_.set(value); }
    const std::optional<DownloadProgress<DemoDownloadPhase>>& demoProgress() const { return demoProgress_.get(); }
    void setDemoProgress(std::optional<DownloadProgress<DemoDownloadPhase>> value) { demoProgress_.set(std::move(value)); }
    const std::optional<DemoPlan>& demoRetry() const { return demoRetry_.get(); }
    void setDemoRetry(std::optional<DemoPlan> value) { demoRetry_.set(std::move(value)); }
    const UndoList<UndoStep>& undoList() const { return undoList_.get(); }
    void setUndoList(UndoList<UndoStep> value) { undoList_.set(std::move(value)); }
    const RecordingPhase& recording() const { return recording_.get(); }
    void setRecording(RecordingPhase value) { recording_.set(std::move(value)); }
    const std::map<std::int64_t, CachedCoverThumbnail>& coverThumbnails() const { return coverThumbnails_.get(); }
    void setCoverThumbnails(std::map<std::int64_t, CachedCoverThumbnail> value) { coverThumbnails_.set(std::move(value)); }
    const DuplicateSearch& duplicateSearch() const { return duplicateSearch_.get(); }
    void setDuplicateSearch(DuplicateSearch value) { duplicateSearch_.set(std::move(value)); }
    bool showDuplicates() const { return showDuplicates_.get(); }
    void setShowDuplicates(bool value) { showDuplicates_.set(value); }
    bool showKit() const { return showKit_.get(); }
    void setShowKit(bool value) { showKit_.set(value); }
    bool showExport() const { return showExport_.get(); }
    void setShowExport(bool value) { showExport_.set(value); }
    const std::optional<std::vector<std::int64_t>>& exportIDs() const { return exportIDs_.get(); }
    void setExportIDs(std::optional<std::vector<std::int64_t>> value) { exportIDs_.set(std::move(value)); }
    bool loopExportRunning() const { return loopExportRunning_.get(); }
    void setLoopExportRunning(bool value) { loopExportRunning_.set(value); }
    const UpdateActivity& updateActivity() const { return updateActivity_.get(); }
    void setUpdateActivity(UpdateActivity value) { updateActivity_.set(std::move(value)); }
    bool isBackingUpLibrary() const { return isBackingUpLibrary_.get(); }
    void setIsBackingUpLibrary(bool value) { isBackingUpLibrary_.set(value); }
    bool isLibraryFrozen() const { return isLibraryFrozen_.get(); }
    void setIsLibraryFrozen(bool value) { isLibraryFrozen_.set(value); }
    const std::string& patternSaveProblem() const { return patternSaveProblem_.get(); }
    void setPatternSaveProblem(std::string value) { patternSaveProblem_.set(std::move(value)); }
    // Training export and sharing of labels.
    bool exportManualLabelsOnly() const { return exportManualLabelsOnly_.get(); }
    bool trainingExportRunning() const { return trainingExportRunning_.get(); }
    void setTrainingExportRunning(bool value) { trainingExportRunning_.set(value); }
    const std::optional<TrainingExportResult>& trainingExportResult() const { return trainingExportResult_.get(); }
    void setTrainingExportResult(std::optional<TrainingExportResult> value) { trainingExportResult_.set(std::move(value)); }
    bool contributionEnabled() const { return contributionEnabled_.get(); }
    bool contributionRunning() const { return contributionRunning_.get(); }
    void setContributionRunning(bool value) { contributionRunning_.set(value); }
    const std::optional<ContributionResult>& contributionResult() const { return contributionResult_.get(); }
    void setContributionResult(std::optional<ContributionResult> value) { contributionResult_.set(std::move(value)); }
    std::int64_t contributionEligibleCount() const { return contributionEligibleCount_.get(); }
    void setContributionEligibleCount(std::int64_t value) { contributionEligibleCount_.set(value); }
    bool showContributionPrompt() const { return showContributionPrompt_.get(); }
    void setShowContributionPrompt(bool value) { showContributionPrompt_.set(value); }
    std::int64_t contributionPromptCount() const { return contributionPromptCount_.get(); }
    void setContributionPromptCount(std::int64_t value) { contributionPromptCount_.set(value); }
    // Messages.
    const std::string& statusMessage() const { return statusMessage_.get(); }
    void setStatusMessage(std::string value) { statusMessage_.set(std::move(value)); }
    const std::optional<std::string>& errorMessage() const { return errorMessage_.get(); }
    const std::optional<std::string>& errorDetail() const { return errorDetail_.get(); }
    void setErrorDetail(std::optional<std::string> value) { errorDetail_.set(std::move(value)); }
    // Side effects run after every assignment, notified or not.
    //
    // Watching restarts only when the folders' paths change (order counts).
    void setRoots(std::vector<RootRecord> roots);
    // Drops the cached row set when the rows change.
    void setVisibleRows(std::vector<std::int32_t> rows);
    // Output volume of the player, the effects preview and the drum machine.
    // Every assignment reaches all three and is stored, equal or not.
    void setVolume(float volume);
    // Every assignment is stored; a changed tempo reaches the drum machine
    // (120 without one).
    void setProject(ProjectSettings project);
    void setExportManualLabelsOnly(bool manualOnly);
    // Stored; switching it on asks how many samples could be shared.
    void setContributionEnabled(bool enabled);
    // A different sentence (or none) drops the detail.
    void setErrorMessage(std::optional<std::string> message);
    // Changes in place: observers are always told.
    void bumpListViewRevision();
    void bumpJoinedLinksRevision();
    template <class F>
    decltype(auto) modifyMapRevision(F&& change) {
        return mapRevision_.modify(std::forward<F>(change));
    }
    template <class F>
    decltype(auto) modifySampleByID(F&& change) {
        return sampleByID_.modify(std::forward<F>(change));
    }
    template <class F>
    decltype(auto) modifyUndoList(F&& change) {
        return undoList_.modify(std::forward<F>(change));
    }
    // Applies `change` to a copy of the phase and stores it: observers are
    // told only when it changed. Returns what `change` returns.
    template <class F>
    decltype(auto) changeLibraryPhase(F&& change) {
        LibraryPhase phase = libraryPhase_.untracked();
        if constexpr (std::is_void_v<std::invoke_result_t<F&, LibraryPhase&>>) {
            change(phase);
            libraryPhase_.set(phase);
        } else {
            auto result = change(phase);
            libraryPhase_.set(phase);
            return result;
        }
    }

    // Writes `project` to the settings.
    void saveProjectSettings();

    // ---- Derived values.

    // The list the current mode shows: the places view in Places, else the
    // library view; and its total.
    const LibraryView& listView() const;
    std::int64_t listTotal() const;
    // The library's own records, without those of connected drives.
    LibraryRecords libraryRecords() const;
    // The record at a list position; none outside the list.
    std::optional<SampleRecord> visibleSample(std::int64_t position) const;
    // Each listed sample's position in the list, by id.
    IDRowMap visiblePositions() const;
    // The listed rows as bits over the filter columns; built once per change.
    const BitSet& visibleRowSet();
    // The audio embedder of the embedding mode in use; none without one.
    std::shared_ptr<const EmbeddingProvider> embedder() const;
    // The welcome sheet is up. Writing true opens it; writing false moves an
    // open sheet to closing with no choice and leaves any other phase alone.
    // Either write notifies the observers of `onboarding`.
    bool showWelcome() const;
    void setShowWelcome(bool show);

    // ---- Operations.

    // Notes that a listed record changed, so the list redraws its row.
    void listedRecordChanged(std::int64_t sampleID);
    // The samples of the chosen pin on the places map: replaces the input
    // in place (no inputs callback) and rebuilds the places list, unless
    // equal.
    void setSelectedPlaceIDs(std::optional<std::vector<std::int64_t>> ids);
    // The library table's sort descriptors: the first one decides; an unknown
    // column or none does nothing; a new sort is set and its order asked for.
    void setSortOrder(const std::vector<SortDescriptor>& descriptors);

    // ---- The error road and diagnostics.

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

    // Each observable field by name, for observers that name what changed.
    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const;

    // ---- Operations other concerns build. Declared here because the
    // wiring, the side effects and the view-mode switch call them; until
    // their concerns land (AppModelPlaceholders.cpp) each only notes that it
    // was called, in `placeholderCalls()`, except where it says otherwise.

    // Rebuild and publish the lists (the visible-list builder): `refilter()`
    // and `refilterLibrary()` rebuild the library list from the installed
    // library snapshot, `selectVisibleRows()` shows the current mode's rows.
    void refilter();
    void refilterLibrary();
    void refilterPlaces();
    void requestOrder();
    void selectVisibleRows();
    // The sort a table's descriptors name; none without a descriptor or for
    // an unknown column.
    static std::optional<LibrarySortChoice> sortChoice(const std::vector<SortDescriptor>& descriptors);
    // Folder watching, label sharing, the analysis loader, sequencer
    // grooves, collection names, the sound map and similar sounds.
    void restartWatcher();
    void refreshContributionEligibility();
    void loadAnalysisSnapshotAsync(std::string modelVersion);
    void storeDrumGrooves();
    void suggestCollectionName(const CollectionsState::Seed& seed);
    void refreshMapColoring();
    void refreshMapLayout();
    void refreshMapLegend();
    void clusterInfoForCurrentFilter();
    void updateSimilar(std::int64_t sampleID);
    void showSimilar(std::int64_t sampleID);
    // Playback: the split preview's view of the player, and whether sound
    // goes through the effect chain now (the workbench answers).
    void splitPlayerStateChanged(const PlaybackState& state);
    bool usesEffects() const;
    // The latest placeholder calls (up to 1024), with the argument where one
    // is given ("loadAnalysisSnapshotAsync clap-2").
    const std::vector<std::string>& placeholderCalls() const { return placeholderCalls_; }
    // How often folder watching restarted, the sharing eligibility was asked
    // for and the places list was rebuilt, and which analysis snapshots were
    // asked for.
    int watcherRestarts() const;
    int eligibilityRefreshes() const;
    int placesRefilters() const;
    std::vector<std::string> analysisLoads() const;

    // ---- Start-up (opening the library builds these out).

    // Opens the library unless an open holds the claim or it is open.
    void bootstrap();
    // The main window's start-up steps once it has been drawn (or waited
    // for long enough): open the library when none is open, then start the
    // background services.
    void mainWindowReady();

    // A library snapshot was installed.
    bool hasLibrarySnapshot() const { return hasLibrarySnapshot_; }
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



    // ---- The focused sample, playback, cues and the map's colours ---------
    // AppModelFocus.cpp, AppModelPlayback.cpp, AppModelCues.cpp,
    // AppModelMapColours.cpp.

    // Focuses `id` (none: nothing) and brings the editor, the sweep, the
    // similar sounds and, with `play` and autoplay, the sound up to date.
    void select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection);
    // Rereads the focused sample's cues and repairs its record's cue count.
    void reloadCues();
    // The focused sample's frames per second (44100 when unknown), its
    // length in seconds, and a cue's position in seconds.
    double nativeRate() const;
    double selectedDuration() const;
    double seconds(const CuePoint& cue) const;
    // Seconds times a rate as a frame, halves away from zero; none when the
    // product is not finite or does not fit 64 bits.
    static std::optional<std::int64_t> roundedFrame(double seconds, double rate);

    // Every audition of a library sample.
    void playSample(const SampleRecord& record, double from, bool fullFile, bool countsAsPlay, double tailSeconds);
    void togglePlayback();
    void placeStartMarker(double seconds);
    void startPreview();
    // The map row under the pointer; rows outside the snapshot are ignored.
    void previewRow(std::optional<std::int64_t> row);
    // A drag of a sample out of the application began.
    void registerGrab(std::int64_t id);
    // The seconds that will sound when playing from `from`.
    double soundingSeconds(const SampleRecord& record, double from, bool fullFile) const;

    // Cues of the focused sample, each edit one undo step.
    void addCueAtMarker();
    std::optional<CuePoint> addCue(std::int64_t frame);
    void moveCue(std::int64_t id, double toSeconds);
    void renameCue(std::int64_t id, const std::optional<std::string>& label);
    void removeCue(std::int64_t id);
    void playCue(int number);
    void playCue(const CuePoint& cue);
    CueStorage cueStorage(std::int64_t id) const;
    std::optional<std::string> cueFileNote() const;
    void handleCueSync(const CueFileSync::Outcome& outcome);

    // The sound edit of the focused sample, and giving it a new one.
    SampleEdit selectedEdit() const;
    void setEdit(const SampleEdit& edit, bool audition);
    // The focused sample's clamped trim as a kept range; none without one
    // or when it keeps the whole sound without a fade-out.
    std::optional<SampleTrim> selectedTrim() const;
    // setTrim (below, with the trims) stores the edit as one undo step.

    // The user's sound tags of the focused recording and dismissed detected
    // spans, each change one undo step (AppModelTimelineTags.cpp).
    void reloadSoundTags(std::int64_t sampleID);
    void addSoundTag(std::int64_t sampleID, const std::string& sound, ClosedRange range);
    void moveSoundTag(const SoundTag& tag, ClosedRange range);
    void renameSoundTag(const SoundTag& tag, const std::string& name);
    void removeSoundTag(const SoundTag& tag);
    // The sound a new tag gets: the chosen one, else the recording's most
    // covered sound, when either may label a tag; else "Birds".
    std::string soundTagSound(std::int64_t sampleID);
    // The end of a drag on the tag timeline: a new tag or a resized one.
    void finishSoundTagDrag();
    // The tag rail: selecting a tag, keeping the selection among the tags
    // shown, and deleting a tag (a dismissal or a removal, by its kind).
    void selectEditorTag(const EditorTag& tag);
    void reconcileEditorTagSelection(const std::vector<EditorTag>& tags);
    void dismissEditorTag(const EditorTag& tag);
    void dismissSoundTimestamp(std::int64_t sampleID, const std::string& sound, TimeSpan span);
    void dismissSpeciesTimestamp(std::int64_t sampleID, const std::string& scientific, TimeSpan span);
    void playTag(const SoundTag& tag, std::int64_t sampleID);

    // The map: a selection of rows (outside rows are ignored), the spoken
    // summary and whether the focused sample is a shown dot.
    void selectOnMap(const std::vector<std::int64_t>& rows);
    std::string mapAccessibilitySummary();
    bool isSelectionOnMap();
    void refreshMapUnavailable();

    // ---- Opening, snapshots, the visible list, record edits and undo -------
    // AppModelOpening.cpp, AppModelSnapshots.cpp, AppModelListing.cpp,
    // AppModelEdits.cpp, AppModelUndo.cpp. (refilter(), refilterLibrary(),
    // refilterPlaces(), requestOrder(), selectVisibleRows() and
    // loadAnalysisSnapshotAsync() are declared with the operations above.)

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

    // The seed of the analyzer's random choices (projection, groups, layout).
    static constexpr std::uint64_t analyzerSeed = 42;
    // Cue edits are written into their files this long after the last one.
    static constexpr double cueSyncDelaySeconds = 0.8;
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

    // Asks for a new snapshot; at most one build runs, and requests made
    // meanwhile collapse into one. Nothing without an open store.
    void reloadSamples(bool refreshing);
    void startSnapshot(std::int64_t generation);
    void finishSnapshot(std::int64_t generation, std::int64_t version, SnapshotOutcome outcome);
    // Installs a snapshot in one step and refilters.
    void applySnapshot(LibrarySnapshot snapshot);

    // What an in-memory record edit forces on the lists, counts and order.
    void apply(const LibraryEdit& edit);
    // The full inputs of the library view.
    LibraryInputs libraryInputs() const;
    // The position of a sample in the list; none when it is not listed.
    std::optional<std::int64_t> visibleRowPosition(std::int64_t id);
    // The map points to draw; none: all of them.
    std::optional<BitSet> mapMask(const AnalysisSnapshot& analysis);
    // The sidebar ids of the selected folder and its ancestors ("3|",
    // "3|a/", "3|a/b/"), kept when the tree is narrowed to the listed rows.
    std::vector<std::string> keptFolderIDs() const;
    // A text search is on: text search is available and the text is not blank.
    bool soundSearchActive() const;
    // A text search waits for its scores; the list keeps its rows meanwhile.
    bool searchPending() const;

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
    // Instantiated for bool, optional text and optional lists of texts.
    template <class Value>
    using ChangeList = std::vector<std::pair<std::int64_t, Value>>;
    template <class Value>
    bool editWithUndo(const std::vector<std::int64_t>& ids, const std::function<Value(const SampleRecord&)>& before,
                      const std::function<Value(const SampleRecord&)>& after,
                      std::function<bool(AppModel&, const ChangeList<Value>&)> applying,
                      const std::function<std::string(std::int64_t count)>& name);
    // "2 samples": the count phrase that ends step names.
    static std::string samplesPhrase(std::int64_t count);

    // The undo history: each record empties the redo list and keeps the
    // newest 100 steps; undo and redo close an open sequencer gesture first
    // and notify even when there is nothing to take.
    void record(UndoStep step);
    void undoLastEdit();
    void redoLastEdit();
    // Closes an open drum or melody gesture, recording it as a step when it
    // changed something. The sequencers set this; none: nothing to close.
    std::function<void()> sequencerEditFinisher;

    // ---- Joins (AppModelJoin.cpp) ------------------------------------------

    static constexpr std::string_view joinFolderPrompt = "Join Here";
    static constexpr std::string_view joinFolderMessage = "Save joined WAV files in this folder";
    static constexpr std::string_view joinCanceledSentence = "Joining canceled. Source files were not changed.";
    static constexpr std::string_view joinLinksFailedSentence =
        "Joined files were saved, but their source links could not be saved. Source files were not changed.";
    static constexpr std::string_view joinFailedSentence =
        "Could not join the samples. Source files were only read, never changed.";

    JoinState& joinState();
    // The samples the join command acts on: the map's selection while the
    // map shows one, else the list's action targets.
    std::vector<std::int64_t> joinActionTargets() const;
    // Opens the join sheet for these samples, in list order and then the
    // rest in the order given; nothing for fewer than two samples or while
    // a join is closing, choosing a folder or running.
    void openJoin(const std::vector<std::int64_t>& ids);
    // The sheet's presented flag: writing false cancels an open sheet,
    // writing true does nothing.
    bool showJoin() const;
    void setShowJoin(bool show);
    // Once the sheet has gone: asks for the folder when the user confirmed.
    void joinSheetDismissed();
    // Runs a started join into `folder` off the main queue, records it in
    // the library and reports the outcome.
    void startJoining(JoinFlow::Start start, std::filesystem::path folder);

    // ---- Background library passes (AppModelIndexing.cpp) ----------------
    // One pass at a time on the indexing schedule; the passes themselves are
    // IndexingDriver's, bound to the open library.

    // Asks for an indexing pass; a request made while one runs merges into
    // the one that waits. Nothing while no library is open.
    void startIndexing(const IndexingSchedule::Scan& scan);
    // Stops the running pass at its next check and drops the waiting request.
    void cancelIndexing();
    // "Rebuild Map": the whole map again, unless other work runs.
    void relayout();
    // The map settings' group-count stepper: regroups into `k` groups (kept
    // within 2...24), one regrouping at a time, the newest count waiting.
    void requestClusterCount(std::int64_t k);
    // Everything that follows a new analysis snapshot.
    void afterSnapshotChange(bool layoutChanged);
    // The group legend of the whole library, computed in the background.
    void buildClusterInfo();
    // The recording places from the library.
    void reloadLocations();
    // A recording's own place (the library's default place is not used).
    std::optional<GeoPoint> recordingLocation(std::int64_t id);
    // Chooses the pin of `ids` on the places map; the same pin again clears it.
    void selectPlace(const std::vector<std::int64_t>& ids);
    std::optional<PlaceCluster> placeSelection() const;
    // Re-checks the species of recordings whose place changed, then listens
    // to what still needs it; the default place re-checks every recording.
    void placeChangedForSpecies(const std::vector<std::int64_t>& ids);
    void setDefaultSpeciesLocation(const std::optional<GeoPoint>& point);
    // No pass runs or waits, and no regrouping.
    bool isIndexingIdle();
    IndexingDriver& indexingDriver();

    // ---- Folders, watching, relocation and the first run ------------------
    // AppModelFolders.cpp. The flows are FolderFlows, FolderWatching and
    // FirstRunFlows (Coordination/Core), over this model as their host.

    void chooseFolder();
    void addFolder(const std::string& path);
    void removeRoot(const RootRecord& root);
    void requestRemoval(const std::vector<std::int64_t>& ids);
    // The removal alert confirmed: the ids still not found are forgotten.
    void forgetSamples(const std::vector<std::int64_t>& ids);
    bool canLocateFolder() const;
    bool showLocateFolder() const;
    void openLocateFolder(std::optional<std::int64_t> expectedRootID);
    void closeLocateFolder();
    void chooseFolderForRelocation(std::optional<std::int64_t> expectedRootID);
    void chooseRelocationCandidate(const RelocationCandidate& candidate);
    void confirmRelocation();
    bool isFirstRunLibrary() const;
    void presentWelcomeIfNeeded();
    void closeWelcome(std::optional<Onboarding::Choice> choice);
    void welcomeDismissed();
    void replayTour();
    void showTourScreen(GuidedTour::Screen screen);
    void nextTourHint();
    void skipTour();
    void chooseDemoFolder();
    void startDemo(const DemoPlan& plan);
    void cancelDemo();
    // Called whenever indexing turns quiet.
    void finishDemoWhenIndexed();
    // The demo content and the sequencer calls of loading its project:
    // recording stand-ins until those subsystems exist.
    RecordingDemoMachinery& demoMachinery();
    RecordingDemoSequencer& demoSequencer();

    // ---- Search: the search field, sound search, similar sounds, the sweep
    // and search by file (AppModelSearch.cpp, AppModelSimilar.cpp) ---------

    // What the searches do away from the main queue; tests put doubles here.
    struct SearchWork {
        // Scores of one text, or of several phrases searched together.
        std::function<TextSearchResult(TextSearcher&, const std::vector<std::string>& phrases, LibraryStore&)> text;
        // The text encoder; none when it cannot be had.
        std::function<std::shared_ptr<const TextEmbedding>()> loadTextEncoder;
        // The installed CLAP model's version tag.
        std::function<std::string()> clapVersion;
        // The best hits for an outside file.
        std::function<std::vector<TextHit>(ExampleSearcher&, const std::filesystem::path&, std::int64_t limit)>
                fileHits;
        // Every sample's score against an example: its vector, else the
        // stored embedding of its reference sample; none without either.
        std::function<std::optional<TextSearchResult>(ExampleSearcher&, const std::optional<std::vector<float>>& vector,
                                                      std::optional<std::int64_t> referenceID)>
                exampleResults;
    };
    SearchWork& searchWork() { return searchWork_; }
    // The real searchers, encoder and model version.
    static SearchWork liveSearchWork();

    // The search field's edit handler: a text equal to the current one does
    // nothing; otherwise the search changes and the follow-up runs.
    void searchFieldEdited(const std::string& text);
    // The search text from other views; always runs the follow-up. An empty
    // text leaves a search by example in place.
    void setSearchText(const std::string& text);
    // Text search is on only while the library's vectors come from the
    // installed CLAP model; loads the encoder when needed.
    void prepareTextSearch();
    // Cancels the pending sound search and starts one for the current text.
    void scheduleSoundSearch();
    void scheduleCaptionSearch();
    void applySentenceFilters();
    void forgetWrittenCaptions();
    // Where inside long recordings the current search matched.
    std::unordered_map<std::int64_t, SegmentMatch> segmentMatches() const;
    // Refinement words of a search by example: the words of the current
    // example query (empty for a text search); setting them schedules a
    // re-scoring 0.45 s after the last change.
    std::string currentRefinementText() const;
    void setRefinementText(const std::string& text);
    void addRefinement(const std::string& word, bool negative);
    void scheduleRefinement(bool immediately);
    static constexpr double refinementPauseSeconds = 0.45;
    // The record button: starts a microphone take when none runs; finishing
    // searches with the take, cancelling throws it away.
    void startRecording();
    void finishRecording();
    void cancelRecording();
    // A new file or take can be compared with the library.
    bool canCompareNewAudio() const;
    // Search by the sound of a file; `cleanUp` removes it when done.
    void findSimilar(const std::filesystem::path& file, const std::optional<std::string>& name, bool cleanUp);
    // Moves the selection `step` places along the sweep of similar sounds.
    void sweep(int step);
    // The listening-model offer as the search sees it, a recording stand-in
    // until the model packs are coordinated: calls are noted in order.
    struct ListeningOffers {
        bool packInstalled = false;
        std::vector<std::string> calls;
        // The search to retry once the pack is installed.
        std::function<void()> retry;
    };
    ListeningOffers& listeningOffers() { return listeningOffers_; }
    // Search results shown: how many rows the inspector and an example
    // search rank, and the inspector's pause.
    static constexpr std::int64_t inspectorSimilarCount = 10;
    static constexpr std::int64_t exampleResultCount = 100;
    static constexpr double similarDelaySeconds = 0.025;

    // ---- Library actions: hiding, categories, moods and tempo --------------
    // AppModelActions.cpp. Database first, then memory, then one publication;
    // the list actions record one named undo step, the one-sample category
    // and tempo edits of the properties panel record none.

    // Hides the held, shown samples; clears the focus when it is one of `ids`
    // and tells the duplicate search, unless nothing changed.
    void hide(const std::vector<std::int64_t>& ids);
    // Shows the held, hidden samples again.
    void unhide(const std::vector<std::int64_t>& ids);
    // The manual category of several samples (none: the automatic one); only
    // the samples whose manual category differs change and count.
    void setCategory(const std::vector<std::int64_t>& ids, const std::optional<std::string>& category);
    // One sample's manual category, written even when unchanged. A braced
    // single id ({id}) picks this overload; pass a vector for the step.
    void setCategory(std::int64_t id, const std::optional<std::string>& category);
    // New manual moods from the shown ones (none: the detected moods apply),
    // kept in vocabulary order; the step is `name` + " for " + the count.
    void changeMoods(const std::vector<std::int64_t>& ids, const std::string& name,
                     const std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>&)>&
                         transform);
    // One sample's manual tempo; none: the detected tempo applies.
    void setBPM(std::int64_t id, std::optional<double> bpm);
    // After a category write: the store sends back to pending the samples
    // whose segmentation no longer fits, and a pass without a folder scan
    // takes them up. A failure here is silent.
    void checkFieldRecordings();

    // ---- File keywords, file tags and regular samples ----------------------
    // AppModelFileTags.cpp.

    struct TagEntry {
        std::string tag;
        std::vector<std::int64_t> ids;
        bool operator==(const TagEntry&) const = default;
    };
    struct RegularSampleChange {
        std::int64_t id = 0;
        bool regular = false;
        std::optional<std::string> category;
    };
    // "Use Keywords as Tags": the files' keywords the samples lack become
    // tags, one entry per key named by the first form met, as one step.
    void importFileKeywords(const std::vector<std::int64_t>& ids);
    // Adds or removes the entries' tags, all in one transaction, then in
    // memory; false (nothing changed) without a library or on an error.
    bool applyTags(const std::vector<TagEntry>& entries, bool add);
    // Writes category and tags into the samples' WAV files away from the
    // main queue, one file at a time under its write turn; drive files and
    // other formats are left alone.
    void writeTagsToFiles(const std::vector<std::int64_t>& ids, bool keepBackup);
    // Recordings taken for field recordings become ordinary samples, as one
    // step; both ways start a full pass.
    void treatAsRegularSamples(const std::vector<std::int64_t>& ids);
    bool applyRegularSamples(const std::vector<RegularSampleChange>& changes);
    // Done when the latest tag write has been taken back on the main queue.
    int tagWritesFinished() const { return tagWritesFinished_; }

    // ---- The sidebar: its sections, its smart lists and the chosen row ------
    // AppModelSidebar.cpp.

    // Makes `selection` the sidebar's row: the inputs' smart list, folder,
    // collection, tag, category, moods and drive area are cleared, the chosen
    // one is set, and the list is built again. The search text and the other
    // descriptor filters stay.
    void selectSidebar(const SidebarSelection& selection);
    // The row the inputs amount to, first that applies: a drive area, a
    // folder, a collection, a tag, a category, exactly one mood, else the
    // smart list.
    SidebarSelection sidebarSelection() const;
    // The sections that can show now: filters, collections and folders
    // always; categories, moods and tags once they have counts; drives while
    // a device or another external drive is connected.
    std::set<SidebarSection> availableSidebarSections() const;
    // The smart lists the Filters section lists, in their own order.
    std::vector<SmartFilter> visibleSmartFilters() const;
    // Hides or shows a section; hiding the section of the chosen row moves
    // the choice to "All Samples".
    void setSidebar(SidebarSection section, bool hidden);
    // Reloads the collections from the library; the collections
    // coordination builds it (until then the call is noted).
    void reloadCollections();

    // ---- Training-data export (AppModelTrainingExport.cpp) -----------------

    static constexpr std::string_view trainingExportPrompt = "Export Here";
    static constexpr std::string_view trainingExportPanelMessage =
            "Choose where to create the export folder (embeddings.npy, labels.csv, metadata.json).";
    // A library is open, indexing is idle or only listening, no export runs
    // and the stored embeddings are the installed listening model's.
    bool canExportTrainingData() const;
    // Why the export cannot run; none when nothing stands in the way (a
    // running export gives no hint of its own).
    std::optional<std::string> trainingExportHint() const;
    // Asks for a folder, then writes the export away from the main queue
    // and sets `trainingExportResult`; a cancelled panel changes nothing.
    void exportTrainingData();
    // The writer the export runs; tests hand in summaries and errors.
    using TrainingExportWriter = std::function<TrainingExport::Summary(
            LibraryStore& store, const std::filesystem::path& into, bool manualOnly, double date)>;
    TrainingExportWriter& trainingExportWriter() { return trainingExportWriter_; }
    // The sentence after a successful export, with what it left out.
    static std::string trainingExportSentence(const TrainingExport::Summary& summary);

    // ---- Duplicates and empty-list texts (AppModelEmptyLists.cpp) ----------

    // Starts a duplicate search off the main queue unless one runs; what the
    // user hides meanwhile leaves the groups it publishes.
    void findDuplicates();
    // The text in place of an empty library list or sound map.
    EmptyListState emptyListState() const;
    // Which sidebar place the empty list belongs to.
    EmptyListState::Scope emptyListScope() const;
    // The places view when the filters hide every recording.
    EmptyListState placesEmptyListState() const;
    // The button title of an offered action.
    static std::string actionTitle(EmptyListState::Action action);

    // ---- The main window: its main area, inspector and status bar
    // (AppModelWindow.cpp) ---------------------------------------------------

    // A width of the whole window, reported a turn after the resize.
    void windowWidthChanged(double width);
    // Ctrl+I: shows a hidden inspector and hides a shown one, as the user's choice.
    void toggleInspector();
    // "Try Again": starts the plan that is there at the moment of the click.
    void retryDemo();
    // Downloading, verifying or copying the demo sounds.
    bool isDemoBusy() const;
    // What the main area and the status bar are decided from; reading them
    // inside a tracking follows every value they come from.
    MainAreaInputs mainAreaInputs() const;
    StatusBarInputs statusBarInputs() const;
    // The collection header's record lookup; none until collections are stored.
    std::function<bool(std::int64_t collectionID)> collectionExists;

    // ---- Backup and restore, crash and hang reports -------------------------
    // AppModelBackup.cpp, AppModelCrashReports.cpp.

    // File > Back Up Library…: asks where, saves the sequencer documents and
    // copies the library there off the main queue; the outcome in an alert.
    void backUpLibrary();
    // File > Restore Library…: asks for a backup, confirms, holds every
    // writer of the library, replaces it, then starts the application again
    // or freezes the library until the user quits.
    void restoreLibrary();
    // A store is open, no backup or restore runs, indexing is idle or only
    // listens, no join runs and the library is not frozen.
    bool canRestoreLibrary() const;
    // Starts `program` waiting for this process to end, then asks the
    // application to quit: true. False when it could not start.
    bool relaunch(const std::filesystem::path& program);
    // "“<name>” holds 1 sample in 1 folder." and its kin.
    static std::string describeBackup(std::int64_t samples, std::int64_t folders);

    // The sequencer documents' writes until the sequencer coordination lands:
    // each flush notes its call and answers as set here (true: written).
    struct SequencerWrites {
        bool drums = true;
        bool melody = true;
    };
    SequencerWrites& sequencerWrites() { return sequencerWrites_; }

    // Collection starts once: reports left by ended processes are stored and
    // the first pending one is offered.
    void startCrashReports();
    // Offers the next pending report when none is offered; none left: the
    // label-sharing prompt may follow.
    void offerNextCrashReport();
    // The crash report sheet's three buttons.
    void sendCrashReport();
    void copyCrashReport();
    void dismissCrashReport();
    // Release notes of the installed build: the update views build it.
    void showReleaseNotes() { notePlaceholder("showReleaseNotes"); }

    // ---- The filter bar: shuffling, leaving a search by example and the
    // listening-model offer (AppModelFilterBar.cpp) --------------------------

    // Rows are listed, no search text, no search by example, and the smart
    // list has no order of its own.
    bool canShuffle() const;
    // Stores `seed` as the shuffle when shuffling is possible; true if it did.
    bool shuffleWith(std::uint64_t seed);
    // "Back to Library": the pending search by example is cancelled and a
    // search by example gives way to the whole library.
    void backToLibrary();
    // The offer's sentence and its "Download" button; recording stand-ins
    // (noted in `listeningOffers().calls`) until the model packs are coordinated.
    std::string listeningModelOfferText() const;
    void downloadListeningModel();
    // ---- The sample editor: timeline, settings, pictures, play history ----
    // AppModelEditor.cpp, AppModelEditorPictures.cpp,
    // AppModelEffectsPicture.cpp, AppModelPlayHistory.cpp.

    // The drawer's settings, kept between runs.
    static constexpr std::string_view editorOpenKey = "editor.open";
    static constexpr std::string_view editorToolKey = "editor.tool";
    static constexpr std::string_view editorDisplayKey = "editor.display";
    static constexpr std::string_view editorHelpKey = "editor.help";
    static constexpr std::string_view editorHelpFoldedKey = "editor.helpFolded";
    // Rendering through the chain waits this long for the next request.
    static constexpr double effectsPicturePauseSeconds = 0.4;

    // Timeline zoom and pan; each needs a selected record but panning by points.
    bool canZoomTimelineIn() const;
    bool canZoomTimelineOut() const;
    void zoomTimeline(double factor);
    void zoomTimelineTo(double level, double around);
    void fitTimeline();
    void panTimelineToCenterAt(double seconds);
    void panTimeline(double byPoints, double width);
    // The playhead of the selected sample when it plays inside the view,
    // else the view's middle.
    double timelineZoomAnchor() const;

    // Tool, display, help and the drawer's presentation; each stores the
    // settings when their stored part changed.
    void setDisplay(WaveformDisplay display);
    void toggleSampleEditorTool(WaveformTool tool);
    void editorHelpUsed();
    void showEditor(bool open);
    void storeEditorIfChanged(const SampleEditorDrawer& from);
    void storeSampleEditor();
    void loadSampleEditor();

    // The editor's pictures of the selected sample.
    void refreshSpectrogram();
    void refreshSpectrogramIfNeeded();
    void refreshEditedPicture();

    // Play mode and history.
    PlaybackMode playbackMode() const;
    // Starts the heard check of a sound just started: `playedSeconds` of
    // source material at `rate`. The audition paths call it.
    void scheduleHeard(std::int64_t id, double playedSeconds, double rate);
    // The loop toggle: the mode now and for the next start; leaving the loop
    // stops what loops.
    void setPlaybackMode(PlaybackMode mode);
    // Counts one play of a library sample at `date` (seconds since 1970).
    void recordPlay(std::int64_t id, double date);
    void recordSequencerPlays();
    void sequencerStopped();
    // The drum machine's running callback.
    void sequencerRunningChanged(bool running);
    std::optional<double> selectedPlayhead(double date) const;

    // ---- Splitting recordings (AppModelSplit.cpp, AppModelSplitPreview.cpp) --

    static constexpr std::string_view splitFolderPrompt = "Split Here";
    static constexpr std::string_view splitFolderMessage = "Save the pieces in this folder";
    static constexpr std::string_view splitUnavailableSentence =
        "These sounds are not available (is the volume mounted?). Files are only read, never moved or changed.";
    static constexpr std::string_view splitCanceledSentence = "Splitting canceled. Recordings were not changed.";
    static constexpr std::string_view splitFailedSentence =
        "Could not split the recording. Files are only read, never moved or changed.";
    static constexpr std::string_view splitPlayFailedSentence =
        "Could not play the recording. Files are only read, never moved or changed.";

    SplitState& splitState();
    // The records of these ids: those the list shows in list order, then the
    // others in the order given; unknown ids left out.
    std::vector<const SampleRecord*> recordsListedFirst(const std::vector<std::int64_t>& ids) const;
    // The samples the split command acts on: the map's selection while the
    // map shows one, else the list's action targets.
    std::vector<std::int64_t> splitActionTargets() const;
    // Some target is a library sample whose file can be read, and no split runs.
    bool canSplit() const;
    // The sheet's presented flag: writing false cancels an open sheet.
    bool showSplit() const;
    void setShowSplit(bool show);
    // Opens the split sheet for the readable ones of these samples (list
    // order first) and measures them off the main queue, one at a time.
    void openSplit(const std::vector<std::int64_t>& ids);
    // After the sheet changed the sensitivity or the minimum silence: a
    // running preview follows the new cuts.
    void splitCutsChanged();
    // Once the sheet has gone: asks for the folder when pieces were queued,
    // else abandons the measurement.
    void splitSheetDismissed();
    // The preview of the chosen recording's pieces.
    void toggleSplitPreview();
    void selectSplitRecording(const std::string& entryID);
    void performSplitPreview(const SplitPreview::Action& action);
    // Reads the waveform peaks of a measured recording off the main queue
    // and keeps them while the same measurement lasts.
    void loadSplitPeaks(const std::string& entryID);
    // Both run on the main queue: the measurement of the flow's recordings,
    // and the export of the queued pieces into a folder.
    void startSplitAnalysis(const std::vector<SplitSource>& sources);
    void startSplitExport(SplitFlow::Start start, std::filesystem::path folder);
    void playSplitPreviewPiece(std::int64_t piece, std::int64_t token);

    // ---- Loop export (AppModelLoopExport.cpp) ------------------------------

    static constexpr std::string_view loopFolderKey = "loopExport.folder";
    static constexpr std::string_view loopFailedSentence =
        "The loop could not be saved. Your drum machine and melody are unchanged.";

    // "Export Loop…": a save panel for the loop, then the export. Nothing
    // while there is nothing to play, an export runs or no window is there.
    void exportDrumAndMelodyLoop();
    // Some drum step is on or some melody track has a note.
    bool loopHasContent() const;
    // "Drum and Melody Loop 120 BPM.wav" and the like, at the project tempo.
    std::string defaultLoopName() const;
    // The folder of the last saved loop while it still exists.
    std::optional<std::filesystem::path> rememberedLoopFolder() const;
    // What the drums and melody play now, with each library sound used once.
    LoopExportRequest loopExportRequest() const;
    // Renders and writes the loop off the main queue; the outcome lands in
    // the status line or the error alert. Nothing while one runs.
    void startLoopExport(std::filesystem::path url);

    // ---- Trims, sound edits, effects audition, noise reduction, tempo and
    // tags (AppModelTrims.cpp, AppModelEffectsAudition.cpp,
    // AppModelNoiseReduction.cpp, AppModelTempoAndTags.cpp) -----------------

    // A trim within this many seconds of either end of the file keeps it.
    static constexpr double wholeFileTolerance = 0.0005;
    // The sound's project tempo and key matching: rate and transposition.
    struct Adjustment {
        double rate = 1;
        double semitones = 0;
    };
    // Neutral until the sequencer's project matching lands.
    Adjustment adjustment(const SampleRecord& record) const;
    // Tell the drum machine and the melody that a sound they play changed;
    // until the sequencer lands each notes its call.
    void pushDrumPattern() { notePlaceholder("pushDrumPattern"); }
    void pushMelodyPattern() { notePlaceholder("pushMelodyPattern"); }
    // Starts loading the signed model-pack list unless loaded or loading;
    // until the model-pack coordination lands it notes its call.
    void loadModelList(bool force) { notePlaceholder(force ? "loadModelList force" : "loadModelList"); }

    // One sample's trim (none: no trim) stored and shown, one undo step named
    // `actionName`; a trim that keeps the whole file with no fade-out and a
    // neutral edit is stored as none, and an unchanged one does nothing.
    void setTrim(const std::optional<SampleTrim>& trim, std::int64_t sampleID, const std::string& actionName);
    using TrimList = std::vector<std::pair<std::int64_t, std::optional<SampleTrim>>>;
    // The same for many samples: the changed ones written in one transaction
    // and one step; its undo and redo write one sample at a time.
    void setTrims(const TrimList& trims, const std::string& actionName);
    // Each sample's edit (over its trim, else the whole file) changed by
    // `change` and clamped; the step is "Edit Sound for <count>", or
    // `actionName` + " for <count>".
    void changeEdits(const std::vector<std::int64_t>& ids, const std::optional<std::string>& actionName,
                     const std::function<void(SampleEdit&)>& change);
    // The selected sample's trim with a new fade-out, as "Trim"; nothing
    // without a selected trim.
    void setTrimFadeOut(double seconds);
    // "Remove Trim": the whole file, no fade-out, the edit kept.
    void clearTrim();
    // Plays the selected trim (through the effects when in use).
    void playTrim();
    // The selected sample's kept range: its trim, else the whole file; none
    // without a selected sample of positive length.
    std::optional<ClosedRange> keptRange() const;
    // Stores a new kept range with the old fade-out and the current edit, as "Trim".
    void setTrimRange(ClosedRange range);
    // The pointer let go of a trim marker: the drag ends, and a new kept
    // range is stored and played.
    void finishMarkerDrag();

    // The effects drawer: opening closes the drum and melody panels; closing
    // is refused while the drawer asks where a bounce goes.
    bool showEffects() const;
    void setShowEffects(bool show);
    // The map selection in ascending order while the map shows one, else the
    // list's action targets.
    std::vector<std::int64_t> effectsActionTargets() const;
    // Installs the drawer's callbacks and hands it its samples.
    void configureEffects();
    void refreshEffectsSelection(bool forBounce);
    // Auditions through the chain from a second, or with a given plan; the
    // only sender of the live "play" command.
    void auditionEffects(const SampleRecord& record, double from, bool fullFile);
    void auditionEffects(const SampleRecord& record, const EffectsPlaybackPlan& plan);

    // Renders the cleaned copies of the field recordings among `ids` one
    // after the other, then stores the amount as one step; asks for the
    // model first when it is not installed.
    void reduceNoise(const std::vector<std::int64_t>& ids, double amount);
    // Stores the amount without rendering ("Noise Reduction", or "Remove
    // Noise Reduction" for 0).
    void setNoiseReduction(const std::vector<std::int64_t>& ids, double amount);

    // The user tempo of several samples (none: the detected tempo), one step.
    void setBPM(const std::vector<std::int64_t>& ids, std::optional<double> bpm);
    // A user tag added to the samples that lack it (compared without case),
    // or removed from those that have it; one step each.
    void addTag(const std::string& text, const std::vector<std::int64_t>& ids);
    void removeTag(const std::string& text, const std::vector<std::int64_t>& ids);
    // ---- Root sheets, confirmations and prompts (AppModelPresentations.cpp)
    // Operations the root sheets, alerts and prompts call whose concerns are
    // built elsewhere; until they land each notes its call with its
    // arguments in `placeholderCalls()`.

    // The sample-pack sheet was dismissed: its target is cleared.
    void samplePackDismissed();
    // A collection named `name` (trimmed; blank: "Untitled") holding `seed`,
    // inside `parent` when given.
    void createCollection(const std::string& name, const std::vector<std::int64_t>& seed,
                          std::optional<std::int64_t> parent);
    // Queues a job on a connected drive.
    void submitDriveTask(DriveJob job, const DeviceDrive& drive);
    // A confirmed set-up request: remembered or run as a drive job.
    void setUp(const DriveSetUpRequest& request);
    // Cancels an install that runs, or leaves the ready state.
    void cancelUpdateInstall();
    // Starts the installed version when a restart is pending.
    void finishUpdateRestart();
    // ---- The sidebar's menus and the window's single keys
    // (AppModelSidebarView.cpp) ----------------------------------------------

    // Favourite marks of the samples; the favourites concern replaces this,
    // until then it only notes the call ("toggleFavorite 3,7").
    void toggleFavorite(const std::vector<std::int64_t>& ids);
    // "Remove from Library…": what would be forgotten is read at once and the
    // confirmation asked for; nothing while no library store is open.
    void requestRootRemoval(std::int64_t rootID);
    // Shows the added folder in the desktop's file manager; a path that is no
    // longer a folder is never handed on.
    void showRootInFileManager(std::int64_t rootID);
    // One item of a section header's or an added folder's menu. True when the
    // settings window should open ("Sidebar Settings…" chose its tab).
    bool runSidebarMenuItem(const SidebarMenuItem& item, std::optional<std::int64_t> rootID = std::nullopt);
    // The selection's part of what a key press sees.
    KeyContext sampleKeyContext() const;
    // Performs a routed key of the model; false when it was not used (and
    // for the keys only the window can act on).
    bool performKey(const KeyRoute& route, SidebarNesting* nesting);

    // ---- Drops on the window and sends from a drive browser
    // (AppModelDrops.cpp) -----------------------------------------------------

    // The drop zone under a point of the window's content (origin top left).
    std::optional<DropZone> dropZone(double x, double y) const;
    // Files dropped on the window over `zone` (none: over no zone). Until the
    // drum machine, the melody and collections take drops, each drop is only
    // kept, in `handledDrops()`.
    void handleDrop(const std::vector<std::string>& files, const std::optional<DropZone>& zone);
    struct HandledDrop {
        std::vector<std::string> files;
        std::optional<DropZone> zone;
    };
    const std::vector<HandledDrop>& handledDrops() const { return handledDrops_; }
    // Opens the send-to-device sheet for the samples and the destination.
    // Until the devices coordination picks the profile and the destination,
    // the session holds the ids and the drive, and the request is kept in
    // `deviceExportRequests()`; nothing happens without a device.
    using DeviceExportRequest = velk::DeviceExportRequest;
    void openDeviceExport(const DeviceExportRequest& request);
    const std::vector<DeviceExportRequest>& deviceExportRequests() const { return deviceExportRequests_; }
    // ---- The main toolbar: its six toggles, the project tempo and key, and
    // the view picker (AppModelToolbar.cpp) ----------------------------------

    // True opens the sequencer's drawer: the effects drawer closes first, and
    // when it stays open the sequencer stays closed. False closes it. Either
    // is remembered under "drum.open" / "melody.open".
    void setDrumsOpen(bool open);
    void setMelodyOpen(bool open);
    void openDrums() { setDrumsOpen(true); }
    void openMelody() { setMelodyOpen(true); }
    // One field of the project each; the others stay, and all are stored.
    void setProjectBPM(std::optional<double> bpm);
    void setProjectTonic(std::optional<std::string> tonic);
    void setProjectMatchTempo(bool on);
    void setProjectMatchKey(bool on);
    void setProjectMatchLoudness(bool on);
    // The focused sample's tempo (the manual one first), rounded to one
    // decimal, becomes the project tempo; nothing without one.
    void useSelectedTempoForProject();
    bool canUseSelectedTempoForProject() const;
    // The project editor's tempo field committed with `text`.
    void commitProjectTempo(std::string_view text);
    // The toolbar's toggles and their rows in the "View Options" menu.
    bool secondaryControlIsOn(SecondaryControlID id) const;
    void setSecondaryControl(SecondaryControlID id, bool on);
    bool secondaryControlIsDisabled(SecondaryControlID id) const;
    // The view picker: no segment while a drive area with drives connected
    // is shown; choosing there also selects "All Samples". None does nothing.
    std::optional<ViewMode> viewPickerSelection() const;
    void chooseViewMode(std::optional<ViewMode> mode);

    // ---- The sample list's pool outline (AppModelLibraryList.cpp) ---------

    // The pool outline the sample list shows; none while no drive's pool is
    // shown. Drive pools are not browsed yet, so this stays none.
    std::optional<PoolLayout> poolLayout() const { return poolLayout_; }
    void setPoolLayout(std::optional<PoolLayout> layout);
    // Opens or closes a folder of a drive's pool outline. Until drive pools
    // are browsed, a shown layout's closed set is changed in place.
    void togglePoolFolder(const std::string& drive, const std::vector<std::string>& path,
                          const std::optional<std::string>& set);
    // Raised when the pool outline changes, so the list updates.
    Signal<> poolLayoutChanged;

    // ---- The inspector of several samples (AppModelMultiSelection.cpp) ----

    // What the inspector of several samples shows for `samples` (the
    // selection detail's records) and its summary: everything read once,
    // the places of field recordings missing from `locations()` in one read.
    MultiSelectionShown multiSelectionShown(const std::vector<SampleRecord>& samples,
                                            const SelectionSummary& summary);
    // The inspector's multi-selection: in the library view with more than
    // one sample selected, the selection's own detail; else null.
    const SelectionState::Detail* multiSelectionDetailShown();
    // The ids its header, category, mood and tag controls act on, read when
    // they act: the selection detail's, or none once it is gone.
    std::vector<std::int64_t> multiSelectionTargets();
    // The tempo field of the loops committed: a tempo within 20...400 is set
    // on all of them; anything else changes nothing.
    void commitLoopTempo(const std::string& text, const std::vector<std::int64_t>& loopIDs);

    // ---- The sample menu and what the sample list asks for
    // (AppModelSampleMenu.cpp) --------------------------------------------

    // The menu of things to do with samples, built from the state now for
    // the list's right-click, the sound map's and the Sample menu's
    // submenus. Ids that resolve to no record are skipped; empty when none
    // resolves. Actions hold the model weakly and keep the ids given.
    std::vector<SampleMenuEntry> sampleMenu(const std::vector<std::int64_t>& ids);
    std::vector<SampleMenuEntry> collectionMenu(const std::vector<std::int64_t>& ids);
    std::vector<SampleMenuEntry> categoryMenu(const std::vector<std::int64_t>& ids);
    std::vector<SampleMenuEntry> moodMenu(const std::vector<std::int64_t>& ids);
    // "Remove from Library…" when every sample's file is missing and none lies
    // on a connected drive; none otherwise.
    std::optional<SampleMenuEntry> removeFromLibraryEntry(const std::vector<std::int64_t>& ids);
    // Opens the write-tags prompt for those samples whose tags can go into
    // their files (WAV files outside connected drives).
    void writeTags(const std::vector<std::int64_t>& ids);
    // Samples dragged out of the list: each counts as a grab under the rules
    // of `registerGrab`, all written in one transaction and shown once.
    void registerGrabs(const std::vector<std::int64_t>& ids);
    // Selects the files in the desktop's file manager.
    void revealInFileManager(const std::vector<std::filesystem::path>& files);

    // What the menu calls of concerns not built yet: each notes its call
    // ("addToDrums 3,7") until its concern replaces it.
    void buildKit(std::int64_t id);
    void addToDrums(const std::vector<std::int64_t>& ids, std::optional<int> at);
    void addToMelody(const std::vector<std::int64_t>& ids);
    void addToCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID);
    void removeFromCollection(const std::vector<std::int64_t>& ids, std::int64_t collectionID);
    // The connected sampler drives' profiles, in the devices' order; set by
    // the devices coordination (and tests) until it reads them itself.
    struct DeviceProfileName {
        std::string id;
        std::string shortName;
        bool operator==(const DeviceProfileName&) const = default;
    };
    const std::vector<DeviceProfileName>& connectedProfiles() const { return connectedProfiles_; }
    void setConnectedProfiles(std::vector<DeviceProfileName> profiles) { connectedProfiles_ = std::move(profiles); }
    // Where a sample lies in the Pool of a connected drive; none outside one.
    struct PoolEntry {
        std::int64_t sampleID = 0;
        std::string drive;
        std::optional<std::string> set;
        std::string path;  // inside the pool
        bool operator==(const PoolEntry&) const = default;
    };
    std::optional<PoolEntry> poolEntry(std::int64_t sampleID) const;
    void setPoolEntries(std::vector<PoolEntry> entries) { poolEntries_ = std::move(entries); }
    void trashPoolEntries(const std::vector<PoolEntry>& entries);
    // The menu of a folder of a drive's pool.
    std::vector<SampleMenuEntry> poolFolderMenu(const std::string& drive, const std::vector<std::string>& path,
                                                const std::optional<std::string>& set);

    // ---- The area around the sample list: banner, overlays, badge
    // (AppModelLibraryContainer.cpp) ------------------------------------------

    // What the container reads; observed state, so a tracked read of it
    // renders again on any change (the pool outline has its own signal).
    LibraryContainerInputs libraryContainerInputs() const;
    // The empty list's buttons: an offered action, or a kind of sound that
    // replaces only the kind of the library's filter.
    void performEmptyListAction(EmptyListState::Action action);
    void chooseEmptyListKind(DescriptorFilter::Kind kind);

    // ---- The inspector of one sample (AppModelInspector.cpp) ---------------

    // The file's own metadata as indexing stored it; none without an open
    // library or without a stored row.
    std::optional<FileMetadata> inspectorFileMetadata(std::int64_t sampleID);
    // How many parts a field recording is stored in; 0 without an open library.
    std::int64_t inspectorSegmentCount(std::int64_t sampleID);
    // The sample lies on a connected drive.
    bool isOnDrive(std::int64_t sampleID) const;
    // A device whose per-sample settings the inspector offers.
    struct SettingsDevice {
        std::string id;
        std::string name;
        bool hasSampleParameters = false;
        bool operator==(const SettingsDevice&) const = default;
    };
    // The device of the connected drive holding a root folder; none until
    // the devices coordination pairs drives with their profiles.
    std::optional<SettingsDevice> driveHoldingSample(const std::string& rootPath) const;
    // The devices whose settings a sample on this computer shows, in order;
    // none until the devices coordination lands.
    std::vector<SettingsDevice> settingsDevices() const;

    // ---- Field-recording sections: places and species heard
    // (AppModelFieldSections.cpp) ----------------------------------------------

    // Writes the user's place (none clears it) for these samples straight
    // into the store, then reloads the places and re-checks their species.
    // A failed write shows "Could not save the place." and refreshes
    // nothing; without a library nothing happens.
    void writePlace(const std::optional<GeoPoint>& place, const std::vector<std::int64_t>& sampleIDs);
    // The species heard in recordings as the inspector reads them; hears
    // nothing until species are stored.
    SpeciesOccurrenceReader& speciesOccurrences() { return *speciesOccurrences_; }
    void setSpeciesOccurrences(std::unique_ptr<SpeciesOccurrenceReader> reader) {
        speciesOccurrences_ = std::move(reader);
    }

private:
    std::unique_ptr<SpeciesOccurrenceReader> speciesOccurrences_ = std::make_unique<NoSpeciesOccurrences>();

private:
    // ---- Drops on the window and sends from a drive browser ----------------
    std::vector<HandledDrop> handledDrops_;
    // ---- The sample menu ----------------------------------------------------
    std::vector<DeviceProfileName> connectedProfiles_;
    std::vector<PoolEntry> poolEntries_;
    std::vector<DeviceExportRequest> deviceExportRequests_;
    std::optional<PoolLayout> poolLayout_;

    AppModel(MainQueue& queue, Options options);
    // The callbacks on the player and the state objects, in order.
    void wire();
    void viewModeSwitch(ViewMode from, ViewMode to);
    void aspectWeightsChanged();
    void playerStateChanged(const PlaybackState& state);
    const LibraryColumns& filterColumns() const;
    void finishCopy(const std::string& text, const std::string& copiedMessage);
    void notePlaceholder(std::string call);

    MainQueue& queue_;
    int tagWritesFinished_ = 0;  // file tag writes taken back
    // The training export's writer (AppModelTrainingExport.cpp), and whether
    // the stored embeddings come from the installed listening model.
    TrainingExportWriter trainingExportWriter_ = TrainingExport::write;
    bool embeddingsAreCurrent() const;
    std::filesystem::path dataFolder_;  // empty: the user's
    std::vector<std::string> arguments_;
    // Given from outside (or recording stand-ins): not made here.
    std::shared_ptr<EffectsWorkbench> effects_;
    std::shared_ptr<AppPlatform> platform_;
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<SamplePlayerControls> player_;
    std::shared_ptr<DrumMachine> drumMachine_;

    // Made in this order: services, cache and model state, then the
    // observable properties, then the other state objects, collections last.
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<LibraryCache> cache_;
    std::unique_ptr<ModelState> modelState_;

    // Library data.
    Observed<std::vector<RootRecord>> roots_;
    Observed<SampleTable, Notify::always> sampleByID_;
    Observed<std::vector<std::int32_t>> visibleRows_;
    Observed<LibraryView> libraryView_;
    Observed<LibraryView> placesView_;
    Observed<std::int64_t> listViewRevision_;
    Observed<LibraryPhase> libraryPhase_;
    Observed<std::int64_t> recordChangeRevision_;
    Observed<std::int64_t> joinedLinksRevision_;
    Observed<std::vector<FolderNode>> folderTree_;
    Observed<std::vector<FolderNode>> visibleFolderTree_;
    Observed<std::set<std::int64_t>> unavailableRootIDs_;
    Observed<std::int64_t> failedCount_;
    Observed<std::unordered_map<std::int64_t, GeoPoint>> locations_;
    Observed<std::map<std::int64_t, std::string>> cueSyncIssues_;
    Observed<std::shared_ptr<const AnalysisSnapshot>, Notify::always> snapshot_;
    Observed<std::shared_ptr<const ClusterRows>, Notify::always> clusterRows_;
    // Search, map and similar sounds.
    Observed<SoundSearchState, Notify::always> soundSearchState_;
    Observed<std::unordered_map<std::int64_t, SegmentMatch>> soundSegments_;
    Observed<std::vector<SimilarResult>, Notify::always> similar_;
    Observed<std::vector<std::int64_t>> similarRows_;
    Observed<MapRevision> mapRevision_;
    Observed<std::int64_t> clusterCount_{12};
    Observed<std::vector<ClusterInfo>> clusterInfo_;
    Observed<std::optional<MapColoring>, Notify::always> mapColoring_;
    Observed<bool> mapFiltered_;
    Observed<std::int64_t> mapVisibleCount_;
    // Playback, pointer and layout.
    Observed<PlaybackState> playback_;
    Observed<bool> autoplay_{true};
    Observed<bool> hoverPlay_{true};
    Observed<std::optional<std::int64_t>> hoverRow_;
    Observed<float> volume_;
    Observed<ProjectSettings> project_;
    Observed<DropZoneFrames> dropZones_;
    Observed<std::optional<DropZone>> dropHover_;
    Observed<InspectorLayout> inspectorLayout_;
    // Flows, sheets and long jobs.
    Observed<FolderRelocationState, Notify::always> relocation_;
    Observed<std::optional<RootRemovalRequest>, Notify::always> rootRemoval_;
    Observed<std::optional<SampleRemovalRequest>, Notify::always> sampleRemoval_;
    Observed<Onboarding> onboarding_;
    Observed<bool> listeningModelOfferVisible_;
    Observed<std::optional<DownloadProgress<DemoDownloadPhase>>> demoProgress_;
    Observed<std::optional<DemoPlan>, Notify::always> demoRetry_;
    Observed<UndoList<UndoStep>, Notify::always> undoList_;
    Observed<RecordingPhase> recording_;
    Observed<std::map<std::int64_t, CachedCoverThumbnail>, Notify::always> coverThumbnails_;
    Observed<DuplicateSearch> duplicateSearch_;
    Observed<bool> showDuplicates_;
    Observed<bool> showKit_;
    Observed<bool> showExport_;
    Observed<std::optional<std::vector<std::int64_t>>> exportIDs_;
    Observed<bool> loopExportRunning_;
    Observed<UpdateActivity> updateActivity_;
    Observed<bool> isBackingUpLibrary_;
    Observed<bool> isLibraryFrozen_;
    Observed<std::string> patternSaveProblem_;
    // Training export and sharing of labels.
    Observed<bool> exportManualLabelsOnly_;
    Observed<bool> trainingExportRunning_;
    Observed<std::optional<TrainingExportResult>, Notify::always> trainingExportResult_;
    Observed<bool> contributionEnabled_;
    Observed<bool> contributionRunning_;
    Observed<std::optional<ContributionResult>, Notify::always> contributionResult_;
    Observed<std::int64_t> contributionEligibleCount_;
    Observed<bool> showContributionPrompt_;
    Observed<std::int64_t> contributionPromptCount_;
    // Messages.
    Observed<std::string> statusMessage_;
    Observed<std::optional<std::string>> errorMessage_;
    Observed<std::optional<std::string>> errorDetail_;
    std::unique_ptr<NoiseReductionState> noise_;
    std::unique_ptr<CrashReportState> crashReports_;
    std::unique_ptr<DrumState> drums_;
    std::unique_ptr<EditorState> editorState_;
    std::unique_ptr<MelodyState> melodyState_;
    std::unique_ptr<FieldState> fieldState_;
    std::unique_ptr<SidebarState> sidebar_;
    std::unique_ptr<DevicesState> devices_;
    std::unique_ptr<LibraryState> library_;
    std::unique_ptr<SelectionState> selectionState_;
    std::unique_ptr<PlaybackStore> playbackStore_;
    std::unique_ptr<MapState> map_;
    std::unique_ptr<IndexingState> indexingState_;
    std::unique_ptr<CollectionsState> collections_;

    bool hasLibrarySnapshot_ = false;
    std::vector<std::string> placeholderCalls_;
    int libraryOpens_ = 0;
    int updateCheckStarts_ = 0;
    int crashReportStarts_ = 0;

    // ---- Opening, snapshots, the visible list, record edits and undo -------
    struct OpenedLibrary;
    static std::shared_ptr<OpenedLibrary> readLibrary(const std::optional<std::filesystem::path>& dataFolder);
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
    void pruneMapSelection();
    // The ids of list rows; rows past the filter columns are skipped.
    std::vector<std::int64_t> idsOfRows(const std::vector<std::int32_t>& rows) const;
    std::string trimmedSearchText() const;
    void closeSequencerGesture();
    // Background work that reads the open store through the services: held
    // until it ends, so the model never goes before it.
    void holdStoreTask(TaskHandle task);
    void waitForStoreTasks();
    std::vector<TaskHandle> storeTasks_;
    // Steps of subsystems not built yet: each notes its call.
    void loadProjectSettings() { notePlaceholder("loadProjectSettings"); }
    void restoreDrumSounds() { notePlaceholder("restoreDrumSounds"); }
    void restoreMelodySounds() { notePlaceholder("restoreMelodySounds"); }
    bool flushDrumPattern() { return flushSequencerDocument("flushDrumPattern", sequencerWrites_.drums); }
    bool flushMelodyPattern() { return flushSequencerDocument("flushMelodyPattern", sequencerWrites_.melody); }
    void startIndexingAll() { startIndexing(IndexingSchedule::Scan::all()); }
    void watchUsbDrives() { notePlaceholder("watchUsbDrives"); }

    // ---- The focused sample, playback, cues and the map's colours ---------
    void loadWaveform(const SampleRecord& record);
    void playRegion(const SampleRecord& record, double start, std::optional<double> end, double fadeOut,
                    std::optional<double> startAt, double tailSeconds);
    bool fileIsReadable(const SampleRecord& record);
    SamplePlayer::Completion playCompletion(const SampleRecord& record);
    void afterCueEdit();
    void recordCueStep(const std::string& name);
    std::optional<std::int64_t> mapRowOf(std::int64_t id) const;
    std::optional<SoundTag> insertTag(std::int64_t sampleID, const std::string& sound, ClosedRange range);
    bool deleteTagRow(std::int64_t id);
    bool updateTagRow(const SoundTag& tag);
    void refreshSoundTags(std::int64_t sampleID, bool namesChanged);
    // Writes a tag as given and, once stored, refreshes the editor.
    static std::function<void(AppModel&)> rewriting(SoundTag tag, bool namesChanged);
    std::function<double()> now_;
    double wallNow() const;

    // ---- Trims, sound edits, effects audition, noise reduction, tempo and tags
    std::optional<SampleTrim> normalized(const std::optional<SampleTrim>& trim, std::int64_t id) const;
    bool applyTrim(const std::optional<SampleTrim>& trim, std::int64_t id);
    bool applyTrims(const TrimList& trims);
    // After trims were stored: pictures, sequencers and the list.
    void trimsChanged(const std::vector<std::int64_t>& ids);
    std::vector<SampleRecord> effectsSamples() const;
    // start...end with the sample's stored edit, looping in loop mode.
    EffectsPlaybackPlan effectsRegionPlan(const SampleRecord& record, double start, double end, double fadeOut) const;
    void runNextNoiseBatch();
    struct NoiseRun;
    void renderNextNoiseJob(std::shared_ptr<NoiseRun> run);
    void finishNoiseBatch(std::shared_ptr<NoiseRun> run);
    bool applyBPMs(const ChangeList<std::optional<double>>& changes);
    std::optional<std::string> applyTag(const std::string& text, const std::vector<std::int64_t>& ids, bool add);

    // ---- Background library passes (AppModelIndexing.cpp) ----------------
    class PassHost;
    std::shared_ptr<IndexingHost> passHost_;
    std::shared_ptr<IndexingDriver> indexingDriver_;
    std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)> indexingWork_;
    // The library the driver's work is bound to.
    const LibraryStore* indexedStore_ = nullptr;

    // ---- Backup and restore, crash and hang reports -------------------------
    struct RestoreHold;
    // Stops every writer of the library for a restore: passes, watching, cue
    // writes, then `then` once the schedule is idle.
    void holdWriters(std::function<void()> then);
    void releaseWriters();
    void afterIdle(std::function<void()> then);
    void stopWatcher();  // AppModelFolders.cpp
    void runRestore(std::filesystem::path backup);
    void finishRestore(std::optional<std::string> problem, std::exception_ptr error);
    void finishBackup(const std::filesystem::path& destination, bool documentsSaved,
                      std::optional<LibraryBackupSummary> summary, std::exception_ptr error);
    std::optional<std::filesystem::path> backupDataFolder() const;
    std::string applicationVersion() const;
    void maybePresentContributionPrompt() { notePlaceholder("maybePresentContributionPrompt"); }
    bool flushSequencerDocument(const char* call, bool writes);
    SequencerWrites sequencerWrites_;
    std::shared_ptr<RestoreHold> restoreHold_;
    Observation idleWatch_;

    // ---- Folders, watching, relocation and the first run ------------------
    class FlowHost;
    struct Flows;
    // Made on first use; declared last, so it goes first and its background
    // work ends while the store is still open.
    Flows& flows() const;
    struct FlowsDeleter {
        void operator()(Flows* flows) const;
    };
    mutable std::unique_ptr<Flows, FlowsDeleter> flows_;

    // ---- Search (AppModelSearch.cpp, AppModelSimilar.cpp) ----------------
    void searchChanged();
    void offerListeningModelIfWanted();
    void startSweep(std::int64_t id);
    void applyRefinement(const std::string& token);
    void beginRecording();
    void recordingFinished(std::variant<std::filesystem::path, std::string> outcome);
    void writeCaptions(std::int64_t generation, const std::string& query);
    void rankSimilar(std::int64_t generation, std::shared_ptr<const AnalysisSnapshot> analysis,
                     const SampleRecord& record, const AspectWeights& weights,
                     std::shared_ptr<const SampleTable> table);
    void searchCaptions(std::int64_t generation, const std::string& query, std::vector<std::string> captions);
    std::int64_t captionGeneration_ = 0;
    std::int64_t refineGeneration_ = 0;
    void addSegmentMatches(const SampleRecord& reference);
    SearchWork searchWork_ = liveSearchWork();
    ListeningOffers listeningOffers_;
    // Raised whenever the job's task is replaced or cancelled; a result is
    // published only under the generation it started with.
    std::int64_t soundSearchGeneration_ = 0;
    std::int64_t textEncoderGeneration_ = 0;
    std::int64_t findSimilarGeneration_ = 0;
    std::int64_t similarGeneration_ = 0;
    std::int64_t segmentMatchGeneration_ = 0;

    // ---- The sample editor: timeline, settings, pictures, play history ----
    const SampleRecord* selectedRecord() const;
    std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const;
    void redrawEditedSpectrogram();
    void scheduleEffectsPicture(const SampleRecord& sample);
    void clearEffectsPicture();
    void renderEffectsPicture(const SampleRecord& sample, std::int64_t token);
    void bounceEffectsPicture(const SampleRecord& sample, std::int64_t token, std::int64_t revision,
                              const EffectChain& chain);
    void applyEffectsBounce(const EffectsBounce& bounce);
    void confirmHeard(const HeardGate::Start& start);
    bool isAudible(std::int64_t id) const;
    double uptime() const;
    std::function<double()> uptime_;
};

}  // namespace velk
