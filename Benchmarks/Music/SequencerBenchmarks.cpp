// One drum step toggle through the model (the edit frame, the undo step, the
// push to the engine), against copying one track's steps of that length;
// and the resident memory a hundred toggles at 100,000 bars keep, against
// the size of one pattern.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"

namespace {

constexpr std::size_t sequencerBenchTracks = 8;

// A full pattern of `bars`, every track with steps of its own.
velk::DrumPattern sequencerBenchPattern(std::int64_t bars) {
    std::vector<velk::DrumTrack> tracks(sequencerBenchTracks);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        tracks[i].id = "TRACK-" + std::to_string(i);
        tracks[i].sampleID = static_cast<std::int64_t>(i) + 1;
        velk::DrumTrack::Hits hits(static_cast<std::size_t>(bars * velk::DrumPattern::stepCount));
        for (std::size_t s = i; s < hits.size(); s += 4) hits[s] = true;
        tracks[i].setHits(std::move(hits));
    }
    return velk::DrumPattern(std::move(tracks), 0, bars);
}

std::shared_ptr<velk::AppModel> sequencerBenchModel(velk::ManualMainQueue& queue, std::int64_t bars) {
    auto model = velk::bench::makeModel(queue, velk::bench::runFolder() / "sequencer");
    velk::area<velk::DrumState>(*model).setPattern(sequencerBenchPattern(bars));
    return model;
}

void BM_ToggleDrumStep(benchmark::State& state) {
    const std::int64_t bars = state.range(0);
    velk::ManualMainQueue queue;
    const auto model = sequencerBenchModel(queue, bars);
    auto& drums = velk::area<velk::DrumsCoordinator>(*model);
    std::int64_t step = 0;
    const std::int64_t steps = bars * velk::DrumPattern::stepCount;
    const std::uint64_t allocationsBefore = velk::bench::allocationCount();
    const double toggleSeconds = velk::bench::bestIterationSeconds(state, [&] {
        drums.toggleDrumStep("TRACK-3", step);
        step = (step + 7) % steps;
    });
    const double allocations =
        static_cast<double>(velk::bench::allocationCount() - allocationsBefore) / static_cast<double>(state.iterations());
    // The reference is the steps held whole, as one plain run of bits: a
    // track's steps share their blocks, so copying them would copy nothing.
    const velk::DrumTrack::Hits& shared = velk::area<velk::DrumState>(*model).pattern().tracks[3].hits();
    const std::vector<bool> source(shared.begin(), shared.end());
    const double copySeconds = velk::bench::bestSeconds(
        [&] {
            std::vector<bool> copy = source;
            benchmark::DoNotOptimize(copy.begin());
        },
        20);
    // The undo list keeps every toggle's copy, so each lands in memory never
    // touched before; the same copies kept show what that alone costs.
    std::vector<std::vector<bool>> kept;
    kept.reserve(100);
    double keptSeconds = 1e9;
    for (int i = 0; i < 100; ++i)
        keptSeconds = std::min(keptSeconds, velk::bench::secondsOf([&] { kept.push_back(source); }));
    state.counters["toggle_us"] = toggleSeconds * 1e6;
    state.counters["allocations_per_toggle"] = allocations;
    state.counters["copy_us"] = copySeconds * 1e6;
    state.counters["ratio_to_copy"] = toggleSeconds / copySeconds;
    state.counters["kept_copy_us"] = keptSeconds * 1e6;
    state.counters["ratio_to_kept_copy"] = toggleSeconds / keptSeconds;
}
BENCHMARK(BM_ToggleDrumStep)->ArgName("bars")->Arg(1)->Arg(100)->Arg(100'000)->Iterations(100)->UseRealTime();

// Every toggle keeps its before and after states on the undo list; shared
// tracks keep that to one track's steps a toggle.
void BM_ToggleMemory100000(benchmark::State& state) {
    constexpr std::int64_t bars = 100'000;
    for (auto _ : state) {
        velk::ManualMainQueue queue;
        const auto model = sequencerBenchModel(queue, bars);
        auto& drums = velk::area<velk::DrumsCoordinator>(*model);
        const long before = velk::bench::statusKiB("VmRSS:");
        for (std::int64_t i = 0; i < 100; ++i) drums.toggleDrumStep("TRACK-" + std::to_string(i % 8), i);
        const long after = velk::bench::statusKiB("VmRSS:");
        const double patternKiB = double(sequencerBenchTracks) * double(bars * velk::DrumPattern::stepCount) / 8 / 1024;
        state.counters["growth_MiB"] = double(after - before) / 1024;
        state.counters["pattern_MiB"] = patternKiB / 1024;
        state.counters["ratio_to_pattern"] = double(after - before) / patternKiB;
    }
}
BENCHMARK(BM_ToggleMemory100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
