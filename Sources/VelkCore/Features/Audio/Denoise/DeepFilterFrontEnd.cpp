/*
 * Splits audio into overlapping windowed spectra, derives normalised features from them, applies
 * band gains and a multi-frame complex filter, and turns spectra back into audio.
 * DeepFilterAnalyzer, DeepFilterApply and DeepFilterSynthesizer take those steps in turn, with
 * DeepFilterDFT doing the transforms at both ends. The analyzer and synthesizer carry state from
 * one hop to the next, so a stream needs its own pair, fed in order. The window and the band
 * widths are tables built once and shared.
 */
#include "VelkCore/Features/Audio/Denoise/DeepFilterFrontEnd.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "VelkCore/Features/Audio/FrontEnd/SharedDFT.hpp"
#include "Spectral/csimd_dft.h"

namespace velk {

namespace G = DeepFilterGeometry;

namespace {

// Weight of the newest value in the running means: 1 - 0.99 in single
// precision (0.0099999905), as the means were trained with.
constexpr float meanAlpha = 0.99f;
constexpr float meanWeight = 1.0f - meanAlpha;

// ERB scale: 9.265 ln(1 + f / 228.84552); 32 equal steps up to 24 kHz.
constexpr float erbScale = 9.265f;
constexpr float erbCorner = 228.84552f;
// The scale reaches about 43.196 at 24 kHz, and a 32nd of that is this step.
constexpr float erbStep = 1.3498677f;
constexpr float binHz = 50.0f;
constexpr int minimumBandWidth = 2;

// The whole scaling of the round trip is applied on the forward side; inverseTransform adds none.
constexpr float analysisScale = 1.0f / G::windowLength;

// a + (b - a) x i / (count - 1) in single precision.
template <std::size_t N>
std::array<float, N> ramp(float a, float b) {
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N; ++i) values[i] = a + (b - a) * static_cast<float>(i) / static_cast<float>(N - 1);
    return values;
}

// Gives each band its number of bins, at least two. `excess` is how far the widths handed out so
// far run ahead of the true band edge, and later bands repay it. Band 1 ends near 35.9 Hz, which
// rounds to bin 1: its width of 1 is raised to 2, leaving an excess of 1. Band 2 ends at bin 2, so
// 2 - 1 - 1 = 0 is raised to 2 and the excess becomes 2.
std::array<int, G::erbBands> computeErbWidths() {
    std::array<int, G::erbBands> widths{};
    long previousTop = 0;
    long excess = 0;
    for (int i = 1; i <= G::erbBands; ++i) {
        const float hz = (std::exp(static_cast<float>(i) * erbStep / erbScale) - 1.0f) * erbCorner;
        const long top = std::lround(hz / binHz);
        long width = top - previousTop - excess;
        if (width < minimumBandWidth) {
            excess = minimumBandWidth - width;
            width = minimumBandWidth;
        } else {
            excess = 0;
        }
        widths[static_cast<std::size_t>(i - 1)] = static_cast<int>(width);
        previousTop = top;
    }
    // The edges stop at 24,000 / 50 = 480, which covers bins 0 to 479 only.
    widths.back() += 1;  // bin 480
    const int total = std::accumulate(widths.begin(), widths.end(), 0);
    // Takes back any excess never repaid, so that loops over the widths stay inside the spectrum.
    if (total > G::bins) widths.back() -= total - G::bins;
    return widths;
}

}  // namespace

// The squares of values half a window apart add up to 1. Since the window is applied in both
// analysis and synthesis, overlapping halves sum back to the original level; changing it on one
// side only would break that.
const std::array<float, G::windowLength>& G::window() {
    static const std::array<float, windowLength> values = [] {
        std::array<float, windowLength> w{};
        for (int n = 0; n < windowLength; ++n) {
            const double s = std::sin(std::numbers::pi * (n + 0.5) / windowLength);
            w[static_cast<std::size_t>(n)] = static_cast<float>(std::sin(std::numbers::pi / 2 * s * s));
        }
        return w;
    }();
    return values;
}

const std::array<int, G::erbBands>& G::erbWidths() {
    static const std::array<int, erbBands> widths = computeErbWidths();
    return widths;
}

DeepFilterDFT::DeepFilterDFT()
    : forward_(SharedDFT::Cache::shared().setup(G::windowLength, true)),
      inverse_(SharedDFT::Cache::shared().setup(G::windowLength, false)) {}

void DeepFilterDFT::transform(std::span<const float, G::windowLength> samples, DeepFilterSpectrum& into) {
    transform(samples, 1.0f, into);
}

void DeepFilterDFT::transform(std::span<const float, G::windowLength> samples, float scale, DeepFilterSpectrum& into) {
    for (int i = 0; i < G::hop; ++i) {
        // The real input is packed as half as many complex pairs: samples 0, 2, 4 in one array and
        // 1, 3, 5 in the other.
        even_[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(2 * i)];
        odd_[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(2 * i + 1)];
    }
    csimd_dft_execute(forward_, even_.data(), odd_.data(), outEven_.data(), outOdd_.data());
    // The packed transform gives twice the DFT, with the Nyquist bin in outOdd[0].
    for (std::size_t k = 0; k < G::hop; ++k) {
        into.real[k] = 0.5f * outEven_[k] * scale;
        into.imag[k] = 0.5f * outOdd_[k] * scale;
    }
    // The loop has just put the Nyquist value into imag[0], so these three lines must follow it.
    // Both end bins of a real signal's spectrum are purely real.
    into.real[G::hop] = 0.5f * outOdd_[0] * scale;
    into.imag[0] = 0.0f;
    into.imag[G::hop] = 0.0f;
}

void DeepFilterDFT::inverseTransform(const DeepFilterSpectrum& spectrum, std::span<float, G::windowLength> into) {
    std::copy_n(spectrum.real.begin(), G::hop, even_.begin());
    std::copy_n(spectrum.imag.begin(), G::hop, odd_.begin());
    // Repacks Nyquist into the slot of bin 0's imaginary part. Imaginary parts given for the two
    // end bins are therefore ignored.
    odd_[0] = spectrum.real[G::hop];
    csimd_dft_execute(inverse_, even_.data(), odd_.data(), outEven_.data(), outOdd_.data());
    for (std::size_t i = 0; i < G::hop; ++i) {
        into[2 * i] = outEven_[i];
        into[2 * i + 1] = outOdd_[i];
    }
}

// These are the starting values of the running means, falling evenly from the first band or bin to
// the last. Because unitNorm starts above zero, a silent first frame does not divide zero by zero
// in features().
DeepFilterAnalyzer::DeepFilterAnalyzer()
    : erbMean(ramp<G::erbBands>(-60.0f, -90.0f)), unitNorm(ramp<G::filterBins>(0.001f, 0.0001f)) {}

DeepFilterSpectrum DeepFilterAnalyzer::analyze(std::span<const float, G::hop> frame) {
    DeepFilterSpectrum spectrum;
    analyze(frame, spectrum);
    return spectrum;
}

void DeepFilterAnalyzer::analyze(std::span<const float, G::hop> frame, DeepFilterSpectrum& into) {
    const auto& w = G::window();
    for (std::size_t n = 0; n < G::hop; ++n) {
        windowed[n] = previous[n] * w[n];
        windowed[G::hop + n] = frame[n] * w[G::hop + n];
    }
    // Saved only after windowing, which still needs the hop before this one.
    std::copy(frame.begin(), frame.end(), previous.begin());
    dft.transform(windowed, analysisScale, into);
}

// Call once per frame, in order, because each call moves the running means. Both means take in the
// current frame before it is normalised against them.
DeepFilterFeatures DeepFilterAnalyzer::features(const DeepFilterSpectrum& spectrum) {
    DeepFilterFeatures out;
    std::size_t start = 0;
    const auto& widths = G::erbWidths();
    for (std::size_t b = 0; b < G::erbBands; ++b) {
        const auto width = static_cast<std::size_t>(widths[b]);
        float power = 0.0f;
        for (std::size_t k = start; k < start + width; ++k)
            power += spectrum.real[k] * spectrum.real[k] + spectrum.imag[k] * spectrum.imag[k];
        // The small constant keeps the logarithm finite: a silent band reads -100 dB.
        const float level = 10.0f * std::log10(power / static_cast<float>(width) + 1e-10f);
        erbMean[b] = level * meanWeight + erbMean[b] * meanAlpha;
        // With a level of -40 and an old mean of -60, the mean becomes -59.8 and the feature 19.8
        // / 40 = 0.495.
        out.erb[b] = (level - erbMean[b]) / 40.0f;
        start += width;
    }
    for (std::size_t k = 0; k < G::filterBins; ++k) {
        const float re = spectrum.real[k];
        const float im = spectrum.imag[k];
        unitNorm[k] = std::sqrt(re * re + im * im) * meanWeight + unitNorm[k] * meanAlpha;
        // The divisor is the square root of the mean magnitude, not the mean itself, so the result
        // still varies with loudness.
        const float norm = std::sqrt(unitNorm[k]);
        out.real[k] = re / norm;
        out.imag[k] = im / norm;
    }
    return out;
}

void DeepFilterSynthesizer::synthesize(const DeepFilterSpectrum& spectrum, std::span<float, G::hop> into) {
    dft.inverseTransform(spectrum, block);
    const auto& w = G::window();
    for (std::size_t n = 0; n < G::hop; ++n) {
        // The first half of this block completes the second half of the last one, so output runs
        // one hop behind the analyzer's input. `tail` must be read before it is overwritten.
        into[n] = block[n] * w[n] + tail[n];
        tail[n] = block[G::hop + n] * w[G::hop + n];
    }
}

DeepFilterSpectrum DeepFilterApply::enhance(std::span<const DeepFilterSpectrum* const> neighbors,
                                            std::span<const float> mask, std::span<const float> coefficients) {
    DeepFilterSpectrum out;
    enhance(neighbors, mask, coefficients, out);
    return out;
}

void DeepFilterApply::enhance(std::span<const DeepFilterSpectrum* const> neighbors, std::span<const float> mask,
                              std::span<const float> coefficients, DeepFilterSpectrum& into) {
    // Neighbors run oldest first and the frame being enhanced is the third, so fewer than three
    // give a default spectrum.
    constexpr std::size_t frameIndex = 2;
    if (neighbors.size() <= frameIndex) {
        into = DeepFilterSpectrum{};
        return;
    }
    const DeepFilterSpectrum& own = *neighbors[frameIndex];

    // Gains reach only the bins the deep filter leaves alone; bands without
    // a gain keep the frame's own values.
    const auto& widths = G::erbWidths();
    std::size_t start = 0;
    for (std::size_t b = 0; b < G::erbBands; ++b) {
        const std::size_t end = start + static_cast<std::size_t>(widths[b]);
        // A band that ends at or below the filter's range gets first >= end and is skipped; one
        // that straddles the limit is scaled only above it.
        const std::size_t first = std::max<std::size_t>(start, G::filterBins);
        if (b < mask.size()) {
            for (std::size_t k = first; k < end; ++k) {
                into.real[k] = own.real[k] * mask[b];
                into.imag[k] = own.imag[k] * mask[b];
            }
        } else {
            for (std::size_t k = first; k < end; ++k) {
                into.real[k] = own.real[k];
                into.imag[k] = own.imag[k];
            }
        }
        start = end;
    }

    // Bins 0 to 95: the sum over taps, oldest frame first, of X_t[k] x W[k, t].
    const std::size_t taps = std::min<std::size_t>(neighbors.size(), G::filterOrder);
    for (std::size_t k = 0; k < G::filterBins; ++k) {
        // Each bin owns filterOrder consecutive (real, imaginary) pairs, so bin 3 starts at float
        // 6 x filterOrder.
        const std::size_t at = G::filterOrder * k * 2;
        // Taps whose coefficient pair lies beyond the end are left out.
        const std::size_t usable = coefficients.size() > at ? std::min(taps, (coefficients.size() - at) / 2) : 0;
        // With no usable taps the bin comes out as zero, unlike bands without a gain, which pass
        // through.
        float re = 0.0f;
        float im = 0.0f;
        for (std::size_t t = 0; t < usable; ++t) {
            const float wr = coefficients[at + 2 * t];
            const float wi = coefficients[at + 2 * t + 1];
            const float xr = neighbors[t]->real[k];
            const float xi = neighbors[t]->imag[k];
            re += xr * wr - xi * wi;
            im += xr * wi + xi * wr;
        }
        into.real[k] = re;
        into.imag[k] = im;
    }
}

}  // namespace velk
