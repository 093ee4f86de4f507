#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/ModelCatalog.hpp"

namespace velk {

// The "language" pack: the instruction model that writes captions for
// descriptive searches and names for new collections, pinned to one hub
// revision. Installed as the folder LocalLanguageModel::packageName holding
// the files below as the hub names them, plus an io.json written at
// placement:
// {"format": "hub-checkpoint", "architecture": "llama-decoder",
//  "repository": <repository>, "revision": <revision>}.
namespace LanguagePack {

struct PinnedFile {
    std::string name;
    std::int64_t size = 0;
    std::string sha256;

    bool operator==(const PinnedFile&) const = default;
};

inline constexpr const char* repository = "HuggingFaceTB/SmolLM2-360M-Instruct";
inline constexpr const char* revision = "a10cc1512eabd3dde888204e902eca88bddb4951";
// What the pack switches on, as the Models tab words a pack's features.
inline constexpr const char* featureText = "Captions for descriptive searches and names for new collections";

// The catalogue entry: its one file is the package folder.
const ModelPack& pack();
// Every file of the pinned revision, each checked by size and SHA-256.
const std::vector<PinnedFile>& files();
// The io.json placed beside the files.
std::string ioJSON();

}  // namespace LanguagePack

}  // namespace velk
