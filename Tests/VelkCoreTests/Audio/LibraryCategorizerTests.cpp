#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../Models/ModelTestSupport.hpp"
#include "../Storage/ReadTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryLabelling.hpp"
#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/Categories/CategoryHeadSource.hpp"
#include "VelkCore/Features/Audio/ML/Categories/CategoryPrompts.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

namespace velk::test {
namespace {

// A library with the fixture text encoder installed as the listening model's.
class LibraryCategorizerTests : public ::testing::Test, protected ReadStoreFixture {
protected:
    LibraryCategorizerTests() {
        LibraryCategorizer::forgetCachedPrompts();
        copyTree(modelFixture("CLAPText.ptpackage"), folders.models() / "CLAPText.ptpackage");
        nlohmann::json vocab = nlohmann::json::object();
        for (int b = 0; b < 256; ++b) vocab[BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b))] = 3 + b;
        writeFile(folders.resources() / "clap_vocab.json", vocab.dump());
        // One merge of two control bytes no prompt holds: a merges file is never empty.
        writeFile(folders.models() / "clap_merges.txt", "#version: 0.2\n\u0100 \u0101\n");
        addRoot(1, "/lib");
    }
    ~LibraryCategorizerTests() override { LibraryCategorizer::forgetCachedPrompts(); }

    // The encoder, counting how often the categorizer opens it.
    LibraryCategorizer::OpenTextEncoder counted() {
        return [this]() -> std::shared_ptr<const TextEmbedding> {
            ++opens;
            return ClapTextEncoder::load();
        };
    }

    void addEmbedded(std::int64_t id, const std::vector<float>& embedding, const std::string& version) {
        addSample({.id = id, .rootID = 1});
        db().run("UPDATE samples SET model_version = ?, embedding = ?, duration = 1.0, regular_sample = 1, "
                 "indexed_at = 100.0 WHERE id = ?",
                 {version, VectorCodec::encodeFloat16(embedding), id});
    }
    std::optional<std::string> category(std::int64_t id) {
        auto rows = db().query("SELECT category FROM samples WHERE id = ?", {id}, [](Row& row) {
            return row.isNull(0) ? std::optional<std::string>() : std::optional<std::string>(row.text(0));
        });
        return rows.empty() ? std::nullopt : rows[0];
    }

    ModelFolders folders;
    int opens = 0;
};

// Texts to unit vectors of their own, far apart: a text encoder that tells
// every text from every other, as the real one tells kicks from rain.
class DistinctTexts final : public TextEmbedding {
public:
    std::vector<float> embed(std::string_view text) const override {
        std::mt19937 engine(static_cast<std::uint32_t>(std::hash<std::string_view>{}(text)));
        std::normal_distribution<float> normal;
        std::vector<float> out(512);
        double squares = 0;
        for (float& v : out) {
            v = normal(engine);
            squares += double(v) * v;
        }
        for (float& v : out) v = static_cast<float>(v / std::sqrt(squares));
        return out;
    }
};

// The listening model's own embeddings of what a category's prompts say are
// sorted into that category, for a model the shipped head was not trained on.
TEST_F(LibraryCategorizerTests, TheListeningModelsEmbeddingsGetTheCategoriesTheirWordsName) {
    ASSERT_NE(LibraryCategorizer::headModelVersion(), ClapEmbedder::versionTag());
    const auto encoder = std::make_shared<DistinctTexts>();
    const std::string version = ClapEmbedder::versionTag();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Kick", "the sound of a kick drum recorded in a studio"},
        {"Rain", "the sound of rain falling"},
        {"Bells", "the sound of a ringing bell recorded in a studio"},
        {"Snap", "the sound of fingers snapping recorded in a studio"}};
    for (std::size_t i = 0; i < cases.size(); ++i)
        addEmbedded(std::int64_t(i + 1), encoder->embed(cases[i].second), version);

    LibraryLabelling::categorize(store->categories(), LibraryCategorizer::forModel(version, std::nullopt, [&] { return encoder; }));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(category(std::int64_t(i + 1)), cases[i].first) << cases[i].second;
}

TEST_F(LibraryCategorizerTests, APromptMatrixOverTheVocabularyOrTheNamesAsked) {
    const Categorizer all = LibraryCategorizer::forModel("some-model+abc", std::nullopt, counted());
    EXPECT_EQ(all.names(), CategoryHead::categories());
    EXPECT_EQ(all.scale(), 100.0f);
    EXPECT_FALSE(all.hasResidual());
    EXPECT_EQ(all.dim(), 512);
    ASSERT_EQ(CategoryPrompts::all().size(), CategoryHead::categories().size());
    for (const auto& entry : CategoryPrompts::all()) EXPECT_FALSE(entry.second.empty()) << entry.first;

    const Categorizer some =
        LibraryCategorizer::forModel("some-model+abc", std::vector<std::string>{"Rain", "Kick", "Banjo"}, counted());
    EXPECT_EQ(some.names(), (std::vector<std::string>{"Rain", "Kick"}));
}

// The encoder is opened once per model version; a failure keeps nothing, so
// the next pass tries again.
TEST_F(LibraryCategorizerTests, PromptsAreEmbeddedOncePerModelVersion) {
    LibraryCategorizer::forModel("model-a", std::nullopt, counted());
    LibraryCategorizer::forModel("model-a", std::vector<std::string>{"Kick"}, counted());
    EXPECT_EQ(opens, 1);
    LibraryCategorizer::forModel("model-b", std::nullopt, counted());
    EXPECT_EQ(opens, 2);

    const auto failing = []() -> std::shared_ptr<const TextEmbedding> { throw std::runtime_error("no encoder"); };
    EXPECT_THROW(LibraryCategorizer::forModel("model-c", std::nullopt, failing), std::runtime_error);
    LibraryCategorizer::forModel("model-c", std::nullopt, counted());
    EXPECT_EQ(opens, 3);
}

// A head of the blob's layout that names one category for every sound: a
// bias on its row, everything else zero.
std::vector<std::uint8_t> headNaming(const std::string& category) {
    constexpr std::size_t classMatrixBytes = 44 * 512 * 2;
    std::vector<std::uint8_t> blob(332'976, 0);
    const auto& names = CategoryHead::categories();
    const auto row = static_cast<std::size_t>(std::find(names.begin(), names.end(), category) - names.begin());
    const float bias = 50.0f;
    std::memcpy(blob.data() + classMatrixBytes + 4 * row, &bias, sizeof bias);
    return blob;
}

// A retrained head makes every automatic category stale once: the library is
// categorised again by the new head, and what the user set by hand stays.
TEST_F(LibraryCategorizerTests, ANewHeadCategorisesTheLibraryAgainAndKeepsManualCategories) {
    const std::string version = ClapEmbedder::versionTag();
    const auto encoder = std::make_shared<DistinctTexts>();
    for (std::int64_t id = 1; id <= 3; ++id) addEmbedded(id, encoder->embed("sound " + std::to_string(id)), version);
    auto& categories = store->categories();
    categories.setManualCategory(2, "Bells");

    std::string firstTag;
    {
        const CategoryHeadSource::Replacement first(headNaming("Kick"), version);
        ASSERT_EQ(LibraryCategorizer::headModelVersion(), version);
        EXPECT_EQ(LibraryLabelling::categoryBacklog(categories), 3);
        EXPECT_EQ(LibraryLabelling::categorize(categories, LibraryCategorizer::forModel(version)), 3);
        EXPECT_EQ(LibraryLabelling::categoryBacklog(categories), 0);
        for (std::int64_t id = 1; id <= 3; ++id) EXPECT_EQ(category(id), "Kick") << id;
        firstTag = LibraryLabelling::categoryVersion().tag;
    }
    const CategoryHeadSource::Replacement second(headNaming("Snare"), version);
    EXPECT_NE(LibraryLabelling::categoryVersion().tag, firstTag);
    EXPECT_EQ(LibraryLabelling::categoryBacklog(categories), 3);
    EXPECT_EQ(LibraryLabelling::categorize(categories, LibraryCategorizer::forModel(version)), 3);
    EXPECT_EQ(LibraryLabelling::categoryBacklog(categories), 0);
    for (std::int64_t id = 1; id <= 3; ++id) EXPECT_EQ(category(id), "Snare") << id;
    const auto manual = db().query("SELECT category_manual FROM samples WHERE id = 2", {},
                                   [](Row& row) { return row.isNull(0) ? std::string("none") : row.text(0); });
    EXPECT_EQ(manual, std::vector<std::string>{"Bells"});
}

// The tag names the head by its bytes: the first 8 hex digits of their SHA-256.
TEST(CategoryHeadIdentity, IsTheStartOfTheBlobsDigest) {
    const std::vector<std::uint8_t> empty;
    EXPECT_EQ(CategoryHeadSource::identityOf(empty), "head-e3b0c442");
    const std::vector<std::uint8_t> abc{'a', 'b', 'c'};
    EXPECT_EQ(CategoryHeadSource::identityOf(abc), "head-ba7816bf");
    const CategoryHeadSource::Replacement replaced(abc, "some-model+abc");
    EXPECT_EQ(LibraryCategorizer::classifierVersion("some-model+abc"), "head-ba7816bf");
    EXPECT_EQ(LibraryCategorizer::classifierVersion("other-model+def"), std::string(CategoryPrompts::version));
}

}  // namespace
}  // namespace velk::test
