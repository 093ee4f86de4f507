#pragma once

#include <string>
#include <utility>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

namespace velk {

// A model brought in at its first prediction could not be loaded there: it
// never answered, so a caller that can do without it falls back as it would
// have at the opening (`cause` is the load's own error).
class ModelDeferredLoadError : public ModelPredictionError {
public:
    ModelDeferredLoadError(std::string model, std::string message, ModelLoadError cause)
        : ModelPredictionError(std::move(model), std::move(message)), cause_(std::move(cause)) {}

    const ModelLoadError& cause() const { return cause_; }

private:
    ModelLoadError cause_;
};

}  // namespace velk
