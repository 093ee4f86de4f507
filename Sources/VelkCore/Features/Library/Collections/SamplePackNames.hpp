#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velk {

// The naming rules of sample packs: safe path components, names some file
// systems reserve, free folder names, and names unique within one folder
// whatever their letter case and Unicode composition.
struct SamplePackNames {
    // CON, PRN, AUX, NUL, COM1 ... COM9, LPT1 ... LPT9.
    static const std::unordered_set<std::string>& reservedNames();

    // One safe path component: control and format characters and / \ : * ?
    // " < > | become "-", leading dots and trailing dots and spaces go, a
    // reserved base name gains "_", the whole is cut to a length every file
    // system takes; "Untitled" when nothing is left.
    static std::string sanitizeComponent(std::string_view text);

    // `name` when nothing (not even a dangling link) is at folder/name, else
    // the first free "name N" for N = 2, 3, ...
    static std::string availableFolderName(const std::string& name, const std::filesystem::path& folder);

    // Hands out names unique in one folder.
    struct Allocator {
        std::unordered_set<std::string> used;  // keys of the names taken

        // NFC, then case folded (the same in every locale).
        static std::string key(std::string_view name);

        void reserve(std::string_view name);
        void reserve(const std::vector<std::string>& names);
        // The sanitised stem (with "." and the extension when given), or
        // "stem N" for the first N from 2 whose key is free; marked taken.
        std::string allocate(std::string_view stem, const std::optional<std::string>& extension = std::nullopt);
    };
};

}  // namespace velk
