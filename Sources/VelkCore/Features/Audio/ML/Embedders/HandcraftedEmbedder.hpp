#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"

namespace velk {

// The built-in embedder used when no listening model can be loaded: 200
// hand-chosen statistics of a 4-second log-mel spectrogram at 32 kHz (per
// band mean, spread and peak, and eight whole-sound values). Not normalised.
// Pure computation: any number of calls may run at once.
class HandcraftedEmbedder final : public EmbeddingProvider {
public:
    static constexpr std::int64_t bands = 64;
    static constexpr std::int64_t vectorLength = 3 * bands + 8;
    // ln(10) / 10 in single precision: power = exp(dB x this).
    static constexpr float dbToLn = 0.230258509516716f;

    std::string version() const override { return version_; }
    std::int64_t dimension() const override { return vectorLength; }
    std::vector<float> embed(const MelSpectrogram& mel) const override;
    // Power rows go into `scratch`, so indexing allocates only the result.
    std::vector<float> embedRawMel(const float* mel, std::int64_t count, std::int64_t validFrames,
                                   double validSeconds, FloatBuffer& scratch) const override;

    // The vector from raw log-mel rows and their linear power rows; validFrames
    // is at least 1 and dimension is 3 x bands + 8.
    static std::vector<float> embedFromPointers(const float* mel, const float* power, std::int64_t validFrames,
                                                double validSeconds, std::int64_t bands, std::int64_t dimension);

    // Power rows of the first `count` dB values: exp(dB x dbToLn).
    static void powerFromDecibels(const float* mel, std::int64_t count, float* power);

private:
    std::string version_ = "handcrafted-v2";
};

}  // namespace velk
