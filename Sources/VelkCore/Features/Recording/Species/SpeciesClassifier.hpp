#pragma once

// The species classifier: one 3-second window of 32 kHz audio in (as the
// front end's spectrogram image, in half or single precision and batched, or
// as raw samples), a score per species out. Shared by the detector, the batch
// pipeline and its workers: every operation may be called from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesFrontEnd.hpp"

namespace velk {

// The input the installed model expects.
namespace SpeciesInput {
struct Spectrogram {
    std::int64_t batchSize = 1;  // windows per prediction
    bool half = false;           // float16 rather than float32 elements
    bool operator==(const Spectrogram&) const = default;
};
struct Audio {
    bool operator==(const Audio&) const = default;
};
}  // namespace SpeciesInput
using SpeciesInputMode = std::variant<SpeciesInput::Spectrogram, SpeciesInput::Audio>;

// One reusable model input: zero-filled at creation, owned by one thread at
// a time. The model is handed a view of its memory, never a copy.
class SpeciesBatchSlot final {
public:
    enum class Storage { spectrogramF16, spectrogramF32, audioF32 };

    // Throws std::bad_alloc when the memory cannot be had.
    explicit SpeciesBatchSlot(const SpeciesInputMode& mode);
    SpeciesBatchSlot(const SpeciesBatchSlot&) = delete;
    SpeciesBatchSlot& operator=(const SpeciesBatchSlot&) = delete;

    // Windows it holds: the batch size of a spectrogram input, 1 for audio.
    std::int64_t capacity() const { return capacity_; }
    Storage storage() const { return storage_; }
    // The elements: row r of a spectrogram slot starts at r x 62,944.
    std::uint16_t* halfValues() { return half_.data(); }
    float* floatValues() { return float_.data(); }
    std::span<const std::uint16_t> halfValues() const { return half_; }
    std::span<const float> floatValues() const { return float_; }

    // The single input "spectrogram" or "audio" over the slot's memory.
    const std::vector<NamedArray>& features() const { return features_; }

    // Window `row` from the first min(count, 96,000) samples (the rest
    // zeros): its image, or the samples themselves for audio input.
    void writeWindow(std::int64_t row, const float* samples, std::int64_t count,
                     SpeciesFrontEnd::Scratch& scratch);
    // The samples of an audio slot's window, which need no scratch.
    void writeSamples(const float* samples, std::int64_t count);

private:
    std::int64_t capacity_ = 1;
    Storage storage_ = Storage::audioF32;
    std::vector<std::uint16_t> half_;
    std::vector<float> float_;
    std::vector<NamedArray> features_;
};

// Which loaded copy of the classifier a batch worker predicts on.
enum class SpeciesModelCopy { primary, neuralEngine, cpu };

struct SpeciesWorkerPlanEntry {
    SpeciesModelCopy copy = SpeciesModelCopy::primary;
    int minRemainingBatches = 0;
    bool operator==(const SpeciesWorkerPlanEntry&) const = default;
};

// A batch worker: it takes a batch only while at least minRemainingBatches
// are waiting or still expected (0: always).
struct SpeciesWorkerModel {
    std::shared_ptr<const LoadedModel> model;
    int minRemainingBatches = 0;
};

// A species by its position in the label list, with its score.
struct SpeciesCandidate {
    std::int64_t index = 0;
    float probability = 0;
    bool operator==(const SpeciesCandidate&) const = default;
};

class SpeciesClassifier final {
public:
    using InputMode = SpeciesInputMode;
    using Slot = std::unique_ptr<SpeciesBatchSlot>;

    static constexpr std::string_view modelName = "BirdNET3";
    static constexpr double sampleRate = 32000.0;
    static constexpr std::int64_t windowSamples = 96000;
    static constexpr std::int64_t speciesCount = 11560;
    static constexpr int maxBorrowedSlots = 64;
    static constexpr std::size_t maxPooledSlots = 16;

    // Loads "BirdNET3" (warmed up by one window of a zero sample), then its
    // Neural Engine copy (spectrogram input only) and CPU copy side by side;
    // a copy that does not load or warm up is left out. Throws ModelLoadError.
    static std::shared_ptr<SpeciesClassifier> load(ModelRuntime& runtime = ModelRuntime::torch());
    // The model and the resource "species_labels.txt" are both there.
    static bool isInstalled();

    SpeciesClassifier(std::shared_ptr<const LoadedModel> model, std::shared_ptr<const LoadedModel> neModel,
                      std::shared_ptr<const LoadedModel> cpuModel);

    // "spectrogram" input: its batch size (first dimension, 1 below 2) and
    // whether it is float16; any other model takes audio.
    static InputMode detectInputMode(const ModelIO& io);

    const InputMode& inputMode() const { return inputMode_; }
    const std::shared_ptr<const LoadedModel>& primaryModel() const { return primaryModel_; }
    const std::shared_ptr<const LoadedModel>& neModel() const { return neModel_; }
    const std::shared_ptr<const LoadedModel>& cpuModel() const { return cpuModel_; }

    // The scores of one window (its first 96,000 samples): the output's
    // first row, at most 11,560 of it.
    // Predictions through here take turns. Throws ModelPredictionError.
    std::vector<float> probabilities(std::span<const float> samples) const;
    // One prediction of a batch on `model` (any copy of the classifier);
    // the answer holds a "probabilities" output. Throws ModelPredictionError.
    static ModelPrediction predictBatch(const LoadedModel& model, const SpeciesBatchSlot& slot);

    // Which copies the batch workers run on, for `activeCores` processors.
    static std::vector<SpeciesWorkerPlanEntry> workerPlan(const InputMode& mode, bool hasNEModel, bool hasCPUModel,
                                                          int activeCores);
    std::vector<SpeciesWorkerPlanEntry> workerPlan(int activeCores) const;
    // The plan with its models, for this process's active processors or the count given.
    std::vector<SpeciesWorkerModel> batchWorkerModels() const;
    std::vector<SpeciesWorkerModel> batchWorkerModels(int activeCores) const;

    // `count` slots (clamped to 0 ... 64), idle ones first. Throws
    // std::bad_alloc when a new one cannot be made.
    std::vector<Slot> borrowBatchSlots(int count) const;
    // Keeps at most 16 idle slots for the next borrower.
    void returnBatchSlots(std::vector<Slot> slots) const;

    // The best species of each of the first activeCount rows of a
    // "probabilities" output: at most `limit` with a score of `floor` or more,
    // by descending score (ties by lower index), among the first
    // min(last dimension, speciesCount) scores and the row's allowed mask
    // (bit j of word j / 64) when it has one. Rows are read in place when
    // they are contiguous half or single floats.
    static std::vector<std::vector<SpeciesCandidate>> extractCandidates(
        const StridedArrayView& output, std::int64_t activeCount,
        const std::vector<std::optional<std::vector<std::uint64_t>>>& allowedMasks, float floor, int limit,
        std::int64_t speciesCount);

private:
    std::shared_ptr<const LoadedModel> primaryModel_;
    std::shared_ptr<const LoadedModel> neModel_;
    std::shared_ptr<const LoadedModel> cpuModel_;
    mutable std::mutex primaryLock_;
    mutable std::mutex slotPoolLock_;
    mutable std::vector<Slot> slotPool_;
    InputMode inputMode_;
};

}  // namespace velk
