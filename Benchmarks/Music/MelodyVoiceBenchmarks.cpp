// The sequencer's render block beside copying the sources it mixes, the
// melody's pitching beside the edit render it goes through, and the memory
// a melody's pitched buffers hold.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodySounds.hpp"
#include "VelkCore/Features/Music/Melody/MelodyVoice.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace {

// Measures the sequencer's and melody's audio work on a generated sine tone. The first benchmark
// renders blocks through a real engine with a manual output, the second pitches one buffer, and
// the third runs MelodySounds over a whole melody and records memory only. The first two time a
// simpler operation on the same tone as their reference; the third has none.
constexpr double melodyRate = 48000;

// A sine of about 439 Hz, the same in both channels. frameLength is set by hand, because
// makeProcessing is only given the room to allocate. The result is shared and const, so many nodes
// can play one buffer.
std::shared_ptr<const velk::AudioPCMBuffer> melodyTone(double seconds) {
    const auto frames = std::int64_t(seconds * melodyRate);
    auto b = velk::AudioPCMBuffer::makeProcessing(melodyRate, 2, frames);
    b->frameLength = frames;
    for (std::int64_t f = 0; f < frames; ++f)
        b->floatChannel(0)[f] = b->floatChannel(1)[f] = 0.25f * float(std::sin(double(f) * 0.0575));
    return std::make_shared<const velk::AudioPCMBuffer>(std::move(*b));
}

// One 512-frame block with the 24 sequencer nodes and the 4 sample-player
// voices sounding (a note scheduled every block), against copying the 28
// blocks of source they read.
void BM_SequencerBlock512(benchmark::State& state) {
    // The queue and the group are declared before the engine that uses them, so they are destroyed
    // after it.
    velk::ManualMainQueue queue;
    velk::NodeGroup group(24);
    velk::AudioEngine engine(std::make_unique<velk::ManualOutput>(melodyRate), queue, 4);
    engine.addGroup(group);
    engine.start();
    const auto sound = melodyTone(4);
    for (int v = 0; v < 4; ++v) {
        velk::NodeSound voice;
        // Looping keeps the voice sounding throughout: the 4 s tone is 375 blocks long, while the
        // benchmark renders 2,000.
        voice.loop = sound;
        engine.play(v, std::move(voice));
    }
    // Every node is given a sound before timing, so the first measured blocks already mix all 24.
    for (int n = 0; n < 24; ++n) group.schedule(n, sound, 0);
    // The cast holds because the engine was constructed with a ManualOutput.
    auto& output = static_cast<velk::ManualOutput&>(engine.output());
    std::vector<float> left(512), right(512);
    int block = 0;
    const double renderSeconds = velk::bench::bestIterationSeconds(state, [&] {
        const int node = block++ % 24;
        // Starts the note 256 frames past what has been rendered, halfway into the next block, so
        // each block has a start inside it. A node's turn comes every 24 blocks, or 12,288 frames,
        // well within the 192,000 of the tone, so no node runs out in between.
        group.schedule(node, sound, engine.renderedFrames() + 256);
        output.renderInto(left.data(), right.data(), 512);
        benchmark::DoNotOptimize(left.data());
    });
    std::vector<float> copies(28 * 2 * 512);
    const double copySeconds = velk::bench::bestSeconds(
        [&] {
            // Each of the 28 copies reads its own stretch of the tone, the last ending at frame
            // 14,336, and writes to its own place, so the reference moves 112 KiB and not one
            // block over and over.
            for (int n = 0; n < 28; ++n)
                for (int c = 0; c < 2; ++c)
                    std::memcpy(copies.data() + (n * 2 + c) * 512, sound->floatChannel(c) + n * 512, 512 * sizeof(float));
            benchmark::DoNotOptimize(copies.data());
            // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy
            // calls.
            benchmark::ClobberMemory();
        },
        2000);
    state.counters["block_us"] = renderSeconds * 1e6;
    state.counters["memcpy_us"] = copySeconds * 1e6;
    state.counters["ratio_to_memcpy"] = renderSeconds / copySeconds;
}
BENCHMARK(BM_SequencerBlock512)->Iterations(2000)->UseRealTime();

// Pitching a 20 s base up 7 semitones ahead, against the edit render of the
// same buffer with only that speed set.
void BM_MelodyPitched20s(benchmark::State& state) {
    const auto base = melodyTone(20);
    // The result is released within the timed statement, here and in the reference, so both times
    // include letting it go.
    const double pitchedSeconds = velk::bench::bestIterationSeconds(state, [&] {
        benchmark::DoNotOptimize(velk::MelodyVoice::pitched(base, 7, velk::MelodySounds::longestSound).get());
    });
    velk::SampleEdit edit;
    // As a speed, 7 semitones is a factor of 2^(7/12), about 1.5.
    edit.speedSemitones = 7;
    const double editSeconds =
        velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(velk::EditRender::apply(base, edit).get()); }, 5);
    state.counters["pitched_ms"] = pitchedSeconds * 1e3;
    state.counters["edit_ms"] = editSeconds * 1e3;
    state.counters["ratio_to_edit"] = pitchedSeconds / editSeconds;
}
BENCHMARK(BM_MelodyPitched20s)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A base already read, pitched for real.
class ToneMelodyRenderer final : public velk::MelodySounds::Renderer {
public:
    // Ignores the source and makes the tone, so no file is opened and "tone.wav" need not exist.
    // Each call allocates a new buffer of 960,000 stereo float frames, about 7.3 MiB.
    std::shared_ptr<const velk::AudioPCMBuffer> read(const velk::SampleSource&) override { return melodyTone(20); }
    std::shared_ptr<const velk::AudioPCMBuffer> pitched(const std::shared_ptr<const velk::AudioPCMBuffer>& base,
                                                        std::int64_t semitones, std::optional<double> upTo) override {
        return velk::MelodyVoice::pitched(base, semitones, upTo);
    }
};

// The peak memory a melody using all 49 transpositions of one 20 s sample
// takes (a record, no goal).
void BM_MelodyAllTranspositionsMemory(benchmark::State& state) {
    velk::MelodyPattern melody;
    velk::MelodyTrack track;
    track.id = "t";
    track.sampleID = 1;
    // One note for each pitch from 36 to 84, so each needs its own transposition. Starts step by
    // 0.25, the length of a note, so the notes follow one another without overlapping.
    for (std::int64_t p = 36; p <= 84; ++p) {
        velk::MelodyNote note;
        note.id = std::to_string(p);
        note.pitch = p;
        note.start = double(p - 36) / 4.0;
        note.length = 0.25;
        track.notes.push_back(note);
    }
    melody.tracks.push_back(track);
    double peakMiB = 0;
    for (auto _ : state) {
        velk::bench::resetPeakMemory();
        // Must come after the reset: read earlier, the baseline would still hold the peak of the
        // benchmarks run before.
        const long before = velk::bench::statusKiB("VmHWM:");
        const auto sounds = velk::MelodySounds::make(std::make_shared<ToneMelodyRenderer>());
        // The key 1 is the track's sampleID, which ties the melody to its source.
        sounds->update(melody, {{1, {"tone.wav"}}});
        sounds->barrier();
        // Assigned, not kept as a maximum, which suits the single iteration registered below; with
        // more, only the last would be reported.
        peakMiB = double(velk::bench::statusKiB("VmHWM:") - before) / 1024.0;
    }
    state.counters["peak_growth_MiB"] = peakMiB;
}
BENCHMARK(BM_MelodyAllTranspositionsMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
