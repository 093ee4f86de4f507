/*
 * Embeds log-mel spectrograms through a pool of model slots, which is either built from a ready
 * model or loaded at the first prediction. Each prediction checks its input size, obtains the
 * pool, borrows a slot and normalises the answer. Batch calls go to the pool once it is recorded;
 * until then they are counted under batchLock_ and replayed when the load finishes. A thread's
 * stop check can end both the wait for the load and the model pass, which surfaces as
 * CancellationError.
 */
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"

#include "VelkCore/Features/Audio/ML/Embedders/FirstAnswerProbe.hpp"

#include <utility>

#include "VelkCore/Features/Audio/ML/Runtime/ModelDeferredLoadError.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelEmbedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelPackCheck.hpp"
#include "VelkCore/Support/Concurrency/LoadApart.hpp"
#include "VelkCore/Support/Concurrency/StopCheck.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

namespace {

constexpr std::string_view modelName = "CLAP";

[[noreturn]] void wrongSize() {
    throw ModelPredictionError(std::string(modelName), "was given a spectrogram of the wrong size");
}

}  // namespace

std::string ClapEmbedder::versionTag() {
    std::string tag(baseVersion);
    if (auto fingerprint = ModelFingerprint::installed(audioModelName)) tag += "+" + *fingerprint;
    return tag;
}

// batchPool_ is declared before pool_ in the class, so it is already set when pool_ is made from
// it. Reordering the members would hand over an empty pointer.
ClapEmbedder::ClapEmbedder(std::shared_ptr<const LoadedModel> model, std::string version, bool canLoadSiblings,
                           ClapSlotPool::Options options)
    : version_(std::move(version)),
      batchPool_(ClapSlotPool::make(std::move(model), canLoadSiblings, std::move(options))),
      pool_(DeferredLoad<ClapSlotPool>::made(batchPool_)) {}

ClapEmbedder::ClapEmbedder(std::string version, PoolLoader loader)
    : version_(std::move(version)),
      apart_(LoadApart<ClapSlotPool>::make(std::move(loader))),
      pool_([this, apart = apart_] { return loadCounting([apart] { return apart->take(); }); }) {}

std::shared_ptr<ClapEmbedder> ClapEmbedder::load(ModelRuntime& runtime) {
    const std::string name(audioModelName);
    ModelPackCheck::check(name);
    // Runs after load has returned, so the name is captured by value; the runtime is only
    // referenced.
    auto loadPool = [name, &runtime]() -> std::shared_ptr<ClapSlotPool> {
        auto warmUp = [name](LoadedModel& model) {
            // Built from a ready model, the probe has no deferred load to enter, and with siblings
            // off it starts no loading jobs.
            const ClapEmbedder probe(ModelEmbedding::borrowed(model), versionTag(), false, {});
            // Weights that answer every sound alike would index the library as one point.
            FirstAnswerProbe::check([&] { return probe.embed(warmUpSpectrogram(FrontEndConfig::clapCheckpoint)); },
                                    name);
        };
        std::unique_ptr<LoadedModel> loaded;
        try {
            loaded = ModelLocator::load(name, MLComputeUnits::cpuAndGPU, warmUp, runtime);
        } catch (const ModelLoadError&) {
            throw;
        } catch (const std::exception& error) {
            throw ModelLoadError::failed(error.what());
        }
        std::shared_ptr<const LoadedModel> model = std::move(loaded);
        const bool siblings = model->computeUnits() != MLComputeUnits::cpuOnly;
        ClapSlotPool::Options options;
        options.loadSibling = [name, &runtime](MLComputeUnits units) -> std::shared_ptr<const LoadedModel> {
            return ModelLocator::loadSibling(name, units, runtime);
        };
        return ClapSlotPool::make(std::move(model), siblings, std::move(options));
    };
    return std::make_shared<ClapEmbedder>(versionTag(), std::move(loadPool));
}

std::shared_ptr<ClapSlotPool> ClapEmbedder::loadCounting(const PoolLoader& loader) const {
    // The warm-up is the load's: the file that brought it in does not cut it
    // short, or the load would be kept as failed.
    std::shared_ptr<ClapSlotPool> pool;
    {
        const StopCheck unasked(nullptr);
        pool = loader();
    }
    if (pool) {
        // Taken only after the load, so batch calls do not wait for it. Replaying the count and
        // recording the pool under one lock means a batch is either counted or sent to the pool,
        // not both. Two prepares and one finish during the load leave a count of 1: the pool is
        // prepared once, and the remaining finish reaches it directly.
        std::lock_guard guard(batchLock_);
        for (; pendingBatches_ > 0; --pendingBatches_) pool->prepareForBatch();
        batchPool_ = pool;
    }
    return pool;
}

std::shared_ptr<ClapSlotPool> ClapEmbedder::loadedPool() const {
    // A caller that may be told to stop (an indexing worker at a quit) gives
    // up waiting for the load when told: its file stays pending, and the
    // load goes on alone.
    const std::function<bool()>* stop = StopCheck::current();
    if (apart_ && stop && *stop && !pool_.settled() && !apart_->waitUnless(*stop)) throw CancellationError();
    try {
        // Other workers wait here for the one load instead of loading their own.
        return pool_.get();
    } catch (const ModelLoadError& error) {
        throw ModelDeferredLoadError(std::string(modelName), ModelEmbedding::deferredLoadCause(error, modelName), error);
    }
}

void ClapEmbedder::prepareForBatch() const {
    std::lock_guard guard(batchLock_);
    if (batchPool_) {
        batchPool_->prepareForBatch();
    } else if (pool_.state() != LoadState::failed) {
        ++pendingBatches_;
    }
}

void ClapEmbedder::finishBatch() const {
    std::lock_guard guard(batchLock_);
    if (batchPool_) {
        batchPool_->finishBatch();
    } else if (pendingBatches_ > 0) {
        --pendingBatches_;
    }
}

std::vector<float> ClapEmbedder::embed(const MelSpectrogram& mel) const {
    const std::int64_t frames = frontEnd().frameCount();
    // Each dimension is checked because the total alone cannot tell a swapped layout: 64 frames of
    // 1001 bands hold the same 64064 values as 1001 frames of 64.
    if (mel.bands != ClapSlotPool::bands || mel.frames != frames ||
        static_cast<std::int64_t>(mel.values.size()) != frames * ClapSlotPool::bands || mel.validFrames < 0 ||
        mel.validFrames > frames)
        wrongSize();
    return embedRaw(mel.values.data(), static_cast<std::int64_t>(mel.values.size()));
}

std::vector<float> ClapEmbedder::embedRawMel(const float* mel, std::int64_t count, std::int64_t /*validFrames*/,
                                             double /*validSeconds*/, FloatBuffer& /*scratch*/) const {
    return embedRaw(mel, count);
}

std::vector<float> ClapEmbedder::embedRaw(const float* mel, std::int64_t count) const {
    const std::int64_t frames = frontEnd().frameCount();
    // Checked before the pool is asked for, so a wrong size does not set off a model load.
    if (count != frames * ClapSlotPool::bands) wrongSize();
    const std::shared_ptr<ClapSlotPool> pool = loadedPool();
    // Asked between the model's layers too: a file whose owner stops
    // waiting ends mid-pass and stays pending.
    const std::function<bool()>* stop = StopCheck::current();
    return pool->withSlot([&](ClapSlot& slot) {
        std::optional<ModelPrediction> prediction;
        try {
            prediction = slot.predict(mel, frames, ClapSlotPool::bands, stop);
        } catch (...) {
            ModelEmbedding::rethrowAsPredictionError(modelName);
        }
        // Stands outside the try block so that a stop is not turned into a prediction error.
        if (!prediction) throw CancellationError();
        return ModelEmbedding::normalizedEmbedding(*prediction, embeddingDimension, modelName);
    });
}

}  // namespace velk
