// The drum and melody documents written on their writers, against one write
// and fsync of the same bytes; and the main queue's part of a drum save
// (taking the document and queueing it), against one copy of the pattern.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/SavedSounds/SequencerDocuments.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"

namespace {

constexpr std::int64_t documentBars = 100'000;

// Eight tracks over 100,000 bars, every fourth step on.
velk::DrumPattern longDrumPattern() {
    velk::DrumPattern pattern;
    for (std::int64_t track = 0; track < 8; ++track)
        pattern.addTrack(track + 1, "Track " + std::to_string(track + 1), std::string("Kick"), {}, false);
    pattern.setBars(documentBars);
    for (velk::DrumTrack& track : pattern.tracks) {
        velk::DrumTrack::Hits hits(static_cast<std::size_t>(pattern.totalSteps()), false);
        for (std::size_t step = 0; step < hits.size(); step += 4) hits[step] = true;
        track.setHits(std::move(hits));
    }
    return pattern;
}

// Four tracks of 10,000 notes each, a note every two steps.
velk::MelodyPattern longMelody() {
    velk::MelodyPattern pattern;
    for (std::int64_t track = 0; track < 4; ++track) pattern.addTrack(track + 1, "Melody", 60);
    pattern.bars = 2'000;
    for (velk::MelodyTrack& track : pattern.tracks)
        for (int note = 0; note < 10'000; ++note)
            track.notes.push_back(velk::MelodyNote{"note-" + track.id + "-" + std::to_string(note), 60 + note % 12,
                                                   2.0 * note, 1.5, 0.8f});
    return pattern;
}

struct DocumentsModel {
    velk::ManualMainQueue queue;
    std::shared_ptr<velk::AppModel> model;

    DocumentsModel() {
        velk::AppModelOptions options;
        options.dataFolder = velk::bench::runFolder() / "documents";
        std::filesystem::create_directories(*options.dataFolder);
        model = velk::makeAppModel(queue, options);
        velk::area<velk::DrumState>(*model).setPattern(longDrumPattern());
        velk::area<velk::MelodyState>(*model).setPattern(longMelody());
    }
    velk::SequencerDocumentsCoordinator& documents() {
        return velk::area<velk::SequencerDocumentsCoordinator>(*model);
    }
};

// From the request on the main queue until the writer has the file in place.
void BM_DocumentWrite(benchmark::State& state) {
    const bool drums = state.range(0) == 0;
    DocumentsModel made;
    auto& documents = made.documents();
    const double writeSeconds = velk::bench::bestIterationSeconds(state, [&] {
        drums ? documents.storeDrumPattern() : documents.storeMelodyPattern();
        documents.waitForWrites();
    });
    const std::string bytes =
        drums ? documents.drumDocumentForSaving().encodedJSON() : documents.melodyDocumentForSaving().encodedJSON();
    const auto reference = velk::bench::runFolder() / "documents" / "reference.json";
    const double syncSeconds = velk::bench::bestSeconds([&] { velk::bench::writeAndSync(reference, bytes); }, 10);
    if (!documents.patternSaveProblem().empty()) state.SkipWithError("The document could not be written.");
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["write_ms"] = writeSeconds * 1e3;
    state.counters["write_fsync_ms"] = syncSeconds * 1e3;
    state.counters["ratio_to_write_fsync"] = writeSeconds / syncSeconds;
}
BENCHMARK(BM_DocumentWrite)->ArgName("melody")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)
    ->UseRealTime();

// The main queue's part only: the writer's work is waited for outside it.
void BM_StoreDrumPatternMainQueue(benchmark::State& state) {
    DocumentsModel made;
    auto& documents = made.documents();
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, velk::bench::secondsOf([&] { documents.storeDrumPattern(); }));
        state.PauseTiming();
        documents.waitForWrites();
        state.ResumeTiming();
    }
    const velk::DrumPattern& pattern = velk::area<velk::DrumState>(*made.model).pattern();
    const double copySeconds = velk::bench::bestSeconds(
        [&] {
            velk::DrumPattern copy = pattern;
            benchmark::DoNotOptimize(copy.tracks.data());
        },
        20);
    state.counters["store_us"] = best * 1e6;
    state.counters["copy_us"] = copySeconds * 1e6;
    state.counters["ratio_to_copy"] = best / copySeconds;
    // The same call while the writer is still busy with the one before: no
    // sleeping writer to wake and the main thread's data still in its
    // caches, so what is left is the main queue's own work.
    double busy = 1e9;
    for (int i = 0; i < 5; ++i) {
        documents.storeDrumPattern();
        busy = std::min(busy, velk::bench::secondsOf([&] { documents.storeDrumPattern(); }));
        documents.waitForWrites();
    }
    state.counters["store_while_busy_us"] = busy * 1e6;
    // What waking the writer costs alone: an empty job handed to a serial
    // queue asleep after a long job that filled the caches, as the writer is
    // after writing a document; and the same wake through a C++20 atomic
    // wait, the cheapest the standard library offers.
    std::vector<char> filled(64u << 20);
    const auto fill = [&filled](int i) { std::fill(filled.begin(), filled.end(), static_cast<char>(i)); };
    velk::SerialQueue sleeper("bench.wake");
    double wake = 1e9;
    for (int i = 0; i < 20; ++i) {
        sleeper.async([&fill, i] { fill(i); });
        sleeper.barrier();
        // Long enough for the queue's thread to be asleep again.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        wake = std::min(wake, velk::bench::secondsOf([&] { sleeper.async([] {}); }));
    }
    sleeper.barrier();
    std::atomic<std::uint32_t> turn{0};
    std::atomic<std::uint32_t> done{0};
    std::thread waiter([&] {
        for (std::uint32_t seen = 0; seen < 20; ++seen) {
            turn.wait(seen);
            fill(static_cast<int>(seen));
            done.store(seen + 1);
            done.notify_one();
        }
    });
    double atomicWake = 1e9;
    for (std::uint32_t i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        atomicWake = std::min(atomicWake, velk::bench::secondsOf([&] {
            turn.store(i + 1);
            turn.notify_one();
        }));
        done.wait(i);
    }
    waiter.join();
    state.counters["atomic_wake_us"] = atomicWake * 1e6;
    state.counters["wake_us"] = wake * 1e6;
}
BENCHMARK(BM_StoreDrumPatternMainQueue)->Unit(benchmark::kMicrosecond)->Iterations(20)->UseRealTime();

}  // namespace
