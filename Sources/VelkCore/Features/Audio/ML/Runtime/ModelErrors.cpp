/*
 * Builds the user-facing sentence for each way a model can be unavailable or fail, and keeps the
 * raw name or message beside it for comparison.
 */
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

#include <utility>

#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk {

ModelLoadError::ModelLoadError(Case c, std::string value, const std::string& sentence)
    : Error(sentence), case_(c), value_(std::move(value)) {}

ModelLoadError ModelLoadError::notFound(const std::string& name) {
    // A models folder that cannot be had is why, and is said with it.
    if (const auto problem = ModelLocator::modelsFolderProblem())
        return ModelLoadError(Case::notFound, name, name + " model not found. " + *problem);
    // Reached when the models folder can be had, so the name alone explains the failure.
    return ModelLoadError(Case::notFound, name, name + " model not found");
}

ModelLoadError ModelLoadError::failed(const std::string& message) {
    return ModelLoadError(Case::failed, message, "model failed to load: " + message);
}

ModelLoadError ModelLoadError::skippedAfterCrash(const std::string& name) {
    return ModelLoadError(Case::skippedAfterCrash, name,
                          name + " skipped: the app closed unexpectedly while loading it last time");
}

// The base class is initialised first, so the sentence is put together from both strings before
// they are moved into the members.
ModelPredictionError::ModelPredictionError(std::string model, std::string message)
    : Error(model + " stopped working: " + message), model_(std::move(model)), message_(std::move(message)) {}

}  // namespace velk
