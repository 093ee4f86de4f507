#pragma once

// Listening for species in a list of recordings: producer threads decode 60-s
// chunks and fill batches of 3-s windows, one consumer thread per worker model
// predicts, and each recording's detections are handed on as soon as its last
// window has been scored. A recording is released once, with its detections
// in window order.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "VelkCore/Model/Records/SpeciesKinds.hpp"

namespace velk {

class SpeciesClassifier;
class SpeciesLabels;

struct SpeciesPipelineItem {
    std::filesystem::path url;
    double duration = 0;  // seconds, as the library knows it
    // Bit i for detector label i possible at the recording's place; none: all.
    std::optional<std::vector<std::uint64_t>> allowedMask;
};

struct SpeciesPipeline {
    static constexpr double chunkSeconds = 60.0;
    static constexpr double waitSeconds = 0.05;
    static constexpr float silenceThreshold = 1e-6f;

    // How many threads and slots a run uses; a pure function of its inputs.
    struct Plan {
        std::int64_t estimatedBatches = 1;
        std::vector<std::size_t> consumers;  // positions in the worker list, in plan order
        int producers = 1;
        int slots = 2;
        int fillThreads = 1;
        bool operator==(const Plan&) const = default;
    };
    // `workerMinimums` is each worker's minRemainingBatches, in plan order.
    static Plan plan(const std::vector<SpeciesPipelineItem>& items, std::int64_t batchSize,
                     const std::vector<int>& workerMinimums, int activeCores);

    using IsCanceled = std::function<bool()>;
    // Item index and its detections; never two calls at once.
    using OnRecordingComplete = std::function<void(std::size_t, std::vector<SpeciesDetection>)>;

    // True when the run went to the end, false when it was cancelled or
    // stopped. `isCanceled` is called from every thread of the run, also
    // under its lock: it must be quick and never block. Throws the first
    // ModelPredictionError, or with `throwReadErrors` the first read error,
    // once every thread has ended; a slot that cannot be had throws
    // std::bad_alloc. `activeCores` defaults to this process's processors.
    static bool run(const std::vector<SpeciesPipelineItem>& items, const SpeciesClassifier& classifier,
                    const SpeciesLabels& labels, bool throwReadErrors, const IsCanceled& isCanceled,
                    const OnRecordingComplete& onRecordingComplete, std::optional<int> activeCores = std::nullopt);
};

}  // namespace velk
