#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "Vectors/csimd_category_head.h"

namespace velk {
namespace {

std::vector<std::uint8_t> fromHex(const std::string& text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// The listening model's embeddings (half floats, as the library stores them)
// of recordings no training set holds (the more-kinds set: game sounds and
// rendered synthesiser presets), one per category, each one the shipped head
// named with its label when the cases were made (Tools/CategoryHead/
// held_out_cases.py): every one is still named, and named so.
TEST(ShippedCategoryHead, NamesRecordingsItNeverTrainedOn) {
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
    // No case is a recording the head was trained on.
    std::ifstream listed(VELK_CATEGORY_TRAINING_LIST);
    ASSERT_TRUE(listed) << VELK_CATEGORY_TRAINING_LIST;
    std::set<std::string> trained;
    for (const auto& recording : nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(listed), {})))
        trained.insert(recording["sha256"].get<std::string>());
    ASSERT_GT(trained.size(), 1000u);
    for (const auto& entry : cases)
        EXPECT_EQ(trained.count(entry["sha256"].get<std::string>()), 0u) << entry["source"].get<std::string>();

    const auto results = head.classify(flat, static_cast<std::int64_t>(cases.size()));
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& entry = cases[i];
        EXPECT_EQ(results[i].assignedCategory(), std::optional(entry["label"].get<std::string>()))
            << entry["source"].get<std::string>();
    }
}

}  // namespace
}  // namespace velk
