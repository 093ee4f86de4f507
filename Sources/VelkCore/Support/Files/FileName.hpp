#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velk {

// Turns text the user typed into a safe file-name stem, and numbers the
// files made in a series.
namespace FileName {

// Most user-perceived characters a stem keeps.
inline constexpr std::size_t maxStemLength = 100;
// Most UTF-8 bytes a stem keeps (file systems allow 255 per name; this leaves
// room for a number and an extension).
inline constexpr std::size_t maxStemBytes = 240;

// "/", ":", "\" and every control or format character become "-"; then
// leading and trailing "." are removed. White space is kept.
std::string sanitize(std::string_view text);

// A stem fit to stand before an extension: trimmed, sanitised, cut to
// maxStemLength characters and maxStemBytes bytes, trimmed again; the
// fallback when nothing is left.
std::string baseName(std::string_view text, std::string_view fallback);

// "<stem> <number, at least two digits>.wav": ("Take", 3) gives "Take 03.wav".
std::string numbered(std::string_view stem, std::int64_t number);

// A name from outside that is safe to join to a folder: not empty, "." or
// "..", and without "/" or NUL.
bool isPlainName(std::string_view name);

}  // namespace FileName

// The one path form used for file-system calls, comparisons and database
// keys: the path's text with one trailing "/" dropped; "/" itself stays.
std::string filesystemPath(const std::filesystem::path& path);
std::string filesystemPath(std::string_view path);
inline std::string filesystemPath(const std::string& path) { return filesystemPath(std::string_view(path)); }
inline std::string filesystemPath(const char* path) { return filesystemPath(std::string_view(path)); }

}  // namespace velk
