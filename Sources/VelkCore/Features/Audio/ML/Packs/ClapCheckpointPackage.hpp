#pragma once

// The "clap" pack as the models folder holds it: LAION CLAP's published
// checkpoint laid out as the two packages the embedders load ("CLAPAudio",
// "CLAPText", each io.json + the checkpoint's config.json + its
// model.safetensors, one file hard-linked into both) and the tokenizer's
// side files. The in-app download and a checkpoint folder laid out here
// (velkdev, the tests) go the same road: the pack's hub layout.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"

namespace velk::ClapCheckpointPackage {

inline constexpr std::string_view repository = "laion/clap-htsat-fused";
// Pinned: a moving branch would change the embeddings under the user.
inline constexpr std::string_view revision = "365dea6ef167def6676140ed93bbc43f84dabb28";
inline constexpr std::string_view audioArchitecture = "clap-htsat-audio";
inline constexpr std::string_view textArchitecture = "clap-roberta-text";

// The checkpoint's files the pack is made of.
std::vector<std::string> checkpointFiles();

// The pinned checkpoint (each file's size and SHA-256) and its layout.
const HubPackDefinition& hubPack();

// The packages' io.json texts, naming the checkpoint they were made from.
std::string audioIOJson(std::string_view fromRepository = repository, std::string_view atRevision = revision);
std::string textIOJson(std::string_view fromRepository = repository, std::string_view atRevision = revision);

// Lays the pack out in `modelsFolder` from a folder holding checkpointFiles(),
// replacing an older layout, by the pack's hub layout. The weights are
// hard-linked where the folders allow it, else copied. Throws
// std::runtime_error with a sentence naming the file.
void install(const std::filesystem::path& checkpoint, const std::filesystem::path& modelsFolder);

}  // namespace velk::ClapCheckpointPackage
