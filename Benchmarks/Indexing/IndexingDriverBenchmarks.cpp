// One background pass over an unchanged library of 100,000 files, as the
// application runs it on its main queue: how long the main queue is busy
// beside the pass's wall time, against the scan and sync alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"
#include "VelkStudio/Coordination/Species/LibrarySpeciesDetection.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The library's own scan, sync, marks and counts; the phases find nothing
// to do, as in a library indexed before.
class UnchangedWork final : public velk::IndexingWork {
public:
    // Keeps a reference only, so the store must outlive this object and whatever shares ownership
    // of it.
    explicit UnchangedWork(velk::LibraryStore& store) : store_(store) {}

    bool willCompileListeningModel() override { return false; }
    // The benchmark stores this same embedder's version as model_version, so the version on record
    // and the one in use agree.
    velk::EmbedderFactory::Choice makeEmbedder() override {
        velk::EmbedderFactory::Choice choice;
        choice.provider = std::make_shared<velk::HandcraftedEmbedder>();
        choice.isFallback = true;
        return choice;
    }
    std::vector<std::string> skippedModels() override { return {}; }
    // Metadata, counts and marks go to the real store, so what their queries cost is part of the
    // measured pass.
    std::optional<std::string> meta(std::string_view key) override { return store_.meta(key); }
    void setMeta(std::string_view key, std::string_view value) override { store_.setMeta(key, value); }
    std::int64_t embeddedCount(std::string_view version) override { return store_.embeddings().embeddedCount(version); }
    void markStale(std::string_view version) override { store_.samples().markStale(version); }
    void markFieldRecordingsStale() override { store_.segments().markFieldRecordingsStale(); }
    // The backlogs are reported as zero although the synced files were never embedded. Their four
    // bytes hold no audio, and real counts would give the phases work that an already indexed
    // library does not have.
    std::int64_t pendingCount() override { return 0; }
    std::int64_t descriptorBacklog() override { return 0; }
    std::int64_t locationBacklog() override { return 0; }
    bool classificationIsDue() override { return false; }
    std::int64_t failedCount() override { return store_.samples().failedCount(); }
    std::vector<velk::RootRecord> transientRoots() override { return store_.rootFolders().transientRoots(); }
    void setDefaultLocation(const std::optional<velk::GeoPoint>&) override {}
    velk::LibrarySpeciesDetection& species() override { return species_; }
    bool syncRoot(const velk::RootRecord& root, const velk::CancelToken& token, const IsCanceled& isRootCanceled,
                  const std::function<void(std::int64_t)>& onFound) override {
        // The same function the benchmark calls once during setup, so a timed pass repeats that
        // sync on files the store already knows.
        return velk::StoreIndexingWork::syncRoot(root, store_, token, isRootCanceled, onFound);
    }
    // An empty outcome: should the driver still enter this phase, no file is opened. The measuring
    // and file-info phases below do the same.
    IndexOutcome index(const velk::EmbeddingProvider&, const velk::IndexingPipeline::ProgressHandler&,
                       const IsCanceled&, const IsCanceled&) override {
        return {};
    }
    velk::IndexRunResult measure(const CountProgress&, const IsCanceled&) override { return {}; }
    velk::IndexRunResult readFileInfo(const CountProgress&, const IsCanceled&) override { return {}; }
    std::optional<std::string> classify() override { return std::nullopt; }
    bool mapIsCurrent(const std::string& version, std::optional<std::int64_t> k) override {
        // A new analyzer is built for each question and keeps nothing between calls, so the answer
        // comes from the store. The seed is the application's own constant and is the same in the
        // three methods that use it.
        return velk::LibraryAnalyzer(store_, velk::LibraryOpeningCoordinator::analyzerSeed).isCurrent(version, k);
    }
    std::shared_ptr<const velk::AnalysisSnapshot> storedMap(const std::string& version) override {
        auto snapshot =
            velk::LibraryAnalyzer(store_, velk::LibraryOpeningCoordinator::analyzerSeed).loadSnapshot(version);
        // An absent snapshot becomes a null pointer. A present one is moved, not copied, into
        // shared read-only storage.
        return snapshot ? std::make_shared<const velk::AnalysisSnapshot>(std::move(*snapshot)) : nullptr;
    }
    std::shared_ptr<const velk::AnalysisSnapshot> analyze(const std::string& version, bool force,
                                                          std::optional<std::int64_t> k,
                                                          const Status& status) override {
        velk::LibraryAnalyzer analyzer(store_, velk::LibraryOpeningCoordinator::analyzerSeed);
        // Unlike the phases stubbed out above, this runs the real analysis on the store and passes
        // status on to it.
        auto snapshot = analyzer.refresh(version, force, k, status);
        return snapshot ? std::make_shared<const velk::AnalysisSnapshot>(std::move(*snapshot)) : nullptr;
    }
    std::shared_ptr<const velk::AnalysisSnapshot> recluster(const std::string&, std::int64_t) override {
        return nullptr;
    }

private:
    velk::LibraryStore& store_;
    // species() returns a reference to this member, so the reference is good only while this
    // object lives.
    velk::UnavailableSpeciesDetection species_;
};

// Stands in for the application's side of the driver. It hands out the roots placed in added,
// counts status messages and drops the other notifications, so the busy time holds the driver's
// own work and no interface updates.
class QuietHost final : public velk::IndexingHost {
public:
    void setStatusMessage(const std::string&) override { ++statuses; }
    void postError(const std::string&) override {}
    void show(const std::exception&, const std::string&) override {}
    void showModelProblem(const std::string&) override {}
    void setSkippedModels(std::vector<std::string>) override {}
    void useEmbeddingMode(const velk::EmbeddingMode&) override {}
    void reportModelStoppedWorking(const std::string&, std::int64_t) override {}
    void setFailedCount(std::int64_t) override {}
    void reloadSamples() override {}
    void reloadLocations() override {}
    void bumpFileInfoRevision() override {}
    void speciesChanged() override {}
    void stopWaitingForFirstIndex() override {}
    std::vector<velk::RootRecord> roots() override { return added; }
    bool hasDevices() override { return false; }
    // With the setter below discarding what it is given, each pass finds no snapshot in memory,
    // and the iterations start from the same state.
    std::shared_ptr<const velk::AnalysisSnapshot> analysisSnapshot() override { return nullptr; }
    void setAnalysisSnapshot(std::shared_ptr<const velk::AnalysisSnapshot>) override {}
    // Stays 12 whatever the driver sets, so a pass cannot change the cluster count for the next
    // one.
    std::int64_t clusterCount() override { return 12; }
    void setClusterCount(std::int64_t) override {}
    void afterSnapshotChange(bool) override {}

    // Must hold the root before indexing starts, since roots() returns a copy of whatever is here
    // at the time of the call.
    std::vector<velk::RootRecord> added;
    int statuses = 0;
};

// Builds the folder tree and syncs it once untimed, then times full driver passes over the
// unchanged files. After each pass, the same iteration times a plain scan and sync of the same
// root as the reference.
void BM_IndexingPassUnchanged100k(benchmark::State& state) {
    velk::bench::TempFolder folder;
    const std::filesystem::path rootPath = folder.path() / "Library";
    for (int f = 0; f < 100; ++f) {
        const std::filesystem::path sub = rootPath / ("Pack " + std::to_string(f));
        std::filesystem::create_directories(sub);
        // 100 folders of 1,000 files make the 100,000. The stream is a temporary, so each file is
        // closed before the next is opened and descriptors do not pile up.
        for (int i = 0; i < 1000; ++i) std::ofstream(sub / ("s" + std::to_string(i) + ".wav")) << "RIFF";
    }
    velk::LibraryStore store(folder.path() / "library.sqlite");
    const velk::RootRecord root = store.rootFolders().addRoot(rootPath.native(), false, velk::VolumeLocator::live());
    store.setMeta("model_version", velk::HandcraftedEmbedder().version());
    const velk::CancelTokenPtr never = velk::CancelToken::make();
    // Brings the files into the store before any timing, so the timed passes meet known, unchanged
    // entries. The token and the callback never cancel.
    velk::StoreIndexingWork::syncRoot(root, store, *never, [] { return false; }, {});

    // Queued work runs only when runPending is called, which lets the loop below time the main
    // queue's share apart from the waiting.
    velk::ManualMainQueue queue;
    velk::IndexingState indexing;
    velk::AppServices services(queue);
    QuietHost host;
    host.added = {root};
    const auto driver = velk::IndexingDriver::make(queue, indexing, services, host);
    // The substitute work has to be in place before the first startIndexing, or the pass would not
    // run on this store.
    driver->setWork(std::make_shared<UnchangedWork>(store));

    double passMs = 0, busyMs = 0, scanMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        driver->startIndexing(velk::IndexingSchedule::Scan::all());
        // This thread plays the application's main thread: it keeps running queued work until the
        // driver reports that it is idle. Without it, steps handed to the main queue would never
        // run and the pass could not finish.
        while (driver->isBusy()) {
            const auto turn = Clock::now();
            // Only turns that ran something count as busy. An idle turn sleeps 200 µs to leave the
            // processor to the background work, so a queued step may wait about that long, which
            // adds to the pass time but not to the busy time.
            if (queue.runPending() > 0)
                busyMs += std::chrono::duration<double, std::milli>(Clock::now() - turn).count();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        passMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        // Reference: the same root's scan and sync alone.
        const auto scanStart = Clock::now();
        const velk::FolderScanResult scanned = velk::FolderScanner::scanResult(root.path, {}, {});
        // Passes the freshly scanned list for a root the store already holds, so this sync also
        // meets unchanged entries.
        benchmark::DoNotOptimize(store.folderSync().sync(root.id, *scanned.files(), {}, velk::VolumeLocator::live()));
        scanMs += std::chrono::duration<double, std::milli>(Clock::now() - scanStart).count();
    }
    const double n = double(state.iterations());
    state.counters["pass_ms"] = passMs / n;
    state.counters["main_queue_busy_ms"] = busyMs / n;
    state.counters["scan_sync_ms"] = scanMs / n;
    state.counters["pass_vs_scan_sync"] = passMs / scanMs;
    // The part of the pass in which the main queue was occupied: 30 ms busy in a pass of 1,500 ms
    // gives 0.02. Both sums cover the same iterations, so no division by n is needed.
    state.counters["busy_share"] = busyMs / passMs;
}
// With a fixed count the library needs no trial runs to choose one, so the costly setup of 100,000
// files is not repeated for them. The time it prints includes the reference scan; pass_ms does
// not.
BENCHMARK(BM_IndexingPassUnchanged100k)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
