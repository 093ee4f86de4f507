// A noise-reduced copy of a long stereo recording beside the sum of its parts
// run on the same audio, and the rendering's peak memory by length.

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"
#include "VelkCore/Features/Audio/Denoise/FileDenoiser.hpp"
#include "VelkCore/Features/Audio/Denoise/StreamingResampler.hpp"

namespace {

namespace fs = std::filesystem;

// Times FileDenoiser::render on a synthetic stereo recording against its steps run one by one, and
// measures how far peak memory climbs for sources of different length. Recordings are kept in the
// run folder by number of minutes, so both benchmarks share the ten-minute one, while the rendered
// copies are deleted after use. partsSeconds passes whole channels in memory from reading to
// resampling to the network and back, timing each step alone and returning the sum.
constexpr int denoiseRate = 44100;
constexpr int channels = 2;
// Twenty seconds, or 882,000 frames per block. A ten-minute recording of 26,460,000 frames is
// exactly 30 blocks.
constexpr std::int64_t blockFrames = 20 * denoiseRate;

// `minutes` of 16-bit stereo tone and noise at 44.1 kHz, written once per run.
fs::path recording(int minutes) {
    const fs::path path = velk::bench::runFolder() / ("take-" + std::to_string(minutes) + ".wav");
    if (fs::exists(path)) return path;
    SF_INFO info{};
    info.samplerate = denoiseRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> second(std::size_t(denoiseRate) * channels);
    unsigned seed = 1;
    for (int s = 0; s < minutes * 60; ++s) {
        for (std::size_t i = 0; i < second.size(); ++i) {
            // The seed carries on across seconds while the sine starts afresh in each, so only the
            // tone repeats. The noise stays within ±0.05 and the sum within ±0.35, clear of
            // clipping.
            seed = seed * 1664525u + 1013904223u;
            second[i] = 0.3f * float(std::sin(double(i) * 0.03)) + 0.1f * (float(seed >> 8) / 16777216.0f - 0.5f);
        }
        sf_writef_float(file, second.data(), denoiseRate);
    }
    sf_close(file);
    return path;
}

// Each caller gets a network of its own with the same constants, so the rendering and the parts
// are measured on equal models.
std::shared_ptr<velk::DeepFilterNet> identity() {
    return std::make_shared<velk::DeepFilterNet>(velk::makeConstantDeepFilterModel(1.0f, 1.0f));
}

// The parts of a rendering, each run alone over the same audio: libsndfile
// reading in blocks and writing 24 bits, libsoxr down and up, the stream.
double partsSeconds(const fs::path& source, const fs::path& destination) {
    std::vector<std::vector<float>> planar(channels);
    const double io = velk::bench::secondsOf([&] {
        SF_INFO in{};
        SNDFILE* reader = sf_open(source.c_str(), SFM_READ, &in);
        SF_INFO out{};
        out.samplerate = denoiseRate;
        out.channels = channels;
        out.format = SF_FORMAT_CAF | SF_FORMAT_PCM_24;
        SNDFILE* writer = sf_open(destination.c_str(), SFM_WRITE, &out);
        // Reserving the full length up front keeps the push_back calls below from reallocating,
        // which would otherwise be counted as reading time.
        for (auto& channel : planar) channel.reserve(std::size_t(in.frames));
        std::vector<float> frames(std::size_t(blockFrames) * channels);
        for (;;) {
            const sf_count_t got = sf_readf_float(reader, frames.data(), blockFrames);
            if (got <= 0) break;
            for (int c = 0; c < channels; ++c)
                for (sf_count_t f = 0; f < got; ++f) planar[std::size_t(c)].push_back(frames[std::size_t(f) * channels + std::size_t(c)]);
            sf_writef_float(writer, frames.data(), got);
        }
        sf_close(reader);
        sf_close(writer);
    });
    std::vector<std::vector<float>> at48(channels);
    const double down = velk::bench::secondsOf([&] {
        for (int c = 0; c < channels; ++c) {
            // Each channel gets a fresh resampler, because one instance is fed consecutive blocks
            // of a single signal and must not mix two.
            velk::StreamingResampler resampler(denoiseRate, 48000);
            const auto& x = planar[std::size_t(c)];
            for (std::size_t at = 0; at < x.size(); at += std::size_t(blockFrames)) {
                const std::size_t n = std::min(std::size_t(blockFrames), x.size() - at);
                // The flag turns true only on the block that reaches the end of the channel. For
                // ten minutes that is the 30th, with at = 25,578,000 and n = 882,000.
                const auto part = resampler.process(std::span(x).subspan(at, n), at + n == x.size());
                at48[std::size_t(c)].insert(at48[std::size_t(c)].end(), part.begin(), part.end());
            }
        }
    });
    // Built between the timed sections, so making the model is not part of the sum.
    const auto network = identity();
    std::vector<std::vector<float>> reduced(channels);
    const double stream = velk::bench::secondsOf([&] {
        for (int c = 0; c < channels; ++c) reduced[std::size_t(c)] = network->enhance(at48[std::size_t(c)], {});
    });
    const double up = velk::bench::secondsOf([&] {
        for (int c = 0; c < channels; ++c) {
            velk::StreamingResampler resampler(48000, denoiseRate);
            // The whole channel goes in at once, so this first call is also the last and the flag
            // is true.
            benchmark::DoNotOptimize(resampler.process(reduced[std::size_t(c)], true).data());
        }
    });
    fs::remove(destination);
    // The sum describes steps run strictly one after another. A rendering that overlaps them can
    // come out below it, with a ratio under 1.
    return io + down + stream + up;
}

void BM_DenoiseTenMinuteStereo(benchmark::State& state) {
    const fs::path source = recording(10);
    const fs::path copy = velk::bench::runFolder() / "copy.caf";
    const auto network = identity();
    const double render = velk::bench::bestIterationSeconds(
        state, [&] { velk::FileDenoiser::render(source, copy, *network, {}, {}); });
    // Runs after the rendering has been timed and writes to a file of its own, which it deletes
    // itself.
    const double parts = partsSeconds(source, velk::bench::runFolder() / "parts.caf");
    fs::remove(copy);
    state.counters["render_s"] = render;
    state.counters["parts_s"] = parts;
    state.counters["ratio"] = render / parts;
}
BENCHMARK(BM_DenoiseTenMinuteStereo)->Unit(benchmark::kSecond)->Iterations(1);

// Growth of peak resident memory while rendering a source of state.range(0)
// minutes, over the resident memory before it.
void BM_DenoisePeakMemory(benchmark::State& state) {
    const fs::path source = recording(int(state.range(0)));
    const fs::path copy = velk::bench::runFolder() / "peak.caf";
    const auto network = identity();
    double growth = 0;
    for (auto _ : state) {
        // The order matters: current memory is read as the baseline, the peak is reset, then the
        // rendering runs. Without the reset, VmHWM would still show an earlier high point, such as
        // the whole channels partsSeconds holds.
        const long before = velk::bench::statusKiB("VmRSS:");
        velk::bench::resetPeakMemory();
        velk::FileDenoiser::render(source, copy, *network, {}, {});
        // Assigned, not added up, so the counter shows the last iteration; only one is registered.
        growth = double(velk::bench::statusKiB("VmHWM:") - before) / 1024.0;
    }
    fs::remove(copy);
    state.counters["peak_growth_MiB"] = growth;
}
// Ten and sixty minutes are run to be compared: if the growth is about the same for both, memory
// does not depend on the length of the source.
BENCHMARK(BM_DenoisePeakMemory)->Arg(10)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
