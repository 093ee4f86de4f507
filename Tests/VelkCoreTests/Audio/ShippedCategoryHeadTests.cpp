#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "csimd_category_head.h"

namespace velk {
namespace {

std::vector<std::uint8_t> fromHex(const std::string& text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// The listening model's embeddings (half floats, as the library stores them)
// of notes and drums from soundfonts, patch sets and kits, each one the prompt
// classifier named wrongly: the head, which the library uses for that model,
// shows no wrong category for any and names nearly all. (A sound it is unsure
// of shows none rather than a wrong one.)
TEST(ShippedCategoryHead, NamesNotesAndDrumsThePromptsNamedWrongly) {
    const auto version = LibraryCategorizer::headModelVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->rfind(std::string(ClapEmbedder::baseVersion) + "+", 0), 0u) << *version;
    std::int64_t size = 0;
    const std::uint8_t* bytes = csimd_category_head_weights(&size);
    Sha256 hash;
    hash.update(bytes, static_cast<std::size_t>(size));
    EXPECT_EQ(LibraryCategorizer::classifierVersion(*version), "head-" + hash.finishHex().substr(0, 8));
    const Categorizer head = LibraryCategorizer::forModel(*version);
    EXPECT_TRUE(head.hasResidual());

    std::ifstream in(VELK_CATEGORY_EMBEDDINGS);
    ASSERT_TRUE(in) << VELK_CATEGORY_EMBEDDINGS;
    const auto cases = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_GE(cases.size(), 10u);
    std::vector<float> flat;
    for (const auto& entry : cases) {
        const std::vector<float> embedding = VectorCodec::decodeFloat16(fromHex(entry["embedding"].get<std::string>()));
        ASSERT_EQ(embedding.size(), 512u);
        flat.insert(flat.end(), embedding.begin(), embedding.end());
    }
    const auto results = head.classify(flat, static_cast<std::int64_t>(cases.size()));
    ASSERT_EQ(results.size(), cases.size());
    std::size_t named = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& entry = cases[i];
        const std::string prompts = entry["prompts"].is_null() ? "none" : entry["prompts"].get<std::string>();
        const auto& said = results[i].assignedCategory();
        if (!said) continue;
        ++named;
        EXPECT_EQ(*said, entry["label"].get<std::string>())
            << entry["source"].get<std::string>() << " (the prompts said " << prompts << ")";
    }
    EXPECT_GE(named + 2, cases.size());
}

}  // namespace
}  // namespace velk
