#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <vector>

#include "VelkCore/Features/Audio/Descriptors/FileDescriptorHints.hpp"
#include "VelkCore/Features/Audio/Descriptors/SharedDescriptorTables.hpp"
#include "VelkCore/Features/Audio/Descriptors/TempoEstimator.hpp"
#include "VelkCore/Features/Audio/Descriptors/YinWorkspace.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"

namespace velk {

class FloatBuffer;
class LogMelExtractor;

// Measures sounds for the library's descriptors. Used by one thread at a
// time; all scratch is reused between calls.
class DescriptorAnalyzer {
public:
    // Seconds of a sound that analysis looks at.
    static constexpr double analysisSeconds = 10;

    // Descriptors and log-mel spectrogram of one sound from the fused pass.
    struct FusedResult {
        SoundDescriptors descriptors;
        std::int64_t validFrames = 0;
        double validSeconds = 0;
    };

    DescriptorAnalyzer();

    // The descriptor hop of the fused pass over n samples: one hop for fewer
    // than six hops of samples, else two.
    static std::int64_t fusedDescriptorHop(std::int64_t n, std::int64_t hop) { return n < 6 * hop ? hop : 2 * hop; }

    // What an unmeasurable sound gets.
    static SoundDescriptors quietRecord();

    // Descriptors of mono samples; `fileDuration` is the whole file's length,
    // which may exceed the samples given. What the hints state wins over what
    // is measured.
    SoundDescriptors analyze(const std::vector<float>& samples, double sampleRate, double fileDuration,
                             const FileDescriptorHints& hints);
    SoundDescriptors analyze(const float* samples, std::int64_t count, double sampleRate, double fileDuration,
                             const FileDescriptorHints& hints);
    // The same, with the largest magnitude of the samples into `peak` (NaN
    // when one is not finite), as SamplePreprocessor::prepare takes it.
    SoundDescriptors analyze(const float* samples, std::int64_t count, double sampleRate, double fileDuration,
                             const FileDescriptorHints& hints, float& peak);

    // The indexing pass: descriptors and the extractor's log-mel spectrogram
    // (frameCount x nMels values into melOut) from one short-time transform.
    // The samples are at the extractor's rate; `preparedScratch` receives
    // trimmed samples when a sound needs them.
    FusedResult analyzeAndExtractMel(const float* samples, std::int64_t count, double fileDuration,
                                     LogMelExtractor& extractor, FloatBuffer& preparedScratch, float* melOut,
                                     const FileDescriptorHints& hints);

    // Loudness of the blocks of 1024 samples within 40 dB of the peak's
    // power, in dB; -120 when none is (or for no samples). Callers pass a
    // peak above 1e-6: a peak of 0 lets every block through.
    static double activeLoudness(const std::vector<float>& samples, float peak);

    // Pitch-class profile of the samples, left in chroma(); returns its
    // strength (the share of the spectrum that stands out as peaks).
    float computeChroma(const float* samples, std::int64_t count, double sampleRate);

    const std::array<double, 12>& chroma() const { return chroma_; }  // index 0 = C
    double cachedChromaRate() const { return cachedChromaRate_; }
    std::int32_t chromaStart() const { return chromaStart_; }
    std::int32_t chromaCount() const { return chromaCount_; }
    const std::vector<std::uint8_t>& chromaClass() const { return chromaClass_; }

private:
    void rebuildChromaBins(double sampleRate);
    void ensureFrameBuffers(std::int64_t n);
    // Room for the power of the frames that are both one of `rows` log-mel
    // rows and a descriptor frame (every `stride`-th row), `floats` each.
    void ensureKeptRows(std::int64_t rows, std::int64_t stride, std::int64_t floats);
    double weightedCentroid(std::int64_t frameCount, float maxEnergy) const;

    struct Levels {
        double loudness = 0;
        double peakDB = 0;
        double crestDB = 0;
        double centroidHz = 0;
    };
    SoundDescriptors assemble(const Levels& levels, const std::optional<TempoEstimator::Result>& tempo,
                              const FileDescriptorHints& hints, const float* samples, std::int64_t count,
                              double sampleRate, std::int64_t pitchCentre);

    const SharedDescriptorTables* tables;       // 1024 points
    const SharedDescriptorTables* chromaTables; // 4096 points
    std::vector<float> re, im, outRe, outIm;    // 2048 each: room for the chroma transform
    std::vector<float> magA, magB;              // 513 each: this and the previous frame's magnitudes
    std::vector<float> power;                   // power spectrum of the fused pass, nFFT / 2 + 4
    YinWorkspace yin;
    std::vector<float> flux, energy, centroids; // one per descriptor frame; only grow
    std::vector<float> kept;                    // power kept for the log-mel rows decided later; only grows
    std::vector<std::uint8_t> keptSilent;

    std::array<double, 12> chroma_{};
    double cachedChromaRate_ = -1;
    std::int32_t chromaStart_ = 0;
    std::int32_t chromaCount_ = 0;
    std::vector<std::uint8_t> chromaClass_;  // pitch class of each used bin, from chromaStart
};

}  // namespace velk
