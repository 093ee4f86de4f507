#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// Where the demo sounds go and which folder the library indexes afterwards;
// makes the default folder ahead of the folder prompt and removes again the
// folders it made when they stay empty. Nothing the user put in one is ever
// deleted.
namespace DemoDestination {

// home / "Music" / "Tessmere" / "Demo".
std::filesystem::path defaultFolder(const std::filesystem::path& home);
// Both with links resolved, compared as plain paths.
bool isDefault(const std::filesystem::path& chosen, const std::filesystem::path& defaultFolder);
// The default folder's parent when it was chosen, else the chosen folder.
std::filesystem::path libraryFolder(const std::filesystem::path& chosen, const std::filesystem::path& defaultFolder);
// The first root that is the folder or holds it, exactly as passed in.
std::optional<std::string> libraryFolder(const std::filesystem::path& folder, const std::vector<std::string>& roots);
// Makes the folder with its parents; the folders that did not exist,
// outermost first. Throws FolderError.
std::vector<std::filesystem::path> prepare(const std::filesystem::path& folder);
// Removes the listed folders innermost first while each is empty (a lone
// ".DS_Store" counts as empty); stops at the first that is not.
void discardIfUnused(const std::vector<std::filesystem::path>& created);

// The file-system path without one trailing "/" (except "/" itself).
std::string plainPath(const std::filesystem::path& path);

}  // namespace DemoDestination

}  // namespace velk
