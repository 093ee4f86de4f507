#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/HubPack.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubPackLayout.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"

namespace velk {

// A pack this build offers from the hub: the checkpoint it pins and how the
// checkpoint's files become the pack's. Each is defined in the pack's own
// file and named once in HubModelList.cpp.
struct HubPackDefinition {
    HubPack pinned;
    // Takes the pack it lays out, so a checkpoint served elsewhere (a test's)
    // is laid out the same way.
    HubPackLayout (*layout)(const HubPack& pack) = nullptr;
};

// The model hub as this build's source of model packs.
namespace HubModelList {

const std::vector<HubPackDefinition>& definitions();
const HubPackDefinition* definition(std::string_view packID);
// The packs the build pins.
const std::vector<HubPack>& packs();
const HubPack* pack(std::string_view packID);
// The pinned packs as a model list.
ModelManifest manifest(std::string_view endpoint);

// "https://huggingface.co", or HF_ENDPOINT when it is set (without a
// trailing "/"), as the hub's own clients do.
std::string endpoint();
// The time a transfer may go without a byte: HF_HUB_DOWNLOAD_TIMEOUT in
// seconds when set to a positive number, else the downloader's own.
std::optional<std::chrono::seconds> downloadTimeout();

}  // namespace HubModelList

}  // namespace velk
