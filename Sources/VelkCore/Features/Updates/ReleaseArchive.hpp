#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

// Checks of a downloaded ZIP archive's structure before anything unpacks it.
namespace ReleaseArchive {

// Reads only the ZIP bookkeeping (end record, central directory, each local
// header and data descriptor) and refuses, with
// ReleaseInstallError(invalidArchive), any archive whose entry paths leave
// `appFolders` (or "__MACOSX"), whose names repeat under another case or
// Unicode form, that holds links or special files, is encrypted, spans
// disks, uses 64-bit sizes, or whose central and local records disagree or
// leave gaps. Throws PosixError when the file cannot be read, and
// CancellationError when `cancel` is set between entries.
void validate(const std::filesystem::path& archive, const std::vector<std::string>& appFolders,
              const CancelToken* cancel = nullptr);

}  // namespace ReleaseArchive

}  // namespace velk
