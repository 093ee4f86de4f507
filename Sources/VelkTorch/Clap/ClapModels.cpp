// The CLAP encoders, written against libtorch's tensor functions. The weight
// tensors point into the memory-mapped model.safetensors (F32 read in place;
// F16 and BF16 widened once), so every slot of a pool shares one set.

#include "VelkTorch/Clap/ClapModels.hpp"

#include <torch/torch.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "VelkTorch/Safetensors/SafetensorsFile.hpp"
#include "VelkTorch/Support/ScratchBlocks.hpp"

// OpenBLAS, the same libtorch multiplies with.
extern "C" void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const float* alpha, const float* a, const int* lda, const float* b, const int* ldb,
                       const float* beta, float* c, const int* ldc);

namespace velk::clap {

namespace {

namespace fs = std::filesystem;
using torch::Tensor;
using Json = nlohmann::json;
using Shape = std::vector<std::int64_t>;

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

Json readConfig(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("config.json is missing");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) fail("config.json is not a JSON object");
    return json;
}

// One field of config.json, by its dotted path.
template <class T>
T field(const Json& root, const std::string& section, const std::string& name) {
    auto part = root.find(section);
    if (part == root.end() || !part->is_object()) fail("config.json has no " + section);
    auto value = part->find(name);
    if (value == part->end()) fail("config.json has no " + section + "." + name);
    try {
        return value->get<T>();
    } catch (const std::exception&) {
        fail("config.json gives " + section + "." + name + " a value of the wrong kind");
    }
}

template <class T>
T fieldOr(const Json& root, const std::string& section, const std::string& name, T fallback) {
    auto part = root.find(section);
    if (part == root.end() || !part->is_object() || !part->contains(name) || (*part)[name].is_null()) return fallback;
    return field<T>(root, section, name);
}

class Weights {
public:
    explicit Weights(const fs::path& file) : file_(SafetensorsFile::open(file)), keep_(file_.keepAlive()) {}

    Tensor get(const std::string& name, const Shape& shape) const {
        const SafetensorsTensor& t = file_.floatTensor(name, shape);
        auto keep = keep_;
        const bool aligned = reinterpret_cast<std::uintptr_t>(t.data) % alignof(float) == 0;
        void* data = const_cast<std::byte*>(t.data);  // inference never writes its weights
        if (t.type == SafetensorsType::f32 && aligned) {
            return torch::from_blob(data, shape, [keep](void*) {}, torch::TensorOptions().dtype(torch::kFloat));
        }
        const auto type = t.type == SafetensorsType::f16    ? torch::kHalf
                          : t.type == SafetensorsType::bf16 ? torch::kBFloat16
                                                            : torch::kFloat;
        // Unaligned or narrow elements: one widened copy.
        std::vector<std::byte> copy(t.data, t.data + t.byteCount);
        return torch::from_blob(copy.data(), shape, torch::TensorOptions().dtype(type)).to(torch::kFloat).clone();
    }

private:
    SafetensorsFile file_;
    std::shared_ptr<const void> keep_;
};

struct Linear {
    Tensor weight, bias;
    void load(const Weights& w, const std::string& name, std::int64_t in, std::int64_t out, bool withBias = true) {
        weight = w.get(name + ".weight", {out, in});
        if (withBias) bias = w.get(name + ".bias", {out});
    }
    Tensor operator()(const Tensor& x) const { return torch::linear(x, weight, bias); }
};

struct LayerNorm {
    Tensor weight, bias;
    std::int64_t size = 0;
    double eps = 1e-5;
    void load(const Weights& w, const std::string& name, std::int64_t n, double epsilon) {
        size = n;
        eps = epsilon;
        weight = w.get(name + ".weight", {n});
        bias = w.get(name + ".bias", {n});
    }
    Tensor operator()(const Tensor& x) const { return torch::layer_norm(x, {size}, weight, bias, eps); }
};

struct BatchNorm {
    Tensor weight, bias, mean, var;
    void load(const Weights& w, const std::string& name, std::int64_t n) {
        weight = w.get(name + ".weight", {n});
        bias = w.get(name + ".bias", {n});
        mean = w.get(name + ".running_mean", {n});
        var = w.get(name + ".running_var", {n});
    }
    Tensor operator()(const Tensor& x) const { return torch::batch_norm(x, weight, bias, mean, var, false, 0.0, 1e-5, false); }
};

struct Conv {
    Tensor weight, bias;
    std::vector<std::int64_t> stride{1, 1};
    void load(const Weights& w, const std::string& name, const Shape& shape, std::vector<std::int64_t> s) {
        weight = w.get(name + ".weight", shape);
        bias = w.get(name + ".bias", {shape[0]});
        stride = std::move(s);
    }
    Tensor operator()(const Tensor& x) const { return torch::conv2d(x, weight, bias, stride); }
};

struct Projection {
    Linear first, second;
    bool gelu = false;
    void load(const Weights& w, const std::string& name, std::int64_t in, std::int64_t out, const std::string& act) {
        if (act != "relu" && act != "gelu") fail("config.json names the projection activation \"" + act + "\", which is not supported");
        gelu = act == "gelu";
        first.load(w, name + ".linear1", in, out);
        second.load(w, name + ".linear2", out, out);
    }
    Tensor operator()(const Tensor& x) const {
        Tensor h = first(x);
        return second(gelu ? torch::gelu(h) : torch::relu(h));
    }
};

Tensor normalised(const Tensor& x) {
    const float norm = x.pow(2).sum().sqrt().item<float>();
    return norm > 1e-12f ? x / norm : x;
}

void checkAct(const std::string& act, const std::string& where) {
    if (act != "gelu") fail("config.json names the activation \"" + act + "\" in " + where + ", which is not supported");
}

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
    TextEncoder(const Json& config, const Weights& w) {
        const std::string s = "text_config";
        hidden_ = field<std::int64_t>(config, s, "hidden_size");
        heads_ = field<std::int64_t>(config, s, "num_attention_heads");
        const auto layers = field<std::int64_t>(config, s, "num_hidden_layers");
        const auto inner = field<std::int64_t>(config, s, "intermediate_size");
        const auto vocab = field<std::int64_t>(config, s, "vocab_size");
        positions_ = field<std::int64_t>(config, s, "max_position_embeddings");
        const auto types = fieldOr<std::int64_t>(config, s, "type_vocab_size", 1);
        const double eps = field<double>(config, s, "layer_norm_eps");
        pad_ = fieldOr<std::int64_t>(config, s, "pad_token_id", 1);
        vocab_ = vocab;
        checkAct(fieldOr<std::string>(config, s, "hidden_act", "gelu"), s);
        if (hidden_ <= 0 || heads_ <= 0 || hidden_ % heads_ != 0 || layers <= 0 || types <= 0) {
            fail("config.json gives the text model sizes that do not fit together");
        }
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
        const auto projectionIn = field<std::int64_t>(config, s, "hidden_size");
        projection_.load(w, "text_projection", projectionIn, field<std::int64_t>(config, s, "projection_dim"),
                         fieldOr<std::string>(config, s, "projection_hidden_act", "relu"));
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
        auto run = [&](std::int64_t first, std::int64_t end) {
            // Each thread keeps its own inference mode, or writing the
            // caller's inference tensor would be refused.
            c10::InferenceMode inference;
            for (std::int64_t b = first; b < end; ++b) {
                const std::int64_t begin = b * textRowBlock, count = std::min(textRowBlock, rows - begin);
                Tensor part = out.narrow(1, begin, count);
                torch::addmm_out(part, layer.bias.narrow(0, begin, count), input, layer.weight.narrow(0, begin, count).t());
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

// ---- HTSAT audio encoder ---------------------------------------------------

Tensor windowPartition(const Tensor& x, std::int64_t window) {
    const auto b = x.size(0), h = x.size(1), w = x.size(2), c = x.size(3);
    return x.view({b, h / window, window, w / window, window, c}).permute({0, 1, 3, 2, 4, 5}).reshape({-1, window * window, c});
}

Tensor windowReverse(const Tensor& windows, std::int64_t window, std::int64_t h, std::int64_t w) {
    const auto c = windows.size(-1);
    return windows.view({-1, h / window, w / window, window, window, c}).permute({0, 1, 3, 2, 4, 5}).reshape({-1, h, w, c});
}

// Window attention read straight from the projections' rows: each window's
// head is a strided block of q, k and v ([windows, n, channels]), so the
// products take it in place and write the context in the layout the output
// projection reads. libtorch's batched product would copy every head out and
// pay its own dispatch for each of the run's 2,400 small products twice.
// BLAS is column-major: a row-major block is its transpose there. bias:
// [heads, n, n]; mask: [windows, n, n] or undefined; answers the context,
// [windows, n, channels].
Tensor windowAttention(const Tensor& q, const Tensor& k, const Tensor& v, std::int64_t heads, float scale,
                       const Tensor& bias, const Tensor& mask) {
    const auto windows = q.size(0), n = q.size(1), c = q.size(2), headSize = c / heads;
    const int rows = int(n), inner = int(headSize), stride = int(c);
    const float one = 1, zero = 0;
    // body(offset of the head's block in q, k, v and the context, offset of its scores)
    auto eachHead = [&](auto&& body) {
        for (std::int64_t w = 0; w < windows; ++w)
            for (std::int64_t h = 0; h < heads; ++h) body(w * n * c + h * headSize, (w * heads + h) * n * n);
    };
    Tensor scores = torch::empty({windows, heads, n, n});
    const float* qs = q.data_ptr<float>();
    const float* ks = k.data_ptr<float>();
    float* weights = scores.data_ptr<float>();
    eachHead([&](std::int64_t at, std::int64_t square) {
        sgemm_("T", "N", &rows, &rows, &inner, &scale, ks + at, &stride, qs + at, &stride, &zero, weights + square, &rows);
    });
    // In place: eight slots each keep their largest working set, and the
    // scores are its largest tensor.
    scores.add_(bias.unsqueeze(0));
    if (mask.defined()) scores.add_(mask.unsqueeze(1));
    at::_softmax_out(scores, scores, -1, false);
    Tensor context = torch::empty({windows, n, c});
    const float* vs = v.data_ptr<float>();
    float* out = context.data_ptr<float>();
    eachHead([&](std::int64_t at, std::int64_t square) {
        sgemm_("N", "N", &inner, &rows, &rows, &one, vs + at, &stride, weights + square, &rows, &zero, out + at, &stride);
    });
    return context;
}

class AudioEncoder {
public:
    AudioEncoder(const Json& config, const Weights& w) {
        const std::string s = "audio_config";
        const auto depths = field<std::vector<std::int64_t>>(config, s, "depths");
        const auto heads = field<std::vector<std::int64_t>>(config, s, "num_attention_heads");
        embed_ = field<std::int64_t>(config, s, "patch_embeds_hidden_size");
        window_ = field<std::int64_t>(config, s, "window_size");
        spec_ = field<std::int64_t>(config, s, "spec_size");
        mels_ = field<std::int64_t>(config, s, "num_mel_bins");
        patch_ = field<std::int64_t>(config, s, "patch_size");
        const auto stride = field<std::vector<std::int64_t>>(config, s, "patch_stride");
        fusion_ = field<bool>(config, s, "enable_fusion");
        const double eps = field<double>(config, s, "layer_norm_eps");
        const double mlpRatio = field<double>(config, s, "mlp_ratio");
        const auto affRatio = fieldOr<std::int64_t>(config, s, "aff_block_r", 4);
        checkAct(fieldOr<std::string>(config, s, "hidden_act", "gelu"), s);
        if (depths.empty() || depths.size() != heads.size() || embed_ <= 0 || window_ <= 0 || mels_ <= 0 ||
            spec_ % mels_ != 0 || stride.size() != 2 || stride[0] != patch_ || stride[1] != patch_ ||
            spec_ % patch_ != 0 || affRatio <= 0) {
            fail("config.json gives the audio model sizes this model does not support");
        }
        if (fieldOr<std::string>(config, s, "fusion_type", "") == "channel_map") {
            fail("config.json names the channel_map fusion, which is not supported");
        }
        freqRatio_ = spec_ / mels_;
        const std::string p = "audio_model.audio_encoder.";
        melNorm_.load(w, p + "batch_norm", mels_);
        patchProj_.load(w, p + "patch_embed.proj", {embed_, 1, patch_, patch_}, {patch_, patch_});
        patchNorm_.load(w, p + "patch_embed.norm", embed_, 1e-5);
        if (fusion_) {
            melConv_.load(w, p + "patch_embed.mel_conv2d", {embed_, 1, patch_, patch_ * 3}, {patch_, patch_ * 3});
            const std::int64_t inner = embed_ / affRatio;
            const std::string f = p + "patch_embed.fusion_model.";
            localA_.load(w, f + "local_att.0", {inner, embed_, 1, 1}, {1, 1});
            localBnA_.load(w, f + "local_att.1", inner);
            localB_.load(w, f + "local_att.3", {embed_, inner, 1, 1}, {1, 1});
            localBnB_.load(w, f + "local_att.4", embed_);
            globalA_.load(w, f + "global_att.1", {inner, embed_, 1, 1}, {1, 1});
            globalBnA_.load(w, f + "global_att.2", inner);
            globalB_.load(w, f + "global_att.4", {embed_, inner, 1, 1}, {1, 1});
            globalBnB_.load(w, f + "global_att.5", embed_);
        }
        std::int64_t resolution = spec_ / patch_;
        std::int64_t dim = embed_;
        for (std::size_t i = 0; i < depths.size(); ++i) {
            Stage stage;
            stage.dim = dim;
            stage.heads = heads[i];
            stage.resolution = resolution;
            if (dim % heads[i] != 0) fail("config.json gives audio stage " + std::to_string(i) + " heads that do not divide its width");
            stage.window = std::min(window_, resolution);
            const std::int64_t shift = resolution <= window_ ? 0 : window_ / 2;
            const auto hidden = static_cast<std::int64_t>(static_cast<double>(dim) * mlpRatio);
            for (std::int64_t j = 0; j < depths[i]; ++j) {
                const std::string b = p + "layers." + std::to_string(i) + ".blocks." + std::to_string(j) + ".";
                Block block;
                block.shift = j % 2 == 0 ? 0 : shift;
                block.before.load(w, b + "layernorm_before", dim, eps);
                block.query.load(w, b + "attention.self.query", dim, dim);
                block.key.load(w, b + "attention.self.key", dim, dim);
                block.value.load(w, b + "attention.self.value", dim, dim);
                const Tensor table = w.get(b + "attention.self.relative_position_bias_table",
                                           {(2 * window_ - 1) * (2 * window_ - 1), heads[i]});
                block.positionBias = relativeBias(table, heads[i]);
                block.attentionOut.load(w, b + "attention.output.dense", dim, dim);
                block.after.load(w, b + "layernorm_after", dim, eps);
                block.intermediate.load(w, b + "intermediate.dense", dim, hidden);
                block.output.load(w, b + "output.dense", hidden, dim);
                if (block.shift > 0) block.mask = shiftMask(resolution, stage.window, block.shift);
                stage.blocks.push_back(std::move(block));
            }
            if (i + 1 < depths.size()) {
                stage.mergeNorm.load(w, p + "layers." + std::to_string(i) + ".downsample.norm", 4 * dim, 1e-5);
                stage.merge.load(w, p + "layers." + std::to_string(i) + ".downsample.reduction", 4 * dim, 2 * dim, false);
                stage.merges = true;
                resolution = (resolution + 1) / 2;
                dim *= 2;
            }
            stages_.push_back(std::move(stage));
        }
        finalNorm_.load(w, p + "norm", dim, 1e-5);
        projection_.load(w, "audio_projection", dim, field<std::int64_t>(config, s, "projection_dim"),
                         fieldOr<std::string>(config, s, "projection_hidden_act", "relu"));
        const auto projectionIn = fieldOr<std::int64_t>(config, s, "hidden_size", dim);
        if (projectionIn != dim) fail("config.json gives audio_config.hidden_size " + std::to_string(projectionIn) + " but the stages end at " + std::to_string(dim));
    }

    std::int64_t mels() const { return mels_; }

    // mel: [1, 1, frames, mels] decibels.
    Tensor forward(const Tensor& mel) const {
        // The checkpoint's batch norm runs over the mel bands.
        Tensor x = melNorm_(mel.transpose(1, 3)).transpose(1, 3);  // [1, 1, T, F]
        const std::int64_t width = spec_ * freqRatio_, height = spec_ / freqRatio_;
        if (x.size(2) > width) fail("input \"mel\" has more frames than the model's window");
        if (x.size(2) < width) x = torch::upsample_bicubic2d(x, {width, x.size(3)}, true);
        if (x.size(3) < height) x = torch::upsample_bicubic2d(x, {x.size(2), height}, true);
        // Time folded into rows: [1, 1, spec, spec].
        const auto t = x.size(2), f = x.size(3);
        x = x.reshape({1, freqRatio_, t / freqRatio_, f}).permute({0, 1, 3, 2}).contiguous().reshape({1, 1, f * freqRatio_, t / freqRatio_});

        Tensor h = patchProj_(x);  // [1, embed, g, g]
        if (fusion_) {
            // The fused checkpoint's feature extractor hands a single clip the
            // same spectrogram as its global view and its three local views,
            // flagged as long, so the fusion path always runs.
            const Tensor local = melConv_(x.expand({3, 1, x.size(2), x.size(3)}).contiguous());  // [3, embed, g, g/3]
            Tensor l = local.unsqueeze(0).permute({0, 2, 3, 1, 4}).contiguous().flatten(3);
            l = torch::constant_pad_nd(l, {0, h.size(-1) - l.size(-1)}, 0.0);
            const Tensor sum = h + l;
            Tensor localAtt = localBnB_(localB_(torch::relu(localBnA_(localA_(sum)))));
            Tensor globalAtt = globalBnB_(globalB_(torch::relu(globalBnA_(globalA_(torch::adaptive_avg_pool2d(sum, {1, 1}))))));
            const Tensor weight = torch::sigmoid(localAtt + globalAtt);
            h = 2 * h * weight + 2 * l * (1 - weight);
        }
        h = patchNorm_(h.flatten(2).transpose(1, 2));  // [1, g*g, embed]
        for (const auto& stage : stages_) h = stage.forward(h);
        h = finalNorm_(h);
        // The checkpoint's grouped pooling is a mean over every token.
        const Tensor pooled = h.mean(1);
        return normalised(projection_(pooled)[0]);
    }

private:
    struct Block {
        std::int64_t shift = 0;
        LayerNorm before, after;
        Linear query, key, value, attentionOut, intermediate, output;
        Tensor positionBias;  // [heads, w*w, w*w]
        Tensor mask;          // [windows, w*w, w*w] or undefined
    };
    struct Stage {
        std::int64_t dim = 0, heads = 0, resolution = 0, window = 0;
        std::vector<Block> blocks;
        bool merges = false;
        LayerNorm mergeNorm;
        Linear merge;

        Tensor forward(Tensor h) const {
            const std::int64_t r = resolution, c = dim, wsz = window;
            const std::int64_t pad = (wsz - r % wsz) % wsz;
            const double scale = 1.0 / std::sqrt(static_cast<double>(c / heads));
            for (const auto& block : blocks) {
                const Tensor shortcut = h;
                Tensor x = block.before(h).view({1, r, r, c});
                if (pad > 0) x = torch::constant_pad_nd(x, {0, 0, 0, pad, 0, pad}, 0.0);
                const std::int64_t rp = r + pad;
                if (block.shift > 0) x = torch::roll(x, {-block.shift, -block.shift}, {1, 2});
                Tensor windows = windowPartition(x, wsz);  // [nW, w*w, c]
                const std::int64_t nW = windows.size(0);
                const Tensor q = block.query(windows).contiguous();
                const Tensor k = block.key(windows).contiguous();
                const Tensor v = block.value(windows).contiguous();
                Tensor context = block.attentionOut(
                    windowAttention(q, k, v, heads, float(scale), block.positionBias, block.mask));
                Tensor back = windowReverse(context.view({nW, wsz, wsz, c}), wsz, rp, rp);
                if (block.shift > 0) back = torch::roll(back, {block.shift, block.shift}, {1, 2});
                if (pad > 0) back = back.slice(1, 0, r).slice(2, 0, r);
                h = shortcut + back.reshape({1, r * r, c});
                Tensor inner = block.intermediate(block.after(h));
                h.add_(block.output(at::gelu_(inner)));
            }
            if (!merges) return h;
            Tensor x = h.view({1, r, r, c});
            if (r % 2 == 1) x = torch::constant_pad_nd(x, {0, 0, 0, 1, 0, 1}, 0.0);
            using torch::indexing::None;
            using torch::indexing::Slice;
            const Tensor x0 = x.index({Slice(), Slice(0, None, 2), Slice(0, None, 2), Slice()});
            const Tensor x1 = x.index({Slice(), Slice(1, None, 2), Slice(0, None, 2), Slice()});
            const Tensor x2 = x.index({Slice(), Slice(0, None, 2), Slice(1, None, 2), Slice()});
            const Tensor x3 = x.index({Slice(), Slice(1, None, 2), Slice(1, None, 2), Slice()});
            Tensor merged = torch::cat({x0, x1, x2, x3}, -1).reshape({1, -1, 4 * c});
            return merge(mergeNorm(merged));
        }
    };

    Tensor relativeBias(const Tensor& table, std::int64_t heads) const {
        const std::int64_t w = window_;
        std::vector<std::int64_t> index(static_cast<std::size_t>(w * w * w * w));
        for (std::int64_t a = 0; a < w * w; ++a) {
            for (std::int64_t b = 0; b < w * w; ++b) {
                const std::int64_t dy = a / w - b / w + w - 1, dx = a % w - b % w + w - 1;
                index[static_cast<std::size_t>(a * w * w + b)] = dy * (2 * w - 1) + dx;
            }
        }
        const Tensor at = torch::tensor(index, torch::kLong);
        return table.index_select(0, at).view({w * w, w * w, heads}).permute({2, 0, 1}).contiguous();
    }

    static Tensor shiftMask(std::int64_t resolution, std::int64_t window, std::int64_t shift) {
        const std::int64_t r = resolution + (window - resolution % window) % window;
        Tensor image = torch::zeros({1, r, r, 1});
        auto acc = image.accessor<float, 4>();
        auto region = [&](std::int64_t i) { return i < r - window ? 0 : (i < r - shift ? 1 : 2); };
        for (std::int64_t y = 0; y < r; ++y)
            for (std::int64_t x = 0; x < r; ++x) acc[0][y][x][0] = static_cast<float>(region(y) * 3 + region(x));
        const Tensor windows = windowPartition(image, window).squeeze(-1);  // [nW, w*w]
        const Tensor diff = windows.unsqueeze(1) - windows.unsqueeze(2);
        return torch::where(diff != 0, torch::full_like(diff, -100.0f), torch::zeros_like(diff));
    }

    std::int64_t embed_ = 0, window_ = 0, spec_ = 0, mels_ = 0, patch_ = 0, freqRatio_ = 1;
    bool fusion_ = false;
    BatchNorm melNorm_;
    Conv patchProj_, melConv_, localA_, localB_, globalA_, globalB_;
    BatchNorm localBnA_, localBnB_, globalBnA_, globalBnB_;
    LayerNorm patchNorm_, finalNorm_;
    std::vector<Stage> stages_;
    Projection projection_;
};

// ---- the loaded models -------------------------------------------------------

StridedArrayView embeddingView(const Tensor& embedding) {
    StridedArrayView view;
    view.elementType = StridedArrayView::ElementType::float32;
    view.data = embedding.data_ptr();
    view.shape = {embedding.size(0)};
    view.strides = {1};
    return view;
}

const NamedArray& input(const std::vector<NamedArray>& inputs, const std::string& name) {
    for (const auto& candidate : inputs) {
        if (candidate.name == name) return candidate;
    }
    fail("input \"" + name + "\" is missing");
}

Tensor inputTensor(const NamedArray& given, StridedArrayView::ElementType type, std::int64_t rank) {
    const auto& a = given.array;
    if (a.elementType != type) {
        fail("input \"" + given.name + "\" must be " + (type == StridedArrayView::ElementType::int32 ? "int32" : "float32"));
    }
    if (static_cast<std::int64_t>(a.shape.size()) != rank || !a.data) fail("input \"" + given.name + "\" has the wrong shape");
    for (auto size : a.shape) {
        if (size <= 0) fail("input \"" + given.name + "\" has the wrong shape");
    }
    const auto dtype = type == StridedArrayView::ElementType::int32 ? torch::kInt : torch::kFloat;
    void* data = const_cast<void*>(a.data);  // read only: copied or converted below
    const auto options = torch::TensorOptions().dtype(dtype);
    return a.strides.empty() ? torch::from_blob(data, a.shape, options) : torch::from_blob(data, a.shape, a.strides, options);
}

ModelPrediction answer(Tensor embedding) {
    auto kept = std::make_shared<std::vector<Tensor>>();
    embedding = embedding.contiguous();
    kept->push_back(embedding);
    ModelPrediction prediction;
    prediction.outputs.push_back(NamedArray{"embedding", embeddingView(embedding)});
    prediction.storage = std::move(kept);
    return prediction;
}

class ClapTextModel final : public LoadedModel {
public:
    ClapTextModel(const fs::path& package, ModelIO io)
        : io_(std::move(io)), weights_(package / "model.safetensors"), encoder_(readConfig(package / "config.json"), weights_) {}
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

class ClapAudioModel final : public LoadedModel {
public:
    ClapAudioModel(const fs::path& package, ModelIO io)
        : io_(std::move(io)), weights_(package / "model.safetensors"), encoder_(readConfig(package / "config.json"), weights_) {}
    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }
    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override {
        c10::InferenceMode inference;
        Tensor mel = inputTensor(input(inputs, "mel"), StridedArrayView::ElementType::float32, 4);
        if (mel.size(0) != 1 || mel.size(1) != 1 || mel.size(3) != encoder_.mels()) {
            fail("input \"mel\" must be 1 x 1 x frames x " + std::to_string(encoder_.mels()));
        }
        // The run's large temporaries from blocks it reuses, not fresh pages.
        torchsupport::ScratchScope scratch;
        return answer(encoder_.forward(mel.contiguous()));
    }

private:
    ModelIO io_;
    Weights weights_;
    AudioEncoder encoder_;
};

}  // namespace

std::unique_ptr<LoadedModel> loadCheckpoint(const fs::path& package, const std::string& architecture, const ModelIO& io) {
    c10::InferenceMode inference;
    if (architecture == "clap-htsat-audio") return std::make_unique<ClapAudioModel>(package, io);
    if (architecture == "clap-roberta-text") return std::make_unique<ClapTextModel>(package, io);
    fail("io.json names the architecture \"" + architecture + "\", which this version cannot run");
}

}  // namespace velk::clap
