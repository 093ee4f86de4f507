#pragma once

#include <cstdint>
#include <filesystem>

namespace velk {

// Bytes an item takes as the user counts them: a regular file's size, or the
// sum over every regular file anywhere below a folder (hidden ones too).
// Links are never followed and add nothing, like other special files; 0 when
// nothing is there or the folder cannot be read.
namespace FileTreeSize {
std::int64_t of(const std::filesystem::path& item);
}  // namespace FileTreeSize

}  // namespace velk
