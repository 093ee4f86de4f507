#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Cues/CueCycle.hpp"
#include "VelkCore/Features/Music/Sequencing/SequencerUndo.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/CoalescedRun.hpp"
#include "VelkCore/Support/State/Signal.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Composition/Editor/EffectsPicture.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"

namespace velk {

class AudioInput;
class AudioRecorder;
class CueEditor;
class CueFileSync;
class LibraryAnalyzer;
class SegmentIndexCache;
class ExampleSearcher;
class FolderWatcher;
class LibraryStore;
class MainQueue;
class SamplePlayer;
class SentenceWriter;
class TextSearcher;
class VolumeSource;

// The application model's long-lived services and the bookkeeping of every
// kind of background job: task handle, request token, cancellation flag and
// the last result the next request needs. A container on the main thread;
// background jobs never hold it (they capture values and a weak owner).
//
// A task-and-token pair follows one discipline (BackgroundTask::request): a
// new request raises the token, cancels the held task and starts a new one,
// whose result is published only while the token it captured is current.
class AppServices {
public:
    // A notification observer's registration; dropping it unregisters.
    using ObserverToken = Signal<>::Connection;

    // The last waveform drawn through the editor's filters; the first four
    // fields are its key.
    struct FilteredEnvelope {
        struct Span {
            double lower = 0;
            double upper = 0;
            bool operator==(const Span&) const = default;
        };
        std::int64_t sampleID = 0;
        Span span;
        std::optional<double> lowPassHz;
        std::optional<double> highPassHz;
        std::vector<float> peaks;

        bool operator==(const FilteredEnvelope&) const = default;
    };

    // Opens nothing and starts nothing. The recorder posts to `queue`; its
    // microphone is made on first use (by default the system's input).
    explicit AppServices(MainQueue& queue, std::unique_ptr<AudioInput> microphone = nullptr);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // Library and long-lived services.
    std::unique_ptr<LibraryStore> store;
    std::vector<ObserverToken> terminateObservers;
    const std::shared_ptr<AudioRecorder> recorder;
    // Four voices; its graph, output and decoded-file cache are made on first play.
    const std::unique_ptr<SamplePlayer> player;
    std::unique_ptr<FolderWatcher> folderWatcher;
    std::optional<ObserverToken> watcherRetryObserver;
    CoalescedRun<std::int64_t> reclustering;
    // Replaceable, so tests can put a writer double in.
    std::unique_ptr<SentenceWriter> sentenceWriter;
    std::optional<SentenceFilters> sentenceFilters;
    CaptionCache writtenCaptions;
    // Made when the library opens, sharing one segment index cache.
    std::shared_ptr<TextSearcher> textSearcher;
    std::shared_ptr<ExampleSearcher> exampleSearcher;
    const std::shared_ptr<SegmentIndexCache> segmentCache;
    // Bound to the library store, made when the library opens.
    std::unique_ptr<LibraryAnalyzer> analyzer;
    std::unique_ptr<CueEditor> cueEditor;
    std::unique_ptr<CueFileSync> cueSync;
    // The cue played last by cue stepping; reset when the focus moves.
    CueCycle cueCycle;

    // Cancellation flags and claims.
    CancelTokenPtr cancelToken = CancelToken::make();
    std::optional<std::int64_t> openClaim;
    const CancelTokenPtr scanRequested = CancelToken::make();
    std::map<std::int64_t, CancelTokenPtr> scanRootTokens;
    CancelTokenPtr demoCancel = CancelToken::make();
    CancelTokenPtr samplePackCancel = CancelToken::make();

    // Jobs with a task and a request token.
    Task waveformTask;
    std::int64_t waveformToken = 0;
    Task spectrogramTask;
    std::int64_t spectrogramToken = 0;
    Task editPictureTask;
    std::int64_t editPictureToken = 0;
    Task effectsPictureTask;
    std::int64_t effectsPictureToken = 0;
    Task mapColoringTask;
    std::int64_t mapColoringToken = 0;
    Task mapLayoutTask;
    std::int64_t mapLayoutToken = 0;
    Task clusterTask;
    std::int64_t clusterInfoToken = 0;
    Task analysisSnapshotTask;
    std::int64_t analysisSnapshotToken = 0;

    // Jobs with a task only.
    Task soundSearchTask;
    Task captionTask;
    Task textEncoderTask;
    Task refineTask;
    Task findSimilarTask;
    Task similarTask;
    Task relocationTask;
    Task contributionEligibilityTask;
    Task collectionNameTask;
    Task demoTask;
    Task watcherTask;
    Task indexRun;
    Task collectionCoverTask;
    Task samplePackTask;
    Task midiImportTask;
    Task melodyStoreTask;
    Task drumStoreTask;
    Task usbRefreshTask;

    // Results kept for the next request.
    std::vector<float> plainWaveform;
    std::optional<FilteredEnvelope> filteredEnvelope;
    std::optional<std::string> pendingAnalysisModelVersion;

    // Drags out of the list (dates in seconds since 1970).
    static constexpr double distantPast = -62135769600.0;  // the first day of year 1
    static constexpr std::size_t recentDragLimit = 64;
    std::map<std::int64_t, double> lastGrab;
    double recentDragAt = distantPast;
    std::vector<std::int64_t> recentDrags;

    // Other state.
    // The open sequencer edit level: the outermost names the undo step.
    SequencerEditRecorder sequencerRecorder;
    bool sequencerGestureOpen = false;
    std::vector<ObserverToken> usbObservers;
    // The mounted volumes drives are listed from (the machine's, or folders
    // standing for cards); read off the main queue by the drive refresh.
    std::shared_ptr<VolumeSource> volumes;
    std::set<std::string> shownModelProblems;
    bool reportedSavedSoundProblem = false;
    bool isRestoringLibrary = false;
    // Indexing's gate beside the schedule: a request that finds a pass
    // running raises `scanRequested`; a pass that begins lowers it before it
    // gets its own fresh `cancelToken`, which it returns.
    void indexingRequestedDuringPass() { scanRequested->set(true); }
    CancelTokenPtr beginIndexingPass();

    // ---- The editor's pictures --------------------------------------------

    // The whole-file spectrogram of the selected sample, shared read-only
    // with the jobs that redraw it so that none copies its megabytes.
    std::shared_ptr<const Spectrogram> plainSpectrogram;
    // The selected sample rendered through the effect chain, and its pictures.
    std::optional<EffectsBounce> effectsBounce;

    // Every cancellation flag held, for checks that none is raised.
    std::vector<CancelTokenPtr> cancellationFlags() const;
    // Every task slot, for closing down and for checks.
    std::vector<const Task*> tasks() const;
    std::vector<std::int64_t> tokens() const;
};

}  // namespace velk
