#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <utility>

namespace velk {

// Bytes an item takes as the user counts them: a regular file's size, or the
// sum over every regular file anywhere below a folder (hidden ones too).
// Links are never followed and add nothing, like other special files; 0 when
// nothing is there or the folder cannot be read.
namespace FileTreeSize {
// Files already counted that have more than one name, by device and inode.
using LinkedFiles = std::set<std::pair<std::uint64_t, std::uint64_t>>;

std::int64_t of(const std::filesystem::path& item);
// The same, counting a file with several names (hard links) once across
// every call that shares `seen`: the bytes it really takes on disk.
std::int64_t of(const std::filesystem::path& item, LinkedFiles* seen);
}  // namespace FileTreeSize

}  // namespace velk
