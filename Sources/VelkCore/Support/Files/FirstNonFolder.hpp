#pragma once

#include <filesystem>

namespace velk {

// The first leading part of `folder`'s path that exists and is not a folder
// (a file, or a link to one), which is what stops the folder being made;
// `folder` itself when there is none.
std::filesystem::path firstNonFolder(const std::filesystem::path& folder);

}  // namespace velk
