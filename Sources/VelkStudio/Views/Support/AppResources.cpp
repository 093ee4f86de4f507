/*
 * Tries a fixed list of folders in order and gives the first regular file found, so an installed
 * file wins over the build tree's.
 */
#include "VelkStudio/Views/Support/AppResources.hpp"

#include <QCoreApplication>

#include <system_error>
#include <vector>

#ifndef VELK_SOURCE_RESOURCES
#define VELK_SOURCE_RESOURCES ""
#endif

namespace velk {

std::optional<std::filesystem::path> AppResources::find(std::string_view name) {
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    // applicationDirPath() needs an application object; without one only the compiled-in folders
    // are tried. A program in /usr/bin looks under /usr/share.
    if (QCoreApplication::instance()) {
        const fs::path bin = QCoreApplication::applicationDirPath().toStdString();
        folders.push_back(bin.parent_path() / "share" / "tessmere");
    }
    // The build tree's own (the credits it writes), then the sources'.
    folders.emplace_back(VELK_BUILD_RESOURCES);
    folders.emplace_back(VELK_SOURCE_RESOURCES);
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        // With an error code, a folder that cannot be read counts as a miss instead of throwing.
        std::error_code error;
        const auto file = folder / name;
        if (fs::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

}  // namespace velk
