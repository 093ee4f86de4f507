#pragma once

#include <string>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"

namespace velkdev {

// One profile input: a built-in profile by id, or a custom profile file.
struct DeviceProfileSource {
    bool builtIn = false;
    std::string name;
};

// Throws std::runtime_error for an unknown id or an unreadable file, and
// DeviceProfileError for a file that is not a profile.
velk::DeviceProfile loadDeviceProfile(const DeviceProfileSource& source);

}  // namespace velkdev
