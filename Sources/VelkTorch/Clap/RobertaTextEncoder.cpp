// The RoBERTa text encoder of the CLAP checkpoint, written against
// libtorch's tensor functions.

#include <torch/torch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Vectors/csimd_f32_rows.h"

#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "VelkTorch/Clap/ClapLayers.hpp"

namespace velk::clap {

namespace {

// ---- RoBERTa text encoder ------------------------------------------------

// A query's few tokens make every linear layer one pass over its weights,
// bound by memory on one core: the output rows go to the process's TBB
// threads in blocks of this many, each block one single-threaded product (at
// most 24 blocks a layer, so a query is a short burst beside the indexing
// slots). The blocks are fixed, so the figures do not depend on how many
// threads took part.
constexpr std::int64_t textRowBlock = 128;

class TextEncoder {
public:
    TextEncoder(const ClapTextConfig& c, const Weights& w)
        : hidden_(c.hidden), heads_(c.heads), positions_(c.positions), pad_(c.pad), vocab_(c.vocab) {
        const auto layers = c.layers, inner = c.inner, vocab = c.vocab, types = c.types;
        const double eps = c.eps;
        const std::string p = "text_model.";
        words_ = w.get(p + "embeddings.word_embeddings.weight", {vocab, hidden_});
        positionTable_ = w.get(p + "embeddings.position_embeddings.weight", {positions_, hidden_});
        tokenType_ = w.get(p + "embeddings.token_type_embeddings.weight", {types, hidden_})[0];
        embedNorm_.load(w, p + "embeddings.LayerNorm", hidden_, eps);
        for (std::int64_t i = 0; i < layers; ++i) {
            const std::string l = p + "encoder.layer." + std::to_string(i) + ".";
            Layer layer;
            layer.query.load(w, l + "attention.self.query", hidden_, hidden_);
            layer.key.load(w, l + "attention.self.key", hidden_, hidden_);
            layer.value.load(w, l + "attention.self.value", hidden_, hidden_);
            layer.attentionOut.load(w, l + "attention.output.dense", hidden_, hidden_);
            layer.attentionNorm.load(w, l + "attention.output.LayerNorm", hidden_, eps);
            layer.intermediate.load(w, l + "intermediate.dense", hidden_, inner);
            layer.output.load(w, l + "output.dense", inner, hidden_);
            layer.outputNorm.load(w, l + "output.LayerNorm", hidden_, eps);
            layers_.push_back(std::move(layer));
        }
        pooler_.load(w, p + "pooler.dense", hidden_, hidden_);
        projection_.load(w, "text_projection", hidden_, c.projection, c.projectionGelu);
    }

    // ids and mask: [1, n] int64.
    Tensor forward(Tensor ids, Tensor mask) const {
        if (ids.size(1) > positions_ - pad_ - 1) fail("the text model takes at most " + std::to_string(positions_ - pad_ - 1) + " tokens");
        if (ids.min().item<std::int64_t>() < 0 || ids.max().item<std::int64_t>() >= vocab_) {
            fail("input \"input_ids\" holds a token outside the vocabulary");
        }
        // Padding after the last real token changes nothing the pooled first
        // token sees (its attention weight is exactly 0), so only the real
        // tokens run: a short query costs a few tokens, not the whole 48.
        const std::int64_t real = mask.sum().item<std::int64_t>();
        if (real > 0 && real < mask.size(1) && mask.slice(1, 0, real).min().item<std::int64_t>() == 1) {
            ids = ids.slice(1, 0, real);
            mask = mask.slice(1, 0, real);
        }
        const std::int64_t n = ids.size(1);
        // Positions count the tokens that are not padding, from pad + 1.
        const Tensor notPad = ids.ne(pad_).to(torch::kLong);
        const Tensor positions = torch::cumsum(notPad, 1) * notPad + pad_;
        Tensor h = words_.index_select(0, ids[0]) + positionTable_.index_select(0, positions[0]) + tokenType_;
        h = embedNorm_(h).unsqueeze(0);  // [1, n, hidden]
        const Tensor bias = (1.0 - mask.to(torch::kFloat)).mul(std::numeric_limits<float>::lowest()).view({1, 1, 1, n});
        const std::int64_t headSize = hidden_ / heads_;
        const double scale = 1.0 / std::sqrt(static_cast<double>(headSize));
        for (const auto& layer : layers_) {
            auto split = [&](const Tensor& x) { return x.view({1, n, heads_, headSize}).permute({0, 2, 1, 3}); };
            const Tensor q = split(linear(layer.query, h));
            const Tensor k = split(linear(layer.key, h));
            const Tensor v = split(linear(layer.value, h));
            Tensor scores = torch::matmul(q, k.transpose(-1, -2)) * scale + bias;
            const Tensor context = torch::matmul(torch::softmax(scores, -1), v).permute({0, 2, 1, 3}).reshape({1, n, hidden_});
            h = layer.attentionNorm(linear(layer.attentionOut, context) + h);
            h = layer.outputNorm(linear(layer.output, torch::gelu(linear(layer.intermediate, h))) + h);
        }
        const Tensor pooled = torch::tanh(pooler_(h.select(1, 0)));
        return normalised(projection_(pooled)[0]);
    }

private:
    struct Layer {
        Linear query, key, value, attentionOut, intermediate, output;
        LayerNorm attentionNorm, outputNorm;
    };

    // x: [1, n, in] -> [1, n, out].
    Tensor linear(const Linear& layer, const Tensor& x) const {
        const Tensor input = x.reshape({x.size(1), x.size(2)}).contiguous();
        const std::int64_t rows = layer.weight.size(0);
        Tensor out = torch::empty({input.size(0), rows});
        const std::int64_t blocks = (rows + textRowBlock - 1) / textRowBlock;
        if (!layer.weight.is_contiguous() || !layer.bias.defined() || layer.weight.size(1) != input.size(1)) {
            fail("a linear layer of the text model is not laid out as read");
        }
        const std::int64_t in = input.size(1), tokens = input.size(0);
        const float* tokensIn = input.data_ptr<float>();
        const float* weight = layer.weight.data_ptr<float>();
        const float* bias = layer.bias.data_ptr<float>();
        float* y = out.data_ptr<float>();
        // The weights as stored, each row a dot product with every token:
        // a general product would copy its constant operand into its own
        // layout on every call, as much work as the product itself here.
        auto run = [&](std::int64_t first, std::int64_t end) {
            for (std::int64_t b = first; b < end; ++b) {
                const std::int64_t begin = b * textRowBlock, count = std::min(textRowBlock, rows - begin);
                csimd_f32_rows_dot_vectors(weight + begin * in, count, in, in, tokensIn, tokens, in, bias + begin, y + begin, rows);
            }
        };
        // Isolated: while it waits for its blocks the caller takes no other
        // work of its arena (an indexing slot's model run, say), so the query
        // answers as soon as its own blocks are done.
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, blocks, 1),
                              HandOff::spread([&](const tbb::blocked_range<std::int64_t>& r) { run(r.begin(), r.end()); }));
        });
        return out.unsqueeze(0);
    }

    std::int64_t hidden_ = 0, heads_ = 0, positions_ = 0, pad_ = 1, vocab_ = 0;
    Tensor words_, positionTable_, tokenType_;
    LayerNorm embedNorm_;
    std::vector<Layer> layers_;
    Linear pooler_;
    Projection projection_;
};

class ClapTextModel final : public LoadedModel {
public:
    ClapTextModel(const fs::path& package, ModelIO io)
        : io_(std::move(io)), weights_(package / "model.safetensors"), encoder_(readTextConfig(readConfig(package / "config.json")), weights_) {}
    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }
    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override {
        c10::InferenceMode inference;
        const Tensor ids = inputTensor(input(inputs, "input_ids"), StridedArrayView::ElementType::int32, 2).to(torch::kLong);
        const Tensor mask = inputTensor(input(inputs, "attention_mask"), StridedArrayView::ElementType::int32, 2).to(torch::kLong);
        if (ids.size(0) != 1 || !ids.sizes().equals(mask.sizes())) fail("inputs \"input_ids\" and \"attention_mask\" must both be 1 x n");
        return answer(encoder_.forward(ids, mask));
    }

private:
    ModelIO io_;
    Weights weights_;
    TextEncoder encoder_;
};

}  // namespace

std::unique_ptr<LoadedModel> makeTextModel(const fs::path& package, const ModelIO& io) {
    return std::make_unique<ClapTextModel>(package, io);
}

}  // namespace velk::clap
