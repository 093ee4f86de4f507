/*
 * Lets a test run the real IndexingDriver with both of its neighbours replaced. DriverFixture
 * builds the driver on a manual queue; what it asks of the library goes to ScriptedWork, whose
 * fields are the script, and what it tells the application goes to RecordingHost, whose fields are
 * the record. Background work can be held at a Gate while the test looks at the state in between.
 * Host fields have no lock and belong to the thread that pumps. Script fields that are neither
 * atomic nor under a lock must be set before a pass starts.
 */
#pragma once

// Scripted library work and a recording application side for the
// background passes, with a pump for the manual main queue.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Species/LibrarySpeciesDetection.hpp"
#include "ModelLibrary.hpp"

namespace velk::test {

// A gate a background double waits at until the test opens it.
class Gate {
public:
    // A thread that has already left pass() is not called back, so close the gate before starting
    // the work it should hold.
    void close() {
        std::lock_guard guard(lock_);
        open_ = false;
    }
    // The gate stays open for later callers too, until close() is called again. Waiters are
    // notified after the lock is released, so a woken thread need not block on it at once.
    void open() {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Waits until open, or until `leave` answers true (polled).
    void pass(const std::function<bool()>& leave = {}) {
        // `leave` is called with the gate's lock held, so it must not use this gate. On an open
        // gate it is not called at all, since open_ is tested first. The wait is timed because a
        // cancelled token notifies nobody here; an untimed wait would sleep on until open().
        std::unique_lock guard(lock_);
        // Counted under the lock, which is given up just while waiting. A test that reads
        // waiting() == 1 therefore knows that one worker is being held at the gate.
        ++waiting_;
        while (!open_ && !(leave && leave())) changed_.wait_for(guard, std::chrono::milliseconds(1));
        --waiting_;
    }
    int waiting() {
        std::lock_guard guard(lock_);
        return waiting_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
};

// An embedder that only has a version.
class NamedEmbedder final : public EmbeddingProvider {
public:
    explicit NamedEmbedder(std::string version) : version_(std::move(version)) {}
    std::string version() const override { return version_; }
    // Must match the two numbers that embed() returns.
    std::int64_t dimension() const override { return 2; }
    std::vector<float> embed(const MelSpectrogram&) const override { return {1, 0}; }

private:
    std::string version_;
};

// Marks the choice as a fallback, which modelChoice() does not; ScriptedWork starts with this one.
inline EmbedderFactory::Choice builtInChoice(const std::string& version = "handcrafted-v2") {
    EmbedderFactory::Choice choice;
    choice.provider = std::make_shared<NamedEmbedder>(version);
    choice.isFallback = true;
    choice.name = "Built-in";
    return choice;
}

inline EmbedderFactory::Choice modelChoice(const std::string& version) {
    EmbedderFactory::Choice choice;
    choice.provider = std::make_shared<NamedEmbedder>(version);
    choice.name = "CLAP";
    return choice;
}

// Holds one cluster number per sample: {0, 0, 1, 1} stands for four samples in two clusters. The
// other snapshot fields keep their defaults.
inline std::shared_ptr<const AnalysisSnapshot> snapshotWithClusters(std::vector<std::int32_t> clusters) {
    auto snapshot = std::make_shared<AnalysisSnapshot>();
    snapshot->clusters = std::move(clusters);
    return snapshot;
}

// Species detection scripted by the test.
class ScriptedSpecies final : public LibrarySpeciesDetection {
public:
    bool isReady() const override { return ready; }
    std::int64_t recordingsNeedingSpecies() override { return needing; }
    void loadClassifier() override {
        // The error is copied out and stays set, so loading keeps failing until the test clears
        // it.
        if (classifierError) throw *classifierError;
    }
    bool loadLabels() override { return labels; }
    bool loadLocationFilter() override { return filter; }
    // Reports go out before the gate, so a test can see progress while the run is held. Cancelling
    // merely ends the wait: afterRun is still called and `needing` still drops to 0. With runFails
    // the exception comes first, so the recordings go on counting as waiting.
    void run(bool, const Progress& onProgress, const std::function<bool()>& isCancelled) override {
        ++runs;
        for (const auto& [done, total, name] : reports) onProgress(done, total, name);
        runGate.pass(isCancelled);
        if (afterRun) afterRun();
        if (runFails) throw std::runtime_error("the detector stopped");
        needing = 0;
    }
    // A call without a list is kept as nullopt, so it can be told from a call that names samples,
    // even an empty set of them.
    void refilter(bool, const std::optional<std::vector<std::int64_t>>& sampleIDs) override {
        std::lock_guard guard(lock);
        refilters.push_back(sampleIDs);
    }
    // What the worker asked for so far, read under the worker's lock.
    std::vector<std::optional<std::vector<std::int64_t>>> refiltered() {
        std::lock_guard guard(lock);
        return refilters;
    }

    // The plain fields here are read without the lock, so set them before work starts.
    bool ready = true;
    std::atomic<std::int64_t> needing{0};
    std::optional<ModelLoadError> classifierError;
    bool labels = true;
    bool filter = true;
    bool runFails = false;
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> reports;
    std::atomic<int> runs{0};
    std::mutex lock;
    std::vector<std::optional<std::vector<std::int64_t>>> refilters;  // under lock
    // Listening waits here (until cancelled), then writes what it found.
    Gate runGate;
    // Called on the thread that runs run(), before `needing` is cleared: a count it stores there
    // is overwritten with 0 unless runFails is set.
    std::function<void()> afterRun;
};

// The library's work, in memory. Counts are atomics so the background
// doubles and the test may both touch them.
class ScriptedWork final : public IndexingWork {
public:
    // ScriptedSpecies on its own starts out ready. Within the scripted work it does not, so a test
    // that wants detection has to switch it on.
    ScriptedWork() { speciesDouble.ready = false; }

    bool willCompileListeningModel() override { return willCompile; }
    EmbedderFactory::Choice makeEmbedder() override { return choice; }
    std::vector<std::string> skippedModels() override { return {}; }
    std::optional<std::string> meta(std::string_view key) override {
        std::lock_guard guard(lock);
        // The map compares std::string keys, so the view is copied for the lookup. A missing key
        // gives nullopt, which differs from a stored empty value.
        const auto found = metaValues.find(std::string(key));
        if (found == metaValues.end()) return std::nullopt;
        return found->second;
    }
    void setMeta(std::string_view key, std::string_view value) override {
        // Thrown before the map is touched, so the old value survives a failed write.
        if (failSetMeta) throw DBError::sql("disk full");
        std::lock_guard guard(lock);
        metaValues[std::string(key)] = std::string(value);
    }
    std::int64_t embeddedCount(std::string_view) override { return embedded; }
    // Just notes the version; `pending` is left alone, so a test that wants samples to index sets
    // that count itself.
    void markStale(std::string_view version) override {
        if (failMarking) throw DBError::sql("database is locked");
        std::lock_guard guard(lock);
        staleMarks.emplace_back(version);
    }
    void markFieldRecordingsStale() override {}
    std::int64_t pendingCount() override { return pending; }
    std::int64_t descriptorBacklog() override { return descriptors; }
    std::int64_t locationBacklog() override { return locations; }
    bool classificationIsDue() override { return classifyDue; }
    std::int64_t failedCount() override { return failed; }
    std::vector<RootRecord> transientRoots() override {
        ++transientReads;
        return transient;
    }
    void setDefaultLocation(const std::optional<GeoPoint>& point) override { defaultLocation = point; }
    LibrarySpeciesDetection& species() override { return speciesDouble; }

    // The root is noted before the gate, so syncedRoots() also lists a scan that is still held or
    // was cancelled while waiting.
    bool syncRoot(const RootRecord& root, const CancelToken& token, const IsCanceled& isRootCanceled,
                  const std::function<void(std::int64_t)>& onFound) override {
        {
            std::lock_guard guard(lock);
            synced.push_back(root.id);
        }
        // Either the pass token or the root's own cancel check releases the wait.
        scanGate.pass([&] { return token.isCancelled() || isRootCanceled(); });
        // Called without the lock, so a long real scan does not block a test that reads the lists.
        // When set, it decides the answer and rootChanges is ignored.
        if (realSync) return realSync(root, token, isRootCanceled, onFound);
        std::lock_guard guard(lock);
        // True means the scan changed something; a root without an entry counts as unchanged.
        const auto found = rootChanges.find(root.id);
        return found != rootChanges.end() && found->second;
    }
    // Plays one index run in a fixed order: note the embedder, fail to load if scripted, report
    // progress, wait at the gate, then settle the counts. The run is counted even when it fails to
    // load.
    IndexOutcome index(const EmbeddingProvider& embedder, const IndexingPipeline::ProgressHandler& onProgress,
                       const IsCanceled& isCanceled, const IsCanceled& shouldStop) override {
        ++indexRuns;
        {
            std::lock_guard guard(lock);
            indexedWith.push_back(embedder.version());
        }
        if (loadFailure) {
            // The model's load fails at its first prediction: nothing is embedded.
            IndexOutcome outcome;
            // exchange() empties the field while handing it over, so the next run gets past this
            // point. `pending` is untouched, which leaves that run the whole backlog.
            outcome.loadFailure = std::exchange(loadFailure, std::nullopt);
            return outcome;
        }
        for (const IndexProgress& progress : progressReports) onProgress(progress);
        bool stopped = false;
        // `stopped` is set by this callback alone, and an open gate never calls it. A test of
        // stopping or cancelling must therefore close indexGate first.
        indexGate.pass([&] {
            stopped = shouldStop() || isCanceled();
            return stopped;
        });
        IndexOutcome outcome;
        outcome.result.completed = !stopped;
        // Leaves before the counts are touched, so the backlog is still whole for the next run.
        if (stopped) return outcome;
        // Takes the whole backlog at once: with 5 pending, succeeded becomes 5 and pending 0.
        outcome.result.succeeded = pending.exchange(0);
        outcome.result.saveError = indexSaveError;
        outcome.modelFailure = modelFailure;
        // A failed run saves nothing, so the 5 taken above go back to `pending` and succeeded
        // returns to 0.
        if (indexSaveError || modelFailure) {
            outcome.result.completed = false;
            pending = outcome.result.succeeded;
            outcome.result.succeeded = 0;
        }
        return outcome;
    }
    IndexRunResult measure(const CountProgress& onProgress, const IsCanceled&) override {
        ++measureRuns;
        onProgress(1, 2);
        // No leave callback here: cancelling does not release a held measurement, just open()
        // does.
        measureGate.pass();
        IndexRunResult result;
        result.completed = !measureSaveError;
        result.saveError = measureSaveError;
        // After a save error the backlog stays, as the values were not stored.
        if (!measureSaveError) descriptors = 0;
        return result;
    }
    // Has no gate, so a test cannot hold it halfway. A save error leaves `locations` as it was, in
    // the same way as measure().
    IndexRunResult readFileInfo(const CountProgress& onProgress, const IsCanceled&) override {
        ++fileInfoRuns;
        onProgress(3, 4);
        IndexRunResult result;
        result.completed = !fileInfoSaveError;
        result.saveError = fileInfoSaveError;
        if (!fileInfoSaveError) locations = 0;
        return result;
    }
    std::optional<std::string> classify() override {
        ++classifyRuns;
        // Cleared whatever classifyText holds, so classification is not due again until the test
        // says so.
        classifyDue = false;
        return classifyText;
    }
    bool mapIsCurrent(const std::string&, std::optional<std::int64_t>) override {
        // Counted before the failure, so a check that throws is still seen.
        ++currentChecks;
        if (currentCheckFails) throw std::runtime_error("disk I/O error");
        return mapCurrent;
    }
    std::shared_ptr<const AnalysisSnapshot> storedMap(const std::string&) override {
        ++storedMapReads;
        return storedResult;
    }
    // The request is noted and the status sent before the gate and the scripted failure, so a test
    // can check both while the analysis is held or after it has thrown.
    std::shared_ptr<const AnalysisSnapshot> analyze(const std::string& modelVersion, bool force,
                                                    std::optional<std::int64_t> clusterCount,
                                                    const Status& status) override {
        {
            std::lock_guard guard(lock);
            analyses.push_back({modelVersion, force, clusterCount});
        }
        status("Laying out the map");
        analyzeGate.pass();
        if (analyzeFails) throw std::runtime_error("disk I/O error");
        return analysisResult;
    }
    // Builds a map of k samples with a cluster each: k = 3 gives {0, 1, 2}, and k = 0 gives an
    // empty one. A failure is thrown before reclusterFindsMap is looked at; with that off the
    // answer is null.
    std::shared_ptr<const AnalysisSnapshot> recluster(const std::string&, std::int64_t k) override {
        {
            std::lock_guard guard(lock);
            reclusters.push_back(k);
        }
        reclusterGate.pass();
        if (reclusterFails) throw std::runtime_error("disk I/O error");
        if (!reclusterFindsMap) return nullptr;
        std::vector<std::int32_t> clusters;
        for (std::int32_t c = 0; c < k; ++c) clusters.push_back(c);
        return snapshotWithClusters(clusters);
    }

    // The arguments of one analyze() call; an empty `k` means that no cluster count was asked for.
    struct Analysis {
        std::string version;
        bool force = false;
        std::optional<std::int64_t> k;
    };

    std::vector<std::int64_t> syncedRoots() {
        std::lock_guard guard(lock);
        return synced;
    }

    // Guards metaValues, staleMarks, rootChanges, synced, indexedWith, analyses and reclusters. It
    // is never held while waiting at a gate, so a test may take it to read them while work is
    // stopped there.
    std::mutex lock;
    bool willCompile = false;
    EmbedderFactory::Choice choice = builtInChoice();
    std::map<std::string, std::string> metaValues;
    std::atomic<std::int64_t> embedded{0};
    std::atomic<std::int64_t> pending{0};
    std::atomic<std::int64_t> descriptors{0};
    std::atomic<std::int64_t> locations{0};
    std::atomic<bool> classifyDue{false};
    std::atomic<std::int64_t> failed{0};
    std::vector<RootRecord> transient;
    std::atomic<int> transientReads{0};
    std::optional<GeoPoint> defaultLocation;
    bool failMarking = false;
    bool failSetMeta = false;
    std::vector<std::string> staleMarks;
    std::map<std::int64_t, bool> rootChanges;
    std::vector<std::int64_t> synced;
    std::function<bool(const RootRecord&, const CancelToken&, const IsCanceled&,
                       const std::function<void(std::int64_t)>&)>
        realSync;
    std::vector<IndexProgress> progressReports;
    std::optional<std::string> indexSaveError;
    std::optional<std::string> modelFailure;
    // Given back by the next index run alone.
    std::optional<ModelLoadError> loadFailure;
    std::vector<std::string> indexedWith;  // the embedders' versions, under lock
    std::optional<std::string> measureSaveError;
    std::optional<std::string> fileInfoSaveError;
    std::optional<std::string> classifyText;
    bool analyzeFails = false;
    std::atomic<bool> mapCurrent{false};
    bool currentCheckFails = false;
    std::atomic<int> currentChecks{0};
    // Four samples here against three in analysisResult, so a test can tell by size whether the
    // stored map or a new one arrived.
    std::shared_ptr<const AnalysisSnapshot> storedResult = snapshotWithClusters({0, 0, 1, 1});
    std::atomic<int> storedMapReads{0};
    std::shared_ptr<const AnalysisSnapshot> analysisResult = snapshotWithClusters({0, 1, 1});
    bool reclusterFails = false;
    bool reclusterFindsMap = true;
    std::vector<Analysis> analyses;
    std::vector<std::int64_t> reclusters;
    std::atomic<int> indexRuns{0};
    std::atomic<int> measureRuns{0};
    std::atomic<int> fileInfoRuns{0};
    std::atomic<int> classifyRuns{0};
    // The gates start open. Cancelling frees a worker at scanGate or indexGate, but not at the
    // other three: a test that closes one of those must open it again, or the worker never
    // returns.
    Gate scanGate;
    Gate indexGate;
    Gate measureGate;
    Gate analyzeGate;
    Gate reclusterGate;
    ScriptedSpecies speciesDouble;
};

// The application side: every call is kept, in order, in `events`.
class RecordingHost final : public IndexingHost {
public:
    void setStatusMessage(const std::string& text) override {
        statuses.push_back(text);
        events.push_back("status:" + text);
        // Called last, so the callback already finds its own text in `statuses` and `events`.
        if (onStatus) onStatus(text);
    }
    void postError(const std::string& sentence) override {
        errors.push_back(sentence);
        events.push_back("error:" + sentence);
    }
    // The sentence goes to `errors` and the exception's own text to `events`, so the wording and
    // the cause can be checked apart.
    void show(const std::exception& error, const std::string& sentence) override {
        errors.push_back(sentence);
        events.push_back(std::string("show:") + error.what());
    }
    void showModelProblem(const std::string& problem) override { problems.push_back(problem); }
    void setSkippedModels(std::vector<std::string>) override {}
    void useEmbeddingMode(const EmbeddingMode& mode) override { modes.push_back(mode.version()); }
    void reportModelStoppedWorking(const std::string& failure, std::int64_t waiting) override {
        stopped.emplace_back(failure, waiting);
    }
    void setFailedCount(std::int64_t count) override { failedCount = count; }
    void reloadSamples() override {
        ++reloads;
        events.push_back("reload");
    }
    void reloadLocations() override { ++locationReloads; }
    void bumpFileInfoRevision() override { ++fileInfoBumps; }
    void speciesChanged() override { ++speciesChanges; }
    void stopWaitingForFirstIndex() override { ++stopWaits; }
    std::vector<RootRecord> roots() override { return added; }
    bool hasDevices() override { return devices; }
    std::shared_ptr<const AnalysisSnapshot> analysisSnapshot() override { return snapshot; }
    void setAnalysisSnapshot(std::shared_ptr<const AnalysisSnapshot> value) override {
        snapshot = std::move(value);
        // Counts every call, also one that sets null or the same snapshot again.
        ++snapshotSets;
    }
    std::int64_t clusterCount() override { return clusters; }
    void setClusterCount(std::int64_t count) override { clusters = count; }
    void afterSnapshotChange(bool layoutChanged) override { snapshotChanges.push_back(layoutChanged); }

    std::function<void(const std::string&)> onStatus;
    std::vector<std::string> statuses;
    // One sequence of the status, error, show and reload calls, for checks on their order. The
    // other calls keep just their own list or count.
    std::vector<std::string> events;
    std::vector<std::string> errors;
    std::vector<std::string> problems;
    std::vector<std::string> modes;
    std::vector<std::pair<std::string, std::int64_t>> stopped;
    // No real count is negative, so -1 means that none was reported yet, while 0 is a reported
    // zero.
    std::int64_t failedCount = -1;
    int reloads = 0;
    int locationReloads = 0;
    int fileInfoBumps = 0;
    int speciesChanges = 0;
    int stopWaits = 0;
    std::vector<RootRecord> added;
    bool devices = false;
    std::shared_ptr<const AnalysisSnapshot> snapshot;
    int snapshotSets = 0;
    std::int64_t clusters = 12;
    std::vector<bool> snapshotChanges;
};

// A driver over scripted work, on a manual main queue.
struct DriverFixture {
    // The clock callback holds `this`, so the fixture must stay where it was built. A test may
    // hand the driver other work afterwards, as long as no pass has been started.
    DriverFixture() : services(queue), work(std::make_shared<ScriptedWork>()) {
        driver = IndexingDriver::make(queue, state, services, host, [this] { return clock(); });
        driver->setWork(work);
    }

    // Time in seconds, taken from the queue, so the driver and its queued calls go by one clock.
    double clock() const { return std::chrono::duration<double>(queue.now()).count(); }

    // Needs the qualified name: a plain pumpUntil would find this member and not the free
    // function.
    bool pumpUntil(const std::function<bool()>& done) { return test::pumpUntil(queue, done); }
    bool pumpUntilIdle() {
        return pumpUntil([&] { return !driver->isBusy(); });
    }

    // Members are built in this order, and `services` takes the queue. The driver comes last
    // because it is handed all the others, so the fixture also lets go of it first.
    ManualMainQueue queue;
    IndexingState state;
    AppServices services;
    RecordingHost host;
    std::shared_ptr<ScriptedWork> work;
    std::shared_ptr<IndexingDriver> driver;
};

inline RootRecord rootRecord(std::int64_t id, std::string path) {
    // Fills the first two fields; the rest keep their defaults.
    RootRecord root{id, std::move(path)};
    return root;
}

}  // namespace velk::test
