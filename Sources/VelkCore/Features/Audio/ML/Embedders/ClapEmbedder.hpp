#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Embedders/ClapSlotPool.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/DeferredLoad.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk {

template <class T>
class LoadApart;

// The listening model: a 10-second log-mel spectrogram in, a 512-value
// L2-normalised embedding out. Shared by every indexing worker; its slot pool
// spreads their predictions over model instances. Made by load, it brings the
// model in at its first prediction: opening a library that has nothing left
// to embed costs no runtime and no weights.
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

    // Checks "CLAPAudio" without the runtime (ModelPackCheck) and returns an
    // embedder that loads it at its first prediction, warming it up with a
    // tone, and makes its pool, whose batches load sibling instances through
    // `runtime`: it must outlive the embedder. Throws ModelLoadError for what
    // the check finds; a fault of the load itself comes at that prediction
    // as ModelDeferredLoadError, and every later one repeats it.
    static std::shared_ptr<ClapEmbedder> load(ModelRuntime& runtime = ModelRuntime::torch());

    // The pool the first prediction needs; throws ModelLoadError.
    using PoolLoader = std::function<std::shared_ptr<ClapSlotPool>()>;

    ClapEmbedder(std::shared_ptr<const LoadedModel> model, std::string version, bool canLoadSiblings,
                 ClapSlotPool::Options options);
    ClapEmbedder(std::string version, PoolLoader loader);

    std::string version() const override { return version_; }
    std::int64_t dimension() const override { return embeddingDimension; }
    FrontEndConfig frontEnd() const override { return FrontEndConfig::clapCheckpoint; }
    std::vector<float> embed(const MelSpectrogram& mel) const override;
    std::vector<float> embedRawMel(const float* mel, std::int64_t count, std::int64_t validFrames,
                                   double validSeconds, FloatBuffer& scratch) const override;
    // frameCount x 64 frame-major values. Throws ModelPredictionError.
    std::vector<float> embedRaw(const float* mel, std::int64_t count) const;

    // A run of many files loads the pool's extra instances once for all of
    // them; before the model is in, the batches are counted and opened on
    // the pool when it is made.
    void prepareForBatch() const override;
    void finishBatch() const override;
    // Loads the model first if it is not in. Throws ModelPredictionError.
    ClapSlotPool& pool() const { return *loadedPool(); }
    // Whether the model is in (or its load failed): for diagnostics and tests.
    // Never waits for a load that runs.
    bool isLoaded() const { return pool_.settled(); }

private:
    std::shared_ptr<ClapSlotPool> loadedPool() const;
    // The load, then the batches counted while it ran opened on its pool.
    std::shared_ptr<ClapSlotPool> loadCounting(const PoolLoader& loader) const;

    std::string version_;
    // The batch calls' own, so none waits for a load: they count here until
    // the load records its pool, which takes the count under the same lock.
    mutable std::mutex batchLock_;
    mutable std::shared_ptr<ClapSlotPool> batchPool_;
    mutable std::int64_t pendingBatches_ = 0;
    // The load of load(), on a thread of its own: an indexing worker told to
    // stop need not wait for it. None when made from a model.
    std::shared_ptr<LoadApart<ClapSlotPool>> apart_;
    DeferredLoad<ClapSlotPool> pool_;
};

}  // namespace velk
