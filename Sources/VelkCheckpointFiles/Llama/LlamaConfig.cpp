/*
 * Reads the sizes of a Llama decoder from config.json and checks a safetensors file against them.
 * LlamaConfig::read checks each field by itself first and then the fields against one another.
 * checkTensors derives the expected shape of every tensor from those sizes, so it relies on a
 * config that read has accepted. checkFolder runs the two in that order on one folder.
 */
#include "VelkCheckpointFiles/Llama/LlamaConfig.hpp"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "VelkCheckpointFiles/Files/PackFileRead.hpp"
#include "VelkCheckpointFiles/Safetensors/SafetensorsFile.hpp"

namespace velk::llama {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

}  // namespace

// The file's size is bounded before anything is parsed. PackFileError is a std::runtime_error, so
// a caller can catch a bad file and a refused value alike.
LlamaConfig LlamaConfig::read(const fs::path& file) {
    const std::string text = PackFileRead::read(file, PackFileRead::maxSettingsBytes);
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) fail("config.json is not a JSON object");
    // Every size within a bound far above any checkpoint of this
    // architecture and low enough that no product of two of them can
    // overflow; the first value out of bounds is named.
    auto integer = [&](const char* key, std::int64_t most) -> std::int64_t {
        const auto found = json.find(key);
        if (found == json.end()) fail(std::string("config.json has no ") + key);
        if (!found->is_number_integer()) fail(std::string("config.json: ") + key + " is not a whole number");
        // Compared as unsigned first, because a value above the signed 64-bit range would change
        // when read as std::int64_t.
        const bool tooLarge = found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(most);
        if (tooLarge || found->get<std::int64_t>() <= 0 || found->get<std::int64_t>() > most) {
            fail(std::string("config.json: ") + key + " is " + found->dump() + ", not 1 to " + std::to_string(most));
        }
        return found->get<std::int64_t>();
    };
    // Takes whole numbers as well, so a rope_theta of 10000 and one of 10000.0 read the same.
    // Absent and null both give the fallback.
    auto number = [&](const char* key, double fallback, double most) {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) return fallback;
        if (!found->is_number()) fail(std::string("config.json: ") + key + " is not a number");
        const double value = found->get<double>();
        if (!(value > 0 && value <= most))
            fail(std::string("config.json: ") + key + " is " + found->dump() + ", not above 0 and at most " + nlohmann::json(most).dump());
        return value;
    };
    const std::string type = json.value("model_type", std::string());
    if (type != "llama") fail("config.json names the architecture \"" + type + "\", not \"llama\"");
    // An absent hidden_act counts as silu, and the absent bias flags below count as false.
    if (json.value("hidden_act", std::string("silu")) != "silu") fail("config.json asks for an activation other than silu");
    if (json.value("attention_bias", false) || json.value("mlp_bias", false))
        fail("config.json asks for biases, which this decoder does not read");
    if (json.contains("rope_scaling") && !json["rope_scaling"].is_null())
        fail("config.json asks for rope scaling, which this decoder does not do");
    LlamaConfig c;
    c.hidden = integer("hidden_size", maxWidth);
    c.intermediate = integer("intermediate_size", 8 * maxWidth);
    c.layers = integer("num_hidden_layers", maxLayers);
    c.heads = integer("num_attention_heads", maxHeads);
    // A null counts as absent, as the checkpoint's own reader takes it.
    auto given = [&](const char* key) { return json.contains(key) && !json[key].is_null(); };
    // Without the field each query head has its own key and value head.
    c.kvHeads = given("num_key_value_heads") ? integer("num_key_value_heads", maxHeads) : c.heads;
    c.vocab = integer("vocab_size", maxVocabulary);
    // `heads` is already known to be at least 1 here. The division rounds down: 4096 / 32 gives
    // 128, and a width smaller than the number of heads gives 0, which the check of the head size
    // below refuses.
    c.headDim = given("head_dim") ? integer("head_dim", maxWidth) : c.hidden / c.heads;
    c.ropeTheta = number("rope_theta", 10000.0, 1e12);
    c.eps = number("rms_norm_eps", 1e-6, 1.0);
    const auto tied = json.find("tie_word_embeddings");
    // Here a null is refused, unlike in the optional fields above. Only an absent field means not
    // tied.
    if (tied != json.end() && !tied->is_boolean()) fail("config.json: tie_word_embeddings is not true or false");
    c.tied = tied != json.end() && tied->get<bool>();
    // 32 heads with 8 key and value heads pass, four query heads to each. With 12 the remainder is
    // 8, and the config is refused.
    if (c.kvHeads > c.heads || c.heads % c.kvHeads != 0) {
        fail("config.json: num_attention_heads " + std::to_string(c.heads) +
             " is not a multiple of num_key_value_heads " + std::to_string(c.kvHeads));
    }
    // Zero is even, so the lower bound of 2 needs its own test.
    if (c.headDim < 2 || c.headDim % 2 != 0) fail("config.json: the head size " + std::to_string(c.headDim) + " is not even");
    // With at most 1024 heads of at most 32768 each, the product stays within 2^25 and cannot
    // overflow before it is compared.
    if (c.heads * c.headDim > 4 * maxWidth) fail("config.json: num_attention_heads times the head size is past " + std::to_string(4 * maxWidth));
    // Special ids index the embeddings.
    for (const char* key : {"bos_token_id", "eos_token_id", "pad_token_id"}) {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) continue;
        // One id, or a list of them where a checkpoint has several.
        const nlohmann::json ids = found->is_array() ? *found : nlohmann::json::array({*found});
        // An empty list has nothing to check and passes.
        for (const auto& id : ids) {
            // The kind is tested first because get throws on a value that is not a number. With a
            // vocabulary of 32000, the ids 0 to 31999 pass.
            const bool inside = id.is_number_integer() && id.get<std::int64_t>() >= 0 &&
                                !(id.is_number_unsigned() && id.get<std::uint64_t>() >= std::uint64_t(c.vocab)) &&
                                id.get<std::int64_t>() < c.vocab;
            if (!inside) {
                fail(std::string("config.json: ") + key + " is " + found->dump() + ", outside the vocabulary of " +
                     std::to_string(c.vocab));
            }
        }
    }
    return c;
}

// Works on the header's entries alone: floatTensor throws at the first tensor that is absent, not
// of a float type or of another shape, and its result is not needed. The shapes are written output
// size first, then input size.
void checkTensors(const LlamaConfig& c, const SafetensorsFile& file) {
    // For 32 heads, 8 key and value heads and a head size of 128, qOut is 4096 and kvOut is 1024.
    // qOut need not equal `hidden`, since head_dim can be set by itself.
    const std::int64_t qOut = c.heads * c.headDim;
    const std::int64_t kvOut = c.kvHeads * c.headDim;
    file.floatTensor("model.embed_tokens.weight", {c.vocab, c.hidden});
    for (std::int64_t i = 0; i < c.layers; ++i) {
        const std::string p = "model.layers." + std::to_string(i) + ".";
        file.floatTensor(p + "input_layernorm.weight", {c.hidden});
        file.floatTensor(p + "self_attn.q_proj.weight", {qOut, c.hidden});
        file.floatTensor(p + "self_attn.k_proj.weight", {kvOut, c.hidden});
        file.floatTensor(p + "self_attn.v_proj.weight", {kvOut, c.hidden});
        file.floatTensor(p + "self_attn.o_proj.weight", {c.hidden, qOut});
        file.floatTensor(p + "post_attention_layernorm.weight", {c.hidden});
        file.floatTensor(p + "mlp.gate_proj.weight", {c.intermediate, c.hidden});
        file.floatTensor(p + "mlp.up_proj.weight", {c.intermediate, c.hidden});
        file.floatTensor(p + "mlp.down_proj.weight", {c.hidden, c.intermediate});
    }
    file.floatTensor("model.norm.weight", {c.hidden});
    // The output matrix may be absent only when the config ties it to the embeddings. If a tied
    // checkpoint holds one all the same, its type and shape are still checked.
    if (!(c.tied && !file.find("lm_head.weight"))) file.floatTensor("lm_head.weight", {c.vocab, c.hidden});
}

// The config comes first because it supplies the shapes. The opened file is a temporary that lives
// until checkTensors returns, so no mapping is kept afterwards.
LlamaConfig checkFolder(const fs::path& folder) {
    const LlamaConfig config = LlamaConfig::read(folder / "config.json");
    checkTensors(config, SafetensorsFile::open(folder / "model.safetensors"));
    return config;
}

}  // namespace velk::llama
