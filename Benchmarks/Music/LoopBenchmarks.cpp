// A ten-minute loop of four drum and four melody tracks, against the work no
// loop export can avoid: libsndfile writing that many 24-bit stereo frames.
#include <sndfile.h>

#include <cmath>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/Loops/LoopExporter.hpp"

namespace {

namespace fs = std::filesystem;

// Times LoopExporter on a loop of generated sounds and compares it with libsndfile writing silence
// of the same length. request builds the patterns and maps each sample id to a file made by sound,
// all before any timing. The reference takes the better of two runs, then each export is timed and
// its memory growth recorded.
constexpr int loopRate = 44'100;

// Half a second of a decaying tone, stereo float.
fs::path sound(int index) {
    const fs::path path = velk::bench::runFolder() / ("loop-sound-" + std::to_string(index) + ".wav");
    if (!fs::exists(path)) {
        SF_INFO info{};
        info.samplerate = loopRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // 44,100 floats hold 22,050 stereo frames, the half second written below.
        std::vector<float> frames(std::size_t(loopRate), 0.0f);
        for (int f = 0; f < loopRate / 2; ++f) {
            // The level falls by a factor of e every 4,000 frames, to about 0.4% of its start by
            // the end. Index 0 sounds at about 140 Hz, and each further index adds as much again,
            // so the eight sounds differ.
            const float v = 0.4f * std::exp(-f / 4000.0f) * float(std::sin(f * 0.02 * (index + 1)));
            frames[std::size_t(2 * f)] = v;
            // The right channel is the left inverted, so the two channels are not identical.
            frames[std::size_t(2 * f + 1)] = -v;
        }
        sf_writef_float(file, frames.data(), loopRate / 2);
        sf_close(file);
    }
    return path;
}

velk::LoopExportRequest request() {
    velk::LoopExportRequest request;
    request.bpm = 120;
    std::vector<velk::DrumTrack> drums;
    for (int t = 0; t < 4; ++t) {
        velk::DrumTrack track;
        track.sampleID = t + 1;
        // 300 bars at 120 BPM: ten minutes, the longest loop there is.
        velk::DrumTrack::Hits hits(300 * 16, false);
        // Even tracks hit every 4 steps and odd ones every 2, each starting at its own number:
        // track 0 plays 0, 4, 8 and track 3 plays 3, 5, 7.
        for (int step = t; step < 300 * 16; step += 4 - (t % 2) * 2) hits[std::size_t(step)] = true;
        track.setHits(std::move(hits));
        drums.push_back(std::move(track));
        // The key must equal the track's sampleID. Drums take ids 1 to 4 and melody 5 to 8;
        // emplace keeps the first entry for a key, so overlapping ids would drop a sound.
        request.audio.emplace(t + 1, velk::SampleSource{sound(t)});
    }
    request.drums = velk::DrumPattern(std::move(drums), 0.1, 300);
    std::vector<velk::MelodyTrack> melody;
    for (int t = 0; t < 4; ++t) {
        velk::MelodyTrack track;
        track.sampleID = t + 5;
        // The remainder keeps pitches between 48 and 72: on track 0, note 4 gets 68 and note 5
        // wraps round to 48. Starts run from 0 to 31, shifted by one from track to track.
        for (int n = 0; n < 8; ++n)
            track.notes.push_back(velk::MelodyNote{"", 60 + (n * 5 + t * 3) % 25 - 12, double(n * 4 + t), 2, 0.8f});
        melody.push_back(std::move(track));
        request.audio.emplace(t + 5, velk::SampleSource{sound(t + 4)});
    }
    request.melody = velk::MelodyPattern(std::move(melody), 2);
    return request;
}

// libsndfile alone writing `frames` 24-bit stereo frames.
void writeFrames(const fs::path& to, std::int64_t frames) {
    SF_INFO info{};
    info.samplerate = loopRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(to.c_str(), SFM_WRITE, &info);
    std::vector<int> block(std::size_t(2 * 65'536), 0);
    // The last block is cut to what remains: 26,460,000 frames take 403 full blocks and one of
    // 48,992. The same zeroed block is written each time.
    for (std::int64_t at = 0; at < frames; at += 65'536)
        sf_writef_int(file, block.data(), std::min<std::int64_t>(65'536, frames - at));
    sf_close(file);
}

void BM_LoopTenMinutes(benchmark::State& state) {
    const auto loop = request();
    const fs::path out = velk::bench::runFolder() / "loop.wav";
    const fs::path raw = velk::bench::runFolder() / "raw.wav";
    // 300 bars of four beats at half a second each are 600 s, or 26,460,000 frames. This has to
    // follow the bars and bpm in request, or the reference would write a different length.
    const std::int64_t frames = 600LL * loopRate;
    double reference = 1e9;
    for (int run = 0; run < 2; ++run) {
        fs::remove(raw);
        reference = std::min(reference, velk::bench::secondsOf([&] { writeFrames(raw, frames); }));
    }
    fs::remove(raw);

    double growthMiB = 0;
    double exported = 1e9;
    std::int64_t written = 0;
    for (auto _ : state) {
        fs::remove(out);
        // Read before the peak is reset, so the growth counts only what the export adds to memory
        // already in use.
        const long before = velk::bench::statusKiB("VmRSS:");
        velk::bench::resetPeakMemory();
        exported = std::min(exported, velk::bench::secondsOf([&] {
            written = velk::LoopExporter::write(loop, out).frames;
        }));
        growthMiB = std::max(growthMiB, double(velk::bench::statusKiB("VmHWM:") - before) / 1024.0);
    }
    fs::remove(out);
    state.counters["frames"] = double(written);
    state.counters["loop_s"] = exported;
    state.counters["sndfile_write_s"] = reference;
    state.counters["ratio"] = exported / reference;
    state.counters["peak_growth_MiB"] = growthMiB;
}
BENCHMARK(BM_LoopTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
