// The largest drum document there can be (8 tracks of 100,000 bars, 12.8
// million steps) saved through the document store beside a plain write and
// fsync of the same bytes, and read back beside nlohmann's parse of the same
// bytes alone.
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <random>
#include <stdexcept>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/SavedSounds/SequencerDocuments.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

// Builds one drum document at the longest length and the most tracks, then times saving it and
// loading it back. The document is made on first use, before any timing starts, and both
// benchmarks share that one copy. Each runs the document store through the state's iterations,
// then runs its references on the same encoded text and reports the two as a ratio.
const velk::DrumDocument& largestDrumDocument() {
    static const velk::DrumDocument document = [] {
        velk::DrumDocument made;
        // The length comes before the tracks because the hits below are sized from totalSteps().
        made.pattern.setBars(velk::DrumPattern::maxBars);
        // The fixed seed gives the same steps on every run, so the encoded size stays comparable
        // between runs.
        std::mt19937 generator(7);
        for (std::size_t i = 0; i < velk::DrumPattern::maxTracks; ++i) {
            made.pattern.addTrack(static_cast<std::int64_t>(i + 1), "Kick", "Kick", {}, false);
            velk::DrumTrack::Hits hits(static_cast<std::size_t>(made.pattern.totalSteps()));
            // About one step in four is on, at irregular places. The generator runs on from track
            // to track, so the tracks differ.
            for (std::size_t step = 0; step < hits.size(); ++step) hits[step] = generator() % 4 == 0;
            made.pattern.tracks.back().setHits(std::move(hits));
        }
        made.presetID = "house";
        return made;
    }();
    return document;
}

void BM_DrumDocumentSaveLargest(benchmark::State& state) {
    const velk::DrumDocument& document = largestDrumDocument();
    const auto file = velk::bench::runFolder() / "drums.json";
    const auto reference = velk::bench::runFolder() / "drums-reference.json";
    const double saveSeconds = velk::bench::bestIterationSeconds(
        state, [&] { velk::DocumentStore<velk::DrumDocument>::save(document, file); });
    // Both write references put down these ready bytes, so neither pays for encoding; encode_ms
    // gives that cost alone.
    const std::string bytes = document.encodedJSON();
    const double encodeSeconds =
        velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(document.encodedJSON().size()); }, 3);
    const double writeSeconds = velk::bench::bestSeconds([&] { velk::bench::writeAndSync(reference, bytes); }, 3);
    // Where the rest goes: the safe road (a new file, its fsync, the rename
    // over the old one and the folder's fsync) with the same bytes.
    const double atomicSeconds = velk::bench::bestSeconds([&] { velk::FileBytes::writeAtomically(file, bytes); }, 3);
    state.counters["save_ms"] = saveSeconds * 1e3;
    state.counters["encode_ms"] = encodeSeconds * 1e3;
    state.counters["write_fsync_ms"] = writeSeconds * 1e3;
    state.counters["atomic_write_ms"] = atomicSeconds * 1e3;
    // The save includes encoding, the write does not: a 300 ms save beside a 100 ms write reads as
    // 3.
    state.counters["ratio_to_write"] = saveSeconds / writeSeconds;
    state.counters["megabytes"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_DrumDocumentSaveLargest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DrumDocumentLoadLargest(benchmark::State& state) {
    const auto file = velk::bench::runFolder() / "drums-load.json";
    velk::DocumentStore<velk::DrumDocument>::save(largestDrumDocument(), file);
    const double loadSeconds = velk::bench::bestIterationSeconds(state, [&] {
        const auto read = velk::DocumentStore<velk::DrumDocument>::load(file);
        // An empty result throws, so a failed read cannot pass for a fast one.
        if (!read) throw std::runtime_error("The document did not read back.");
        benchmark::DoNotOptimize(read->pattern.tracks.data());
    });
    // Encoded in memory, not read from the file, so parse_ms holds neither disk reads nor the
    // building of a DrumDocument.
    const std::string bytes = largestDrumDocument().encodedJSON();
    const double parseSeconds = velk::bench::bestSeconds(
        [&] { benchmark::DoNotOptimize(nlohmann::ordered_json::parse(bytes).size()); }, 3);
    state.counters["load_ms"] = loadSeconds * 1e3;
    state.counters["parse_ms"] = parseSeconds * 1e3;
    state.counters["ratio_to_parse"] = loadSeconds / parseSeconds;
}
BENCHMARK(BM_DrumDocumentLoadLargest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
