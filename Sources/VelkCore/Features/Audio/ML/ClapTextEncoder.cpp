/*
 * Turns text into normalised vectors by tokenising it to a fixed length and running the text model
 * on the ids and mask. Loading checks that the model and tokenizer files exist, then builds the
 * tokenizer and warms the model up through a temporary encoder, so the same embed path is
 * exercised before anyone uses it.
 */
#include "VelkCore/Features/Audio/ML/ClapTextEncoder.hpp"

#include <utility>

#include "VelkCore/Features/Audio/ML/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/ModelEmbedding.hpp"
#include "VelkCore/Features/Audio/ML/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/ModelLocator.hpp"

namespace velk {

namespace {

constexpr std::string_view textModelName = "CLAP text";

}  // namespace

std::shared_ptr<ClapTextEncoder> ClapTextEncoder::load(ModelRuntime& runtime) {
    const std::string name(ClapEmbedder::textModelName);
    if (!ModelLocator::exists(name)) throw ModelLoadError::notFound(name);
    const auto vocab = ModelLocator::resource(vocabFile);
    const auto merges = ModelLocator::resource(mergesFile);
    // A missing tokenizer file is reported under the model's name, as if the model itself were
    // absent.
    if (!vocab || !merges) throw ModelLoadError::notFound(name);
    try {
        auto tokenizer = std::make_shared<const BPETokenizer>(*vocab, *merges);
        auto warmUp = [&](LoadedModel& model) { ClapTextEncoder(ModelEmbedding::borrowed(model), tokenizer).embed("kick drum"); };
        std::shared_ptr<const LoadedModel> model = ModelLocator::load(name, MLComputeUnits::all, warmUp, runtime);
        return std::make_shared<ClapTextEncoder>(std::move(model), std::move(tokenizer));
    } catch (const ModelLoadError&) {
        // Passed on unchanged, while other exceptions, such as one from the tokenizer's
        // construction, become the ModelLoadError that callers are promised.
        throw;
    } catch (const std::exception& error) {
        throw ModelLoadError::failed(error.what());
    }
}

ClapTextEncoder::ClapTextEncoder(std::shared_ptr<const LoadedModel> model,
                                 std::shared_ptr<const BPETokenizer> tokenizer)
    : model_(std::move(model)), tokenizer_(std::move(tokenizer)) {}

std::vector<float> ClapTextEncoder::embed(std::string_view text) const {
    const BPETokenizer::Encoding encoding = tokenizer_->encode(text, tokenCount);
    using Type = StridedArrayView::ElementType;
    // The arrays are views into `encoding`, which must stay alive and unmoved until predict
    // returns.
    const std::vector<NamedArray> inputs{
        NamedArray{"input_ids", StridedArrayView{encoding.ids.data(), {1, tokenCount}, {}, Type::int32}},
        NamedArray{"attention_mask", StridedArrayView{encoding.mask.data(), {1, tokenCount}, {}, Type::int32}},
    };
    const ModelPrediction prediction = ModelEmbedding::predicting(textModelName, [&] { return model_->predict(inputs); });
    return ModelEmbedding::normalizedEmbedding(prediction, ClapEmbedder::embeddingDimension, textModelName);
}

}  // namespace velk
