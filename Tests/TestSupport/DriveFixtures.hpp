#pragma once

#include <string>

#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"

namespace velk::test {

// A drive mounted under /media/u whose key is `id` (given as its UUID).
inline UsbDrive mountedDrive(const std::string& id, const std::string& name) {
    return UsbDrive{"/media/u/" + name, name, "FAT32", {}, {}, false, id};
}

inline DeviceDrive deviceDrive(const std::string& id, const std::string& name,
                               const DeviceProfile& device = DeviceProfile::squidSalmple()) {
    return DeviceDrive{mountedDrive(id, name), device};
}

// The same drive with the profile's device root moved.
inline DeviceDrive deviceDriveWithRoot(const std::string& id, const std::string& name, const std::string& root) {
    DeviceDrive drive = deviceDrive(id, name);
    drive.device.setRecognition(drive.device.recognition.markers, root);
    return drive;
}

}  // namespace velk::test
