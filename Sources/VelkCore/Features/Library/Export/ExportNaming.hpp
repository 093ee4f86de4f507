#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

struct SampleRecord;

// The file-name template of exports: tokens are written between braces.
namespace ExportNaming {
inline constexpr std::string_view defaultTemplate = "{name}";
inline constexpr std::array<std::string_view, 7> tokens = {"name", "folder", "category", "bpm", "key", "tags", "n"};

// Most UTF-8 bytes of a name before its number and extension: file systems
// allow 255 a component, and writers add a staging prefix to some names.
inline constexpr std::size_t maxComponentBytes = 200;

// The template filled in for `sample` at `position` (from 1) of `count`
// exported samples: a clean file name with the sample's own extension. Never
// empty: it falls back to the sample's name, then "Untitled".
std::string fileName(std::string_view templateText, const SampleRecord& sample, std::int64_t position,
                     std::int64_t count);

// fileName without the extension.
std::string fileStem(std::string_view templateText, const SampleRecord& sample, std::int64_t position,
                     std::int64_t count);

// Runs of white space become one space, repeated separators (" - ", " _ ",
// " – ") one, runs of hyphens one hyphen; white space and separator marks are
// trimmed from both ends.
std::string tidy(std::string_view text);

// At most maxComponentBytes bytes, cut between characters, with the dots and
// spaces the cut leaves at the end trimmed.
std::string limitedComponent(std::string_view text);

}  // namespace ExportNaming

}  // namespace velk
