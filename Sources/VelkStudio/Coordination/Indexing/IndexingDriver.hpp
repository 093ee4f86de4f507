#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"

namespace velk {

class AppServices;
class EmbeddingProvider;
class IndexingHost;
class IndexingState;
class IndexingWork;
class ModelLoadError;
class MainQueue;

// The background passes over the open library, one at a time on the
// indexing schedule: the indexing pass (scan, index, measure, read file
// info, classify, listen for species, analyse), the map's rebuild and
// regrouping, and listening for species again after places changed. Runs
// on the main queue; each long step hops to the shared pool and comes back.
class IndexingDriver : public std::enable_shared_from_this<IndexingDriver> {
public:
    // Seconds on the clock the embedding reloads are spaced by.
    using Clock = std::function<double()>;

    // Library list reloads during embedding come at most this often.
    static constexpr double reloadInterval = 5.0;
    static constexpr std::int64_t indexBatchSize = 1000;

    static std::shared_ptr<IndexingDriver> make(MainQueue& queue, IndexingState& state, AppServices& services,
                                                IndexingHost& host, Clock now = {});
    IndexingDriver(const IndexingDriver&) = delete;
    IndexingDriver& operator=(const IndexingDriver&) = delete;

    // The open library's work; none while no library is open (every pass
    // then does nothing).
    void setWork(std::shared_ptr<IndexingWork> work) { work_ = std::move(work); }
    const std::shared_ptr<IndexingWork>& work() const { return work_; }

    // Starts a pass, or merges the request into the one that waits.
    void startIndexing(const IndexingSchedule::Scan& scan);
    // The user's "Rescan Library": every folder scanned again, and the pass
    // that does it says so when it ends (a cancelled one says nothing).
    void rescanLibrary();
    // Stops the running pass at its next check and drops the waiting request.
    void cancelIndexing();

    // Brings the sound map up to date, then calls `then` (also when nothing
    // ran). The "cluster_k" count is read within the stepper's range. Unless
    // forced, a map made from the library's current inputs and already shown
    // is left as it is, with no status.
    void runAnalysis(const std::string& modelVersion, bool force, std::function<void()> then = {});
    // "Rebuild Map": the whole map again, unless other work runs.
    void relayout();
    // The stepper: regroups the map into `k` groups (kept within 2...24),
    // one regrouping at a time, the newest count waiting.
    void setClusterCount(std::int64_t k);

    // Re-checks the species of recordings whose place changed (all when
    // none), then listens to what still needs it.
    void refilterSpecies(const std::optional<std::vector<std::int64_t>>& sampleIDs);
    // Stores the library's default place, then re-checks every recording.
    void setDefaultSpeciesLocation(const std::optional<GeoPoint>& point);

    // Whether any pass, regrouping or scan hop is under way or waiting.
    bool isBusy() const;
    // Stops the running pass and waits until no work of the driver runs on
    // the pool any more, so the library can close under it. Main queue only.
    void stopAndWait();

private:
    struct Pass;
    struct ScanOutcome {
        bool changed = false;
    };
    template <class T>
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };

    IndexingDriver(MainQueue& queue, IndexingState& state, AppServices& services, IndexingHost& host, Clock now);

    // Runs `work` on the shared pool, then `then` on the main queue while
    // the driver lives.
    template <class T>
    TaskHandle hop(std::function<T()> work, std::function<void(IndexingDriver&, Outcome<T>)> then);
    // Sets the status line from any thread, through the main queue.
    void postStatus(std::string text);

    void beginPass(const std::shared_ptr<Pass>& pass);
    void afterFirstScan(const std::shared_ptr<Pass>& pass);
    void loopTop(const std::shared_ptr<Pass>& pass);
    void indexSamples(const std::shared_ptr<Pass>& pass);
    void runIndexing(const std::shared_ptr<Pass>& pass, const std::shared_ptr<const EmbeddingProvider>& embedder);
    // The listening model failed to load at its first prediction: the pass
    // goes on with the built-in features, as it would had the opening found it.
    void fallBackToBuiltIn(const std::shared_ptr<Pass>& pass, const ModelLoadError& error);
    // Resolves the embedding mode for the choice off the main queue, makes it
    // the pass's, then goes on with `then`.
    void useModeOf(const std::shared_ptr<Pass>& pass, const EmbedderFactory::Choice& choice,
                   std::function<void(IndexingDriver&)> then);
    void afterIndexing(const std::shared_ptr<Pass>& pass, bool changes, bool resume);
    // Takes the waiting scan after a phase: back to the top when it changed
    // the library, else `next`.
    void thenNext(const std::shared_ptr<Pass>& pass, void (IndexingDriver::*next)(const std::shared_ptr<Pass>&));
    void measureSounds(const std::shared_ptr<Pass>& pass);
    void readFileInfo(const std::shared_ptr<Pass>& pass);
    void classify(const std::shared_ptr<Pass>& pass);
    void listenForSpecies(const std::shared_ptr<Pass>& pass);
    void analyse(const std::shared_ptr<Pass>& pass);
    // The analysis itself, announced in the status line, and its snapshot
    // published.
    void analyseMap(const std::string& modelVersion, bool force, std::optional<std::int64_t> k,
                    std::function<void()> then);
    void endPass(const std::shared_ptr<Pass>& pass);

    void takeWaitingScan(const std::shared_ptr<Pass>& pass, std::function<void(bool)> then);
    void performScan(const IndexingSchedule::Scan& scan, const std::shared_ptr<Pass>& pass,
                     std::function<void(ScanOutcome)> then);

    void recluster(std::int64_t k);
    void listenAgainForSpecies();

    MainQueue& queue_;
    IndexingState& state_;
    AppServices& services_;
    IndexingHost& host_;
    Clock now_;
    bool rescanAsked_ = false;
    std::shared_ptr<IndexingWork> work_;
    int hopsUnderway_ = 0;
    // The pool work started and not yet seen finished.
    std::vector<TaskHandle> running_;
};

}  // namespace velk
