#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk {

// One model slot: a model instance (often shared with other slots) and an
// input buffer of its own, made on first use and reused, so predictions on one
// instance can run side by side without allocating an input each time. Used
// by one caller at a time.
class ClapSlot {
public:
    explicit ClapSlot(std::shared_ptr<const LoadedModel> model) : model_(std::move(model)) {}

    const LoadedModel& model() const { return *model_; }

    // Copies frames x bands floats from `mel` into the slot's input and runs
    // the model on it, asking `stop` (when given) between the model's steps:
    // nothing once it says so. Throws what the model throws.
    std::optional<ModelPrediction> predict(const float* mel, std::int64_t frames, std::int64_t bands,
                                           const std::function<bool()>* stop = nullptr);
    // One prediction on the input as it stands (zeros on a new slot).
    void warmUp(std::int64_t frames, std::int64_t bands);
    // The slot's "mel" input of shape [1, 1, frames, bands], made on first use.
    NamedArray preparedInput(std::int64_t frames, std::int64_t bands);

private:
    std::shared_ptr<const LoadedModel> model_;
    std::vector<float> input_;
};

// How many slots of each kind a pool holds, in slot order.
struct ClapSlotPlan {
    std::int64_t gpu = 0;           // on the primary model
    std::int64_t cpu = 0;           // on a sibling loaded for the CPU alone
    std::int64_t neuralEngine = 0;  // on a sibling loaded for the CPU and an accelerator

    std::int64_t total() const { return gpu + cpu + neuralEngine; }
    bool operator==(const ClapSlotPlan&) const = default;

    // The working memory of one prediction on the CPU beside the others (its
    // activations and scratch; the weights are shared), measured on the
    // listening model with a margin.
    static constexpr std::int64_t cpuSlotBytes = std::int64_t{160} << 20;

    // The plan for a primary model on `units`, with `siblings` allowed, on
    // `processors` active cores, with room in memory for `roomForSlots`
    // predictions at once. A model on the CPU alone gets a slot per core, so
    // every indexing worker embeds on its own thread, but never more than
    // the room allows, nor fewer than 2.
    static ClapSlotPlan make(MLComputeUnits units, bool siblings, int processors,
                             std::int64_t roomForSlots = std::int64_t{64});
    // How many CPU slots the memory free now has room for (MemAvailable over
    // cpuSlotBytes); 64 when that cannot be read.
    static std::int64_t roomForCpuSlots();
};

// Spreads the predictions of many threads over model slots. The primary
// model's slots always exist; while a batch is open, sibling instances are
// loaded on threads of their own and their slots join the pool until the
// last batch closes. Must be owned by a shared_ptr (see make): sibling jobs
// hold it weakly. Every member may be called from any thread.
class ClapSlotPool : public std::enable_shared_from_this<ClapSlotPool> {
public:
    static constexpr std::int64_t maxSlots = 64;
    static constexpr std::int64_t frames = 1001;
    static constexpr std::int64_t bands = 64;

    // Another instance of the model on the given units, or nothing.
    using SiblingLoader = std::function<std::shared_ptr<const LoadedModel>(MLComputeUnits)>;

    struct Options {
        // Active processors; the process's own count when absent.
        std::optional<int> processors;
        SiblingLoader loadSibling;
        // Called at the end of every sibling job, whatever became of it.
        std::function<void()> siblingJobEnded;
    };

    // What the pool holds now, for diagnostics and tests.
    struct State {
        std::uint64_t baseMask = 0;
        std::uint64_t validMask = 0;
        std::uint64_t inUse = 0;
        std::int64_t batchDepth = 0;
        std::int64_t batchGeneration = 0;
        std::int64_t loadedSlots = 0;
    };

    static std::shared_ptr<ClapSlotPool> make(std::shared_ptr<const LoadedModel> primaryModel, bool canLoadSiblings,
                                              Options options);

    const ClapSlotPlan& plan() const { return plan_; }
    bool canLoadSiblings() const { return canLoadSiblings_; }
    State state() const;

    // Runs body(slot) with a free slot, waiting for one; the lowest free slot
    // is taken, so the primary model stays busiest. Returns or rethrows.
    template <class Body>
    auto withSlot(Body&& body) {
        ClapSlot& slot = acquire();
        Release release{*this, slot};
        return body(slot);
    }

    // A batch of two or more predictions starts: the first open batch loads
    // siblings in the background. Calls nest.
    void prepareForBatch();
    // The batch ends: when the last one closes, no caller gets a sibling slot
    // any more, and once every sibling slot is given back the siblings are
    // released. An unmatched call does nothing.
    void finishBatch();

    ClapSlotPool(std::shared_ptr<const LoadedModel> primaryModel, bool canLoadSiblings, Options options);

private:
    struct Release {
        ClapSlotPool& pool;
        ClapSlot& slot;
        ~Release() { pool.release(slot); }
    };

    ClapSlot& acquire();
    void release(ClapSlot& slot);
    void startSiblingJob(std::int64_t start, std::int64_t count, MLComputeUnits units, std::int64_t generation);
    void installSiblings(std::int64_t start, std::int64_t count, std::int64_t generation,
                         const std::shared_ptr<const LoadedModel>& model);

    const std::shared_ptr<const LoadedModel> primaryModel_;
    const bool canLoadSiblings_;
    const ClapSlotPlan plan_;
    const Options options_;
    const std::uint64_t baseMask_;

    mutable std::mutex lock_;
    std::condition_variable cond_;
    std::vector<std::unique_ptr<ClapSlot>> slots_;
    std::uint64_t validMask_;
    std::uint64_t inUse_ = 0;
    std::int64_t batchDepth_ = 0;
    std::int64_t batchGeneration_ = 0;
    int finishing_ = 0;  // finishBatch calls waiting for sibling slots
};

}  // namespace velk
