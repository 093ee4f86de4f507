#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/HubModelList.hpp"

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

    // Nothing for a pack this build cannot lay out.
    static std::optional<HubPackLayout> of(const HubPack& pack);

    // Builds the pack's files inside `staging` from the downloaded files
    // (`downloaded` gives a hub file's path on disk). Each placement is a
    // hard link to the downloaded file, a copy where the file system cannot
    // link. Throws PosixError or std::filesystem::filesystem_error.
    void layOut(const std::filesystem::path& staging,
                const std::function<std::filesystem::path(std::string_view source)>& downloaded) const;
};

}  // namespace velk
