#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "VelkCore/Support/Files/FolderError.hpp"

namespace velk {

// The root under which temporary job and staging folders are made. Callers
// make their own folders below it; the root itself is never emptied here.
namespace TempDirectory {

// Decided once per process: $TESSMERE_TEST_TMPDIR when present and not empty
// (created with its parents; a failure is left to the first write below it),
// else a private folder (mode 0700, random name) made with mkdtemp under
// $TMPDIR or /tmp. /tmp is shared between users, so no predictable name is
// ever used there: when the private folder cannot be made this throws
// FolderError, and the next call tries again. The private folder holds an
// owner record (the process id and start time) and is removed at a normal
// exit; making one first removes this user's private folders whose owner no
// longer runs (a crash leaves its folder for the next start).
std::filesystem::path root();

// The owner record's name inside a private folder.
inline constexpr const char* ownerRecordName = ".owner";

// The rule behind root(), without the once-per-process memory: `override` is
// the value of TESSMERE_TEST_TMPDIR, `systemTemp` that of TMPDIR.
std::filesystem::path makeRoot(const std::optional<std::string>& override,
                               const std::optional<std::string>& systemTemp);

}  // namespace TempDirectory

}  // namespace velk
