/*
 * Builds a tiny llama-style checkpoint folder: tinyTensors makes the weights from plain ramps, and
 * writeTinyCheckpoint puts them beside the configuration, tokenizer and chat template files. The
 * tensors are written as given, without a check against config.json, so a caller can alter or drop
 * one before the call.
 */
#include "TestSupport/TinyLanguageCheckpoint.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"

namespace velk::test {

namespace fs = std::filesystem;

std::vector<FakeTensor> tinyTensors() {
    constexpr auto hidden = TinyLanguage::hidden, intermediate = TinyLanguage::intermediate,
                   vocab = TinyLanguage::vocab;
    std::vector<FakeTensor> t;
    t.push_back(floatTensor("model.embed_tokens.weight", {vocab, hidden}, -0.5f, 0.0005f));
    for (int i = 0; i < 2; ++i) {
        const std::string p = "model.layers." + std::to_string(i) + ".";
        // A step of 0 makes every weight 1, so the norm's weight scales nothing.
        t.push_back(floatTensor(p + "input_layernorm.weight", {hidden}, 1.0f, 0.0f));
        t.push_back(floatTensor(p + "self_attn.q_proj.weight", {hidden, hidden}, -0.1f, 0.003f));
        // Two heads share the hidden size of 8, so each has 4 values; the single key/value head
        // makes 4 rows here, against 8 for the queries.
        t.push_back(floatTensor(p + "self_attn.k_proj.weight", {4, hidden}, 0.1f, -0.002f));
        t.push_back(floatTensor(p + "self_attn.v_proj.weight", {4, hidden}, -0.05f, 0.004f));
        t.push_back(floatTensor(p + "self_attn.o_proj.weight", {hidden, hidden}, 0.02f, -0.001f));
        t.push_back(floatTensor(p + "post_attention_layernorm.weight", {hidden}, 1.0f, 0.0f));
        t.push_back(floatTensor(p + "mlp.gate_proj.weight", {intermediate, hidden}, -0.2f, 0.004f));
        t.push_back(floatTensor(p + "mlp.up_proj.weight", {intermediate, hidden}, 0.2f, -0.003f));
        t.push_back(floatTensor(p + "mlp.down_proj.weight", {hidden, intermediate}, -0.1f, 0.002f));
    }
    // No output matrix follows: config.json ties it to the embedding.
    t.push_back(floatTensor("model.norm.weight", {hidden}, 1.0f, 0.0f));
    return t;
}

void writeTinyCheckpoint(const fs::path& folder, const std::vector<FakeTensor>& tensors) {
    // These numbers repeat TinyLanguage's by hand, so both must change together, as must the layer
    // count and the loop in tinyTensors.
    writeFile(folder / "config.json",
              R"({"model_type": "llama", "hidden_size": 8, "intermediate_size": 12, "num_hidden_layers": 2,
                  "num_attention_heads": 2, "num_key_value_heads": 1, "vocab_size": 300, "rope_theta": 10000.0,
                  "rms_norm_eps": 1e-5, "tie_word_embeddings": true, "hidden_act": "silu", "rope_scaling": null})");
    nlohmann::json vocabJson = nlohmann::json::object();
    // Ids 0 to 2 belong to the special tokens below, so byte 65 gets id 68 and byte 255 gets 258;
    // ids 259 to 299 have an embedding row but no token.
    for (int b = 0; b < 256; ++b) vocabJson[BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b))] = b + 3;
    writeFile(folder / "vocab.json", vocabJson.dump());
    // One merge of two control bytes no prompt holds: a merges file is never empty.
    writeFile(folder / "merges.txt", "#version: 0.2\n\u0100 \u0101\n");
    writeFile(folder / "tokenizer.json",
              R"({"added_tokens": [{"id": 0, "content": "<|endoftext|>", "special": true},
                                   {"id": 1, "content": "<|im_start|>", "special": true},
                                   {"id": 2, "content": "<|im_end|>", "special": true}]})");
    nlohmann::json config;
    // Each message is wrapped in the start and end markers that tokenizer.json lists, with its
    // role on the first line.
    config["chat_template"] =
            "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\n' + message['content'] + "
            "'<|im_end|>' + '\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\n' }}{% endif %}";
    writeFile(folder / "tokenizer_config.json", config.dump());
    writeFile(folder / "model.safetensors", safetensorsBytes(tensors));
}

}  // namespace velk::test
