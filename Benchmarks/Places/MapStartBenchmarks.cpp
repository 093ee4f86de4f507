// Opening an unchanged library of 100,000 embedded samples with a stored map:
// the model's start up to its first list and up to the end of the first
// background pass, against the same start with the map analysis disabled,
// and against the same start without the inputs stored beside the map (the
// analysis then decides from the map tables alone, as before they were kept).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Library/Map/PCAModel.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Must stay a multiple of 100, because the files are split evenly over 100 folders and the checks
// below compare the map's size with this number.
constexpr int startRows = 100'000;
// The width of the stored embeddings and the input width of the stored projection, so changing it
// here changes both.
constexpr int startWidth = 512;
constexpr int startComponents = 128;
constexpr int startGroups = 20;
// An odd number gives the median a true middle value.
constexpr int startRounds = 5;

// The kinds differ in two places: analysisDisabled changes the answers StartWork gives, and
// noStoredInputs makes timeStart delete a row before the model opens the database.
enum class StartKind { unchanged, analysisDisabled, noStoredInputs };

// The library's own work, with the built-in embedder and nothing left to
// measure or read (the files are stand-ins); with the analysis disabled the
// map counts as current without a check and is only read back when nothing
// shows it yet.
class StartWork final : public velk::IndexingWork {
public:
    // Has the shape timeStart's factory needs: the model supplies the store and the analyzer, and
    // the kind of start supplies the flag. Calls not answered here go on to the inner work.
    StartWork(velk::LibraryStore& store, velk::LibraryAnalyzer& analyzer, bool analysisDisabled)
        : inner_(store, analyzer), disabled_(analysisDisabled) {}

    bool willCompileListeningModel() override { return false; }
    velk::EmbedderFactory::Choice makeEmbedder() override {
        velk::EmbedderFactory::Choice choice;
        // The same embedder whose version makeMappedLibrary writes into the rows and the meta
        // table. With another one the stored embeddings would carry a different version from the
        // one asked about.
        choice.provider = std::make_shared<velk::HandcraftedEmbedder>();
        choice.isFallback = true;
        return choice;
    }
    std::vector<std::string> skippedModels() override { return {}; }
    std::optional<std::string> meta(std::string_view key) override { return inner_.meta(key); }
    void setMeta(std::string_view key, std::string_view value) override { inner_.setMeta(key, value); }
    std::int64_t embeddedCount(std::string_view version) override { return inner_.embeddedCount(version); }
    void markStale(std::string_view version) override { inner_.markStale(version); }
    void markFieldRecordingsStale() override { inner_.markFieldRecordingsStale(); }
    std::int64_t pendingCount() override { return inner_.pendingCount(); }
    // This and the location backlog must stay at zero as long as measure and readFileInfo do
    // nothing: a backlog reported here would never shrink.
    std::int64_t descriptorBacklog() override { return 0; }
    std::int64_t locationBacklog() override { return 0; }
    bool classificationIsDue() override { return inner_.classificationIsDue(); }
    std::int64_t failedCount() override { return inner_.failedCount(); }
    std::vector<velk::RootRecord> transientRoots() override { return inner_.transientRoots(); }
    void setDefaultLocation(const std::optional<velk::GeoPoint>& point) override { inner_.setDefaultLocation(point); }
    velk::LibrarySpeciesDetection& species() override { return inner_.species(); }
    bool syncRoot(const velk::RootRecord& root, const velk::CancelToken& token, const IsCanceled& isRootCanceled,
                  const std::function<void(std::int64_t)>& onFound) override {
        // Goes to the real work, so the files of the library are really scanned in all three kinds
        // of start.
        return inner_.syncRoot(root, token, isRootCanceled, onFound);
    }
    IndexOutcome index(const velk::EmbeddingProvider& embedder,
                       const velk::IndexingPipeline::ProgressHandler& onProgress, const IsCanceled& isCanceled,
                       const IsCanceled& shouldStop) override {
        return inner_.index(embedder, onProgress, isCanceled, shouldStop);
    }
    // Returns an empty result without calling the progress handler, in keeping with the zero
    // backlogs above.
    velk::IndexRunResult measure(const CountProgress&, const IsCanceled&) override { return {}; }
    velk::IndexRunResult readFileInfo(const CountProgress&, const IsCanceled&) override { return {}; }
    std::optional<std::string> classify() override { return inner_.classify(); }
    bool mapIsCurrent(const std::string& version, std::optional<std::int64_t> k) override {
        // Returns before the timed part, so checkSeconds stays 0 when the analysis is disabled.
        if (disabled_) return true;
        bool current = false;
        // Adds up over all calls, so a start that checks twice reports the sum. The total is
        // atomic because the pass runs in the background while timeStart reads it from its own
        // thread.
        checkSeconds += velk::bench::secondsOf([&] { current = inner_.mapIsCurrent(version, k); });
        return current;
    }
    std::shared_ptr<const velk::AnalysisSnapshot> storedMap(const std::string& version) override {
        return inner_.storedMap(version);
    }
    std::shared_ptr<const velk::AnalysisSnapshot> analyze(const std::string& version, bool force,
                                                          std::optional<std::int64_t> k,
                                                          const Status& status) override {
        // With the analysis disabled, force, k and status have no effect: even a forced request
        // only reads the stored map back.
        if (!disabled_) return inner_.analyze(version, force, k, status);
        return inner_.storedMap(version);
    }
    std::shared_ptr<const velk::AnalysisSnapshot> recluster(const std::string& version, std::int64_t k) override {
        return inner_.recluster(version, k);
    }

    // Time spent in the check, for the notes.
    std::atomic<double> checkSeconds{0};

private:
    velk::StoreIndexingWork inner_;
    bool disabled_;
};

// 100,000 stand-in files in 100 folders, indexed by the built-in embedder,
// with a stored map of 128 components in 20 groups and the inputs it was made
// from.
std::filesystem::path makeMappedLibrary(const std::filesystem::path& folder, double& checkMs) {
    const std::filesystem::path rootPath = folder / "Library";
    for (int f = 0; f < 100; ++f) {
        const std::filesystem::path sub = rootPath / ("Pack " + std::to_string(f));
        std::filesystem::create_directories(sub);
        // Makes 1,000 files per folder, each holding four bytes. The stream is a temporary, so
        // every file is written and closed by the end of its statement, before the scan below.
        for (int i = 0; i < startRows / 100; ++i) std::ofstream(sub / ("s" + std::to_string(i) + ".wav")) << "RIFF";
    }
    const std::filesystem::path data = folder / "Data";
    std::filesystem::create_directories(data);
    velk::LibraryStore store(data / "library.sqlite");
    const velk::RootRecord root = store.rootFolders().addRoot(rootPath.native(), false, velk::VolumeLocator::live());
    const velk::CancelTokenPtr never = velk::CancelToken::make();
    // The scan creates the sample rows that the update below fills in, so it has to come first.
    // The cancel token is never triggered and the callback answers false, so it runs to the end.
    velk::StoreIndexingWork::syncRoot(root, store, *never, [] { return false; }, {});
    const std::string version = velk::HandcraftedEmbedder().version();
    // Stored under the same version the rows get below, so the library as a whole and its samples
    // agree on the model.
    store.setMeta("model_version", version);

    auto& db = store.writeConnection();
    std::mt19937 random(11);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // A fixed order ties the seeded random values to the same ids whenever the ids are the same.
    const std::vector<std::int64_t> ids =
        db.query("SELECT id FROM samples ORDER BY id", [](velk::Row& row) { return row.int_(0); });
    std::vector<float> vector(startWidth);
    std::vector<float> projected(startComponents);
    // One transaction around all 100,000 updates; otherwise SQLite would commit each on its own,
    // which is far slower. The statement is prepared once and reused.
    db.transaction([&] {
        db.withPrepared(
            "UPDATE samples SET status = 'ok', model_version = ?, embedding = ?, indexed_at = ?, duration = 2.0, "
            "regular_sample = 1 WHERE id = ?",
            [&](velk::PreparedStatement& statement) {
                for (const std::int64_t id : ids) {
                    for (auto& value : vector) value = normal(random);
                    // The positions follow the question marks in the SQL: version, embedding,
                    // indexed_at, id. Reordering the SQL means renumbering these.
                    statement.bindText(1, version);
                    statement.bindBlob(2, velk::VectorCodec::encodeFloat16(vector));
                    // Gives each row its own time, 1700000003 for id 3. The derivations written
                    // below copy this value, so the two tables agree on when a sample was indexed.
                    statement.bindDouble(3, 1.7e9 + static_cast<double>(id));
                    statement.bindInt(4, id);
                    // The reset makes the statement ready to be bound again for the next id.
                    statement.stepAndReset();
                }
            });
    });
    // Their segments are as a regular sample's should be, so nothing goes
    // back for indexing.
    db.run("INSERT OR REPLACE INTO derivations(sample_id, indexed_at, segment, segment_regular) "
           "SELECT id, indexed_at, 0, 0 FROM samples");
    std::vector<velk::LibrarySoundMap::CoordRow> rows;
    // The group is the id modulo 20, so id 19 goes to group 19 and id 20 to group 0. The braces
    // evaluate from left to right, which fixes the order in which the last two random values are
    // drawn.
    for (const std::int64_t id : ids) {
        for (auto& value : projected) value = normal(random);
        rows.push_back({id, projected, static_cast<std::int32_t>(id % startGroups), normal(random), normal(random)});
    }
    store.soundMap().saveCoords(rows);
    // Holds 20 times 128, or 2,560 values: one full set of components for each group.
    std::vector<float> centroids(static_cast<std::size_t>(startGroups * startComponents));
    for (auto& value : centroids) value = normal(random);
    store.soundMap().saveCentroids(centroids, startGroups, startComponents);
    // The projection is random and not fitted to the embeddings, and the coordinates above were
    // not computed with it. That is enough here, because the starts read the map and must not
    // compute one.
    velk::PCAModel model;
    model.dim = startWidth;
    model.k = startComponents;
    model.mean.assign(startWidth, 0.0f);
    // Holds 512 times 128, or 65,536 values; the size has to follow dim and k above.
    model.components.resize(static_cast<std::size_t>(startWidth * startComponents));
    for (auto& value : model.components) value = normal(random);
    store.soundMap().saveProjection(model, version, static_cast<std::int64_t>(ids.size()));
    // Every sample is placed: the refresh only reads the map back and keeps
    // the inputs it was made from.
    velk::LibraryAnalyzer analyzer(store, velk::LibraryOpeningCoordinator::analyzerSeed);
    const auto stored = analyzer.refresh(version, false, std::nullopt, {});
    // Tests for null first, so the index is read only when a map came back. The last condition
    // compares with default step counts: had the refresh computed any step, later timings would
    // describe a different start.
    if (!stored || stored->index.count() != startRows || !analyzer.isCurrent(version, std::nullopt) ||
        analyzer.stepCounts() != velk::LibraryAnalyzer::StepCounts{})
        throw std::runtime_error("the stored map is not the library's");
    // The check an unchanged start makes, alone: the best of five.
    checkMs = 1e3 * velk::bench::bestSeconds(
                        [&] { benchmark::DoNotOptimize(analyzer.isCurrent(version, std::nullopt)); }, 5);
    // The store is local and closes on return, so each timed start opens the database for itself.
    return data;
}

// Sums the CPU time of all threads in the process, so background work counts too and the result
// can exceed the elapsed time. 2 s and 500,000,000 ns give 2.5; callers subtract two readings.
double processCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Both firstListMs and startMs count from the same moment, so startMs includes the time to the
// first list.
struct StartTimes {
    std::int64_t passes = 0;
    double checkMs = 0;
    double firstListMs = 0;
    double startMs = 0;
    double cpuMs = 0;
};

// Opens the library once, from building the model to the end of its first pass, and throws if the
// start hangs, computes a map or shows an incomplete one. The database must already be filled by
// makeMappedLibrary.
StartTimes timeStart(const std::filesystem::path& data, StartKind kind) {
    // The connection lives only in this block, so it is closed before the model opens the same
    // file, and the deletion falls outside the timing.
    if (kind == StartKind::noStoredInputs) {
        velk::SQLiteDB db(data / "library.sqlite");
        db.run("DELETE FROM meta WHERE key = 'map_inputs'");
    }
    // Declared before the model so that it outlives it; nothing queued runs unless this function
    // pumps it.
    velk::ManualMainQueue queue;
    const bool disabled = kind == StartKind::analysisDisabled;
    // Filled in when the model calls the factory. Sharing ownership keeps the check time readable
    // here whatever the model does with its own pointer.
    std::shared_ptr<StartWork> work;
    const auto indexingWork = [disabled, &work](velk::LibraryStore& store, velk::LibraryAnalyzer& analyzer) {
        work = std::make_shared<StartWork>(store, analyzer, disabled);
        return std::shared_ptr<velk::IndexingWork>(work);
    };
    StartTimes times;
    const double cpuStart = processCPUSeconds();
    const auto start = Clock::now();
    auto model = velk::bench::makeModel(queue, data, indexingWork);
    velk::area<velk::LibraryOpeningCoordinator>(*model).bootstrap();
    // Runs queued work on this thread until the condition holds. It sleeps 200 microseconds only
    // when nothing was waiting, so a burst of work is handled without pauses, while a finish can
    // be noticed slightly late. The limit of 300 seconds applies to each call separately, and the
    // error then lists the state the conditions depend on.
    const auto pump = [&](const std::function<bool()>& done) {
        const auto give = Clock::now() + std::chrono::seconds(300);
        while (!done()) {
            if (Clock::now() > give)
                throw std::runtime_error(
                    "the start did not finish: pass " +
                    std::to_string(velk::area<velk::IndexingState>(*model).passToken()) + ", idle " +
                    std::to_string(velk::area<velk::IndexingCoordinator>(*model).isIdle()) + ", map " +
                    std::to_string(velk::area<velk::LibraryOpeningCoordinator>(*model).snapshot() != nullptr) +
                    ", status '" + velk::area<velk::MessagesCoordinator>(*model).statusMessage() + "'");
            if (queue.runPending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    // Both conditions are needed: the opening phase must be over and the library's snapshot must
    // be there to list.
    pump([&] {
        return !velk::area<velk::LibraryDataCoordinator>(*model).libraryPhase().isOpening() &&
               velk::area<velk::LibraryOpeningCoordinator>(*model).hasLibrarySnapshot();
    });
    times.firstListMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    pump([&] {
        // The token test keeps an idle reading from before the first pass from ending the wait.
        // The map is required as well, because it is part of what is being opened.
        return velk::area<velk::IndexingState>(*model).passToken() > 0 &&
               velk::area<velk::IndexingCoordinator>(*model).isIdle() &&
               velk::area<velk::LibraryOpeningCoordinator>(*model).snapshot() != nullptr;
    });
    times.startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    times.cpuMs = (processCPUSeconds() - cpuStart) * 1e3;
    times.passes = velk::area<velk::IndexingState>(*model).passToken();
    // Stays 0 if the factory was never called and also when the analysis is disabled.
    times.checkMs = work ? work->checkSeconds.load() * 1e3 : 0;
    // These checks come after the clocks were read, so they add nothing to the figures. The step
    // counts must equal the default ones; a start that recomputed the map would be timing other
    // work.
    if (velk::area<velk::AppServices>(*model).analyzer->stepCounts() != velk::LibraryAnalyzer::StepCounts{})
        throw std::runtime_error("the start computed a map");
    if (velk::area<velk::LibraryOpeningCoordinator>(*model).snapshot()->index.count() != startRows)
        throw std::runtime_error("the map was not shown whole");
    // The model is destroyed first and the queue drained after it, so that work posted during the
    // teardown still runs before the next start opens the same database.
    model.reset();
    queue.runPending();
    return times;
}

// Takes its argument by value, so sorting leaves the caller's list alone. The list must not be
// empty. 9, 4, 7, 5, 6 sorts to 4, 5, 6, 7, 9 and gives 6; with an even count the upper of the two
// middle values is returned.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The three starts take turns in each round; medians of the rounds.
void BM_StartUnchangedMap100k(benchmark::State& state) {
    const velk::bench::TempFolder folder;
    // Created empty, and the variable set next points to it until the last start is done.
    std::filesystem::create_directories(folder.path() / "Models");
    ::setenv("TESSMERE_MODELS_DIR", (folder.path() / "Models").c_str(), 1);
    double checkMs = 0;
    const std::filesystem::path data = makeMappedLibrary(folder.path(), checkMs);
    // The order is relied on below: names lists the same kinds in the same order, and the ratios
    // divide entry 0 by entry 1.
    const StartKind kinds[] = {StartKind::unchanged, StartKind::analysisDisabled, StartKind::noStoredInputs};
    std::vector<double> firstList[3], start[3], cpu[3], checkInStart;
    std::int64_t passes = 0;
    for (auto _ : state) {
        for (int round = 0; round < startRounds; ++round) {
            // Alternating the kinds spreads a slow drift of the machine over all of them, where
            // running one kind after another would charge it to one. Five rounds make 15 starts.
            for (int k = 0; k < 3; ++k) {
                const StartTimes times = timeStart(data, kinds[k]);
                firstList[k].push_back(times.firstListMs);
                start[k].push_back(times.startMs);
                cpu[k].push_back(times.cpuMs);
                // Keeps the highest pass count of all starts, so one start that needed an extra
                // pass shows up.
                passes = std::max(passes, times.passes);
                // Collected for the unchanged kind alone, so the median below is not pulled down
                // by the zeros of the disabled one.
                if (kinds[k] == StartKind::unchanged) checkInStart.push_back(times.checkMs);
            }
            // The start without stored inputs wrote them again: the next
            // round's unchanged start finds them.
        }
    }
    ::unsetenv("TESSMERE_MODELS_DIR");
    const char* names[] = {"unchanged", "disabled", "no_inputs"};
    for (int k = 0; k < 3; ++k) {
        state.counters[std::string("first_list_ms_") + names[k]] = median(firstList[k]);
        state.counters[std::string("start_ms_") + names[k]] = median(start[k]);
        state.counters[std::string("cpu_ms_") + names[k]] = median(cpu[k]);
    }
    // The check measured alone, best of five, when the library was made; check_in_start_ms is the
    // median of the same check inside a running start.
    state.counters["current_check_ms"] = checkMs;
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["check_in_start_ms"] = median(checkInStart);
    // The ratios compare an unchanged start with the one that skips the analysis: 330 ms against
    // 300 ms gives 1.1. The start without stored inputs is reported in milliseconds only.
    state.counters["first_list_ratio"] = median(firstList[0]) / median(firstList[1]);
    state.counters["start_ratio"] = median(start[0]) / median(start[1]);
    state.counters["cpu_ratio"] = median(cpu[0]) / median(cpu[1]);
}
// One iteration is enough because it already contains all the rounds; real time is used since much
// of a start runs outside the calling thread.
BENCHMARK(BM_StartUnchangedMap100k)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
