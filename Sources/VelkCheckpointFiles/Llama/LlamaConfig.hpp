#pragma once

// The sizes a Llama-architecture checkpoint's config.json gives its decoder,
// and the check that its model.safetensors holds every tensor the decoder
// reads, of the type and shape the sizes ask for. Neither needs libtorch or
// touches a weight, so a pack is checked this way before the decoder loads.

#include <cstdint>
#include <filesystem>

namespace velk {

class SafetensorsFile;

namespace llama {

constexpr std::int64_t maxWidth = 32768;
constexpr std::int64_t maxLayers = 512;
constexpr std::int64_t maxHeads = 1024;
constexpr std::int64_t maxVocabulary = 1 << 24;

struct LlamaConfig {
    std::int64_t hidden = 0;
    std::int64_t intermediate = 0;
    std::int64_t layers = 0;
    std::int64_t heads = 0;
    std::int64_t kvHeads = 0;
    std::int64_t headDim = 0;
    std::int64_t vocab = 0;
    double ropeTheta = 10000.0;
    double eps = 1e-6;
    bool tied = false;

    // Throws std::runtime_error naming config.json and the field at fault.
    static LlamaConfig read(const std::filesystem::path& file);
};

// Throws SafetensorsError naming the file and the first tensor the decoder
// would miss or could not read.
void checkTensors(const LlamaConfig& config, const SafetensorsFile& file);

// The folder's config.json read and its model.safetensors' header checked
// against it; throws as read and checkTensors do.
LlamaConfig checkFolder(const std::filesystem::path& folder);

}  // namespace llama

}  // namespace velk
