#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velk::test {

// Where the "clap" pack's hub files are placed in a models folder
// (destination, hub file): what the loopback and the real-hub installs check.
inline const std::vector<std::pair<std::string, std::string>>& clapPackPlacements() {
    static const std::vector<std::pair<std::string, std::string>> placed = {
        {"CLAPAudio.ptpackage/config.json", "config.json"},
        {"CLAPAudio.ptpackage/preprocessor_config.json", "preprocessor_config.json"},
        {"CLAPAudio.ptpackage/model.safetensors", "model.safetensors"},
        {"CLAPText.ptpackage/config.json", "config.json"},
        {"CLAPText.ptpackage/model.safetensors", "model.safetensors"},
        {"clap_vocab.json", "vocab.json"},
        {"clap_merges.txt", "merges.txt"}};
    return placed;
}

}  // namespace velk::test
