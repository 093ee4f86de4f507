// A ten-minute 48 kHz stereo sample bounced through one fake gain effect,
// through the stand-in host (one render job) and in this process, each beside
// libsndfile alone reading the same frames and writing them as a float WAV:
// what the bounce adds is its region read, the effect's blocks, the
// verification and, through the host, the job's input and output files.
// And one 512-frame live block through three fake effects beside the fakes'
// own process calls on the same block.
#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <stdlib.h>

#include <stdexcept>
#include <vector>

#include "BenchSupport.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveProcessor.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int bounceBenchRate = 48000;
// Comes to 28,800,000 frames, which in stereo is 57,600,000 floats or about 230 MB for each float
// WAV these benchmarks write.
constexpr sf_count_t bounceBenchFrames = sf_count_t(10) * 60 * bounceBenchRate;
constexpr sf_count_t bounceBenchChunk = 65'536;

// Hands its argument back so that the caller can create the file and store its path in one
// statement. It throws if the file can't be opened, before any frame is produced.
fs::path writeBenchFloatWav(const fs::path& path) {
    SF_INFO info{};
    info.samplerate = bounceBenchRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("The benchmark's sound could not be written.");
    std::vector<float> chunk(std::size_t(bounceBenchChunk) * 2);
    for (sf_count_t start = 0; start < bounceBenchFrames; start += bounceBenchChunk) {
        // The index counts samples from the start of the file, not of the chunk, so the ramp runs
        // on across chunk borders: the second chunk starts at 131,072 % 199 = 130, or 0.325.
        // Values stay between 0 and 198 / 400 = 0.495, well inside full scale.
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = float((std::size_t(start) * 2 + i) % 199) / 400.0f;
        // sf_writef_float counts frames, not floats. The length isn't a multiple of the chunk, so
        // the last of the 440 writes takes just the 29,696 frames left after 439 full chunks.
        sf_writef_float(file, chunk.data(), std::min(bounceBenchChunk, bounceBenchFrames - start));
    }
    // Closing completes the WAV header and flushes the data, so it has to come before anyone reads
    // the path.
    sf_close(file);
    return path;
}

// libsndfile alone: the frames read whole, then written as a float WAV.
void copyWithSndfile(const fs::path& from, const fs::path& to) {
    // libsndfile wants the format field zero when it opens a file for reading, unless the file is
    // raw; the braces see to that.
    SF_INFO in{};
    SNDFILE* source = sf_open(from.c_str(), SFM_READ, &in);
    std::vector<float> frames(std::size_t(in.frames) * std::size_t(in.channels));
    sf_readf_float(source, frames.data(), in.frames);
    sf_close(source);
    // Copying the input's description keeps its sample rate and channel count; the format alone is
    // replaced.
    SF_INFO out = in;
    out.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* written = sf_open(to.c_str(), SFM_WRITE, &out);
    sf_writef_float(written, frames.data(), in.frames);
    sf_close(written);
}

// The folder's initializer runs before the constructor body, which relies on it for the sound and
// for the bundle.
struct BounceBenchFiles {
    fs::path folder = velk::bench::runFolder() / "bounce";
    fs::path source;
    velk::EffectSlot gain;

    BounceBenchFiles() {
        fs::create_directories(folder);
        source = writeBenchFloatWav(folder / "ten minutes.wav");
        velk::test::FakePluginBridge::writeBundle(
                folder / "Gain.vst3", R"({"classes": [{"id": "G", "name": "Gain", "gain": 0.5}]})");
        gain = velk::EffectSlot::make({folder / "Gain.vst3", "G", "Gain", velk::PluginKind::effect}, {});
    }
};

// Built on the first call and then shared by both ten-minute benchmarks, so the large source is
// written once. Each of them calls this before its timed part, which keeps the writing out of the
// figures.
const BounceBenchFiles& bounceBenchFiles() {
    static const BounceBenchFiles files;
    return files;
}

void reportBounce(benchmark::State& state, double bounce, double reference) {
    state.counters["bounce_s"] = bounce;
    state.counters["sndfile_s"] = reference;
    state.counters["ratio"] = bounce / reference;
}

void BM_EffectBounceTenMinutesThroughHost(benchmark::State& state) {
    const BounceBenchFiles& files = bounceBenchFiles();
    ::setenv("VELK_TEST_HOST_MODE", "bridge", 1);
    // This choice isn't passed to the bounce but stays set outside it, so it must be made before
    // the first timed call.
    velk::VST3Process::useHostExecutable(fs::path(VELK_TEST_HOST));
    const double bounce = velk::bench::bestIterationSeconds(state, [&] {
        velk::EffectBounce::write(files.source, std::nullopt, {files.gain}, files.folder / "host out.wav", 0, {});
    });
    // Undone as soon as the timing ends, together with the environment variable, so that
    // benchmarks run later in the same process don't inherit either.
    velk::VST3Process::useHostExecutable(std::nullopt);
    ::unsetenv("VELK_TEST_HOST_MODE");
    const double reference =
            velk::bench::bestSeconds([&] { copyWithSndfile(files.source, files.folder / "copy.wav"); }, 2);
    reportBounce(state, bounce, reference);
}
// Wall time is what counts here: the effect runs in a child process, whose work this process's own
// CPU time would miss.
BENCHMARK(BM_EffectBounceTenMinutesThroughHost)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_EffectBounceTenMinutesInProcess(benchmark::State& state) {
    const BounceBenchFiles& files = bounceBenchFiles();
    // Not named again below, but it must live through the timed bounces, so keep it a named local
    // and not a temporary.
    const velk::test::FakePluginBridge bridge;
    const double bounce = velk::bench::bestIterationSeconds(state, [&] {
        velk::EffectBounce::writeInProcess(files.source, std::nullopt, {files.gain}, files.folder / "here out.wav", 0,
                                           {}, std::nullopt);
    });
    const double reference =
            velk::bench::bestSeconds([&] { copyWithSndfile(files.source, files.folder / "copy.wav"); }, 2);
    reportBounce(state, bounce, reference);
}
BENCHMARK(BM_EffectBounceTenMinutesInProcess)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_LiveBlockThreeEffects(benchmark::State& state) {
    const velk::bench::TempFolder folder;
    const velk::test::FakePluginBridge bridge;
    velk::test::FakePluginBridge::writeBundle(folder.path() / "Gain.vst3",
                                              R"({"classes": [{"id": "G", "name": "Gain", "gain": 0.999}]})");
    const velk::VST3Plugin plugin{folder.path() / "Gain.vst3", "G", "Gain", velk::PluginKind::effect};
    const velk::EffectChain chain{velk::EffectSlot::make(plugin, {}), velk::EffectSlot::make(plugin, {}),
                                  velk::EffectSlot::make(plugin, {})};
    velk::VST3LiveProcessor processor(chain, 48000);
    std::vector<float> left(512, 0.5f), right(512, 0.5f);
    // One timed iteration covers 2000 blocks, about 21.3 s of sound at 48 kHz, so the clock's own
    // cost vanishes in the per-block figure.
    constexpr int blocks = 2000;
    const double chainSeconds = velk::bench::bestIterationSeconds(state, [&] {
        for (int i = 0; i < blocks; ++i) processor.process(left, right);
    });

    // The same three fakes' process calls on the same block, nothing else.
    std::vector<std::unique_ptr<velk::VST3Instance>> fakes;
    for (const velk::EffectSlot& slot : chain) {
        // Each slot gets its own instance, owned by the vector, so the raw effect pointers used
        // below stay valid until the function ends.
        fakes.push_back(std::make_unique<velk::VST3Instance>(slot));
        fakes.back()->prepare(48000, true);
    }
    const velk::PluginBridge& table = velk::PluginBridge::current();
    const double fakesSeconds = velk::bench::bestSeconds(
            [&] {
                // Blocks are the outer loop, so each block passes through all three effects in
                // turn, as in a chain. The null pointers with a count of 0 mean no parameter
                // changes.
                for (int i = 0; i < blocks; ++i)
                    for (const auto& fake : fakes)
                        table.process(fake->effect(), left.data(), right.data(), 512, nullptr, nullptr, 0);
            },
            20);
    benchmark::DoNotOptimize(left.data());
    // Seconds for 2000 blocks become microseconds for one: 0.01 s would give 5 µs. A 512-frame
    // block lasts about 10,667 µs at 48 kHz, which is the time a live chain has.
    state.counters["block_us"] = chainSeconds / blocks * 1e6;
    state.counters["fakes_us"] = fakesSeconds / blocks * 1e6;
    state.counters["ratio"] = chainSeconds / fakesSeconds;
}
BENCHMARK(BM_LiveBlockThreeEffects)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
