#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"

namespace velk {

class CardLister;
class MarkedDrives;
class Preferences;

// The sampler profiles known in one run: the built-in ones, then the custom
// ones read from the profile folder, with one problem line per custom file
// that could not be used.
struct DeviceRegistry {
    struct Problem {
        std::string file;  // the file's name
        std::string message;

        const std::string& id() const { return file; }
        bool operator==(const Problem&) const = default;
    };

    std::vector<DeviceProfile> profiles;
    std::set<std::string> customIDs;
    std::vector<Problem> problems;

    DeviceRegistry(const std::vector<DeviceProfile>& builtIn, std::vector<DeviceProfile> custom,
                   std::vector<Problem> problems);
    bool operator==(const DeviceRegistry&) const = default;

    // A custom file is read whole only up to this size.
    static constexpr std::int64_t maxFileBytes = 65'536;

    static const DeviceRegistry& builtInOnly();
    // Never fails: each refused file becomes a problem.
    static DeviceRegistry load(const std::optional<std::filesystem::path>& folder,
                               const std::vector<DeviceProfile>& builtIn = DeviceProfile::builtIn());

    const std::vector<DeviceProfile>& allProfiles() const { return profiles; }
    bool isCustom(const DeviceProfile& profile) const { return customIDs.contains(profile.id); }
    // The devices that read cue points, in registry order.
    std::vector<DeviceProfile> joinableProfiles() const;

    // The profiles that recognise the volume; a set-folder profile alone when
    // one does. Folders are read once for all profiles.
    std::vector<DeviceProfile> devices(const std::filesystem::path& volume, CardLister& lister) const;
    // Each drive paired with its first recognising profile or, failing that,
    // the device the user remembered it as; unpaired drives are left out.
    std::vector<DeviceDrive> deviceDrives(const std::vector<UsbDrive>& drives, const MarkedDrives& marked,
                                          CardLister& lister) const;
};

// Where the custom profiles live.
namespace DeviceProfileFolder {

inline constexpr const char* preferenceKey = "devices.folder";
inline constexpr const char* exampleFileName = "Example Sampler.json";

// "Devices" in the data folder (in the temporary root when there is none).
std::filesystem::path standard();
std::filesystem::path current(const Preferences& preferences);
std::string exampleJSON();
// Makes the folder, then the file, never over an existing one; throws
// DeviceSendError.
std::filesystem::path writeExample(const std::filesystem::path& folder);

}  // namespace DeviceProfileFolder

}  // namespace velk
