#pragma once

#include <filesystem>

#include "VelkCore/Support/Error.hpp"

namespace velk {

class UnpackError : public Error {
public:
    using Error::Error;
};

// Unpacks a ZIP archive into a folder in this process (libarchive), with the
// secure extraction rules: no "..", no absolute paths, no links, nothing
// overwritten; entry checksums are checked while reading. Only folders and
// regular files are written; a file stored with an execute bit lands as
// 0755, any other as 0644. Throws UnpackError.
namespace ZipUnpacker {
void unpack(const std::filesystem::path& archive, const std::filesystem::path& folder);
}  // namespace ZipUnpacker

}  // namespace velk
