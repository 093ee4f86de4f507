#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk {

class ModelLoadError;

// What every embedding model wrapper does around one prediction.
namespace ModelEmbedding {

// The model's answer; a failure of the model becomes ModelPredictionError
// naming `model` with the framework's message.
template <class Run>
ModelPrediction predicting(std::string_view model, Run&& run);

// The "embedding" output as floats, checked to hold `dimension` finite values
// and L2-normalised. Throws ModelPredictionError naming `model`.
std::vector<float> normalizedEmbedding(const ModelPrediction& prediction, std::int64_t dimension,
                                       std::string_view model);

// A model the caller owns, seen as shared for the time of a warm-up.
inline std::shared_ptr<const LoadedModel> borrowed(const LoadedModel& model) {
    return std::shared_ptr<const LoadedModel>(&model, [](const LoadedModel*) {});
}

[[noreturn]] void rethrowAsPredictionError(std::string_view model);

// Why a model's deferred load failed, as its stopped-working sentence carries
// it: the first line, without the warm-up's own "`model` stopped working: ".
std::string deferredLoadCause(const ModelLoadError& error, std::string_view model);

template <class Run>
ModelPrediction predicting(std::string_view model, Run&& run) {
    try {
        return run();
    } catch (...) {
        rethrowAsPredictionError(model);
    }
}

}  // namespace ModelEmbedding

}  // namespace velk
