// Splitting a one-hour field recording: deciding the pieces from its
// envelope, and writing them out.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Recording/Split/SilenceSplitter.hpp"
#include "VelkCore/Features/Recording/Split/SplitAnalysis.hpp"
#include "VelkCore/Features/Recording/Split/SplitExporter.hpp"

namespace {

namespace fs = std::filesystem;

// Writes an hour-long WAV and measures two separate parts of splitting it: choosing the pieces
// from a loudness envelope, and writing a given list of pieces to files. Both benchmarks get the
// recording from oneHour(), which makes it only when the run folder has none. The first is set
// against computing the envelope, the second against a plain copy of the recording. The export
// does not use the analysis; it cuts at fixed times.
constexpr int splitRate = 48000;
constexpr int hourSeconds = 3600;
constexpr int pieces = 100;

// One hour of 48 kHz stereo 16-bit: 100 stretches of noise (30 s each), each
// followed by 6 s of near silence.
fs::path oneHour() {
    const fs::path path = velk::bench::runFolder() / "one-hour.wav";
    // Only the file's existence is checked, so a change to the recipe below needs a fresh run
    // folder to take effect.
    if (fs::exists(path)) return path;
    SF_INFO info{};
    info.samplerate = splitRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1, 1);
    // One second of interleaved stereo: 2 × 48,000 = 96,000 floats.
    std::vector<float> block(std::size_t(2 * splitRate));
    const int cycle = hourSeconds / pieces;
    for (int s = 0; s < hourSeconds; ++s) {
        // A cycle is 3600 / 100 = 36 seconds. Second 65 is 29 into its cycle and loud, second 66
        // is 30 in and quiet. The quiet gain still reaches about 10 of the 32,767 levels of 16-bit
        // sound, so the pauses are faint noise and not zeros.
        const float gain = s % cycle < cycle - 6 ? 0.3f : 0.0003f;
        for (auto& v : block) v = gain * uniform(random);
        // The count is in frames, each taking two floats from the block.
        sf_writef_float(file, block.data(), splitRate);
    }
    sf_close(file);
    return path;
}

void BM_SplitAcceptOneHour(benchmark::State& state) {
    const fs::path source = oneHour();
    // Filled by the reference run and reused below, which keeps decoding out of accept_ms.
    velk::LoudnessEnvelope envelope;
    const double reference = velk::bench::bestSeconds(
        [&] { envelope = velk::AudioDecoder::loudnessEnvelope(source, velk::SilenceSplitter::envelopeHop); }, 2);
    std::int64_t found = 0;
    const double accepted = velk::bench::bestIterationSeconds(state, [&] {
        // A new analysis each time, so no iteration starts from pieces already decided. The
        // generation that start() returns goes back in with the envelope.
        velk::SplitAnalysis analysis;
        const auto generation = analysis.start({{source, "one hour", 1}});
        analysis.accept(envelope, analysis.entries().front().id, generation);  // decides the level
        analysis.setMinimumSilence(0.2);                                       // one recut
        found = analysis.totalPieces();
    });
    state.counters["pieces"] = double(found);
    state.counters["accept_ms"] = accepted * 1000;
    state.counters["envelope_ms"] = reference * 1000;
    state.counters["ratio"] = accepted / reference;
}
BENCHMARK(BM_SplitAcceptOneHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Reading every frame and writing it back as 16-bit WAV with libsndfile alone.
void rawCopy(const fs::path& from, const fs::path& to) {
    SF_INFO in{};
    SNDFILE* source = sf_open(from.c_str(), SFM_READ, &in);
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* target = sf_open(to.c_str(), SFM_WRITE, &out);
    std::vector<float> block(std::size_t(65'536 * in.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(source, block.data(), 65'536);
        // libsndfile returns 0 frames at the end of the file.
        if (got <= 0) break;
        sf_writef_float(target, block.data(), got);
    }
    sf_close(target);
    sf_close(source);
}

void BM_SplitExportOneHour(benchmark::State& state) {
    const fs::path source = oneHour();
    std::vector<velk::TimeSpan> spans;
    // The spans touch, from 0–36 s to 3564–3600 s, so the export covers the whole hour, as the raw
    // copy does.
    for (int i = 0; i < pieces; ++i) spans.push_back({i * 36.0, (i + 1) * 36.0});
    const fs::path raw = velk::bench::runFolder() / "raw.wav";
    const fs::path out = velk::bench::runFolder() / "pieces";
    // Each run starts with its output gone, removed outside the timing.
    double reference = 1e9;
    for (int run = 0; run < 2; ++run) {
        fs::remove(raw);
        reference = std::min(reference, velk::bench::secondsOf([&] { rawCopy(source, raw); }));
    }
    fs::remove(raw);
    double exported = 1e9;
    for (auto _ : state) {
        // The library's own time column includes this removal; export_s does not.
        fs::remove_all(out);
        exported = std::min(exported, velk::bench::secondsOf([&] {
            velk::SplitExporter::exportRecordings({{source, spans}}, "Piece", out);
        }));
    }
    fs::remove_all(out);
    state.counters["export_s"] = exported;
    state.counters["libsndfile_s"] = reference;
    state.counters["ratio"] = exported / reference;
}
BENCHMARK(BM_SplitExportOneHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
