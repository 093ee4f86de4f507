/*
 * Looks for the demo archive as a regular file, first in the resource folder and then in the
 * build's own resources, and returns a path even when neither holds it.
 */
#include <system_error>

#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkCore/Support/Files/ResourceFolder.hpp"
#include "VelkStudio/Coordination/Folders/DemoArchivePin.hpp"

#ifndef VELK_BUILD_RESOURCES
#error "VELK_BUILD_RESOURCES is set by the build"
#endif

namespace velk {

std::filesystem::path DemoArchivePin::location() {
    const std::filesystem::path name{std::string(DemoSounds::archiveName)};
    // With an error code passed in, a failed check reads as false instead of throwing, and the
    // search goes on.
    std::error_code error;
    if (const auto folder = ResourceFolder::location()) {
        const auto installed = *folder / name;
        if (std::filesystem::is_regular_file(installed, error)) return installed;
    }
    const auto built = std::filesystem::path(VELK_BUILD_RESOURCES) / name;
    if (std::filesystem::is_regular_file(built, error)) return built;
    return ResourceFolder::location().value_or(std::filesystem::path(VELK_BUILD_RESOURCES)) / name;
}

}  // namespace velk
