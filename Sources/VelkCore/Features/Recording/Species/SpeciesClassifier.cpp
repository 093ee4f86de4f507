/*
 * Runs the species model on audio windows and picks the best candidates from its output. Loading
 * brings up a primary model and, where they warm up, a Neural Engine copy and a CPU copy. The
 * primary's declared inputs fix the input mode, which shapes the slots that hold a batch. One
 * window goes through probabilities(); for long passes the class hands out a worker plan, the
 * models behind it and pooled slots, and extractCandidates() reads a batch's output row by row.
 * The slot pool and the single-window prediction have a lock of their own each.
 */
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelEmbedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "csimd_species.h"

namespace velk {

namespace {

constexpr std::string_view classifierDisplayName = "BirdNET";
constexpr std::string_view probabilitiesOutput = "probabilities";

// Minimum waiting batches before a CPU copy joins in: the copies only help
// a long pass and would slow the tail of a short one.
constexpr int cpuBesideNEMinBatches = 10;
constexpr int cpuSpectrogramMinBatches = 4;
constexpr int cpuAudioMinBatches = 2;

// Half the cores, at least one and at most six: 1 core gives 1 copy, 3 give 1, 8 give 4, and 12 or
// more give 6.
int cpuCopies(int activeCores) {
    if (activeCores >= 12) return 6;
    if (activeCores >= 2) return activeCores / 2;
    return 1;
}

// Predicts once on a zero-filled slot shaped for the primary's input mode. A copy that throws on
// that input is reported as unusable here instead of failing later in the middle of a pass.
bool warmsUp(const LoadedModel& model, const SpeciesClassifier::InputMode& mode) {
    try {
        const SpeciesBatchSlot slot(mode);
        model.predict(slot.features());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The Neural Engine copy (spectrogram input only, and only when it really
// runs beside the CPU) and the CPU copy, loaded side by side.
std::pair<std::shared_ptr<const LoadedModel>, std::shared_ptr<const LoadedModel>> loadSiblings(
    const SpeciesClassifier::InputMode& mode, ModelRuntime& runtime) {
    const std::string name(SpeciesClassifier::modelName);
    std::shared_ptr<const LoadedModel> ne, cpu;
    auto loadNE = [&] {
        std::shared_ptr<const LoadedModel> model =
            ModelLocator::loadSibling(name, MLComputeUnits::cpuAndNeuralEngine, runtime);
        // A model that ended up on CPU only would merely double the CPU copy, so it is dropped.
        if (model && model->computeUnits() != MLComputeUnits::cpuOnly && warmsUp(*model, mode)) ne = std::move(model);
    };
    auto loadCPU = [&] {
        std::shared_ptr<const LoadedModel> model = ModelLocator::loadSibling(name, MLComputeUnits::cpuOnly, runtime);
        if (model && warmsUp(*model, mode)) cpu = std::move(model);
    };
    // A copy is an extra: whatever stops it, the classifier goes on without it.
    auto quietly = [](auto& load) {
        try {
            load();
        } catch (const std::exception& error) {
            Log::goingPast(Log::models(), "A species model copy was left out", error);
        }
    };
    const bool spectrogram = std::holds_alternative<SpeciesInput::Spectrogram>(mode);
    std::thread neThread;
    if (spectrogram) {
        try {
            // The two loaders write different variables, so they need no lock between them.
            neThread = std::thread([&] { quietly(loadNE); });
        } catch (const std::system_error&) {
            quietly(loadNE);  // no thread to spare: one after the other
        }
    }
    quietly(loadCPU);
    // The join has to come before the return, which moves from the variable the thread writes.
    if (neThread.joinable()) neThread.join();
    return {std::move(ne), std::move(cpu)};
}

// Copies what fits and leaves the rest zero: 130 classes need three words, so a two-word mask
// leaves classes 128 and 129 not allowed.
std::vector<std::uint64_t> paddedMask(const std::vector<std::uint64_t>& mask, std::int64_t classes) {
    std::vector<std::uint64_t> padded(static_cast<std::size_t>((classes + 63) / 64), 0);
    std::copy_n(mask.begin(), std::min(mask.size(), padded.size()), padded.begin());
    return padded;
}

}  // namespace

// MARK: - Slots

SpeciesBatchSlot::SpeciesBatchSlot(const SpeciesInputMode& mode) {
    // The feature's data pointer aims into the slot's own vector. That vector gets its full size
    // here and must not be resized afterwards, or the model would read freed memory.
    NamedArray feature;
    if (const auto* spectrogram = std::get_if<SpeciesInput::Spectrogram>(&mode)) {
        // A batch size of zero or less still gives room for one window.
        capacity_ = std::max<std::int64_t>(spectrogram->batchSize, 1);
        const auto values = static_cast<std::size_t>(capacity_ * SpeciesFrontEnd::imageValues);
        feature.name = "spectrogram";
        feature.array.shape = {capacity_, 1, SpeciesFrontEnd::rows, SpeciesFrontEnd::columns};
        if (spectrogram->half) {
            storage_ = Storage::spectrogramF16;
            half_.assign(values, 0);
            feature.array.data = half_.data();
            feature.array.elementType = StridedArrayView::ElementType::float16;
        } else {
            storage_ = Storage::spectrogramF32;
            float_.assign(values, 0.0f);
            feature.array.data = float_.data();
        }
    } else {
        storage_ = Storage::audioF32;
        float_.assign(static_cast<std::size_t>(SpeciesClassifier::windowSamples), 0.0f);
        feature.name = "audio";
        feature.array.shape = {1, SpeciesClassifier::windowSamples};
        feature.array.data = float_.data();
    }
    features_.push_back(std::move(feature));
}

void SpeciesBatchSlot::writeWindow(std::int64_t row, const float* samples, std::int64_t count,
                                   SpeciesFrontEnd::Scratch& scratch) {
    // A row outside the batch is ignored, since its offset would fall outside the storage.
    if (row < 0 || row >= capacity_) return;
    // Samples beyond one window are cut off, and a negative count becomes zero.
    count = std::clamp<std::int64_t>(count, 0, SpeciesClassifier::windowSamples);
    // Rows lie one after the other, each imageValues long, so row 2 starts at twice that many
    // values.
    const auto offset = static_cast<std::size_t>(row * SpeciesFrontEnd::imageValues);
    switch (storage_) {
    case Storage::spectrogramF16:
        SpeciesFrontEnd::shared().writeSpectrogramF16(samples, count, half_.data() + offset, scratch);
        break;
    case Storage::spectrogramF32:
        SpeciesFrontEnd::shared().writeSpectrogramF32(samples, count, float_.data() + offset, scratch);
        break;
    case Storage::audioF32: writeSamples(samples, count); break;
    }
}

void SpeciesBatchSlot::writeSamples(const float* samples, std::int64_t count) {
    if (storage_ != Storage::audioF32) return;
    count = std::clamp<std::int64_t>(count, 0, SpeciesClassifier::windowSamples);
    // An empty input may come with a null pointer, which memcpy must not be given.
    if (count > 0) std::memcpy(float_.data(), samples, static_cast<std::size_t>(count) * sizeof(float));
    // Slots are reused, so without this a short window would keep the tail of the one before it.
    std::fill(float_.begin() + count, float_.end(), 0.0f);
}

// MARK: - Loading

std::shared_ptr<SpeciesClassifier> SpeciesClassifier::load(ModelRuntime& runtime) {
    // Sends a single zero sample down the same path as a real window, so a model that lacks the
    // expected output fails while loading. The probe borrows the model and has no copies beside
    // it.
    auto warmUp = [](LoadedModel& model) {
        const SpeciesClassifier probe(ModelEmbedding::borrowed(model), nullptr, nullptr);
        const float zero = 0.0f;
        probe.probabilities(std::span<const float>(&zero, 1));
    };
    std::shared_ptr<const LoadedModel> model;
    try {
        model = ModelLocator::load(std::string(modelName), MLComputeUnits::cpuAndGPU, warmUp, runtime);
    } catch (const ModelLoadError&) {
        // Passes through unchanged so that the catch below does not wrap it a second time and lose
        // its kind.
        throw;
    } catch (const std::exception& error) {
        throw ModelLoadError::failed(error.what());
    }
    // Comes after the primary because the copies are warmed up with the input mode read from its
    // inputs.
    auto [ne, cpu] = loadSiblings(detectInputMode(model->io()), runtime);
    return std::make_shared<SpeciesClassifier>(std::move(model), std::move(ne), std::move(cpu));
}

bool SpeciesClassifier::isInstalled() {
    // The model alone is not enough: without the detector's label file its class indices could not
    // be named.
    return ModelLocator::exists(modelName) && ModelLocator::resource(SpeciesLabels::detectorFile).has_value();
}

// The input mode is read through primaryModel_ because the parameter has already been moved from.
// The primary must not be null, while either copy may be.
SpeciesClassifier::SpeciesClassifier(std::shared_ptr<const LoadedModel> model,
                                     std::shared_ptr<const LoadedModel> neModel,
                                     std::shared_ptr<const LoadedModel> cpuModel)
    : primaryModel_(std::move(model)),
      neModel_(std::move(neModel)),
      cpuModel_(std::move(cpuModel)),
      inputMode_(detectInputMode(primaryModel_->io())) {}

SpeciesClassifier::InputMode SpeciesClassifier::detectInputMode(const ModelIO& io) {
    for (const auto& input : io.inputs) {
        if (input.name != "spectrogram") continue;
        // A missing, flexible or zero first dimension counts as a batch of one: a shape starting
        // with 16 gives 16, one starting with -1 gives 1.
        const std::int64_t first = input.shape.empty() ? 1 : input.shape.front();
        return SpeciesInput::Spectrogram{first < 2 ? 1 : first,
                                         input.type == StridedArrayView::ElementType::float16};
    }
    // A model without an input named "spectrogram" is taken to want raw samples.
    return SpeciesInput::Audio{};
}

// MARK: - One window

std::vector<float> SpeciesClassifier::probabilities(std::span<const float> samples) const {
    SpeciesBatchSlot slot(inputMode_);
    const auto count = static_cast<std::int64_t>(samples.size());
    if (slot.storage() == SpeciesBatchSlot::Storage::audioF32) {
        slot.writeSamples(samples.data(), count);  // no image, so no scratch of 2.5 MB
    } else {
        SpeciesFrontEnd::Scratch scratch;
        slot.writeWindow(0, samples.data(), count, scratch);
    }
    // Held for the prediction only; the slot is filled before it and the scores are read after it,
    // so callers wait for each other no longer than needed.
    std::unique_lock guard(primaryLock_);
    const ModelPrediction prediction = predictBatch(*primaryModel_, slot);
    guard.unlock();
    // Row 0 holds the window: a batched model's other rows are empty windows.
    const StridedArrayView& output = *prediction.find(probabilitiesOutput);
    std::vector<float> scores = contiguousFloats(output);
    const std::int64_t rowLength = output.shape.empty() ? 1 : output.shape.back();
    // The flattened scores of a batch start with row 0, so cutting at the row length drops the
    // other rows. A row longer than speciesCount is cut as well, and the score count keeps
    // resize() from adding made-up zeros.
    const std::int64_t kept = std::min({rowLength, speciesCount, static_cast<std::int64_t>(scores.size())});
    scores.resize(static_cast<std::size_t>(std::max<std::int64_t>(kept, 0)));
    return scores;
}

ModelPrediction SpeciesClassifier::predictBatch(const LoadedModel& model, const SpeciesBatchSlot& slot) {
    ModelPrediction prediction =
        ModelEmbedding::predicting(classifierDisplayName, [&] { return model.predict(slot.features()); });
    // Checked here so that callers may dereference find() for this output without a test of their
    // own.
    if (!prediction.find(probabilitiesOutput))
        throw ModelPredictionError(std::string(classifierDisplayName), "missing output");
    return prediction;
}

// MARK: - Worker plan

std::vector<SpeciesWorkerPlanEntry> SpeciesClassifier::workerPlan(const InputMode& mode, bool hasNEModel,
                                                                  bool hasCPUModel, int activeCores) {
    using Copy = SpeciesModelCopy;
    // The order of entries matters to a caller that starts fewer workers than the plan lists. The
    // second value is the number of batches that must still be waiting before that worker joins
    // in; zero means from the start.
    const SpeciesWorkerPlanEntry primary{Copy::primary, 0};
    const bool spectrogram = std::holds_alternative<SpeciesInput::Spectrogram>(mode);
    std::vector<SpeciesWorkerPlanEntry> plan;
    if (spectrogram && hasNEModel) {
        // With a CPU copy, 12 cores give engine, primary, engine, primary, engine, CPU, CPU; 8
        // cores give engine, primary, engine, primary, CPU. Below 8 cores the CPU copy is left
        // out.
        const int neCount = activeCores > 11 ? 3 : 2;
        for (int i = 0; i < neCount; ++i) {
            plan.push_back({Copy::neuralEngine, 0});
            if (i < 2) plan.push_back(primary);
        }
        if (hasCPUModel && activeCores >= 8) {
            const int copies = activeCores > 11 ? 2 : 1;
            for (int i = 0; i < copies; ++i) plan.push_back({Copy::cpu, cpuBesideNEMinBatches});
        }
        return plan;
    }
    // Without the Neural Engine, two workers share the primary and the CPU copies follow: 8 cores
    // add four of them, which join at 4 waiting batches for spectrograms and at 2 for audio.
    plan = {primary, primary};
    if (hasCPUModel) {
        const int minBatches = spectrogram ? cpuSpectrogramMinBatches : cpuAudioMinBatches;
        for (int i = 0; i < cpuCopies(activeCores); ++i) plan.push_back({Copy::cpu, minBatches});
    }
    return plan;
}

std::vector<SpeciesWorkerPlanEntry> SpeciesClassifier::workerPlan(int activeCores) const {
    return workerPlan(inputMode_, neModel_ != nullptr, cpuModel_ != nullptr, activeCores);
}

std::vector<SpeciesWorkerModel> SpeciesClassifier::batchWorkerModels() const {
    return batchWorkerModels(BoundedConcurrency::activeProcessorCount());
}

std::vector<SpeciesWorkerModel> SpeciesClassifier::batchWorkerModels(int activeCores) const {
    std::vector<SpeciesWorkerModel> workers;
    for (const auto& entry : workerPlan(activeCores)) {
        // workerPlan() names a copy only when its pointer is set, so the model chosen here is not
        // null. Several workers may share one model.
        const auto& model = entry.copy == SpeciesModelCopy::primary        ? primaryModel_
                            : entry.copy == SpeciesModelCopy::neuralEngine ? neModel_
                                                                           : cpuModel_;
        workers.push_back(SpeciesWorkerModel{model, entry.minRemainingBatches});
    }
    return workers;
}

// MARK: - Slot lending

std::vector<SpeciesClassifier::Slot> SpeciesClassifier::borrowBatchSlots(int count) const {
    // A negative count gives no slots, and a count above maxBorrowedSlots gives fewer than asked
    // for, so callers must go by the size of the result.
    const auto wanted = static_cast<std::size_t>(std::clamp(count, 0, maxBorrowedSlots));
    std::vector<Slot> slots;
    slots.reserve(wanted);
    {
        // The lock covers the pool alone; missing slots are allocated after it is released,
        // because clearing their large buffers would hold up other borrowers.
        std::lock_guard guard(slotPoolLock_);
        while (slots.size() < wanted && !slotPool_.empty()) {
            slots.push_back(std::move(slotPool_.back()));
            slotPool_.pop_back();
        }
    }
    while (slots.size() < wanted) slots.push_back(std::make_unique<SpeciesBatchSlot>(inputMode_));
    return slots;
}

void SpeciesClassifier::returnBatchSlots(std::vector<Slot> slots) const {
    std::lock_guard guard(slotPoolLock_);
    for (auto& slot : slots) {
        // Slots beyond the pool's limit are freed with the vector. Pooled ones keep their old
        // contents, so a borrower has to write the rows it will read.
        if (slotPool_.size() >= maxPooledSlots) break;
        if (slot) slotPool_.push_back(std::move(slot));
    }
}

// MARK: - Candidates

std::vector<std::vector<SpeciesCandidate>> SpeciesClassifier::extractCandidates(
    const StridedArrayView& output, std::int64_t activeCount,
    const std::vector<std::optional<std::vector<std::uint64_t>>>& allowedMasks, float floor, int limit,
    std::int64_t speciesCount) {
    using ElementType = StridedArrayView::ElementType;
    // The result has one list per active row even when nothing is found, so callers can index it
    // by row.
    const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(activeCount, 0));
    std::vector<std::vector<SpeciesCandidate>> candidates(rows);
    const auto& shape = output.shape;
    // Kept within INT32_MAX because the C routines take the class count as a 32-bit integer.
    const std::int64_t classes =
        std::clamp<std::int64_t>(shape.empty() ? speciesCount : std::min(shape.back(), speciesCount), 0, INT32_MAX);
    if (limit <= 0 || classes == 0 || !output.data) return candidates;

    // Strides left out mean row-major.
    std::vector<std::int64_t> strides = output.strides;
    if (strides.size() != shape.size()) {
        strides.assign(shape.size(), 1);
        // Works from the last dimension back: shape {8, 100} gives strides {100, 1}.
        for (std::size_t d = shape.size(); d-- > 1;) strides[d - 1] = strides[d] * shape[d];
    }
    const std::int64_t rowStride = shape.size() >= 2 ? strides[0] : classes;
    const std::int64_t rowsHeld = shape.size() >= 2 ? shape[0] : 1;
    // The C routines read neighbouring values, so a row can be used where it lies only if its
    // classes are adjacent and of a type they take. Anything else is first copied to packed
    // floats.
    const bool inPlace = (shape.size() < 2 || strides[1] == 1) &&
                         (output.elementType == ElementType::float16 || output.elementType == ElementType::float32);

    std::vector<float> copied;
    std::int64_t copiedRowLength = 0;
    if (!inPlace) {
        copied = contiguousFloats(output);
        copiedRowLength = shape.empty() ? 1 : shape.back();
    }
    // Both buffers are reused for every row and hold `limit` entries, the most a call may write.
    std::vector<std::uint32_t> indices(static_cast<std::size_t>(limit));
    std::vector<float> scores(static_cast<std::size_t>(limit));
    for (std::size_t i = 0; i < rows; ++i) {
        const auto row = static_cast<std::int64_t>(i);
        std::vector<std::uint64_t> padded;
        const std::uint64_t* mask = nullptr;
        // A row without a mask passes null. That differs from an empty mask, which is padded with
        // zeros and allows nothing.
        if (i < allowedMasks.size() && allowedMasks[i]) {
            const auto& given = *allowedMasks[i];
            // The mask must cover all classes: 100 classes need two words, so a single word is
            // padded before use.
            if (static_cast<std::int64_t>(given.size()) * 64 >= classes) {
                mask = given.data();
            } else {
                padded = paddedMask(given, classes);  // names past the mask are not allowed
                mask = padded.data();
            }
        }
        int found = 0;
        if (inPlace) {
            // An active count above the rows in the output would read past its end; such rows keep
            // an empty list.
            if (row >= rowsHeld) continue;
            const std::int64_t start = row * rowStride;
            if (output.elementType == ElementType::float16) {
                found = csimd_species_top_candidates_f16(static_cast<const std::uint16_t*>(output.data) + start,
                                                         static_cast<std::int32_t>(classes), mask, limit,
                                                         indices.data(), scores.data(), floor);
            } else {
                found = csimd_species_top_candidates_f32(static_cast<const float*>(output.data) + start,
                                                         static_cast<std::int32_t>(classes), mask, limit,
                                                         indices.data(), scores.data(), floor);
            }
        } else {
            const std::int64_t start = row * copiedRowLength;
            // The same guard for the copied values: a row that does not fit completely is skipped.
            if (start + classes > static_cast<std::int64_t>(copied.size())) continue;
            found = csimd_species_top_candidates_f32(copied.data() + start, static_cast<std::int32_t>(classes), mask,
                                                     limit, indices.data(), scores.data(), floor);
        }
        // The hits are copied out now, since the next row overwrites the shared buffers.
        candidates[i].reserve(static_cast<std::size_t>(found));
        for (int k = 0; k < found; ++k) candidates[i].push_back(SpeciesCandidate{indices[k], scores[k]});
    }
    return candidates;
}

}  // namespace velk
