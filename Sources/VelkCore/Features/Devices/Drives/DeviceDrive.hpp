#pragma once

#include <filesystem>
#include <string>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"

namespace velk {

// A mounted drive paired with the sampler profile it belongs to.
struct DeviceDrive {
    UsbDrive drive;
    DeviceProfile device;

    bool operator==(const DeviceDrive&) const = default;

    std::string id() const { return drive.id(); }
    const std::filesystem::path& url() const { return drive.url; }
    const std::string& name() const { return drive.name; }
    const std::string& formatDescription() const { return drive.formatDescription; }
    // Whether the sampler reads the drive's file system.
    bool isReadable() const { return device.reads(drive.formatDescription); }
    std::filesystem::path rootURL() const { return device.rootURL(drive.url); }
};

}  // namespace velk
