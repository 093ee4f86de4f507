#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/ClapSlotPool.hpp"
#include "VelkCore/Features/Audio/ML/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/ModelRuntime.hpp"

namespace velk {

// The listening model: a 10-second log-mel spectrogram in, a 512-value
// L2-normalised embedding out. Shared by every indexing worker; its slot pool
// spreads their predictions over model instances.
class ClapEmbedder final : public EmbeddingProvider {
public:
    static constexpr std::string_view audioModelName = ModelFiles::clapAudio;
    static constexpr std::string_view textModelName = ModelFiles::clapText;
    static constexpr std::string_view baseVersion = "laion-clap-htsat-v2";
    static constexpr std::int64_t embeddingDimension = 512;

    // "laion-clap-htsat-v2", with "+" and the installed package's fingerprint
    // when there is one; looked up again at every call.
    static std::string versionTag();
    static std::string embeddingVersionTag() { return versionTag(); }

    // Loads "CLAPAudio" (warming it up with a tone) and makes its pool, whose
    // batches load sibling instances through `runtime`: it must outlive the
    // embedder. Throws ModelLoadError.
    static std::shared_ptr<ClapEmbedder> load(ModelRuntime& runtime = ModelRuntime::torch());

    ClapEmbedder(std::shared_ptr<const LoadedModel> model, std::string version, bool canLoadSiblings,
                 ClapSlotPool::Options options);

    std::string version() const override { return version_; }
    std::int64_t dimension() const override { return embeddingDimension; }
    FrontEndConfig frontEnd() const override { return FrontEndConfig::clapCheckpoint; }
    std::vector<float> embed(const MelSpectrogram& mel) const override;
    std::vector<float> embedRawMel(const float* mel, std::int64_t count, std::int64_t validFrames,
                                   double validSeconds, FloatBuffer& scratch) const override;
    // frameCount x 64 frame-major values. Throws ModelPredictionError.
    std::vector<float> embedRaw(const float* mel, std::int64_t count) const;

    // A run of many files loads the pool's extra instances once for all of them.
    void prepareForBatch() const override { pool_->prepareForBatch(); }
    void finishBatch() const override { pool_->finishBatch(); }
    ClapSlotPool& pool() const { return *pool_; }

private:
    std::string version_;
    std::shared_ptr<ClapSlotPool> pool_;
};

}  // namespace velk
