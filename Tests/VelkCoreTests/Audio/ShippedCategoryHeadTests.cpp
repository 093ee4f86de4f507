#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/LibraryCategorizer.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

namespace velk {
namespace {

std::vector<std::uint8_t> fromHex(const std::string& text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// The listening model's embeddings (half floats, as the library stores them)
// of notes and drums from soundfonts, patch sets and kits the shipped head was
// never trained on, each one the prompt classifier named wrongly: the head,
// which the library uses for that model, names every one.
TEST(ShippedCategoryHead, NamesNotesAndDrumsOfSourcesItWasNotTrainedOn) {
    const auto version = LibraryCategorizer::headModelVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->rfind(std::string(ClapEmbedder::baseVersion) + "+", 0), 0u) << *version;
    EXPECT_EQ(LibraryCategorizer::classifierVersion(*version), "head");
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
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& entry = cases[i];
        const std::string prompts = entry["prompts"].is_null() ? "none" : entry["prompts"].get<std::string>();
        EXPECT_EQ(results[i].assignedCategory(), entry["label"].get<std::string>())
            << entry["source"].get<std::string>() << " (the prompts said " << prompts << ")";
    }
}

}  // namespace
}  // namespace velk
