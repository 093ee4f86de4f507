#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/ModelManifest.hpp"

namespace velk {

struct HubPackLayout;

// One file of a checkpoint as the build pins it.
struct HubFile {
    std::string name;  // inside the repository, at the pinned revision
    std::int64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits

    bool operator==(const HubFile&) const = default;
};

// A pack made of checkpoint files from a model hub repository, pinned to
// one commit: trust comes from the build, never from the network.
struct HubPack {
    std::string packID;      // a pack of the catalogue
    std::string repository;  // "owner/name"
    std::string revision;    // a commit hash, also the version recorded for the pack
    std::vector<HubFile> files;

    std::int64_t totalSize() const;
    const HubFile* file(std::string_view name) const;
    // "<endpoint>/<repository>/resolve/<revision>/<name>".
    std::string fileURL(std::string_view endpoint, std::string_view name) const;
    // The pack as an entry of a model list, so the views show its size and
    // version like any other offered pack. The digest covers the pinned list.
    ModelManifest::Entry entry(std::string_view endpoint) const;

    bool operator==(const HubPack&) const = default;
};

// The model hub as this build's source of model packs.
namespace HubModelList {

// A pack pinned from a file of its own, which registers it while the
// program starts: its checkpoint and how its files are laid out.
struct Registered {
    HubPack (*pack)() = nullptr;
    HubPackLayout (*layout)(const HubPack&) = nullptr;
};
struct Registrar {
    explicit Registrar(Registered entry);
};
const Registered* registered(std::string_view packID);

// The packs the build pins, the registered ones included.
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
