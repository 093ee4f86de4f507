/*
 * Turns a text into a normalised vector: the tokenizer makes ids and a mask, the text model runs
 * on both, and its answer is normalised. Loading comes in two parts: load looks for the files and
 * builds the tokenizer at once, then gives the encoder a function that brings the model in later.
 * The first embed runs that function, and later ones meet its stored outcome, be it a model or a
 * failure. A trial embed inside that function judges the model before it is handed out.
 */
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"

#include "VelkCore/Features/Audio/ML/Embedders/FirstAnswerProbe.hpp"

#include <utility>

#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelEmbedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelPackCheck.hpp"

namespace velk {

namespace {

// The name that prediction errors carry; the files are found under ClapEmbedder::textModelName
// instead.
constexpr std::string_view textModelName = "CLAP text";

}  // namespace

std::shared_ptr<ClapTextEncoder> ClapTextEncoder::load(ModelRuntime& runtime) {
    const std::string name(ClapEmbedder::textModelName);
    if (!ModelLocator::exists(name)) throw ModelLoadError::notFound(name);
    const auto vocab = ModelLocator::resource(vocabFile);
    const auto merges = ModelLocator::resource(mergesFile);
    // A model without either tokenizer file counts as not found, just like no model at all.
    if (!vocab || !merges) throw ModelLoadError::notFound(name);
    std::shared_ptr<const BPETokenizer> tokenizer;
    try {
        tokenizer = std::make_shared<const BPETokenizer>(*vocab, *merges);
    } catch (const ModelLoadError&) {
        // Passed on unchanged so its case survives; the handler below would make a plain failed of
        // it.
        throw;
    } catch (const std::exception& error) {
        throw ModelLoadError::failed(error.what());
    }
    ModelPackCheck::check(name);
    // Runs after load has returned, so it keeps copies of the name and the tokenizer pointer. The
    // runtime is held by reference and must still exist at the first embed.
    auto loadModel = [name, tokenizer, &runtime]() -> std::shared_ptr<const LoadedModel> {
        auto warmUp = [&](LoadedModel& model) {
            // Weights that answer every text alike would rank no sound.
            const auto first = [&] {
                // A temporary encoder around the model in hand, so this embed does not ask for the
                // deferred load that is still running.
                return ClapTextEncoder(ModelEmbedding::borrowed(model), tokenizer).embed("kick drum");
            };
            FirstAnswerProbe::check(first, name);
        };
        try {
            return ModelLocator::load(name, MLComputeUnits::all, warmUp, runtime);
        } catch (const ModelLoadError&) {
            throw;
        } catch (const std::exception& error) {
            throw ModelLoadError::failed(error.what());
        }
    };
    return std::make_shared<ClapTextEncoder>(std::move(loadModel), std::move(tokenizer));
}

ClapTextEncoder::ClapTextEncoder(std::shared_ptr<const LoadedModel> model,
                                 std::shared_ptr<const BPETokenizer> tokenizer)
    : model_(DeferredLoad<const LoadedModel>::made(std::move(model))), tokenizer_(std::move(tokenizer)) {}

ClapTextEncoder::ClapTextEncoder(ModelLoader loader, std::shared_ptr<const BPETokenizer> tokenizer)
    : model_(std::move(loader)), tokenizer_(std::move(tokenizer)) {}

// Turns a load failure into the error type embed promises, keeping the cause of the load in it.
std::shared_ptr<const LoadedModel> ClapTextEncoder::loadedModel() const {
    try {
        // Searches that come meanwhile wait here for the one load.
        return model_.get();
    } catch (const ModelLoadError& error) {
        throw ModelPredictionError(std::string(textModelName), ModelEmbedding::deferredLoadCause(error, textModelName));
    }
}

// True on a failed load too: the answer is known, and the embed says it.
bool ClapTextEncoder::isReady() const { return model_.settled(); }
bool ClapTextEncoder::failedToLoad() const { return model_.failure() != nullptr; }

std::vector<float> ClapTextEncoder::embed(std::string_view text) const {
    const BPETokenizer::Encoding encoding = tokenizer_->encode(text, tokenCount);
    const std::shared_ptr<const LoadedModel> model = loadedModel();
    using Type = StridedArrayView::ElementType;
    // Both views point into encoding, which must therefore live until predict returns.
    const std::vector<NamedArray> inputs{
        NamedArray{"input_ids", StridedArrayView{encoding.ids.data(), {1, tokenCount}, {}, Type::int32}},
        NamedArray{"attention_mask", StridedArrayView{encoding.mask.data(), {1, tokenCount}, {}, Type::int32}},
    };
    const ModelPrediction prediction = ModelEmbedding::predicting(textModelName, [&] { return model->predict(inputs); });
    return ModelEmbedding::normalizedEmbedding(prediction, ClapEmbedder::embeddingDimension, textModelName);
}

}  // namespace velk
