#pragma once

// The LAION CLAP checkpoint's two encoders as our own libtorch modules, sized
// from the checkpoint's config.json and reading its model.safetensors in
// place. Both answer one L2-normalised 512-value embedding.

#include <filesystem>
#include <memory>
#include <string>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk::clap {

// "clap-htsat-audio": "mel" 1 x 1 x frames x 64 float32 -> "embedding".
// "clap-roberta-text": "input_ids", "attention_mask" 1 x n int32 -> "embedding".
// Throws std::runtime_error with a sentence naming the file and the tensor.
std::unique_ptr<LoadedModel> loadCheckpoint(const std::filesystem::path& package, const std::string& architecture,
                                            const ModelIO& io);

}  // namespace velk::clap
