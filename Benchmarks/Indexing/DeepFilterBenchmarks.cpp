// The noise-reduction stream beside the bare transforms it is built on, and a
// stand-in model's prediction beside the runtime's own call.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fftw3.h>

#include <filesystem>
#include <random>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterStream.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace {

namespace fs = std::filesystem;
namespace G = velk::DeepFilterGeometry;

// Times DeepFilterNet::enhance over a minute of synthetic audio against plain FFTW transforms for
// as many frames, and one answer call against a direct predict on the runtime. Inputs are built
// outside the timed closures, so the ratios compare processing alone. The first benchmark needs no
// files, as its network wraps a model made in code. The second copies a fixture package into a
// temporary folder and sets two environment variables to paths inside it before loading, then
// clears them at its end.
std::vector<float> noisyTone(std::size_t count) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> x(count);
    for (std::size_t i = 0; i < count; ++i) x[i] = 0.3f * std::sin(0.02f * float(i)) + noise(random);
    return x;
}

// One 960-point forward and one inverse transform per frame, plain FFTW.
double fftwSeconds(const std::vector<float>& signal, std::int64_t frames) {
    float* real = fftwf_alloc_real(G::windowLength);
    fftwf_complex* spectrum = fftwf_alloc_complex(G::bins);
    // A plan is tied to the arrays it was made with, which is why each frame is copied into real
    // first. The real-to-complex result takes half the length plus one values, 481 for 960 points,
    // so bins must be at least that.
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d(G::windowLength, real, spectrum, FFTW_ESTIMATE);
    const fftwf_plan inverse = fftwf_plan_dft_c2r_1d(G::windowLength, spectrum, real, FFTW_ESTIMATE);
    const double seconds = velk::bench::bestSeconds(
        [&] {
            for (std::int64_t f = 0; f < frames; ++f) {
                // The modulo keeps the whole window inside the signal, whatever the frame count.
                // With 2,880,000 samples and a 960-sample window, a start of 2,879,040 wraps to 0.
                // The signal must be longer than one window, or the divisor is no longer a valid
                // positive length.
                const auto start = std::size_t(f * G::hop) % (signal.size() - G::windowLength);
                std::copy_n(signal.begin() + std::ptrdiff_t(start), G::windowLength, real);
                fftwf_execute(forward);
                // The complex-to-real transform overwrites spectrum and leaves the result
                // unscaled. Neither matters here, because the next forward transform refills
                // spectrum and the samples are not used.
                fftwf_execute(inverse);
                benchmark::DoNotOptimize(real[1]);
            }
        },
        5);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(real);
    fftwf_free(spectrum);
    return seconds;
}

// 60 s of 48 kHz audio through a stream on the identity network.
void BM_DeepFilterStreamMinute(benchmark::State& state) {
    constexpr double duration = 60;
    const auto signal = noisyTone(std::size_t(duration * G::sampleRate));
    const auto network = std::make_shared<velk::DeepFilterNet>(velk::makeConstantDeepFilterModel(1.0f, 1.0f));
    const double stream = velk::bench::bestIterationSeconds(state, [&] {
        benchmark::DoNotOptimize(network->enhance(signal, {}).data());
    });
    // framesFor gives the stream's own frame count for this length, so both sides are charged for
    // the same number of frames.
    const double fftw = fftwSeconds(signal, velk::DeepFilterStream::framesFor(std::int64_t(signal.size())));
    state.counters["stream_ms"] = stream * 1e3;
    state.counters["fftw_ms"] = fftw * 1e3;
    // Seconds of work per second of audio: 0.6 s for the minute would give 0.01, and anything
    // below 1 is faster than playback.
    state.counters["real_time_factor"] = stream / duration;
    state.counters["ratio_to_fftw"] = stream / fftw;
}
BENCHMARK(BM_DeepFilterStreamMinute)->Unit(benchmark::kMillisecond)->Iterations(5);

// One prediction of 520 frames on the GRU stand-in through the wrapper
// (inputs made, outputs read and checked, state kept), against the runtime's
// own predict with the same inputs.
void BM_DeepFilterStandInPrediction(benchmark::State& state) {
    velk::bench::TempFolder folder;
    const fs::path models = folder.path() / "models";
    ::setenv("TESSMERE_MODELS_DIR", models.c_str(), 1);
    ::setenv("TESSMERE_LAUNCH_GUARD_DIR", (folder.path() / "guard").c_str(), 1);
    fs::create_directories(models);
    // The fixture is stored under the name the locator is asked for below. The copy is recursive
    // because a package is a folder, not a single file.
    fs::copy(fs::path(VELK_MODEL_FIXTURES) / "DeepFilterGru.ptpackage", models / "DeepFilterNet3.ptpackage",
             fs::copy_options::recursive);
    const auto network = velk::DeepFilterNet::load();
    const auto bare = velk::ModelLocator::load("DeepFilterNet3", velk::MLComputeUnits::cpuOnly);

    std::vector<velk::DeepFilterFeatures> features(velk::DeepFilterNet::inputFrames);
    // The fill value climbs from 0 to 0.49 and starts over every 50 frames, so neighbouring frames
    // differ.
    for (std::size_t f = 0; f < features.size(); ++f) features[f].erb.fill(0.01f * float(f % 50));
    velk::DeepFilterNet::State carried;
    const double wrapped = velk::bench::bestIterationSeconds(state, [&] {
        benchmark::DoNotOptimize(network->answer(features, false, carried).mask.data());
    });

    // The sizes follow the shapes below: 520 × 32 values for feat_erb and 2 × 520 × 96 for
    // feat_spec. The 512 zeros in h serve three inputs, of which h_enc reads only the first 256.
    std::vector<float> erb(520 * 32, 0.1f), spec(2 * 520 * 96, 0.1f), context(520, 1.0f), h(512, 0.0f);
    auto view = [](const std::vector<float>& v, std::vector<std::int64_t> shape) {
        std::vector<std::int64_t> strides(shape.size(), 1);
        // Fills row-major strides from the back, the last staying 1. The shape {1, 2, 520, 96}
        // gives {99840, 49920, 96, 1}. The view only points at the vector's data, so the vectors
        // must outlive the inputs and must not be resized.
        for (std::size_t d = shape.size(); d > 1; --d) strides[d - 2] = strides[d - 1] * shape[d - 1];
        return velk::StridedArrayView{v.data(), std::move(shape), std::move(strides),
                                      velk::StridedArrayView::ElementType::float32};
    };
    const std::vector<velk::NamedArray> inputs{
        {"feat_erb", view(erb, {1, 1, 520, 32})}, {"feat_spec", view(spec, {1, 2, 520, 96})},
        {"context_mask", view(context, {1, 1, 520, 1})}, {"h_enc", view(h, {1, 1, 256})},
        {"h_erb", view(h, {2, 1, 256})}, {"h_df", view(h, {2, 1, 256})}};
    const double raw = velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(bare->predict(inputs).outputs.size()); }, 10);

    state.counters["prediction_ms"] = wrapped * 1e3;
    state.counters["runtime_predict_ms"] = raw * 1e3;
    state.counters["ratio"] = wrapped / raw;
    // The cost is spread over batchFrames, not over the inputFrames handed in.
    state.counters["per_frame_us"] = wrapped * 1e6 / velk::DeepFilterNet::batchFrames;
    ::unsetenv("TESSMERE_MODELS_DIR");
    ::unsetenv("TESSMERE_LAUNCH_GUARD_DIR");
}
BENCHMARK(BM_DeepFilterStandInPrediction)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
