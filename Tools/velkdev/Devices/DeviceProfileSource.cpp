/*
 * Finds a profile either by exact id among the built-in ones or by reading and parsing a file.
 * Failure is always an exception, so a caller that gets a profile back needs no further test.
 */
#include "DeviceProfileSource.hpp"

#include <stdexcept>

#include "VelkCore/Support/Files/FileBytes.hpp"

namespace velkdev {

velk::DeviceProfile loadDeviceProfile(const DeviceProfileSource& source) {
    if (source.builtIn) {
        for (const velk::DeviceProfile& profile : velk::DeviceProfile::builtIn())
            if (profile.id == source.name) return profile;
        throw std::runtime_error("No built-in device profile has the id " + source.name + ".");
    }
    const auto text = velk::FileBytes::read(source.name);
    if (!text) throw std::runtime_error("The file " + source.name + " could not be read.");
    return velk::DeviceProfile::fromJson(*text);
}

}  // namespace velkdev
