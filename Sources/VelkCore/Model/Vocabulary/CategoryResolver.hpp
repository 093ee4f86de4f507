#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reads a category of the sound vocabulary from the names a sample library
// gives its folders and files ("Kicks", "Hi Hats", "BD_808_01", "amen break").
// Folders win over file names; the automatic (classifier) category breaks
// ties between several named categories. Stateless; any thread may call it.
namespace velk::CategoryResolver {

// Innermost folder first; a folder name must equal a known name as a whole.
std::optional<std::string> folderCategory(std::string_view folderPath);

// From the words of a file name; nothing when no word names a category or
// when a tie between several cannot be broken.
std::optional<std::string> nameCategory(std::string_view fileName,
                                        std::optional<std::string_view> automatic = std::nullopt);

std::optional<std::string> resolvedCategory(std::string_view folder, std::string_view name,
                                            std::optional<std::string_view> automatic);

// For callers that resolve one folder once for all of its files.
std::optional<std::string> resolvedCategoryForFolderCategory(const std::optional<std::string>& folderCategory,
                                                             std::string_view name,
                                                             std::optional<std::string_view> automatic);

}  // namespace velk::CategoryResolver
