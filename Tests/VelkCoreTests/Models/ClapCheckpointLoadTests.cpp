// Broken or partial checkpoints in the hub-checkpoint package form: each must
// fail to load with a sentence naming the file and the tensor, never crash.
// Small made-up checkpoints of the text encoder's layout stand in for the
// real one.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ModelTestSupport.hpp"
#include "TestSupport/SafetensorsBuilder.hpp"
#include "TestSupport/ReadOnlyFolder.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ClapCheckpointPackage.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelDeferredLoadError.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk::test {
namespace {

// Builds tiny CLAP text and audio checkpoints on disk, damages them in chosen ways and compares
// what loading and embedding answer, often to the exact sentence. The config builders and tensor
// builders describe the same network, so a size changed in one must change in the other. One
// fixture loads through ModelLocator with the torch runtime and folds the outcome into a string
// that a table row can match. The other opens the packs the way the application does, checked
// first and loaded at the first embedding, so its failures can surface in either phase.
struct TextSizes {
    // hidden must stay even, because textConfig fixes two attention heads. vocab must stay above
    // the ids fed in loadError, the highest being 7, and positions must leave room for its 48
    // tokens with RoBERTa's numbering, which starts after the pad id.
    std::int64_t hidden = 8, inner = 16, vocab = 50, positions = 52, projection = 4;
};

// The single layer, the two heads and the pad id 1 are fixed here. textTensors writes just
// encoder.layer.0 to match, so raising the layer count needs further tensors there.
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
    // Weights are stored as [out, in], PyTorch's order for a linear layer. intermediate.dense goes
    // from 8 to 16 and so has shape [16, 8], the shape the wrong-shape case expects to be asked
    // for.
    auto linear = [&](const std::string& name, std::int64_t in, std::int64_t out) {
        t.push_back(floatTensor(name + ".weight", {out, in}, -0.1f, 0.0003f));
        t.push_back(floatTensor(name + ".bias", {out}, 0.0f, 0.001f));
    };
    // A scale of one and a shift of zero leave the normalised values as they are.
    auto norm = [&](const std::string& name) {
        t.push_back(floatTensor(name + ".weight", {h}, 1.0f, 0.0f));
        t.push_back(floatTensor(name + ".bias", {h}, 0.0f, 0.0f));
    };
    const std::string p = "text_model.";
    t.push_back(floatTensor(p + "embeddings.word_embeddings.weight", {s.vocab, h}, -0.2f, 0.0011f));
    t.push_back(floatTensor(p + "embeddings.position_embeddings.weight", {s.positions, h}, 0.1f, -0.0007f));
    // One row, to match type_vocab_size 1 in textConfig.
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
    // Its bias is the last tensor in the list, and the truncation case names it as the one whose
    // bytes are missing. A tensor added after it would change that sentence.
    linear("text_projection.linear2", d, d);
    return t;
}

// The audio encoder's layout at its smallest: two stages of one block, a
// 4 x 4 patch grid and windows of two.
nlohmann::json audioConfig() {
    // The sizes depend on each other. A spectrum of 8 in patches of 2 gives 4 patches a side; the
    // second stage has 2 a side and twice the width, 4 to 8, which is hidden_size. The 16 x 4 mel
    // the tests feed holds 64 values, as many as the 8 x 8 spectrum.
    return nlohmann::json::parse(R"({"audio_config": {"depths": [1, 1], "num_attention_heads": [1, 2],
        "patch_embeds_hidden_size": 4, "window_size": 2, "spec_size": 8, "num_mel_bins": 4, "patch_size": 2,
        "patch_stride": [2, 2], "enable_fusion": false, "layer_norm_eps": 1e-5, "mlp_ratio": 2.0,
        "hidden_size": 8, "projection_dim": 4, "hidden_act": "gelu", "projection_hidden_act": "relu"}})");
}

// Shapes are derived by hand from audioConfig, with the stage width doubling from 4 to 8. A change
// of width, heads, window or patch there has to be repeated here.
std::vector<FakeTensor> audioTensors() {
    std::vector<FakeTensor> t;
    auto vector = [&](const std::string& name, std::int64_t n, float start) {
        t.push_back(floatTensor(name, {n}, start, 0.0f));
    };
    // bias is switched off for the downsampling reduction, which is stored with a weight alone.
    auto linear = [&](const std::string& name, std::int64_t in, std::int64_t out, bool bias = true) {
        t.push_back(floatTensor(name + ".weight", {out, in}, -0.1f, 0.0003f));
        if (bias) vector(name + ".bias", out, 0.01f);
    };
    auto norm = [&](const std::string& name, std::int64_t n) {
        vector(name + ".weight", n, 1.0f);
        vector(name + ".bias", n, 0.0f);
    };
    const std::string p = "audio_model.audio_encoder.";
    // Four entries, one for each mel bin. Together with a running mean of 0 and a variance of 1,
    // the normalisation leaves its input practically unchanged.
    norm(p + "batch_norm", 4);
    vector(p + "batch_norm.running_mean", 4, 0.0f);
    vector(p + "batch_norm.running_var", 4, 1.0f);
    // Four output channels, one input channel and a 2 x 2 kernel, matching
    // patch_embeds_hidden_size and patch_size.
    t.push_back(floatTensor(p + "patch_embed.proj.weight", {4, 1, 2, 2}, -0.1f, 0.01f));
    vector(p + "patch_embed.proj.bias", 4, 0.0f);
    norm(p + "patch_embed.norm", 4);
    // Stage 0 runs with dim 4 and stage 1 with dim 8; the number of passes matches the two entries
    // of depths.
    for (int stage = 0, dim = 4; stage < 2; ++stage, dim *= 2) {
        const std::string b = p + "layers." + std::to_string(stage) + ".blocks.0.";
        norm(b + "layernorm_before", dim);
        linear(b + "attention.self.query", dim, dim);
        linear(b + "attention.self.key", dim, dim);
        linear(b + "attention.self.value", dim, dim);
        // A window of 2 has (2 * 2 - 1) squared = 9 relative offsets, one row each. The columns
        // are the heads, and stage + 1 gives the 1 and 2 of num_attention_heads.
        t.push_back(floatTensor(b + "attention.self.relative_position_bias_table", {9, stage + 1}, 0.0f, 0.01f));
        linear(b + "attention.output.dense", dim, dim);
        norm(b + "layernorm_after", dim);
        // The factor 2 is mlp_ratio from audioConfig.
        linear(b + "intermediate.dense", dim, 2 * dim);
        linear(b + "output.dense", 2 * dim, dim);
        // Downsampling sits between stages, so the last one has none. It joins four neighbouring
        // patches into 4 * 4 = 16 values and reduces them to 8, the width of the next stage.
        if (stage == 0) {
            norm(p + "layers.0.downsample.norm", 4 * dim);
            linear(p + "layers.0.downsample.reduction", 4 * dim, 2 * dim, false);
        }
    }
    norm(p + "norm", 8);
    linear("audio_projection.linear1", 8, 4);
    linear("audio_projection.linear2", 4, 4);
    return t;
}

// Both helpers rebuild their package from nothing and return "(loaded)", "(no embedding)" or the
// error's sentence. They catch ModelLoadError alone, so an exception of another type escapes and
// fails the test instead of passing for a refusal.
class ClapCheckpointLoadTests : public ::testing::Test {
protected:
    // Writes CLAPAudio.ptpackage, lets `damage` change it, loads it through
    // the locator and embeds one clip.
    std::string audioLoadError(const std::string& config, const std::function<void(const fs::path&)>& damage = {}) {
        const fs::path package = folders.models() / "CLAPAudio.ptpackage";
        // Table rows reuse the same package path one after another. Without clearing both the
        // package and its cache location, a row could meet a FIFO, a link or a cached result left
        // by the row before.
        fs::remove_all(package);
        fs::remove_all(ModelLocator::compiledCache("CLAPAudio", folders.models()));
        writeFile(package / "io.json", ClapCheckpointPackage::audioIOJson());
        writeFile(package / "config.json", config);
        writeFile(package / "model.safetensors", safetensorsBytes(audioTensors()));
        // Runs after all three files are written, so a row can replace whichever it likes. The
        // default is an empty std::function, and calling that would throw.
        if (damage) damage(package);
        try {
            auto model = ModelLocator::load("CLAPAudio", {package}, folders.models(), nullptr, MLComputeUnits::cpuOnly,
                                            {}, ModelRuntime::torch());
            // One prediction is part of the check: a checkpoint that loads but cannot run does not
            // count as loaded. The 64 values form 16 frames of 4 mel bins, as audioConfig needs.
            std::vector<float> mel(16 * 4, -20.0f);
            const auto prediction = model->predict(
                {NamedArray{"mel", StridedArrayView{mel.data(), {1, 1, 16, 4}, {}, StridedArrayView::ElementType::float32}}});
            const auto* embedding = prediction.find("embedding");
            // The 4 is projection_dim. A missing or misshapen output gets its own string, so it
            // cannot be mistaken for a success or for a load error.
            return embedding && embedding->shape == std::vector<std::int64_t>{4} ? "(loaded)" : "(no embedding)";
        } catch (const ModelLoadError& error) {
            // The sentence alone would not show that the error is of the expected kind, so the
            // case is checked here for every refused row.
            EXPECT_EQ(error.errorCase(), ModelLoadError::Case::failed);
            return error.value();
        }
    }

    // Writes CLAPText.ptpackage and loads it through the locator.
    std::string loadError(const std::string& config, const std::string& weights) {
        const fs::path package = folders.models() / "CLAPText.ptpackage";
        // As in audioLoadError, nothing from an earlier row may remain. There is no damage step
        // here; a broken checkpoint arrives through the config and weights arguments.
        fs::remove_all(package);
        fs::remove_all(ModelLocator::compiledCache("CLAPText", folders.models()));
        writeFile(package / "io.json", ClapCheckpointPackage::textIOJson());
        writeFile(package / "config.json", config);
        writeFile(package / "model.safetensors", weights);
        try {
            auto model = ModelLocator::load("CLAPText", {package}, folders.models(), nullptr, MLComputeUnits::cpuOnly,
                                            {}, ModelRuntime::torch());
            // All 48 places start as padding, id 1 with mask 0. The next line turns the first
            // three into a short text: start token 0, one ordinary token 7 and end token 2, each
            // with mask 1.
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

    // The helpers pass this models folder explicitly. The read-only test loads by name alone and
    // expects to find its package here as well.
    ModelFolders folders;
};

TEST_F(ClapCheckpointLoadTests, BrokenCheckpointsFailWithASentenceNamingFileAndTensor) {
    const TextSizes sizes;
    const auto good = textTensors(sizes);
    const std::string whole = safetensorsBytes(good);
    // Works on a copy, so good stays whole for the other rows. A name that matches nothing would
    // leave the checkpoint complete, and the row would then fail by answering "(loaded)".
    auto without = [&](const std::string& name) {
        auto tensors = good;
        std::erase_if(tensors, [&](const FakeTensor& t) { return t.name == name; });
        return safetensorsBytes(tensors);
    };
    // Rebuilds the tensor under its old name, so header and data still agree with each other. The
    // [8, 16] used below has the same 128 elements as [16, 8], which leaves the shape itself as
    // the sole difference.
    auto reshaped = [&](const std::string& name, std::vector<std::int64_t> shape) {
        auto tensors = good;
        for (auto& t : tensors) {
            if (t.name == name) t = floatTensor(name, std::move(shape));
        }
        return safetensorsBytes(tensors);
    };
    TextSizes wider = sizes;
    // 12 still divides by the two heads, so the config passes on its own and the clash appears at
    // the first tensor compared, the word embeddings.
    wider.hidden = 12;
    struct Case {
        const char* what;
        std::string config, weights, expected;
    };
    // A safetensors file is an 8-byte length, the JSON header padded to a multiple of 8, then the
    // data. The truncated row computes the data size that way: a header of 101 bytes gets 3 bytes
    // of padding, one of 104 gets none, and the file holds 10 bytes less than needed. In the last
    // row the first eight bytes, "PK\x03\x04 zip", are read as a little-endian length, and the 30
    // is the 38-byte text less those eight.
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

// Damaged copies of a small checkpoint, a row for each kind of damage: the
// load fails with one sentence naming the file and the field, never dies of
// a division by zero, an overflow or a libtorch stack, never blocks on a FIFO
// and never reads an endless device.
TEST_F(ClapCheckpointLoadTests, DamagedPacksAreRefusedWithTheirReason) {
    // Each call starts from a fresh config, so a change made for one row cannot reach another. The
    // callback gets a reference to the inner audio_config object, and its edits land in the
    // document dumped here.
    auto audio = [](const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json config = audioConfig();
        change(config["audio_config"]);
        return config.dump();
    };
    // Default sizes give a vocabulary of 50, which is why the pad id rows expect the range 0 to
    // 49.
    auto text = [](const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json config = nlohmann::json::parse(textConfig({}));
        change(config["text_config"]);
        return config.dump();
    };
    // Opening a FIFO for reading blocks until a writer appears, so a loader that opened it plainly
    // would hang the test. The file has to go first, since mkfifo fails on an existing path. name
    // is captured as a pointer, which works because the callers pass string literals.
    auto fifo = [](const char* name) {
        return [name](const fs::path& package) {
            fs::remove(package / name);
            ASSERT_EQ(::mkfifo((package / name).c_str(), 0600), 0);
        };
    };
    // Reading /dev/zero gives no end of file, so a loader that followed the link and read to the
    // end would not return.
    auto endless = [](const char* name) {
        return [name](const fs::path& package) {
            fs::remove(package / name);
            fs::create_symlink("/dev/zero", package / name);
        };
    };
    auto contents = [](const char* name, std::string bytes) {
        return [name, bytes](const fs::path& package) { writeFile(package / name, bytes); };
    };
    // Eight placeholder bytes for the header length, followed by 400000 opening brackets. A parser
    // that recurses once per bracket could use up its stack on this.
    const std::string nested = std::string(8, '\0') + std::string(400000, '[') ;
    std::string nestedFile = nested;
    // Writes 400000 into the placeholder, lowest byte first: 0x061A80 becomes 80 1A 06 and five
    // zeros. With a truthful length the header passes as complete, and the nesting is what gets
    // refused.
    for (int i = 0; i < 8; ++i) nestedFile[std::size_t(i)] = char((std::uint64_t(400000) >> (8 * i)) & 0xFF);
    struct Case {
        const char* what;
        bool isAudio;
        std::string config;
        // Used by audio rows alone. Text rows go to loadError, which takes no damage, so one given
        // there would be silently ignored.
        std::function<void(const fs::path&)> damage;
        std::string expected;
    };
    // Each value aims at arithmetic it would upset. Zero heads or patches would be divisors,
    // 3037000500 squared no longer fits a signed 64-bit integer, and INT64_MIN has no positive
    // counterpart. Three heads fail against width 8, the second stage's 4 * 2. The huge config has
    // 5 << 20 = 5242880 bytes, above the limit of 4194304. Where two fields are zeroed, patch_size
    // is the one reported.
    const std::vector<Case> cases{
        {"whole audio", true, audioConfig().dump(), {}, "(loaded)"},
        {"no heads", true, audio([](auto& c) { c["num_attention_heads"][0] = 0; }), {},
         "config.json: audio_config.num_attention_heads[0] is 0, not 1 to 1024"},
        {"no patch", true, audio([](auto& c) { c["patch_size"] = 0, c["patch_stride"] = {0, 0}; }), {},
         "config.json: audio_config.patch_size is 0, not 1 to 4096"},
        {"no spectrum", true, audio([](auto& c) { c["spec_size"] = 0; }), {},
         "config.json: audio_config.spec_size is 0, not 1 to 4096"},
        {"huge window", true, audio([](auto& c) { c["window_size"] = 3037000500; }), {},
         "config.json: audio_config.window_size is 3037000500, not 1 to 64"},
        {"negative depth", true, audio([](auto& c) { c["depths"][1] = -1; }), {},
         "config.json: audio_config.depths[1] is -1, not 1 to 256"},
        {"heads that do not divide", true, audio([](auto& c) { c["num_attention_heads"][1] = 3; }), {},
         "config.json: audio_config.num_attention_heads[1] 3 does not divide the stage's width 8"},
        {"lowest pad id", false, text([](auto& c) { c["pad_token_id"] = INT64_MIN; }), {},
         "config.json: text_config.pad_token_id is -9223372036854775808, not 0 to 49"},
        {"negative pad id", false, text([](auto& c) { c["pad_token_id"] = -5; }), {},
         "config.json: text_config.pad_token_id is -5, not 0 to 49"},
        {"pad id past the vocabulary", false, text([](auto& c) { c["pad_token_id"] = 600; }), {},
         "config.json: text_config.pad_token_id is 600, not 0 to 49"},
        {"FIFO weights", true, audioConfig().dump(), fifo("model.safetensors"), "model.safetensors is not a file"},
        {"FIFO config", true, audioConfig().dump(), fifo("config.json"), "config.json is not a regular file"},
        {"FIFO io.json", true, audioConfig().dump(), fifo("io.json"), "io.json is not a regular file"},
        {"endless config", true, audioConfig().dump(), endless("config.json"), "config.json is a link, not a regular file"},
        {"endless io.json", true, audioConfig().dump(), endless("io.json"), "io.json is a link, not a regular file"},
        {"huge config", true, audioConfig().dump(), contents("config.json", std::string(5 << 20, ' ')),
         "config.json is larger than 4194304 bytes"},
        {"nested header", true, audioConfig().dump(), contents("model.safetensors", nestedFile + "]"),
         "model.safetensors has a header nested deeper than a safetensors header is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.isAudio) {
            EXPECT_EQ(audioLoadError(c.config, c.damage), c.expected);
        } else {
            // The text weights are whole in every row, so the config is the one thing that can be
            // refused.
            EXPECT_EQ(loadError(c.config, safetensorsBytes(textTensors({}))), c.expected);
        }
    }
}

// A complete checkpoint pack in a models folder mounted read-only is read in
// place through the loader's standard road: nothing needs to be laid out
// beside it first, and nothing is.
TEST_F(ClapCheckpointLoadTests, ACheckpointLoadsFromAReadOnlyModelsFolder) {
    const fs::path package = folders.models() / "CLAPAudio.ptpackage";
    writeFile(package / "io.json", ClapCheckpointPackage::audioIOJson());
    writeFile(package / "config.json", audioConfig().dump());
    writeFile(package / "model.safetensors", safetensorsBytes(audioTensors()));
    // Lists relative paths at every depth into a sorted set, so two listings compare equal
    // whatever order the directory is read in.
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(folders.models()))
            found.insert(fs::relative(item.path(), folders.models()).string());
        return found;
    };
    // Taken after the package is written and before the load, so a file added by the load would
    // show up in the last comparison.
    const auto before = names();
    // A named local, so the object lives until the test ends, past the load, the prediction and
    // the final listing.
    const ReadOnlyFolder readOnly(folders.models());
    if (!readOnly.mounted()) GTEST_SKIP() << ReadOnlyFolder::cannotMount;
    // Proves that the folder really refuses writes. Otherwise a loader that writes beside the
    // package would not be put to the test. On a read-only file system access denies writing even
    // to root.
    ASSERT_NE(::access(folders.models().c_str(), W_OK), 0);

    EXPECT_FALSE(ModelLocator::willCompile("CLAPAudio"));
    ModelLoadOutcome outcome;
    // This overload is given no folder or package list, so finding the pack by its name is tested
    // too. outcome then tells where it came from and whether anything was compiled.
    const auto model = ModelLocator::load("CLAPAudio", MLComputeUnits::cpuOnly, {}, ModelRuntime::torch(), &outcome);
    EXPECT_EQ(outcome.location, package);
    EXPECT_FALSE(outcome.compiled);
    std::vector<float> mel(16 * 4, -20.0f);
    const auto prediction = model->predict(
        {NamedArray{"mel", StridedArrayView{mel.data(), {1, 1, 16, 4}, {}, StridedArrayView::ElementType::float32}}});
    const auto* embedding = prediction.find("embedding");
    ASSERT_NE(embedding, nullptr);
    EXPECT_EQ(embedding->shape, std::vector<std::int64_t>{4});
    // Compared after the prediction as well as the load, so files written late in the process are
    // noticed too.
    EXPECT_EQ(names(), before);
}

// A pass asked to stop stops at the next layer it asks before: an indexing
// worker's file then ends mid-pass. Told nothing, the pass answers what a
// plain prediction does.
TEST_F(ClapCheckpointLoadTests, APassAskedToStopEndsAtItsNextLayer) {
    const fs::path package = folders.models() / "CLAPAudio.ptpackage";
    writeFile(package / "io.json", ClapCheckpointPackage::audioIOJson());
    writeFile(package / "config.json", audioConfig().dump());
    writeFile(package / "model.safetensors", safetensorsBytes(audioTensors()));
    const auto model = ModelLocator::load("CLAPAudio", {package}, folders.models(), nullptr, MLComputeUnits::cpuOnly,
                                          {}, ModelRuntime::torch());
    std::vector<float> mel(16 * 4);
    // Values cycle from -40 to -22 in steps of 3, so the compared embeddings come from an input
    // that varies.
    for (std::size_t i = 0; i < mel.size(); ++i) mel[i] = -40.0f + float(i % 7) * 3.0f;
    // The array is a view over mel, which therefore has to outlive every prediction below.
    const std::vector<NamedArray> inputs = {
        NamedArray{"mel", StridedArrayView{mel.data(), {1, 1, 16, 4}, {}, StridedArrayView::ElementType::float32}}};
    const auto floats = [](const ModelPrediction& prediction) {
        const StridedArrayView* view = prediction.find("embedding");
        return view ? contiguousFloats(*view) : std::vector<float>{};
    };

    int asks = 0;
    // The counter is raised before the comparison and so is never below 0: the callback always
    // answers no while counting how often it is asked.
    const auto whole = model->predictUnless(inputs, [&] { return ++asks < 0; });
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(floats(*whole), floats(model->predict(inputs)));
    // Saved because asks is reset for each stopped pass. The loop below uses it as the number of
    // possible stopping points.
    const int layersAsked = asks;
    ASSERT_GE(layersAsked, 2) << "asked inside the pass, not only before it";

    // Tries every point at which the pass can be stopped. With stopAt 2 the first ask answers no
    // and the second yes, so asks must end at 2. The callback keeps counting after its yes, and
    // one more ask would make it 3.
    for (int stopAt = 1; stopAt <= layersAsked; ++stopAt) {
        asks = 0;
        const auto stopped = model->predictUnless(inputs, [&] { return ++asks >= stopAt; });
        EXPECT_FALSE(stopped.has_value()) << "told at ask " << stopAt;
        EXPECT_EQ(asks, stopAt) << "nothing asked once told";
    }
}

TEST_F(ClapCheckpointLoadTests, AnUnknownArchitectureIsRefused) {
    const fs::path package = folders.models() / "CLAPText.ptpackage";
    std::string io = ClapCheckpointPackage::textIOJson();
    // If textIOJson no longer held this name, find would return npos and replace would throw, so
    // the test cannot go on with an unchanged file.
    io.replace(io.find("clap-roberta-text"), std::string("clap-roberta-text").size(), "gpt-7");
    writeFile(package / "io.json", io);
    writeFile(package / "config.json", textConfig({}));
    // Config and weights are whole and match each other, which leaves the architecture name as the
    // single reason to refuse.
    writeFile(package / "model.safetensors", safetensorsBytes(textTensors({})));
    try {
        (void)ModelLocator::load("CLAPText", {package}, folders.models(), nullptr, MLComputeUnits::cpuOnly, {},
                                 ModelRuntime::torch());
        ADD_FAILURE() << "loaded";
    } catch (const ModelLoadError& error) {
        EXPECT_EQ(error.value(), "io.json names the architecture \"gpt-7\", which this version cannot run");
    }
}

// The packs as a library's opening meets them: checked there, loaded at
// their first prediction.
class ClapCheckpointDeferred : public ::testing::Test {
protected:
    // As wide as the listening model's embeddings, which the encoder checks.
    static constexpr TextSizes sizes{8, 16, 310, 52, 512};

    // change takes the full tensor list by value and returns the one to write, so a test can alter
    // values without rebuilding the package. Config and vocabulary stay the same whatever it does.
    void writeText(const std::function<std::vector<FakeTensor>(std::vector<FakeTensor>)>& change = {}) {
        const fs::path package = folders.models() / "CLAPText.ptpackage";
        writeFile(package / "io.json", ClapCheckpointPackage::textIOJson());
        writeFile(package / "config.json", textConfig(sizes));
        std::vector<FakeTensor> tensors = textTensors(sizes);
        if (change) tensors = change(std::move(tensors));
        writeFile(package / "model.safetensors", safetensorsBytes(tensors));
        // Byte characters and one word: every id below the tiny vocabulary.
        nlohmann::json vocab = nlohmann::json::object();
        // Bytes take the ids 3 to 258, leaving 0 to 2 for the special tokens. The words use 300 to
        // 302, and all of them stay below the vocabulary of 310; a higher id would have no
        // embedding row.
        for (int b = 0; b < 256; ++b) vocab[BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b))] = 3 + b;
        vocab["ki"] = 300;
        vocab["kick"] = 301;
        vocab["kic"] = 302;
        writeFile(folders.models() / "clap_vocab.json", vocab.dump());
        // Applied in order, the merges join k and i, then ki and c, then kic and k. "kick" thus
        // becomes the single token 301, while text without these pairs stays split into byte
        // characters.
        writeFile(folders.models() / "clap_merges.txt", "#version: 0.2\nk i\nki c\nkic k\n");
    }
    // Takes finished file bytes instead of tensors, so a test can also write a file cut short.
    void writeAudio(const std::string& weights) {
        const fs::path package = folders.models() / "CLAPAudio.ptpackage";
        writeFile(package / "io.json", ClapCheckpointPackage::audioIOJson());
        writeFile(package / "config.json", audioConfig().dump());
        writeFile(package / "model.safetensors", weights);
    }

    ModelFolders folders;
};

TEST_F(ClapCheckpointDeferred, OpeningChecksThePacksAndTheFirstTextLoadsTheModelAsAnEagerLoadWould) {
    writeText();
    writeAudio(safetensorsBytes(audioTensors()));
    // What the opening of a library does with the packs installed.
    expectRuntimeUnmappedAfter(
            [] {
                (void)EmbedderFactory::make();
                (void)ClapTextEncoder::load();
            },
            folders.root());
    const EmbedderFactory::Choice choice = EmbedderFactory::make();
    // Not being the fallback shows that the pack passed its check, although no model has been
    // loaded yet.
    EXPECT_FALSE(choice.isFallback) << choice.note;
    const auto encoder = ClapTextEncoder::load();
    EXPECT_FALSE(encoder->isReady());

    // Loaded after the deferred opening has been checked, since this call brings the runtime into
    // the process.
    const std::shared_ptr<const LoadedModel> eagerModel =
            ModelLocator::load("CLAPText", MLComputeUnits::cpuOnly);
    // The counterpart of the unmapped check above: it shows that the probe does notice the runtime
    // once a model is loaded.
    ASSERT_TRUE(runtimeModuleMapped());
    const ClapTextEncoder eager(eagerModel, std::make_shared<const BPETokenizer>(
                                                    folders.models() / "clap_vocab.json",
                                                    folders.models() / "clap_merges.txt"));
    // Exact equality is meant: both encoders use the same weights and vocabulary, so loading late
    // may not change a single value. The first text is one merged token, the second also needs
    // byte characters.
    for (const char* text : {"kick", "a dry kick drum"}) {
        EXPECT_EQ(encoder->embed(text), eager.embed(text)) << text;
    }
    // The first embed turned isReady from false to true; asking earlier would not have triggered
    // the load.
    EXPECT_TRUE(encoder->isReady());
}

TEST_F(ClapCheckpointDeferred, DamagedWeightsFailAloneWithASentenceNamingTheFile) {
    writeText();
    std::string weights = safetensorsBytes(audioTensors());
    // Truncated: the header promises bytes the file no longer has. The check
    // finds it; the listening model falls back and says why.
    writeAudio(weights.substr(0, weights.size() - 64));
    const EmbedderFactory::Choice truncated = EmbedderFactory::make();
    EXPECT_TRUE(truncated.isFallback);
    // value_or keeps a missing problem from throwing: the search in an empty string fails and the
    // note is printed.
    EXPECT_NE(truncated.problem.value_or("").find("model.safetensors"), std::string::npos) << truncated.note;
    EXPECT_NO_THROW(ClapTextEncoder::load()) << "the text pack is whole and stays usable";

    // Whole at the check, gone before the first prediction: the prediction
    // fails with the stopped-working sentence naming the file, and so does
    // every later one, without a second load.
    writeAudio(weights);
    // Both openings must come before the files are removed, because their check needs whole
    // weights. Removing them earlier would test the fallback at opening instead of the failure at
    // the first prediction.
    const auto embedder = ClapEmbedder::load();
    const auto text = ClapTextEncoder::load();
    fs::remove(folders.models() / "CLAPAudio.ptpackage" / "model.safetensors");
    fs::remove(folders.models() / "CLAPText.ptpackage" / "model.safetensors");
    const MelSpectrogram mel = warmUpSpectrogram(FrontEndConfig::clapCheckpoint);
    // The second round meets a failure that has already happened and must give the same kind of
    // error with the same file name.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            embedder->embed(mel);
            // ADD_FAILURE lets the test continue, so the text half is still checked if the audio
            // half goes wrong.
            ADD_FAILURE() << "embedded without weights";
        } catch (const ModelPredictionError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with("CLAP stopped working: ")) << error.what();
            EXPECT_NE(std::string(error.what()).find("model.safetensors"), std::string::npos) << error.what();
        }
        try {
            text->embed("kick");
            ADD_FAILURE() << "embedded a text without weights";
        } catch (const ModelPredictionError& error) {
            // The prefix tells the text model from the audio one, whose sentence begins with
            // "CLAP" alone.
            EXPECT_TRUE(std::string(error.what()).starts_with("CLAP text stopped working: ")) << error.what();
            EXPECT_NE(std::string(error.what()).find("model.safetensors"), std::string::npos) << error.what();
        }
    }
    // isLoaded is true even though the load failed, so a true answer here does not mean that
    // embedding works.
    EXPECT_TRUE(embedder->isLoaded()) << "the failure is kept";
}

// Text weights that are all zero load and run, and answer every text with
// the same nothing: the first answer at the load refuses them with a sentence
// naming the file, and every later text repeats it. (The audio side's tiny
// layout cannot take the warm-up's spectrogram; its zero answers are the
// stand-in fixtures' in ClapEmbedderTests.)
TEST_F(ClapCheckpointDeferred, AllZeroTextWeightsAreRefusedAtTheLoadNamingTheFile) {
    // Names and shapes are kept and just the values are replaced, so the opening's check of the
    // header finds nothing wrong.
    writeText([](std::vector<FakeTensor> tensors) {
        for (FakeTensor& tensor : tensors) tensor = floatTensor(tensor.name, tensor.shape, 0.0f, 0.0f);
        return tensors;
    });
    // The refusal quotes the full path, not merely the file name, so the expected sentence is
    // built from it.
    const std::string file = (folders.models() / "CLAPText.ptpackage" / "model.safetensors").string();
    const auto text = ClapTextEncoder::load();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            (void)text->embed("kick");
            ADD_FAILURE() << "embedded a text with weights that are all zero";
        } catch (const ModelPredictionError& error) {
            // Compared in full on both rounds, so the repeated failure has to carry the same
            // sentence as the first.
            EXPECT_EQ(std::string(error.what()), "CLAP text stopped working: the weights in " + file +
                                                         " answer only zeros, so no two sounds can be told apart");
        }
    }
}

// Weights whose header is whole but whose tensor does not fit the network:
// the opening's check passes, the load at the first prediction fails in the
// runtime with a deferred-load error, which the factory turns into the
// built-in features with a sentence naming the tensor.
TEST_F(ClapCheckpointDeferred, ALoadThatFailsInTheRuntimeGivesWayToTheBuiltInFeatures) {
    std::vector<FakeTensor> tensors = audioTensors();
    for (FakeTensor& tensor : tensors) {
        // The network wants [4, 4] here. [2, 8] also has 16 elements, so the byte count still fits
        // the header and the file, and the mismatch is found when the network takes the tensor.
        if (tensor.name == "audio_projection.linear2.weight") tensor.shape = {2, 8};
    }
    writeAudio(safetensorsBytes(tensors));
    const EmbedderFactory::Choice opened = EmbedderFactory::make();
    // An assertion that ends the test, because the rest relies on the provider being the real
    // model and not the built-in features.
    ASSERT_FALSE(opened.isFallback) << "the header is whole: " << opened.note;
    try {
        (void)opened.provider->embed(warmUpSpectrogram(FrontEndConfig::clapCheckpoint));
        FAIL() << "embedded with a tensor of the wrong shape";
    } catch (const ModelDeferredLoadError& error) {
        const EmbedderFactory::Choice standIn = EmbedderFactory::fallback(error.cause());
        EXPECT_TRUE(standIn.isFallback);
        // The version string shows which provider was chosen, so the test knows that the built-in
        // features took over and not a second model.
        EXPECT_EQ(standIn.provider->version(), "handcrafted-v2");
        EXPECT_TRUE(standIn.problem.value_or("").starts_with("The listening model could not be loaded: "))
                << standIn.problem.value_or("");
        EXPECT_NE(standIn.problem.value_or("").find("audio_projection.linear2.weight"), std::string::npos)
                << standIn.problem.value_or("");
    }
}

}  // namespace
}  // namespace velk::test
