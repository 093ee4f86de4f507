#pragma once

#include <string>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"

namespace velk {

struct HubPack;
struct HubPackLayout;

// The "language" pack: the instruction model that writes captions for
// descriptive searches and names for new collections, pinned to one hub
// revision. Installed as the folder LocalLanguageModel::packageName holding
// the checkpoint's files as the hub names them, plus an io.json written at
// placement:
// {"format": "hub-checkpoint", "architecture": "llama-decoder",
//  "repository": <repository>, "revision": <revision>}.
// Its hub entry is named in HubModelList.cpp.
namespace LanguagePack {

inline constexpr const char* repository = "HuggingFaceTB/SmolLM2-1.7B-Instruct";
inline constexpr const char* revision = "31b70e2e869a7173562077fd711b654946d38674";
// What the pack switches on, as the Models tab words a pack's features.
inline constexpr const char* featureText = "Captions for descriptive searches and names for new collections";

// The catalogue entry: its one file is the package folder.
const ModelPack& pack();
// Every file of the pinned revision, each checked by size and SHA-256.
HubPack hubPack();
// Every hub file flat inside the package folder, beside the written io.json.
HubPackLayout layout(const HubPack& hub);
// The io.json placed beside the files: of the pinned checkpoint, or of the
// one given.
std::string ioJSON();
std::string ioJSON(const std::string& repository, const std::string& revision);

}  // namespace LanguagePack

}  // namespace velk
