/*
 * Builds the user-readable sentence of each model error and keeps the bare name or message beside
 * it, so callers can compare and inspect errors without parsing text.
 */
#include "VelkCore/Features/Audio/ML/ModelErrors.hpp"

#include <utility>

namespace velk {

ModelLoadError::ModelLoadError(Case c, std::string value, const std::string& sentence)
    : Error(sentence), case_(c), value_(std::move(value)) {}

ModelLoadError ModelLoadError::notFound(const std::string& name) {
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
