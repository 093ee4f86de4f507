#pragma once

#include <string>
#include <utility>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// Why a model is not available.
class ModelLoadError : public Error {
public:
    enum class Case { notFound, failed, skippedAfterCrash };

    static ModelLoadError notFound(const std::string& name);
    static ModelLoadError failed(const std::string& message);
    static ModelLoadError skippedAfterCrash(const std::string& name);

    Case errorCase() const { return case_; }
    // The name for notFound and skippedAfterCrash, the message for failed.
    const std::string& value() const { return value_; }

    bool operator==(const ModelLoadError& other) const { return case_ == other.case_ && value_ == other.value_; }

private:
    ModelLoadError(Case c, std::string value, const std::string& sentence);

    Case case_;
    std::string value_;
};

// A loaded model failed while answering.
class ModelPredictionError : public Error {
public:
    ModelPredictionError(std::string model, std::string message);

    const std::string& model() const { return model_; }
    const std::string& message() const { return message_; }

    bool operator==(const ModelPredictionError& other) const {
        return model_ == other.model_ && message_ == other.message_;
    }

private:
    std::string model_;
    std::string message_;
};

// A loaded model answered one input with something unusable (numbers that
// are not finite): that input fails, the model goes on answering others.
class ModelAnswerError : public ModelPredictionError {
public:
    using ModelPredictionError::ModelPredictionError;
};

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
