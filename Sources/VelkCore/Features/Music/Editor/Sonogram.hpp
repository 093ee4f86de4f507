#pragma once

// The editor's spectrogram: a grid of 8-bit levels (frequency bands by time
// columns), how it is measured from a file or a buffer, and its picture.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkCore/Support/Concurrency/WorkerCount.hpp"
#include "VelkCore/Support/Graphics/PixelImages.hpp"

extern "C" {
typedef struct csimd_dft_setup csimd_dft_setup;
}

namespace velk {

class CancelToken;
struct AudioPCMBuffer;

// Levels are band-major: band b (0 = lowest) of column c is
// values[b × columns + c]; 255 stands for `peakDecibels`, 0 for 80 dB below.
struct Spectrogram {
    std::int64_t columns = 0;
    std::int64_t bands = 0;
    std::vector<std::uint8_t> values;
    double topFrequency = 20'000;  // Hz at the top of the highest band
    float peakDecibels = -90;

    // Nothing to show (every such result is `empty()`).
    static Spectrogram empty() { return {}; }
    bool isEmpty() const;
    // 0 outside the grid.
    std::uint8_t value(std::int64_t band, std::int64_t column) const;

    bool operator==(const Spectrogram&) const = default;
};

// The logarithmic bands below `top` Hz: from 30 Hz (half the top when that
// is lower), band k spanning low × ratio^k … low × ratio^(k + 1).
struct SpectrogramBandEdges {
    double top = 0;
    double low = 0;
    double ratio = 1;

    static SpectrogramBandEdges of(double top, std::int64_t bands);
    double lower(std::int64_t band) const;
    double upper(std::int64_t band) const;
};

// What one computation shares read-only between its workers: the DFT setup,
// the window and the band layout.
class SpectrogramPlan {
public:
    // Nothing unless the window is even and above 1, bands and rate positive,
    // and the DFT can be set up.
    static std::unique_ptr<SpectrogramPlan> make(double rate, std::int64_t window, std::int64_t bands);
    ~SpectrogramPlan();
    SpectrogramPlan(const SpectrogramPlan&) = delete;
    SpectrogramPlan& operator=(const SpectrogramPlan&) = delete;

    // Logarithmic bands from 30 Hz (or half the top below that) to
    // min(rate / 2, 20 kHz) as DFT bins start ..< end; never the DC bin.
    static void bandAreas(double rate, std::int64_t window, std::int64_t bands, std::vector<std::int32_t>& starts,
                          std::vector<std::int32_t>& ends);

    csimd_dft_setup* setup = nullptr;
    std::int64_t window = 0;
    std::int64_t half = 0;
    std::int64_t bands = 0;
    std::vector<float> taper;  // periodic Hann
    float scaleSq = 0;         // 1 / (sum of the taper)²
    std::vector<std::int32_t> bandStarts;
    std::vector<std::int32_t> bandEnds;

private:
    SpectrogramPlan() = default;
};

// One worker thread's column measurer (its scratch lives on the column
// kernel's stack); measures one column at a time.
class SpectrogramWorker {
public:
    explicit SpectrogramWorker(const SpectrogramPlan& plan);

    // The band peaks (largest squared magnitude of each band's bins) of the
    // `count` (0 … window) samples from samples[at], zero-padded; returns
    // the largest.
    float measure(const float* samples, std::int64_t at, std::int64_t count, float* into);

private:
    const SpectrogramPlan* plan_;
};

namespace SpectrogramBuilder {

inline constexpr std::int64_t maximumColumns = 32'768;
inline constexpr std::int64_t bands = 128;
inline constexpr std::int64_t window = 2'048;
inline constexpr std::int64_t finestHop = 64;
inline constexpr float floorDecibels = 80;
inline constexpr double lowestFrequency = 30;
inline constexpr double highestFrequency = 20'000;

// Streams the file (never whole); throws its open and read errors.
Spectrogram compute(const std::filesystem::path& url, std::int64_t maximumColumns, std::int64_t bands,
                    const CancelToken* cancel = nullptr, WorkerCount workers = {});
// A planar float buffer in memory (anything else counts as silence).
Spectrogram compute(const AudioPCMBuffer& buffer, std::int64_t maximumColumns, std::int64_t bands,
                    const CancelToken* cancel = nullptr, WorkerCount workers = {});

// The hop between columns for a sound of `frames` frames.
std::int64_t hop(std::int64_t frames, std::int64_t maximumColumns);

}  // namespace SpectrogramBuilder

namespace SpectrogramPicture {

// The colour of each level: red, green, blue, alpha (255).
const std::uint8_t* rampRGBA();

// One pixel row per band (the highest on top) and at most `points` pixels
// across; when more columns are visible each pixel shows the brightest of
// its group. Nothing for an empty spectrogram, duration or width.
std::optional<RgbaImage> image(const Spectrogram& spectrogram, const WaveformViewport& showing,
                               std::int64_t points);

}  // namespace SpectrogramPicture

}  // namespace velk
