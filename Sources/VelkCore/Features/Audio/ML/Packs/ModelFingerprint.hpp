#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// A short, stable identity of an installed model: 8 lower-case hex digits
// from a SHA-256 over every regular file's relative path, size, first MiB and
// (past 2 MiB) last MiB, so stored results can be tied to the model that
// made them.
namespace ModelFingerprint {

// Bytes hashed from the start, and from the end of a file above twice this.
inline constexpr std::int64_t blockSize = 1 << 20;

// The fingerprint of a model folder or single file; nothing when nothing is there.
std::optional<std::string> of(const std::filesystem::path& location);

// The fingerprint of the location a load of `name` would find first; cached
// per name until that location's path or own modification date changes.
std::optional<std::string> installed(std::string_view name);

}  // namespace ModelFingerprint

}  // namespace velk
