/*
 * Starts the given program through Relaunch, passing along this process's own id.
 */
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"

#include <unistd.h>

#include "VelkCore/Features/Updates/Relaunch.hpp"

namespace velk {

bool AppPlatform::startRelaunch(const std::filesystem::path& program) { return Relaunch::start(program, ::getpid()); }

}  // namespace velk
