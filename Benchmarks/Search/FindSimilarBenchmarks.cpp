// Find Similar Sounds at 100,000 analysed samples: the whole main-queue
// part (the ranking, the example query and the list it refilters), beside
// the aspect ranking alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "LibraryBenchSnapshot.hpp"
#include "LibraryVectorIndex.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/Similarity/SimilarSounds.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

// Builds a model without a library on disk being opened: a snapshot supplies the rows, then an
// analysis supplies the index. Both must be in place before the timed part, which asks for sounds
// similar to one fixed row.
void BM_ShowSimilar(benchmark::State& state) {
    velk::ManualMainQueue queue;
    const auto model = velk::bench::makeModel(queue, velk::bench::runFolder() / "unopened");
    velk::area<velk::LibraryOpeningCoordinator>(*model).applySnapshot(
        velk::bench::makeSnapshot(velk::bench::indexRows));
    auto analysis = std::make_shared<velk::AnalysisSnapshot>();
    analysis->index = velk::bench::libraryIndex();
    // One cluster number per row, all 0, so the list has as many entries as the library has rows.
    analysis->clusters.assign(static_cast<std::size_t>(velk::bench::indexRows), 0);
    velk::area<velk::LibraryOpeningCoordinator>(*model).setSnapshot(analysis);
    // A row from the middle of the library. The same id is used in each iteration, so the
    // repetitions ask for the same ranking.
    const std::int64_t reference = velk::bench::indexRows / 2;
    const double showSeconds = velk::bench::bestIterationSeconds(state, [&] {
        velk::area<velk::SearchCoordinator>(*model).showSimilar(reference);
        // Read inside the timed part, so that any work done on asking for the visible rows counts
        // towards the figure.
        benchmark::DoNotOptimize(velk::area<velk::LibraryDataCoordinator>(*model).visibleRows().data());
    });
    // The lookup is dereferenced without a check, so the reference id has to be among the
    // snapshot's records.
    const velk::SampleRecord& record = *velk::area<velk::LibraryDataCoordinator>(*model).sampleByID()[reference];
    const double rankSeconds = velk::bench::bestSeconds(
        [&] {
            // The ranking alone, with default weights, the coordinator's own result count and no
            // record lookup. Changing the limit here would make the ratio compare lists of
            // different lengths.
            const auto ranked = velk::SimilarSounds::rank(record, analysis->index, velk::SimilarSoundsWeights{},
                                                             velk::SearchCoordinator::exampleResultCount, {}, {});
            benchmark::DoNotOptimize(ranked.data());
        },
        10);
    state.counters["rows_listed"] =
        static_cast<double>(velk::area<velk::LibraryDataCoordinator>(*model).visibleRows().size());
    state.counters["show_ms"] = showSeconds * 1e3;
    state.counters["rank_ms"] = rankSeconds * 1e3;
    state.counters["ratio_to_rank"] = showSeconds / rankSeconds;
}
BENCHMARK(BM_ShowSimilar)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
