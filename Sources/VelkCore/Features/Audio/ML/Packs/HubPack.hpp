#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"

namespace velk {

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

}  // namespace velk
