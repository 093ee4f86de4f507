// The decoder of a Llama-architecture checkpoint (as SmolLM2 is): RMS norm,
// rotary positions, grouped key-value heads, a gated SiLU feed-forward and
// tied or separate output embeddings, read from the checkpoint's config.json
// and model.safetensors. Each step does what the checkpoint's reference
// implementation does, op for op in float32, so greedy decoding picks the
// same tokens.

#include <ATen/Parallel.h>
#include <torch/torch.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Search/Sentences/Language/LanguageDecoder.hpp"
#include "VelkTorch/Safetensors/SafetensorsFile.hpp"

namespace velk {

namespace llama {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

struct LlamaConfig {
    std::int64_t hidden = 0;
    std::int64_t intermediate = 0;
    std::int64_t layers = 0;
    std::int64_t heads = 0;
    std::int64_t kvHeads = 0;
    std::int64_t headDim = 0;
    std::int64_t vocab = 0;
    double ropeTheta = 10000.0;
    double eps = 1e-6;
    bool tied = false;

    static LlamaConfig read(const fs::path& file) {
        std::ifstream in(file);
        if (!in) fail("config.json is missing from " + file.parent_path().filename().string());
        nlohmann::json json;
        try {
            json = nlohmann::json::parse(in);
        } catch (const std::exception& e) {
            fail("config.json is not JSON: " + std::string(e.what()));
        }
        auto integer = [&](const char* key) -> std::int64_t {
            const auto found = json.find(key);
            if (found == json.end() || !found->is_number_integer() || found->get<std::int64_t>() <= 0)
                fail(std::string("config.json has no positive \"") + key + "\"");
            return found->get<std::int64_t>();
        };
        const std::string type = json.value("model_type", std::string());
        if (type != "llama") fail("config.json names the architecture \"" + type + "\", not \"llama\"");
        if (json.value("hidden_act", std::string("silu")) != "silu") fail("config.json asks for an activation other than silu");
        if (json.value("attention_bias", false) || json.value("mlp_bias", false))
            fail("config.json asks for biases, which this decoder does not read");
        if (json.contains("rope_scaling") && !json["rope_scaling"].is_null())
            fail("config.json asks for rope scaling, which this decoder does not do");
        LlamaConfig c;
        c.hidden = integer("hidden_size");
        c.intermediate = integer("intermediate_size");
        c.layers = integer("num_hidden_layers");
        c.heads = integer("num_attention_heads");
        c.kvHeads = json.contains("num_key_value_heads") ? integer("num_key_value_heads") : c.heads;
        c.vocab = integer("vocab_size");
        c.headDim = json.contains("head_dim") ? integer("head_dim") : c.hidden / c.heads;
        c.ropeTheta = json.value("rope_theta", 10000.0);
        c.eps = json.value("rms_norm_eps", 1e-6);
        c.tied = json.value("tie_word_embeddings", false);
        if (c.heads % c.kvHeads != 0) fail("config.json has attention heads that are not a multiple of key-value heads");
        if (c.headDim % 2 != 0) fail("config.json has an odd head size");
        return c;
    }
};

// A float tensor of the file as float32, owned (the mapping may go).
torch::Tensor weight(const SafetensorsFile& file, const std::string& name, std::vector<std::int64_t> shape) {
    const SafetensorsTensor& t = file.floatTensor(name, shape);
    c10::ScalarType type = torch::kFloat;
    switch (t.type) {
    case SafetensorsType::bf16: type = torch::kBFloat16; break;
    case SafetensorsType::f16: type = torch::kHalf; break;
    default: type = torch::kFloat; break;
    }
    void* data = const_cast<std::byte*>(t.data);  // copied below
    return torch::from_blob(data, t.shape, torch::TensorOptions().dtype(type)).to(torch::kFloat, false, true);
}

struct Layer {
    torch::Tensor inputNorm, q, k, v, o, postNorm, gate, up, down;
};

class LlamaDecoder final : public LanguageDecoder {
public:
    explicit LlamaDecoder(const fs::path& folder) : config_(LlamaConfig::read(folder / "config.json")) {
        const SafetensorsFile file = SafetensorsFile::open(folder / "model.safetensors");
        const auto& c = config_;
        const std::int64_t qOut = c.heads * c.headDim;
        const std::int64_t kvOut = c.kvHeads * c.headDim;
        embed_ = weight(file, "model.embed_tokens.weight", {c.vocab, c.hidden});
        for (std::int64_t i = 0; i < c.layers; ++i) {
            const std::string p = "model.layers." + std::to_string(i) + ".";
            Layer l;
            l.inputNorm = weight(file, p + "input_layernorm.weight", {c.hidden});
            l.q = weight(file, p + "self_attn.q_proj.weight", {qOut, c.hidden});
            l.k = weight(file, p + "self_attn.k_proj.weight", {kvOut, c.hidden});
            l.v = weight(file, p + "self_attn.v_proj.weight", {kvOut, c.hidden});
            l.o = weight(file, p + "self_attn.o_proj.weight", {c.hidden, qOut});
            l.postNorm = weight(file, p + "post_attention_layernorm.weight", {c.hidden});
            l.gate = weight(file, p + "mlp.gate_proj.weight", {c.intermediate, c.hidden});
            l.up = weight(file, p + "mlp.up_proj.weight", {c.intermediate, c.hidden});
            l.down = weight(file, p + "mlp.down_proj.weight", {c.hidden, c.intermediate});
            layers_.push_back(std::move(l));
        }
        norm_ = weight(file, "model.norm.weight", {c.hidden});
        head_ = c.tied && !file.find("lm_head.weight") ? embed_ : weight(file, "lm_head.weight", {c.vocab, c.hidden});
        // As the reference computes them: 1 / theta^(2i / d) in float32.
        invFreq_ = 1.0 / torch::pow(c.ropeTheta,
                                    torch::arange(0, c.headDim, 2, torch::kLong).to(torch::kFloat) /
                                            static_cast<double>(c.headDim));
    }

    std::vector<std::int32_t> generate(const std::vector<std::int32_t>& prompt, int maxNewTokens, std::int32_t stop,
                                       const std::function<bool()>& cancelled) override {
        if (prompt.empty()) fail("the prompt has no tokens");
        for (std::int32_t id : prompt)
            if (id < 0 || id >= config_.vocab) fail("the prompt holds a token outside the vocabulary");
        c10::InferenceMode inference;
        std::vector<Cache> cache(layers_.size());
        std::vector<std::int64_t> ids(prompt.begin(), prompt.end());
        torch::Tensor input = torch::tensor(ids, torch::kLong).unsqueeze(0);
        std::int64_t position = 0;
        std::vector<std::int32_t> made;
        while (static_cast<int>(made.size()) < maxNewTokens) {
            if (cancelled && cancelled()) break;
            const torch::Tensor logits = forward(input, position, cache);
            position += input.size(1);
            const auto next = static_cast<std::int32_t>(logits.argmax(-1).item<std::int64_t>());
            if (next == stop) break;
            made.push_back(next);
            input = torch::full({1, 1}, static_cast<std::int64_t>(next), torch::kLong);
        }
        return made;
    }

    void setThreads(int threads) override { at::set_num_threads(threads < 1 ? 1 : threads); }

private:
    struct Cache {
        torch::Tensor keys, values;  // [1, kvHeads, seen, headDim]
    };

    torch::Tensor rmsNorm(const torch::Tensor& x, const torch::Tensor& w) const {
        const torch::Tensor variance = x.pow(2).mean(-1, true);
        return w * (x * torch::rsqrt(variance + config_.eps));
    }

    static torch::Tensor rotateHalf(const torch::Tensor& x) {
        const std::int64_t half = x.size(-1) / 2;
        return torch::cat({-x.narrow(-1, half, half), x.narrow(-1, 0, half)}, -1);
    }

    // Logits of the last position, [1, 1, vocab]; appends to the cache.
    torch::Tensor forward(const torch::Tensor& ids, std::int64_t start, std::vector<Cache>& cache) {
        const auto& c = config_;
        const std::int64_t t = ids.size(1);
        torch::Tensor x = torch::embedding(embed_, ids);  // [1, t, hidden]

        const torch::Tensor positions = torch::arange(start, start + t, torch::kLong).to(torch::kFloat);
        const torch::Tensor freqs = torch::outer(positions, invFreq_);  // [t, headDim / 2]
        const torch::Tensor angles = torch::cat({freqs, freqs}, -1);
        const torch::Tensor cos = angles.cos().unsqueeze(0).unsqueeze(0);  // [1, 1, t, headDim]
        const torch::Tensor sin = angles.sin().unsqueeze(0).unsqueeze(0);

        const std::int64_t total = start + t;
        torch::Tensor mask;
        if (t > 1) {
            // Position i sees the cache and itself, never what follows.
            mask = torch::full({t, total}, -std::numeric_limits<float>::infinity()).triu(start + 1);
        }
        const std::int64_t groups = c.heads / c.kvHeads;
        const double scaling = 1.0 / std::sqrt(static_cast<double>(c.headDim));

        for (std::size_t i = 0; i < layers_.size(); ++i) {
            const Layer& l = layers_[i];
            const torch::Tensor h = rmsNorm(x, l.inputNorm);
            torch::Tensor q = torch::linear(h, l.q).view({1, t, c.heads, c.headDim}).transpose(1, 2);
            torch::Tensor k = torch::linear(h, l.k).view({1, t, c.kvHeads, c.headDim}).transpose(1, 2);
            torch::Tensor v = torch::linear(h, l.v).view({1, t, c.kvHeads, c.headDim}).transpose(1, 2);
            q = q * cos + rotateHalf(q) * sin;
            k = k * cos + rotateHalf(k) * sin;
            Cache& kv = cache[i];
            kv.keys = kv.keys.defined() ? torch::cat({kv.keys, k}, -2) : k;
            kv.values = kv.values.defined() ? torch::cat({kv.values, v}, -2) : v;
            const torch::Tensor keys = repeatGroups(kv.keys, groups);
            const torch::Tensor values = repeatGroups(kv.values, groups);
            torch::Tensor weights = torch::matmul(q, keys.transpose(2, 3)) * scaling;
            if (mask.defined()) weights = weights + mask;
            weights = torch::softmax(weights, -1, torch::kFloat);
            const torch::Tensor attended =
                    torch::matmul(weights, values).transpose(1, 2).contiguous().reshape({1, t, c.heads * c.headDim});
            x = x + torch::linear(attended, l.o);
            const torch::Tensor m = rmsNorm(x, l.postNorm);
            x = x + torch::linear(torch::silu(torch::linear(m, l.gate)) * torch::linear(m, l.up), l.down);
        }
        x = rmsNorm(x, norm_);
        return torch::linear(x.narrow(1, t - 1, 1), head_);
    }

    // [1, kv, n, d] -> [1, kv * groups, n, d], each key-value head serving
    // `groups` query heads in a row.
    static torch::Tensor repeatGroups(const torch::Tensor& x, std::int64_t groups) {
        if (groups == 1) return x;
        const auto s = x.sizes();
        return x.unsqueeze(2).expand({s[0], s[1], groups, s[2], s[3]}).reshape({s[0], s[1] * groups, s[2], s[3]});
    }

    LlamaConfig config_;
    torch::Tensor embed_, norm_, head_, invFreq_;
    std::vector<Layer> layers_;
};

}  // namespace llama

}  // namespace velk

extern "C" __attribute__((visibility("default"))) velk::LanguageDecoder* velk_language_decoder_open(const char* folder) {
    return new velk::llama::LlamaDecoder(folder);
}
