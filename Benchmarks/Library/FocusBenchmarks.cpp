// The focused sample and the map's colours at 100,000 samples: one
// selection on the main queue (the waveform load itself runs off it),
// against one table lookup; and one recolouring with its hand-off back to
// the main queue, against computing the colour data alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "LibraryBenchRecords.hpp"
#include "VelkCore/Features/Library/Map/MapColoringData.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace {

velk::SampleTable makeTable(std::int64_t rows) {
    const auto& base = velk::bench::realisticRecords();
    std::vector<velk::SampleRecord> records;
    records.reserve(static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i) {
        velk::SampleRecord record = base[static_cast<std::size_t>(i) % base.size()];
        record.id = i + 1;
        records.push_back(std::move(record));
    }
    return velk::SampleTable(std::move(records));
}

std::shared_ptr<velk::AppModel> makeModel(velk::ManualMainQueue& queue, std::int64_t rows) {
    auto model = velk::bench::makeModel(queue, velk::bench::runFolder() / "unopened");
    velk::area<velk::LibraryDataCoordinator>(*model).setSampleByID(makeTable(rows));
    return model;
}

// Two samples in turn, so each call is a real change of focus: the editor
// cleared and refreshed, the selection replaced, the waveform load started.
void BM_SelectSample(benchmark::State& state) {
    const auto rows = state.range(0);
    velk::ManualMainQueue queue;
    const auto model = makeModel(queue, rows);
    velk::area<velk::PlaybackCoordinator>(*model).setAutoplay(false);
    std::int64_t turn = 0;
    const double selectSeconds = velk::bench::bestIterationSeconds(state, [&] {
        velk::area<velk::FocusCoordinator>(*model).select(rows / 3 + (turn++ % 2), true, false, false);
    });
    const velk::SampleTable& table = velk::area<velk::LibraryDataCoordinator>(*model).sampleByID();
    const double lookupSeconds = velk::bench::bestSeconds(
        [&] { benchmark::DoNotOptimize(table[rows / 3 + (turn++ % 2)]); }, 1000);
    state.counters["select_us"] = selectSeconds * 1e6;
    state.counters["lookup_us"] = lookupSeconds * 1e6;
    state.counters["ratio_to_lookup"] = selectSeconds / lookupSeconds;
    queue.runPending();
}
BENCHMARK(BM_SelectSample)->ArgName("rows")->Arg(100'000)->Unit(benchmark::kMicrosecond)->Iterations(200)
    ->UseRealTime();

// A tempo recolouring: inputs gathered on the main queue, the colour data
// made on the pool, the result installed back on the main queue.
void BM_RefreshMapColoring(benchmark::State& state) {
    const auto rows = state.range(0);
    velk::ManualMainQueue queue;
    const auto model = makeModel(queue, rows);
    auto analysis = std::make_shared<velk::AnalysisSnapshot>();
    std::vector<std::int64_t> ids(static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
    analysis->index = velk::VectorIndex(ids, std::vector<float>(static_cast<std::size_t>(rows) * 2, 0.5f), 2);
    analysis->clusters.assign(static_cast<std::size_t>(rows), 0);
    velk::area<velk::LibraryOpeningCoordinator>(*model).setSnapshot(analysis);
    velk::area<velk::MapState>(*model).setColorModeValue(velk::MapColorMode::tempo);
    const double refreshSeconds = velk::bench::bestIterationSeconds(state, [&] {
        const auto before = velk::area<velk::MapCoordinator>(*model).mapRevision().colors;
        velk::area<velk::MapCoordinator>(*model).refreshMapColoring();
        while (velk::area<velk::MapCoordinator>(*model).mapRevision().colors == before) {
            queue.runPending();
            std::this_thread::yield();
        }
    });
    const velk::SampleTable& table = velk::area<velk::LibraryDataCoordinator>(*model).sampleByID();
    const double makeSeconds = velk::bench::bestSeconds(
        [&] { benchmark::DoNotOptimize(velk::MapColoringData::make(velk::MapColorMode::tempo, ids, table, {})); },
        10);
    state.counters["refresh_ms"] = refreshSeconds * 1e3;
    state.counters["make_ms"] = makeSeconds * 1e3;
    state.counters["ratio_to_make"] = refreshSeconds / makeSeconds;
}
BENCHMARK(BM_RefreshMapColoring)->ArgName("rows")->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10)
    ->UseRealTime();

}  // namespace
