// The pack-file readers over cut and mutated copies of good files: every
// reader keeps its rules (PackFileChecks), as the libFuzzer target checks
// at length; this fixed run is the short one every build makes.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport/SafetensorsBuilder.hpp"
#include "TestSupport/PackFileChecks.hpp"

namespace velk::test {
namespace {

// Packs a case the way packFileFault takes it: the first byte selects the reader and the rest is
// the file's content. An empty result means no rule was broken.
std::string faultOf(PackFileKind kind, const std::string& bytes) {
    std::string input(1, static_cast<char>(kind));
    input += bytes;
    // The span borrows the bytes of input, which stays alive until the call has returned.
    return packFileFault(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

std::vector<std::pair<PackFileKind, std::string>> seeds() {
    const std::string config = R"({"audio_config": {"depths": [2, 2], "num_attention_heads": [2, 4],
        "patch_embeds_hidden_size": 8, "window_size": 2, "spec_size": 16, "num_mel_bins": 8, "patch_size": 2,
        "patch_stride": [2, 2], "enable_fusion": true, "layer_norm_eps": 1e-5, "mlp_ratio": 4.0, "hidden_size": 16,
        "projection_dim": 4, "aff_block_r": 4},
      "text_config": {"hidden_size": 8, "num_attention_heads": 2, "num_hidden_layers": 1, "intermediate_size": 16,
        "vocab_size": 50, "max_position_embeddings": 52, "type_vocab_size": 1, "layer_norm_eps": 1e-12,
        "pad_token_id": 1, "projection_dim": 4}})";
    // The byte strings match their shapes, for example four BF16 values of 2 bytes make 8, so the
    // uncut seeds are valid. The merges mix both line endings and a blank line, and the vocabulary
    // holds escaped characters, which gives the mutations those paths to disturb.
    return {
        {PackFileKind::safetensors,
         safetensorsBytes({floatTensor("a.weight", {2, 3}), FakeTensor{"b", "BF16", {4}, std::string(8, '\1')},
                           FakeTensor{"c", "I64", {1, 1}, std::string(8, '\2')}})},
        {PackFileKind::clapConfig, config},
        {PackFileKind::vocabulary, R"({"a": 0, "b": 1, "ab": 2, "\u0120x": 3, "c\"d": 4})"},
        {PackFileKind::merges, "#version: 0.2\r\na b\r\nab c\n\nx y\n"},
    };
}

TEST(PackFileFuzz, CutAndMutatedFilesKeepEveryRule) {
    // Fixed seed and a fixed number of cases, so a run on any machine sees the same bytes.
    std::mt19937 random(20261230);
    const std::string structural = "{}[]\":,0-9e \r\n\\";
    for (const auto& [kind, seed] : seeds()) {
        // Running n from 0 up to and including the size covers the empty file and the whole good
        // file as well as the cuts between.
        for (std::size_t n = 0; n <= seed.size(); ++n) ASSERT_EQ(faultOf(kind, seed.substr(0, n)), "") << "cut at " << n;
        for (int round = 0; round < 700; ++round) {
            std::string mutated = seed;
            // One to four edits are stacked on a fresh copy of the seed. Plain remainders are used
            // because the standard fixes the output of mt19937 but not that of its distributions.
            const int edits = 1 + static_cast<int>(random() % 4);
            // Erasing can empty the string, and the remainder by its size below would then divide
            // by zero.
            for (int e = 0; e < edits && !mutated.empty(); ++e) {
                const std::size_t at = random() % mutated.size();
                switch (random() % 5) {
                    case 0: mutated[at] = static_cast<char>(random()); break;
                    case 1: mutated[at] = structural[random() % structural.size()]; break;
                    case 2: mutated[at] = static_cast<char>(mutated[at] ^ (1 << (random() % 8))); break;
                    case 3: mutated.insert(at, 1, structural[random() % structural.size()]); break;
                    // Removes one to three bytes; erase stops at the end of the string when fewer
                    // are left.
                    default: mutated.erase(at, 1 + random() % 3); break;
                }
            }
            ASSERT_EQ(faultOf(kind, mutated), "") << "round " << round << ": " << mutated;
        }
    }
}

}  // namespace
}  // namespace velk::test
