#pragma once

#include <string>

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

}  // namespace velk
