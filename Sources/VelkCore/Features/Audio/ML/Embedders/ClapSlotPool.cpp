/*
 * Shares a limited set of model slots among threads and adds more while a batch runs. Slots sit in
 * one vector whose indexes match the bits of three masks: those that stay, those that may be
 * handed out and those in use. Opening the outermost batch starts detached threads that load
 * sibling models and install them; closing it withdraws those slots, waits for their users and
 * frees them. The masks, batch depth and generation change under lock_, while models load outside
 * it. A generation number keeps a late loading job from adding slots to a batch it was not started
 * for.
 */
#include "VelkCore/Features/Audio/ML/Embedders/ClapSlotPool.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

// The low `count` bits; all 64 from 64 on.
std::uint64_t lowBits(std::int64_t count) {
    if (count <= 0) return 0;
    // Shifting a 64-bit value by 64 is undefined, so the full mask is its own case. A count of 3
    // gives binary 111.
    if (count >= 64) return ~std::uint64_t{0};
    return (std::uint64_t{1} << count) - 1;
}

// Bits start ... end - 1, those at 64 and above left out.
std::uint64_t bitRange(std::int64_t start, std::int64_t end) { return lowBits(end) & ~lowBits(start); }

}  // namespace

NamedArray ClapSlot::preparedInput(std::int64_t frames, std::int64_t bands) {
    const auto count = static_cast<std::size_t>(frames * bands);
    // The buffer is reallocated only when the shape's size changes. The returned view points into
    // it, so it is valid only while this slot lives and the buffer keeps its size.
    if (input_.size() != count) input_.assign(count, 0.0f);
    return NamedArray{"mel", StridedArrayView{input_.data(), {1, 1, frames, bands}, {},
                                              StridedArrayView::ElementType::float32}};
}

std::optional<ModelPrediction> ClapSlot::predict(const float* mel, std::int64_t frames, std::int64_t bands,
                                                const std::function<bool()>* stop) {
    // Sizes the buffer before the copy, which then reads exactly frames x bands floats from `mel`;
    // the caller guarantees that many.
    NamedArray input = preparedInput(frames, bands);
    std::memcpy(input_.data(), mel, input_.size() * sizeof(float));
    if (stop && *stop) return model_->predictUnless({input}, *stop);
    return model_->predict({input});
}

void ClapSlot::warmUp(std::int64_t frames, std::int64_t bands) { model_->predict({preparedInput(frames, bands)}); }

// On a CPU-only model, 8 processors with room for 3 slots give 3, and no room at all still gives
// 2. With siblings, 4 processors give 2 + 2 + 2, 10 give 2 + 6 + 2 and 16 give 2 + 8 + 2; the
// middle number meets its neighbours at both limits.
ClapSlotPlan ClapSlotPlan::make(MLComputeUnits units, bool siblings, int processors, std::int64_t roomForSlots) {
    const std::int64_t c = processors;
    if (units == MLComputeUnits::cpuOnly)
        return {0, std::clamp<std::int64_t>(std::min(c, roomForSlots), 2, ClapSlotPool::maxSlots), 0};
    if (!siblings) return {2, 0, 0};
    if (c <= 5) return {2, 2, 2};
    if (c <= 12) return {2, c - 4, 2};
    return {2, 8, 2};
}

std::int64_t ClapSlotPlan::roomForCpuSlots() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::int64_t kib = 0;
    std::string unit;
    // Reads "name value unit" triples, which fits the lines up to MemAvailable. Where the file
    // cannot be read the loop does not run, and the room sets no limit below maxSlots.
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") return std::max<std::int64_t>(0, kib * 1024 / cpuSlotBytes);
    }
    return ClapSlotPool::maxSlots;
}

std::shared_ptr<ClapSlotPool> ClapSlotPool::make(std::shared_ptr<const LoadedModel> primaryModel,
                                                 bool canLoadSiblings, Options options) {
    return std::make_shared<ClapSlotPool>(std::move(primaryModel), canLoadSiblings, std::move(options));
}

namespace {

bool siblingsAllowed(const LoadedModel& model, bool canLoadSiblings) {
    return canLoadSiblings && model.computeUnits() != MLComputeUnits::cpuOnly;
}

ClapSlotPlan planFor(const LoadedModel& model, bool siblings, const std::optional<int>& processors) {
    const bool cpuOnly = model.computeUnits() == MLComputeUnits::cpuOnly;
    ClapSlotPlan plan = ClapSlotPlan::make(model.computeUnits(), siblings,
                                           processors ? *processors : BoundedConcurrency::activeProcessorCount(),
                                           cpuOnly ? ClapSlotPlan::roomForCpuSlots() : ClapSlotPool::maxSlots);
    // Never more slots than mask bits.
    plan.neuralEngine = std::min(plan.neuralEngine, ClapSlotPool::maxSlots - plan.gpu - plan.cpu);
    return plan;
}

}  // namespace

// The initialisers depend on their order: the plan reads options.processors before options_ takes
// the options over, and the masks need the finished plan.
ClapSlotPool::ClapSlotPool(std::shared_ptr<const LoadedModel> primaryModel, bool canLoadSiblings, Options options)
    : primaryModel_(std::move(primaryModel)),
      canLoadSiblings_(siblingsAllowed(*primaryModel_, canLoadSiblings)),
      plan_(planFor(*primaryModel_, canLoadSiblings_, options.processors)),
      options_(std::move(options)),
      // The slots made at once: all of them on a model that runs on the CPU alone.
      baseMask_(lowBits(primaryModel_->computeUnits() == MLComputeUnits::cpuOnly ? plan_.total() : plan_.gpu)),
      validMask_(baseMask_) {
    const std::int64_t base = std::popcount(baseMask_);
    // Full length from the start, with null for siblings not loaded, so an index keeps its meaning
    // and installing never moves other slots.
    slots_.resize(static_cast<std::size_t>(plan_.total()));
    for (std::int64_t i = 0; i < base; ++i) slots_[static_cast<std::size_t>(i)] = std::make_unique<ClapSlot>(primaryModel_);
}

ClapSlotPool::State ClapSlotPool::state() const {
    std::lock_guard guard(lock_);
    State s{baseMask_, validMask_, inUse_, batchDepth_, batchGeneration_, 0};
    for (const auto& slot : slots_) s.loadedSlots += slot != nullptr;
    return s;
}

ClapSlot& ClapSlotPool::acquire() {
    std::unique_lock guard(lock_);
    cond_.wait(guard, [&] { return (validMask_ & ~inUse_) != 0; });
    // The lowest free bit wins, so the permanent slots are used before siblings. With valid 111111
    // and in use 000011, slot 2 is taken.
    const int i = std::countr_zero(validMask_ & ~inUse_);
    inUse_ |= std::uint64_t{1} << i;
    return *slots_[static_cast<std::size_t>(i)];
}

void ClapSlotPool::release(ClapSlot& slot) {
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].get() != &slot) continue;
        inUse_ &= ~(std::uint64_t{1} << i);
        break;
    }
    // One freed slot serves one waiter, unless a closing batch waits too: a
    // single wake-up could reach it alone and leave a caller asleep beside a
    // free slot.
    if ((inUse_ & ~baseMask_) != 0 && !finishing_)
        cond_.notify_one();
    else
        cond_.notify_all();
}

void ClapSlotPool::prepareForBatch() {
    std::int64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        ++batchDepth_;
        // Only the outermost batch loads siblings; nested ones share them.
        if (batchDepth_ > 1 || !canLoadSiblings_) return;
        generation = ++batchGeneration_;
    }
    // Slots are laid out GPU, CPU, Neural Engine: a 2 + 6 + 2 plan puts CPU siblings at 2 to 7 and
    // the last two at 8 and 9.
    if (plan_.cpu > 0) startSiblingJob(plan_.gpu, plan_.cpu, MLComputeUnits::cpuOnly, generation);
    if (plan_.neuralEngine > 0)
        startSiblingJob(plan_.gpu + plan_.cpu, plan_.neuralEngine, MLComputeUnits::cpuAndNeuralEngine, generation);
}

void ClapSlotPool::startSiblingJob(std::int64_t start, std::int64_t count, MLComputeUnits units,
                                   std::int64_t generation) {
    // The job holds only a weak pointer and its own copies of the callbacks, so the pool may be
    // destroyed while a model loads. This needs a pool owned by a shared_ptr, as make provides.
    std::weak_ptr<ClapSlotPool> weak = weak_from_this();
    auto job = [weak, start, count, units, generation, load = options_.loadSibling,
                ended = options_.siblingJobEnded] {
        // Declared first and so destroyed last: `ended` is called on each way out, after the job
        // has dropped its model.
        struct End {
            const std::function<void()>& ended;
            ~End() {
                if (ended) ended();
            }
        } end{ended};
        if (weak.expired() || !load) return;
        std::shared_ptr<const LoadedModel> model;
        try {
            model = load(units);
            if (!model) return;
            // One trial prediction before installing, so a model that throws there is logged and
            // left out.
            ClapSlot probe(model);
            probe.warmUp(frames, bands);
        } catch (const std::exception& error) {
            // The boundary of a sibling's loading job: the batch goes on with the slots it has.
            Log::goingPast(Log::models(), "A further embedding slot could not be loaded", error);
            return;
        } catch (...) {
            Log::goingPast(Log::models(), "A further embedding slot could not be loaded");
            return;
        }
        if (auto pool = weak.lock()) pool->installSiblings(start, count, generation, model);
    };
    try {
        std::thread(std::move(job)).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the batch runs on the base slots.
        if (options_.siblingJobEnded) options_.siblingJobEnded();
    }
}

void ClapSlotPool::installSiblings(std::int64_t start, std::int64_t count, std::int64_t generation,
                                   const std::shared_ptr<const LoadedModel>& model) {
    const std::int64_t end = std::min(static_cast<std::int64_t>(slots_.size()), start + count);
    if (start >= end) return;
    std::vector<std::unique_ptr<ClapSlot>> fresh;
    // The new slots share one model but each has its own input buffer. They are built before the
    // lock is taken to keep it short.
    for (std::int64_t i = start; i < end; ++i) fresh.push_back(std::make_unique<ClapSlot>(model));
    std::lock_guard guard(lock_);
    // Opening and closing a batch each raise the generation: the first batch runs as 1, its end
    // makes 2, the next batch runs as 3, and a late job still carrying 1 is dropped.
    if (batchDepth_ <= 0 || batchGeneration_ != generation) return;  // its batch has ended
    for (std::int64_t i = start; i < end; ++i)
        slots_[static_cast<std::size_t>(i)] = std::move(fresh[static_cast<std::size_t>(i - start)]);
    validMask_ |= bitRange(start, end);
    cond_.notify_all();
}

void ClapSlotPool::finishBatch() {
    std::unique_lock guard(lock_);
    if (batchDepth_ <= 0) return;
    if (--batchDepth_ > 0) return;
    ++batchGeneration_;
    // Siblings stop being handed out before the wait, or new callers could prolong it. The
    // finishing_ count makes release wake everyone, including this thread.
    validMask_ = baseMask_;
    ++finishing_;
    // Callers hold plain references to their slots, so none may be freed while in use.
    cond_.wait(guard, [&] { return (inUse_ & ~baseMask_) == 0; });
    --finishing_;
    std::vector<std::unique_ptr<ClapSlot>> released;
    for (std::size_t i = static_cast<std::size_t>(plan_.gpu); i < slots_.size(); ++i) {
        // On a CPU-only model the loop starts at 0, and this test keeps its permanent slots.
        if (i < 64 && (baseMask_ >> i) & 1u) continue;
        if (slots_[i]) released.push_back(std::move(slots_[i]));
    }
    cond_.notify_all();
    // `released` is destroyed before `guard`, so without this unlock the models would be freed
    // under the lock.
    guard.unlock();
    // The sibling instances go with their last slot, outside the lock.
}

}  // namespace velk
