/*
 * Locates the folder that holds the documents and turns an older settings entry into plain bytes
 * for DocumentStore to decode.
 */
#include "VelkCore/Storage/Documents/DocumentStore.hpp"

#include "VelkCore/Support/Files/LibraryLocation.hpp"

namespace velk::DocumentFiles {

std::filesystem::path dataFolder() { return LibraryLocation::databaseURL().parent_path(); }

std::optional<std::string> legacyBytes(const Preferences& defaults, std::string_view key) {
    auto value = defaults.value(key);
    if (!value) return std::nullopt;
    if (auto* data = std::get_if<std::vector<std::uint8_t>>(&*value)) return std::string(data->begin(), data->end());
    if (auto* text = std::get_if<std::string>(&*value)) return *text;
    // A value of another type reads like a missing key.
    return std::nullopt;
}

}  // namespace velk::DocumentFiles
