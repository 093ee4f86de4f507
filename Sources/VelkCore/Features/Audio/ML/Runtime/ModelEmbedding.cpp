/*
 * Turns a model's raw prediction into a unit-length embedding, and its failures into errors that
 * name the model.
 */
#include "VelkCore/Features/Audio/ML/Runtime/ModelEmbedding.hpp"

#include <exception>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

namespace velk::ModelEmbedding {

// Must be called from inside a catch handler, as the bare throw needs a current exception. A
// ModelPredictionError passes through first, so a subclass such as ModelDeferredLoadError keeps
// its type and cause.
void rethrowAsPredictionError(std::string_view model) {
    try {
        throw;
    } catch (const ModelPredictionError&) {
        throw;
    } catch (const std::exception& error) {
        throw ModelPredictionError(std::string(model), error.what());
    } catch (...) {
        throw ModelPredictionError(std::string(model), "the model failed");
    }
}

std::vector<float> normalizedEmbedding(const ModelPrediction& prediction, std::int64_t dimension,
                                       std::string_view model) {
    const StridedArrayView* output = prediction.find("embedding");
    if (!output) throw ModelPredictionError(std::string(model), "missing 'embedding' output");
    std::vector<float> values = checkedEmbedding(contiguousFloats(*output), dimension, model);
    // Runs after the finite check, since an infinite norm would turn finite values into zeros.
    l2Normalize(values);
    return values;
}

std::string deferredLoadCause(const ModelLoadError& error, std::string_view model) {
    std::string text = error.errorCase() == ModelLoadError::Case::failed ? error.value() : error.what();
    // With no newline, find gives npos and the whole text stays.
    text = text.substr(0, text.find('\n'));
    const std::string said = std::string(model) + " stopped working: ";
    if (text.starts_with(said)) text.erase(0, said.size());
    return text;
}

}  // namespace velk::ModelEmbedding
