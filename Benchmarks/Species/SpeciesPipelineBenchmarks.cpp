// The species pipeline over one hour of 32 kHz WAV (sixty one-minute
// recordings) with the generated batch-8 stand-in on two cores: windows per
// second and the time to the first recording's release, beside the same
// decoding and model images made one after the other in one thread, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesFrontEnd.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesPipeline.hpp"

// Its own namespace: in a unity batch, file-local names of other benchmarks share the unit.
namespace speciesPipelineBenchmarks {
using namespace velk;
namespace fs = std::filesystem;
namespace {

// Measures species detection over sixty generated one-minute WAV files, first through the threaded
// pipeline and then through a single-threaded loop that only decodes and makes images. The files,
// the model package and the environment are prepared before the timed loop, so none of that work
// enters the figures. Each iteration runs the pipeline and then the loop over the same items, and
// keeps the smallest time seen for each. The window count comes from the single-threaded loop and
// serves as the numerator of both rates.
constexpr int recordings = 60;
constexpr std::uint32_t rate = 32000;
constexpr std::uint32_t recordingFrames = 60 * rate;
constexpr int pipelineCores = 2;

// Sixty minutes of chirps in noise, written once per run.
std::vector<SpeciesPipelineItem> hourOfRecordings(const fs::path& folder) {
    std::vector<SpeciesPipelineItem> items;
    // The fixed seed gives the same noise on each run, so results from different runs rest on the
    // same samples.
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<std::int16_t> frames(recordingFrames);
    for (int r = 0; r < recordings; ++r) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const double t = double(i) / rate;
            // The chirp term swings between 1000 and 4000, at 1, 2 or 3 cycles a second depending
            // on r % 3, so neighbouring recordings differ in more than their noise.
            const double chirp = 2500 + 1500 * std::sin(2 * M_PI * (1 + r % 3) * t);
            const float value = float(0.2 * std::sin(2 * M_PI * chirp * t)) + noise(rng);
            // Gaussian noise has no bound, so the sum is clamped before scaling; full scale then
            // becomes 32767 at most, which fits the 16-bit sample.
            frames[i] = static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767));
        }
        const fs::path path = folder / ("minute" + std::to_string(r) + ".wav");
        std::ofstream out(path, std::ios::binary);
        bench::writeWavHeader(out, rate, 1, recordingFrames);
        out.write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size() * sizeof(std::int16_t)));
        // The 60.0 must agree with recordingFrames / rate, 1,920,000 / 32,000; change them
        // together.
        items.push_back({path, 60.0, std::nullopt});
    }
    return items;
}

// The reference: each recording decoded and every window's image made, one
// after the other on this thread. Returns the windows made.
std::int64_t decodeAndImageAlone(const std::vector<SpeciesPipelineItem>& items, std::vector<std::uint16_t>& image,
                                 SpeciesFrontEnd::Scratch& scratch) {
    WavReadBuffer buffer;
    // One minute of floats, reused for each recording. decodePCM is asked for totalFrames values,
    // so an item longer than recordingFrames would not fit here.
    std::vector<float> mono(recordingFrames);
    std::int64_t windows = 0;
    for (const SpeciesPipelineItem& item : items) {
        const auto wav = MappedWav::open(item.url, &buffer);
        // A recording that cannot be opened or decoded is passed over and adds no windows, so a
        // failure shows as a lower count rather than an error.
        if (!wav || !wav->decodePCM(wav->dataOffset, wav->totalFrames, mono.data())) continue;
        // Windows lie end to end without overlap, and a remainder shorter than a window at the end
        // of a recording is dropped.
        for (std::int64_t offset = 0; offset + SpeciesFrontEnd::windowSamples <= wav->totalFrames;
             offset += SpeciesFrontEnd::windowSamples, ++windows) {
            SpeciesFrontEnd::shared().writeSpectrogramF16(mono.data() + offset, SpeciesFrontEnd::windowSamples,
                                                          image.data(), scratch);
            benchmark::DoNotOptimize(image.data());
        }
    }
    return windows;
}

void BM_SpeciesPipelineHour(benchmark::State& state) {
    bench::TempFolder folder;
    const fs::path models = folder.path() / "models";
    ::setenv("TESSMERE_MODELS_DIR", models.c_str(), 1);
    ::setenv("TESSMERE_LAUNCH_GUARD_DIR", (folder.path() / "guard").c_str(), 1);
    fs::create_directories(models);
    // The package is a folder, so the copy has to be recursive. It is in place, and both variables
    // are set, before load is called below; keep that order.
    fs::copy(fs::path(VELK_MODEL_FIXTURES) / "SpeciesHalf8.ptpackage", models / "BirdNET3.ptpackage",
             fs::copy_options::recursive);
    const auto classifier = SpeciesClassifier::load();
    const SpeciesLabels labels(std::string_view(
        "A\ta\nB\tb\nC\tc\nD\td\nE\te\nF\tf\nG\tg\nH\th\nI\ti\nJ\tj\nK\tk\nL\tl\nM\tm\nN\tn\nO\to\nP\tp\n"));
    const std::vector<SpeciesPipelineItem> items = hourOfRecordings(folder.path());

    // The image and the scratch live outside the loop, so the reference does not pay for creating
    // them in each iteration.
    std::vector<std::uint16_t> image(SpeciesFrontEnd::imageValues);
    SpeciesFrontEnd::Scratch scratch;
    double pipeline = 1e9, reference = 1e9, firstRelease = 1e9;
    std::int64_t windows = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        // Releases may arrive on another thread. exchange returns false to one caller only, so
        // just the first release writes the time; a later one leaves it alone. The flag, the time
        // and the start are captured by reference, so run has to deliver its releases before it
        // returns.
        std::atomic<bool> released{false};
        double first = 0;
        SpeciesPipeline::run(
            items, *classifier, labels, false, [] { return false; },
            [&](std::size_t, std::vector<SpeciesDetection>) {
                if (!released.exchange(true)) first = std::chrono::duration<double>(Clock::now() - start).count();
            },
            pipelineCores);
        pipeline = std::min(pipeline, std::chrono::duration<double>(Clock::now() - start).count());
        // The shortest pipeline time and the earliest release are kept independently and may come
        // from different iterations.
        firstRelease = std::min(firstRelease, first);
        reference = std::min(reference, bench::secondsOf([&] { windows = decodeAndImageAlone(items, image, scratch); }));
    }
    state.counters["windows_per_s"] = double(windows) / pipeline;
    state.counters["first_release_s"] = firstRelease;
    state.counters["alone_windows_per_s"] = double(windows) / reference;
    // Above 1 means the pipeline finished sooner: 12 s alone against 4 s in the pipeline gives 3.
    // The pipeline also classifies, which the reference does not, so this is no pure measure of
    // the gain from threads.
    state.counters["speedup_over_alone"] = reference / pipeline;
    ::unsetenv("TESSMERE_MODELS_DIR");
    ::unsetenv("TESSMERE_LAUNCH_GUARD_DIR");
}
// The count is fixed because each iteration works through the whole hour twice. The framework's
// own time covers both passes, so the counters are the figures to compare.
BENCHMARK(BM_SpeciesPipelineHour)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace speciesPipelineBenchmarks
