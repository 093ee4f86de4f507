#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/BPETokenizer.hpp"
#include "VelkCore/Features/Audio/ML/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/ModelRuntime.hpp"

namespace velk {

// Texts into the listening model's embedding space: the "CLAPText" model on
// 48 tokens of the text. Any number of threads may embed at once.
class ClapTextEncoder final : public TextEmbedding {
public:
    static constexpr std::int64_t tokenCount = 48;
    static constexpr std::string_view vocabFile = "clap_vocab.json";
    static constexpr std::string_view mergesFile = "clap_merges.txt";

    // Finds the model and both tokenizer files before loading anything, then
    // loads the model, warming it up with "kick drum". Throws ModelLoadError.
    static std::shared_ptr<ClapTextEncoder> load(ModelRuntime& runtime = ModelRuntime::torch());

    ClapTextEncoder(std::shared_ptr<const LoadedModel> model, std::shared_ptr<const BPETokenizer> tokenizer);

    // 512 L2-normalised values. Throws ModelPredictionError ("CLAP text").
    std::vector<float> embed(std::string_view text) const override;

    const BPETokenizer& tokenizer() const { return *tokenizer_; }

private:
    std::shared_ptr<const LoadedModel> model_;
    std::shared_ptr<const BPETokenizer> tokenizer_;
};

}  // namespace velk
