/*
 * Sums the sizes of one pack's part files in the store's downloads folder, picking them by name
 * and kind without opening them.
 */
#include "VelkCore/Features/Audio/ML/Hub/KeptDownloads.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace velk::KeptDownloads {

namespace {

constexpr std::string_view suffix = ".part";
constexpr std::size_t digestDigits = 12;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool isPartOf(std::string_view fileName, std::string_view packID) {
    // The exact length keeps the indexing below in range and stops one pack from claiming
    // another's files: for "a" it is 1 + 1 + 12 + 5 = 19, while "a-b" needs 21.
    if (packID.empty() || fileName.size() != packID.size() + 1 + digestDigits + suffix.size()) return false;
    if (!fileName.starts_with(packID) || fileName[packID.size()] != '-' || !fileName.ends_with(suffix)) return false;
    const std::string_view digits = fileName.substr(packID.size() + 1, digestDigits);
    return std::all_of(digits.begin(), digits.end(), isHexDigit);
}

std::int64_t bytes(const ModelStore& store, std::string_view packID) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(store.downloadsDirectory(), error);
    if (error) return 0;
    std::int64_t total = 0;
    // A failed step ends the loop without throwing, and the total so far is returned.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        if (!isPartOf(entry.path().filename().string(), packID)) continue;
        std::error_code kind;
        // The entry's own kind: a link is not followed.
        if (entry.is_symlink(kind) || !entry.is_regular_file(kind)) continue;
        const auto size = entry.file_size(kind);
        // A file deleted since it was listed sets the error, and its size of -1 must not be added.
        if (!kind) total += static_cast<std::int64_t>(size);
    }
    return total;
}

}  // namespace velk::KeptDownloads
