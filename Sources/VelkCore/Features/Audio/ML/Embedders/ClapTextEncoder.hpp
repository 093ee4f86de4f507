#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/DeferredLoad.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk {

// Texts into the listening model's embedding space: the "CLAPText" model on
// 48 tokens of the text. Any number of threads may embed at once. Made by
// load, it brings the model in at its first text: a library opens with text
// search on, and the first description search waits for the model.
class ClapTextEncoder final : public TextEmbedding {
public:
    static constexpr std::int64_t tokenCount = 48;
    static constexpr std::string_view vocabFile = "clap_vocab.json";
    static constexpr std::string_view mergesFile = "clap_merges.txt";

    // Finds the model and both tokenizer files, reads the tokenizer and
    // checks the model without the runtime (ModelPackCheck); throws
    // ModelLoadError for what that finds. The model loads at the first
    // embed, warmed up with "kick drum"; a fault there comes as
    // ModelPredictionError, and every later embed repeats it.
    static std::shared_ptr<ClapTextEncoder> load(ModelRuntime& runtime = ModelRuntime::torch());

    // The model the first embed needs; throws ModelLoadError.
    using ModelLoader = std::function<std::shared_ptr<const LoadedModel>()>;

    ClapTextEncoder(std::shared_ptr<const LoadedModel> model, std::shared_ptr<const BPETokenizer> tokenizer);
    ClapTextEncoder(ModelLoader loader, std::shared_ptr<const BPETokenizer> tokenizer);

    // 512 L2-normalised values. Throws ModelPredictionError ("CLAP text").
    std::vector<float> embed(std::string_view text) const override;
    bool isReady() const override;
    bool failedToLoad() const override;

    const BPETokenizer& tokenizer() const { return *tokenizer_; }

private:
    std::shared_ptr<const LoadedModel> loadedModel() const;

    // Asking for readiness never waits for a load that runs.
    DeferredLoad<const LoadedModel> model_;
    std::shared_ptr<const BPETokenizer> tokenizer_;
};

}  // namespace velk
