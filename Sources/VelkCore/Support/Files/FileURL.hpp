#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// Absolute "file://" address strings, as the plug-in records and job files
// carry locations. The path is percent-encoded byte for byte (unreserved
// characters and "/" stay); a trailing "/" is kept exactly as given, since
// catalogue entries compare whole addresses.
namespace FileURL {

// Throws std::invalid_argument for a path that is not absolute.
std::string encode(const std::filesystem::path& path);
// Nothing unless the text is "file://" (an empty or "localhost" host) and an
// absolute path whose "%" escapes are whole and do not decode to a zero byte.
std::optional<std::filesystem::path> decode(std::string_view text);

}  // namespace FileURL

}  // namespace velk
