#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "VelkCore/Features/Audio/Descriptors/SharedDescriptorTables.hpp"

namespace velk {

// Measures sounds for the library's descriptors. Used by one thread at a
// time; all scratch is reused between calls.
class DescriptorAnalyzer {
public:
    DescriptorAnalyzer();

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

    const SharedDescriptorTables* tables;       // 1024 points
    const SharedDescriptorTables* chromaTables; // 4096 points
    std::vector<float> re, im, outRe, outIm;    // 2048 each: room for the chroma transform

    std::array<double, 12> chroma_{};
    double cachedChromaRate_ = -1;
    std::int32_t chromaStart_ = 0;
    std::int32_t chromaCount_ = 0;
    std::vector<std::uint8_t> chromaClass_;  // pitch class of each used bin, from chromaStart
};

}  // namespace velk
