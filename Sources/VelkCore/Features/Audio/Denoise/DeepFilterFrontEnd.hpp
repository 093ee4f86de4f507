#pragma once

// The signal arithmetic around the noise-reduction network: 960-point frames
// every 480 samples of 48 kHz mono audio, their spectra and network features,
// the application of the network's gains and deep-filter coefficients, and
// the overlap-add back to samples. Nothing here knows about files, threads or
// the network itself.

#include <array>
#include <span>

extern "C" {
typedef struct csimd_dft_setup csimd_dft_setup;
}

namespace velk {

namespace DeepFilterGeometry {

inline constexpr double sampleRate = 48000;
inline constexpr int windowLength = 960;  // also the DFT size
inline constexpr int hop = 480;
inline constexpr int bins = 481;  // 0 to 480, 50 Hz apart
inline constexpr int erbBands = 32;
inline constexpr int filterBins = 96;  // deep-filtered bins 0 to 95, up to 4750 Hz
inline constexpr int filterOrder = 5;  // frames t - 2 to t + 2
inline constexpr int coefficientsPerFrame = filterBins * filterOrder * 2;

// Power-complementary: w[n]^2 + w[n + 480]^2 = 1. Made once, then read-only.
const std::array<float, windowLength>& window();
// Consecutive bins per ERB band from bin 0 upward; they add up to 481.
const std::array<int, erbBands>& erbWidths();

}  // namespace DeepFilterGeometry

// The spectrum of one frame, bins 0 to 480.
struct DeepFilterSpectrum {
    std::array<float, DeepFilterGeometry::bins> real{};
    std::array<float, DeepFilterGeometry::bins> imag{};

    bool operator==(const DeepFilterSpectrum&) const = default;
};

// The network input of one frame.
struct DeepFilterFeatures {
    std::array<float, DeepFilterGeometry::erbBands> erb{};      // normalised band levels
    std::array<float, DeepFilterGeometry::filterBins> real{};  // normalised bins 0 to 95
    std::array<float, DeepFilterGeometry::filterBins> imag{};

    bool operator==(const DeepFilterFeatures&) const = default;
};

// The 960-point real DFT with its own work arrays, so a frame allocates
// nothing. Used by one thread at a time.
class DeepFilterDFT {
public:
    DeepFilterDFT();

    // The unnormalised DFT X[k] = sum x[n] e^(-2 pi i k n / 960), k = 0 to
    // 480; the imaginary parts of bins 0 and 480 are 0.
    void transform(std::span<const float, DeepFilterGeometry::windowLength> samples, DeepFilterSpectrum& into);
    // The unnormalised inverse (960 times the inverse DFT) of the Hermitian
    // spectrum; the imaginary parts of bins 0 and 480 are ignored.
    void inverseTransform(const DeepFilterSpectrum& spectrum, std::span<float, DeepFilterGeometry::windowLength> into);

private:
    friend struct DeepFilterAnalyzer;
    // transform, each value then multiplied by `scale`, in the same pass.
    void transform(std::span<const float, DeepFilterGeometry::windowLength> samples, float scale,
                   DeepFilterSpectrum& into);

    // Shared setups of the process: they are read-only once made.
    const csimd_dft_setup* forward_;
    const csimd_dft_setup* inverse_;
    std::array<float, DeepFilterGeometry::hop> even_{};
    std::array<float, DeepFilterGeometry::hop> odd_{};
    std::array<float, DeepFilterGeometry::hop> outEven_{};
    std::array<float, DeepFilterGeometry::hop> outOdd_{};
};

// One stream's analysis: spectra of overlapping frames and the running means
// that normalise their features.
struct DeepFilterAnalyzer {
    DeepFilterAnalyzer();

    // The spectrum (scaled by 1/960) of the frame that ends with this hop.
    DeepFilterSpectrum analyze(std::span<const float, DeepFilterGeometry::hop> frame);
    // The same, written over `into`.
    void analyze(std::span<const float, DeepFilterGeometry::hop> frame, DeepFilterSpectrum& into);
    // Once per analysed frame, in order: the running means carry over.
    DeepFilterFeatures features(const DeepFilterSpectrum& spectrum);

    DeepFilterDFT dft;
    std::array<float, DeepFilterGeometry::hop> previous{};
    std::array<float, DeepFilterGeometry::windowLength> windowed{};
    std::array<float, DeepFilterGeometry::erbBands> erbMean{};       // dB, from -60 (band 0) to -90
    std::array<float, DeepFilterGeometry::filterBins> unitNorm{};  // from 0.001 (bin 0) to 0.0001
};

// One stream's overlap-add. An unchanged spectrum comes back as the analysed
// input one hop late.
struct DeepFilterSynthesizer {
    void synthesize(const DeepFilterSpectrum& spectrum, std::span<float, DeepFilterGeometry::hop> into);

    DeepFilterDFT dft;
    std::array<float, DeepFilterGeometry::hop> tail{};
    std::array<float, DeepFilterGeometry::windowLength> block{};
};

namespace DeepFilterApply {

// The enhanced spectrum of the frame at neighbors[2] (normally frames t - 2
// to t + 2): its bins from 96 up scaled by their band's gain, and bins 0 to
// 95 replaced by the deep filter over the unmasked neighbours. Coefficients
// run bin after bin, within a bin tap after tap from the oldest frame,
// within a tap real then imaginary. Fewer than 3 neighbours give silence;
// bands without a gain and taps without a coefficient pair are left out.
DeepFilterSpectrum enhance(std::span<const DeepFilterSpectrum* const> neighbors, std::span<const float> mask,
                           std::span<const float> coefficients);
// The same, written over `into` (which must not be one of the neighbours).
void enhance(std::span<const DeepFilterSpectrum* const> neighbors, std::span<const float> mask,
             std::span<const float> coefficients, DeepFilterSpectrum& into);

}  // namespace DeepFilterApply

}  // namespace velk
