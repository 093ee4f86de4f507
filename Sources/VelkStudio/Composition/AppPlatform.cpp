/*
 * Gives the platform's default answers that need the system: a starting folder, the location
 * service and a relaunch.
 */
#include "VelkStudio/Composition/AppPlatform.hpp"

#include <unistd.h>

#include "VelkCore/Features/Places/LocationFinder.hpp"
#include "VelkCore/Features/Updates/Relaunch.hpp"

#include <cstdlib>
#include <system_error>

namespace velk {

std::filesystem::path AppPlatform::musicFolder() const {
    const char* home = std::getenv("HOME");
    // With HOME unset or empty the search starts at "/", giving "/Music" if that is a folder, else
    // "/".
    const std::filesystem::path homeFolder = home && *home ? std::filesystem::path(home) : std::filesystem::path("/");
    // With an error code the check does not throw; a failure counts as no folder.
    std::error_code failed;
    if (std::filesystem::is_directory(homeFolder / "Music", failed)) return homeFolder / "Music";
    return homeFolder;
}

std::unique_ptr<LocationService> AppPlatform::locationService() { return LocationService::system(); }

bool AppPlatform::startRelaunch(const std::filesystem::path& program) { return Relaunch::start(program, ::getpid()); }

bool AppPlatform::relaunchAndTerminate(const std::filesystem::path& program) {
    if (!startRelaunch(program)) return false;
    terminate();
    return true;
}

}  // namespace velk
