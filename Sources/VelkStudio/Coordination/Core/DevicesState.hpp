#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// A mounted external drive; `id` is its drive key.
struct UsbDrive {
    std::string id;
    std::string name;
    bool operator==(const UsbDrive&) const = default;
};

// A connected drive recognised as a device, as far as the library reads it
// until the devices coordination pairs drives with their profiles: the
// drive key and what the profile's layout says of pools and banks.
struct DeviceDrive {
    std::string id;
    std::string volumeName;  // the mounted volume's name
    std::string poolTitle;   // what the profile calls its pool; empty without one
    bool supportsPool = false;  // the profile has a pool
    bool poolIsPerSet = false;  // each set keeps its own pool
    bool isRootFiles = false;   // slots are files at the top of the card, no bank folders
    bool operator==(const DeviceDrive&) const = default;
};

// Connected drives as the library sees them. Made with no drives; the
// devices coordination adds the registry, the drives and their contents.
class DevicesState {
public:
    // A connected drive is recognised as a device.
    bool hasDevices() const { return hasDevices_.get(); }
    void setHasDevices(bool hasDevices) { hasDevices_.set(hasDevices); }
    // The connected drives recognised as devices; setting them sets
    // `hasDevices` too.
    const std::vector<DeviceDrive>& drives() const { return drives_.get(); }
    void setDrives(std::vector<DeviceDrive> drives) {
        hasDevices_.set(!drives.empty());
        drives_.set(std::move(drives));
    }
    // The connected drive with that key; none when it is not connected.
    std::optional<DeviceDrive> drive(const std::string& id) const {
        for (const auto& each : drives())
            if (each.id == id) return each;
        return std::nullopt;
    }
    // Mounted external drives that no profile recognised.
    const std::vector<UsbDrive>& otherDrives() const { return otherDrives_.get(); }
    void setOtherDrives(std::vector<UsbDrive> drives) { otherDrives_.set(std::move(drives)); }
    // What was read from each connected drive, by drive key.
    const std::map<std::string, DeviceContents>& contents() const { return contents_.get(); }
    void setContents(std::map<std::string, DeviceContents> contents) { contents_.set(std::move(contents)); }
    // The records of the audio files on connected drives.
    const std::vector<SampleRecord>& samples() const { return samples_.get(); }
    void setSamples(std::vector<SampleRecord> samples) { samples_.set(std::move(samples)); }
    // Per sample, each device's settings of it (sample id, then device id).
    using Values = std::unordered_map<std::int64_t, std::unordered_map<std::string, SampleParameterValues>>;
    const Values& values() const { return values_.get(); }
    void setValues(Values values) { values_.set(std::move(values)); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"hasDevices", &hasDevices_}, {"drives", &drives_},   {"otherDrives", &otherDrives_},
                {"contents", &contents_},     {"samples", &samples_}, {"values", &values_}};
    }

private:
    Observed<bool> hasDevices_;
    Observed<std::vector<DeviceDrive>> drives_;
    Observed<std::vector<UsbDrive>> otherDrives_;
    Observed<std::map<std::string, DeviceContents>> contents_;
    Observed<std::vector<SampleRecord>> samples_;
    Observed<Values> values_;
};

}  // namespace velk
