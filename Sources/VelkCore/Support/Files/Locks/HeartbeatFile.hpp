#pragma once

#include <filesystem>

namespace velk {

// A plug-in host's proof of life: only the file's modification time matters.
namespace HeartbeatFile {

// Writes an empty file under a unique name beside `file` and renames it over
// `file`, without fsync (a heartbeat lost in a crash means nothing). Throws
// PosixError and leaves no temporary file behind.
void touch(const std::filesystem::path& file);

}  // namespace HeartbeatFile

}  // namespace velk
