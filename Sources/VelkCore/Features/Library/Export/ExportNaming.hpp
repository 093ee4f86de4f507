#pragma once

#include <array>
#include <string_view>

namespace velk {

// The file-name template of exports: tokens are written between braces.
namespace ExportNaming {
inline constexpr std::string_view defaultTemplate = "{name}";
inline constexpr std::array<std::string_view, 7> tokens = {"name", "folder", "category", "bpm", "key", "tags", "n"};
}  // namespace ExportNaming

}  // namespace velk
