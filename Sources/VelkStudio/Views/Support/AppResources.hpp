#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velk {

// Files shipped beside the program: share/tessmere next to the installed
// binary's prefix, else the build tree's resources (the credits the build
// writes), else the source tree's Resources folder.
namespace AppResources {
std::optional<std::filesystem::path> find(std::string_view name);
}

}  // namespace velk
