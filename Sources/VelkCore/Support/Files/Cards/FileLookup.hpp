#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velk {

namespace FileLookup {

// Finds `relativePath` inside `folder` when the case of the names on disk may
// differ from the case asked for (sampler drives). Empty components are
// dropped; each component takes the first entry in listing order whose name
// equals it without regard to case; hidden entries (".name") never match.
// Returns the path with the names as found on disk, the folder itself for an
// empty path, and nothing for a missing component or an unreadable folder.
std::optional<std::filesystem::path> caseInsensitiveURL(std::string_view relativePath,
                                                        const std::filesystem::path& folder);

}  // namespace FileLookup

}  // namespace velk
