/*
 * Maps the transform bins between C3 and B6 to pitch classes and passes that map with the samples
 * to a 4096-point chroma transform. The map depends only on the sample rate, so computeChroma
 * rebuilds it when the rate differs from the cached one and otherwise reuses it, along with the
 * scratch buffers.
 */
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"

#include <algorithm>
#include <cmath>

#include "Spectral/csimd_spectral.h"

namespace velk {

DescriptorAnalyzer::DescriptorAnalyzer()
    : tables(&SharedDescriptorTables::sharedShort()),
      chromaTables(&SharedDescriptorTables::shared()),
      re(2048, 0.0f),
      im(2048, 0.0f),
      outRe(2048, 0.0f),
      outIm(2048, 0.0f),
      magA(513, 0.0f),
      magB(513, 0.0f) {}

void DescriptorAnalyzer::rebuildChromaBins(double sampleRate) {
    // Stored before the early return, so an infinite or non-positive rate is remembered with zero
    // bins. NaN never equals itself and comes back here on each call.
    cachedChromaRate_ = sampleRate;
    chromaStart_ = 0;
    chromaCount_ = 0;
    chromaClass_.clear();
    if (!std::isfinite(sampleRate) || sampleRate <= 0) return;
    const double binWidth = sampleRate / 4096.0;
    // C3 to B6: the edges lie halfway (in log frequency) between B2 and C3 and
    // between B6 and C7.
    const double lo = std::ceil(127.09 / binWidth);
    // At 44100 Hz a bin is 10.77 Hz wide, so lo is 12, hi is 188 and 177 bins are used.
    const double hi = std::floor(2033.42 / binWidth);
    const double start = std::max(lo, 2.0);
    const double end = std::min(hi + 1.0, 2048.0);
    if (!(end > start)) return;
    chromaStart_ = static_cast<std::int32_t>(start);
    chromaCount_ = static_cast<std::int32_t>(end - start);
    chromaClass_.resize(static_cast<std::size_t>(chromaCount_));
    for (std::int32_t i = 0; i < chromaCount_; ++i) {
        const double k = chromaStart_ + i;
        const long midi = std::lround(12.0 * std::log2(binWidth * k / 440.0) + 69.0);
        chromaClass_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(((midi % 12) + 12) % 12);
    }
}

float DescriptorAnalyzer::computeChroma(const float* samples, std::int64_t count, double sampleRate) {
    if (sampleRate != cachedChromaRate_) rebuildChromaBins(sampleRate);
    float strength = 0.0f;
    const auto& t = *chromaTables;
    csimd_chroma_stft_f32(t.dftSetup, static_cast<std::int32_t>(t.nFFT), samples, count, t.wEven.data(),
                          t.wOdd.data(), re.data(), im.data(), outRe.data(), outIm.data(), chromaStart_,
                          chromaCount_, chromaClass_.data(), chroma_.data(), &strength);
    return strength;
}

}  // namespace velk
