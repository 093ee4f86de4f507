// Broken or partial checkpoints in the hub-checkpoint package form: each must
// fail to load with a sentence naming the file and the tensor, never crash.
// Small made-up checkpoints of the text encoder's layout stand in for the
// real one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelTestSupport.hpp"
#include "SafetensorsBuilder.hpp"
#include "VelkCore/Features/Audio/ML/ClapCheckpointPackage.hpp"
#include "VelkCore/Features/Audio/ML/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/ModelLocator.hpp"

namespace velk::test {
namespace {

struct TextSizes {
    std::int64_t hidden = 8, inner = 16, vocab = 50, positions = 52, projection = 4;
};

std::string textConfig(const TextSizes& s) {
    return R"({"text_config": {"hidden_size": )" + std::to_string(s.hidden) +
           R"(, "num_attention_heads": 2, "num_hidden_layers": 1, "intermediate_size": )" + std::to_string(s.inner) +
           R"(, "vocab_size": )" + std::to_string(s.vocab) + R"(, "max_position_embeddings": )" +
           std::to_string(s.positions) +
           R"(, "type_vocab_size": 1, "layer_norm_eps": 1e-12, "pad_token_id": 1, "hidden_act": "gelu",
               "projection_dim": )" + std::to_string(s.projection) + R"(, "projection_hidden_act": "relu"}})";
}

std::vector<FakeTensor> textTensors(const TextSizes& s) {
    const auto h = s.hidden, i = s.inner, d = s.projection;
    std::vector<FakeTensor> t;
    auto linear = [&](const std::string& name, std::int64_t in, std::int64_t out) {
        t.push_back(floatTensor(name + ".weight", {out, in}, -0.1f, 0.0003f));
        t.push_back(floatTensor(name + ".bias", {out}, 0.0f, 0.001f));
    };
    auto norm = [&](const std::string& name) {
        t.push_back(floatTensor(name + ".weight", {h}, 1.0f, 0.0f));
        t.push_back(floatTensor(name + ".bias", {h}, 0.0f, 0.0f));
    };
    const std::string p = "text_model.";
    t.push_back(floatTensor(p + "embeddings.word_embeddings.weight", {s.vocab, h}, -0.2f, 0.0011f));
    t.push_back(floatTensor(p + "embeddings.position_embeddings.weight", {s.positions, h}, 0.1f, -0.0007f));
    t.push_back(floatTensor(p + "embeddings.token_type_embeddings.weight", {1, h}, 0.0f, 0.01f));
    norm(p + "embeddings.LayerNorm");
    const std::string l = p + "encoder.layer.0.";
    linear(l + "attention.self.query", h, h);
    linear(l + "attention.self.key", h, h);
    linear(l + "attention.self.value", h, h);
    linear(l + "attention.output.dense", h, h);
    norm(l + "attention.output.LayerNorm");
    linear(l + "intermediate.dense", h, i);
    linear(l + "output.dense", i, h);
    norm(l + "output.LayerNorm");
    linear(p + "pooler.dense", h, h);
    linear("text_projection.linear1", h, d);
    linear("text_projection.linear2", d, d);
    return t;
}

class ClapCheckpointLoadTests : public ::testing::Test {
protected:
    // Writes CLAPText.ptpackage and loads it through the locator.
    std::string loadError(const std::string& config, const std::string& weights) {
        const fs::path package = folders.models() / "CLAPText.ptpackage";
        fs::remove_all(package);
        fs::remove_all(ModelLocator::compiledCache("CLAPText", folders.models()));
        writeFile(package / "io.json", ClapCheckpointPackage::textIOJson());
        writeFile(package / "config.json", config);
        writeFile(package / "model.safetensors", weights);
        try {
            auto model = ModelLocator::load("CLAPText", {package}, folders.models(), nullptr, MLComputeUnits::cpuOnly,
                                            {}, ModelRuntime::torch());
            std::vector<std::int32_t> ids(48, 1), mask(48, 0);
            ids[0] = 0, ids[1] = 7, ids[2] = 2, mask[0] = mask[1] = mask[2] = 1;
            using Type = StridedArrayView::ElementType;
            const auto prediction = model->predict({
                NamedArray{"input_ids", StridedArrayView{ids.data(), {1, 48}, {}, Type::int32}},
                NamedArray{"attention_mask", StridedArrayView{mask.data(), {1, 48}, {}, Type::int32}},
            });
            const auto* embedding = prediction.find("embedding");
            return embedding && embedding->shape == std::vector<std::int64_t>{4} ? "(loaded)" : "(no embedding)";
        } catch (const ModelLoadError& error) {
            EXPECT_EQ(error.errorCase(), ModelLoadError::Case::failed);
            return error.value();
        }
    }

    ModelFolders folders;
};

TEST_F(ClapCheckpointLoadTests, BrokenCheckpointsFailWithASentenceNamingFileAndTensor) {
    const TextSizes sizes;
    const auto good = textTensors(sizes);
    const std::string whole = safetensorsBytes(good);
    auto without = [&](const std::string& name) {
        auto tensors = good;
        std::erase_if(tensors, [&](const FakeTensor& t) { return t.name == name; });
        return safetensorsBytes(tensors);
    };
    auto reshaped = [&](const std::string& name, std::vector<std::int64_t> shape) {
        auto tensors = good;
        for (auto& t : tensors) {
            if (t.name == name) t = floatTensor(name, std::move(shape));
        }
        return safetensorsBytes(tensors);
    };
    TextSizes wider = sizes;
    wider.hidden = 12;
    struct Case {
        const char* what;
        std::string config, weights, expected;
    };
    const std::vector<Case> cases{
        {"whole", textConfig(sizes), whole, "(loaded)"},
        {"truncated", textConfig(sizes), whole.substr(0, whole.size() - 10),
         "model.safetensors is cut short: tensor \"text_projection.linear2.bias\" needs bytes up to " +
             std::to_string(whole.size() - 8 - safetensorsHeaderJson(good).size() -
                            (8 - safetensorsHeaderJson(good).size() % 8) % 8) +
             " of the data but the file holds " +
             std::to_string(whole.size() - 10 - 8 - safetensorsHeaderJson(good).size() -
                            (8 - safetensorsHeaderJson(good).size() % 8) % 8)},
        {"missing tensor", textConfig(sizes), without("text_model.pooler.dense.weight"),
         "model.safetensors has no tensor \"text_model.pooler.dense.weight\""},
        {"wrong shape", textConfig(sizes), reshaped("text_model.encoder.layer.0.intermediate.dense.weight", {8, 16}),
         "model.safetensors holds tensor \"text_model.encoder.layer.0.intermediate.dense.weight\" of shape [8, 16], "
         "but the configuration asks for [16, 8]"},
        {"config of other sizes", textConfig(wider), whole,
         "model.safetensors holds tensor \"text_model.embeddings.word_embeddings.weight\" of shape [50, 8], but the "
         "configuration asks for [50, 12]"},
        {"config without sizes", R"({"text_config": {"hidden_size": 8}})", whole,
         "config.json has no text_config.num_attention_heads"},
        {"not a safetensors file", textConfig(sizes), "PK\x03\x04 zip bytes of a pickled checkpoint",
         "model.safetensors is cut short or not a safetensors file: its header claims 8100139682727414608 bytes of 30"},
    };
    for (const auto& c : cases) EXPECT_EQ(loadError(c.config, c.weights), c.expected) << c.what;
}

TEST_F(ClapCheckpointLoadTests, AnUnknownArchitectureIsRefused) {
    const fs::path package = folders.models() / "CLAPText.ptpackage";
    std::string io = ClapCheckpointPackage::textIOJson();
    io.replace(io.find("clap-roberta-text"), std::string("clap-roberta-text").size(), "gpt-7");
    writeFile(package / "io.json", io);
    writeFile(package / "config.json", textConfig({}));
    writeFile(package / "model.safetensors", safetensorsBytes(textTensors({})));
    try {
        (void)ModelLocator::load("CLAPText", {package}, folders.models(), nullptr, MLComputeUnits::cpuOnly, {},
                                 ModelRuntime::torch());
        ADD_FAILURE() << "loaded";
    } catch (const ModelLoadError& error) {
        EXPECT_EQ(error.value(), "io.json names the architecture \"gpt-7\", which this version cannot run");
    }
}

}  // namespace
}  // namespace velk::test
