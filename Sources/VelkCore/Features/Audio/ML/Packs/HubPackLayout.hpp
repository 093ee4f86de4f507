#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/HubPack.hpp"

namespace velk {

// How the files of a hub checkpoint become a pack's files: which file goes
// where (the same file may go to several places) and which small files the
// program writes itself (each package's io.json).
struct HubPackLayout {
    struct Placement {
        std::string destination;  // relative to the staging folder
        std::string source;       // a file of the hub pack
        bool operator==(const Placement&) const = default;
    };
    struct Written {
        std::string destination;
        std::string content;
        bool operator==(const Written&) const = default;
    };

    std::vector<Placement> placements;
    std::vector<Written> written;

    // The layout of the hub pack of the same id; nothing for a pack this
    // build does not offer from the hub.
    static std::optional<HubPackLayout> of(const HubPack& pack);

    // Builds the pack's files inside `folder` from the checkpoint's files
    // (`downloaded` gives a hub file's path on disk, or throws for one that
    // is missing), replacing what is there under the same names: the placed
    // files first, the written ones last, so a package is whole once its
    // io.json is there. Each placement is a hard link to the checkpoint's
    // file, a copy where the file system cannot link. Throws what
    // `downloaded` throws, PosixError or std::filesystem::filesystem_error.
    void layOut(const std::filesystem::path& folder,
                const std::function<std::filesystem::path(std::string_view source)>& downloaded) const;
};

}  // namespace velk
