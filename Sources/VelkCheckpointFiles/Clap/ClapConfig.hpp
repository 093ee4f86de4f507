#pragma once

// The sizes the CLAP checkpoint's config.json gives its two encoders, read
// and checked in one pass before any module is built: every size a positive
// integer within a bound, the divisions and shapes the encoders rely on
// whole, every special id inside the vocabulary. The bounds lie far above
// any checkpoint of these architectures and keep every product of the sizes
// inside 64-bit arithmetic. Needs no libtorch, so the fuzz target reads it.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velk::clap {

struct ClapTextConfig {
    std::int64_t hidden = 0, heads = 0, layers = 0, inner = 0, vocab = 0, positions = 0, types = 1, pad = 1;
    std::int64_t projection = 0;
    double eps = 1e-5;
    bool projectionGelu = false;  // else ReLU
};

struct ClapAudioConfig {
    std::vector<std::int64_t> depths, heads;  // one of each a stage
    std::int64_t embed = 0, window = 0, spec = 0, mels = 0, patch = 0, affRatio = 4, projection = 0;
    bool fusion = false;
    double eps = 1e-5, mlpRatio = 4.0;
    bool projectionGelu = false;
};

// config.json's text as a JSON object; throws std::runtime_error.
nlohmann::json parseConfig(std::string_view text);
// Throw std::runtime_error with one sentence naming the field
// ("config.json: audio_config.num_attention_heads[0] is 0, not 1 to 1024").
ClapTextConfig readTextConfig(const nlohmann::json& config);
ClapAudioConfig readAudioConfig(const nlohmann::json& config);

}  // namespace velk::clap
