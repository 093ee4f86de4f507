/*
 * Runs the text encoder on small fixture models with a tiny tokenizer written by the test. Loading
 * checks that the package and both tokenizer files are there and readable, but faults in the
 * model's answers surface only at the first embed. The tests follow that split: missing or
 * malformed files fail in load, while bad weights or a missing output fail in embed, with the same
 * error on every try.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include <nlohmann/json.hpp>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk::test {
namespace {

class ClapTextEncoderTests : public ::testing::Test {
protected:
    void installModel(const std::string& fixture = "CLAPText") {
        copyTree(modelFixture(fixture + ".ptpackage"), folders.models() / "CLAPText.ptpackage");
    }
    // Byte characters only, plus a few words, in the resource folder.
    void writeTokenizer(bool withMerges = true, const std::string& vocabText = "") {
        nlohmann::json vocab = nlohmann::json::object();
        // Byte b gets id 3 + b, so ids run from 3 to 258 and stay clear of the word ids from 300
        // up.
        for (int b = 0; b < 256; ++b) vocab[BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b))] = 3 + b;
        vocab["ki"] = 300;
        vocab["kick"] = 301;
        vocab["kic"] = 302;
        writeFile(folders.resources() / "clap_vocab.json", vocabText.empty() ? vocab.dump() : vocabText);
        // The merges build on each other in this order: k and i give ki, then kic, then kick, so
        // "kick" ends up as the single token 301.
        if (withMerges) writeFile(folders.models() / "clap_merges.txt", "#version: 0.2\nk i\nki c\nkic k\n");
    }
    // Catches only load errors; an exception of another type escapes and fails the test.
    std::string loadError() {
        try {
            ClapTextEncoder::load();
        } catch (const ModelLoadError& error) {
            return error.what();
        }
        return "loaded";
    }

    ModelFolders folders;
};

TEST_F(ClapTextEncoderTests, TextsEmbedFromTheirFirstFortySixTokens) {
    installModel();
    writeTokenizer();
    const auto encoder = ClapTextEncoder::load();
    const auto empty = encoder->embed("");
    ASSERT_EQ(empty.size(), 512u);
    EXPECT_NEAR(std::sqrt(std::inner_product(empty.begin(), empty.end(), empty.begin(), 0.0f)), 1.0f, 1e-5f);
    const auto kick = encoder->embed("kick");
    EXPECT_NE(kick, empty);
    EXPECT_EQ(encoder->embed("kick"), kick);

    // Forty-six tokens fill the model's input; what follows has no influence.
    const std::string head(46, 'x');
    // No merge involves x, so each x stays a token of its own and 46 of them fill the input
    // exactly.
    EXPECT_EQ(encoder->tokenizer().tokenize(head).size(), 46u);
    EXPECT_EQ(encoder->embed(head + "kick drum"), encoder->embed(head + "snare"));
    // With 45 x's one place is left. It goes to the token "kick" in one text and to the byte s in
    // the other, so the vectors must differ.
    EXPECT_NE(encoder->embed(head.substr(1) + "kick drum"), encoder->embed(head.substr(1) + "snare"));
}

TEST_F(ClapTextEncoderTests, EverythingMustBeThereBeforeAnythingLoads) {
    writeTokenizer();
    EXPECT_EQ(loadError(), "CLAPText model not found");
    installModel();
    // Now the model is present and only the merges file is absent; the message is the same as for
    // a missing model.
    fs::remove(folders.models() / "clap_merges.txt");
    EXPECT_EQ(loadError(), "CLAPText model not found");
    // A compiled copy on disk would show that the model was loaded before the tokenizer files were
    // checked.
    EXPECT_FALSE(fs::exists(folders.models() / "CLAPText-compiled.ptc"));

    // Valid JSON whose id is not an integer, against the broken JSON below: each has its own
    // message. This call also puts back the merges file removed above.
    writeTokenizer(true, R"({"a": 1.5})");
    EXPECT_EQ(loadError(), ModelLoadError::failed("invalid tokenizer vocabulary").what());
    writeTokenizer(true, "{");
    EXPECT_EQ(loadError(), ModelLoadError::failed("The tokenizer file clap_vocab.json is not valid JSON.").what());
    EXPECT_FALSE(fs::exists(folders.models() / "CLAPText-compiled.ptc"));
}

// A text side whose weights answer zeros, or numbers that are not finite,
// would make every description rank nothing: its first embed refuses the
// model, naming the weights file.
TEST_F(ClapTextEncoderTests, ATextModelThatAnswersNothingUsableIsRefusedAtItsLoad) {
    writeTokenizer();
    for (const auto& [fixture, fault] : {std::pair{"CLAPTextZeros", "answer only zeros"},
                                         std::pair{"CLAPTextNotFinite", "answer numbers that are not finite"}}) {
        SCOPED_TRACE(fixture);
        fs::remove_all(folders.models() / "CLAPText.ptpackage");
        // The compiled copy goes along with the package; otherwise the second fixture could be
        // answered by the first one's model.
        fs::remove_all(ModelLocator::compiledCache("CLAPText", folders.models()));
        installModel(fixture);
        const auto deferred = ClapTextEncoder::load();
        const std::string file = (folders.models() / "CLAPText.ptpackage" / "model.pt").string();
        // The second attempt shows that the refusal is kept: a retry gives the same sentence and
        // no embedding.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                (void)deferred->embed("kick");
                ADD_FAILURE() << "embedded with a model that answers nothing usable";
            } catch (const ModelPredictionError& error) {
                EXPECT_EQ(std::string(error.what()), "CLAP text stopped working: the weights in " + file + " " + fault +
                                                             ", so no two sounds can be told apart");
            }
        }
    }
}

TEST_F(ClapTextEncoderTests, AModelWithoutTheEmbeddingOutputFailsEveryCall) {
    installModel("CLAPTextRenamed");
    writeTokenizer();
    // The load only checks the pack; the warm-up of the first embed finds
    // the fault and every later embed repeats it.
    const auto deferred = ClapTextEncoder::load();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            deferred->embed("kick");
            ADD_FAILURE() << "embedded";
        } catch (const ModelPredictionError& error) {
            EXPECT_EQ(error, ModelPredictionError("CLAP text", "missing 'embedding' output"));
        }
    }

    std::shared_ptr<const LoadedModel> model = ModelLocator::load("CLAPText", MLComputeUnits::cpuOnly);
    // Built straight around a loaded model instead of through load, so the embed call itself has
    // to notice the missing output, for empty text as well.
    const ClapTextEncoder encoder(model, std::make_shared<const BPETokenizer>(
                                             folders.resources() / "clap_vocab.json",
                                             folders.models() / "clap_merges.txt"));
    for (const char* text : {"kick", ""}) {
        try {
            encoder.embed(text);
            ADD_FAILURE() << text;
        } catch (const ModelPredictionError& error) {
            EXPECT_EQ(error, ModelPredictionError("CLAP text", "missing 'embedding' output"));
        }
    }
}

}  // namespace
}  // namespace velk::test
