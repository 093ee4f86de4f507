#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace velk {

// Everything below a folder as it is on disk, hidden entries included, with
// nothing followed: what a check of "nothing on the card changed" compares.
struct CardSnapshot {
    struct Entry {
        std::string type;  // "file", "folder", "link" or "other"
        std::int64_t size = 0;
        // Of a file's bytes or a link's target text; nothing for the rest.
        std::optional<std::string> sha256;

        bool operator==(const Entry&) const = default;
    };

    // By path relative to the folder ("Bank 1/Kick.wav"), sorted.
    std::map<std::string, Entry> entries;

    // Throws std::filesystem::filesystem_error when the folder cannot be read.
    static CardSnapshot of(const std::filesystem::path& folder);

    bool operator==(const CardSnapshot&) const = default;
};

}  // namespace velk
