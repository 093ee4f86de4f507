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
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"
#include "VelkCore/Features/Devices/Drives/DriveTasks.hpp"
#include "VelkCore/Features/Devices/Setup/DriveInitializer.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// A drive waiting for the user's confirmation that it be set up.
struct DriveSetUpRequest {
    UsbDrive drive;
    std::string device;
    DriveInitializer::Plan plan;
    std::string title;
    std::string message;
    bool operator==(const DriveSetUpRequest&) const = default;
};

// A send of samples to a drive being prepared in its sheet, as the sheet
// reads it until the devices state holds the full DeviceExportSession.
struct PendingDeviceExport {
    std::vector<std::int64_t> ids;
    std::string drive;
    bool operator==(const PendingDeviceExport&) const = default;
};

// Connected drives as the library sees them. Made with no drives; the
// devices coordination adds the registry, the drives and their contents.
class DevicesState {
public:
    // The sampler profiles known in this run.
    const DeviceRegistry& registry() const { return registry_.get(); }
    void setRegistry(DeviceRegistry registry) { registry_.set(std::move(registry)); }
    // The profiles, in registry order, that a connected drive carries; each
    // once, however many of its drives are connected.
    std::vector<DeviceProfile> connectedProfiles() const {
        std::vector<DeviceProfile> connected;
        const auto& present = drives();
        for (const auto& profile : registry().profiles)
            for (const auto& each : present)
                if (each.device.id == profile.id) {
                    connected.push_back(profile);
                    break;
                }
        return connected;
    }
    // The profiles that read cue points and so take joined files.
    std::vector<DeviceProfile> joinableProfiles() const { return registry().joinableProfiles(); }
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
            if (each.id() == id) return each;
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

    // ---- Confirmations and sheets shown over the main window --------------
    // The drive waiting for confirmation that its samples be normalised.
    const std::optional<DeviceDrive>& normalizeRequest() const { return normalizeRequest_.get(); }
    void setNormalizeRequest(std::optional<DeviceDrive> drive) { normalizeRequest_.set(std::move(drive)); }
    // A drive waiting for confirmation that it be set up.
    const std::optional<DriveSetUpRequest>& setUpRequest() const { return setUpRequest_.get(); }
    void setSetUpRequest(std::optional<DriveSetUpRequest> request) { setUpRequest_.set(std::move(request)); }
    // The send being prepared; none: no send sheet.
    const std::optional<PendingDeviceExport>& exportSession() const { return export_.get(); }
    void setExportSession(std::optional<PendingDeviceExport> session) { export_.set(std::move(session)); }
    // The collection being sent to a drive; none: no sheet.
    const std::optional<std::int64_t>& collectionID() const { return collectionID_.get(); }
    void setCollectionID(std::optional<std::int64_t> id) { collectionID_.set(id); }
    // The device chosen for that collection send; kept after the sheet
    // closes, until the next request.
    const std::optional<DeviceProfile>& collectionDevice() const { return collectionDevice_.get(); }
    void setCollectionDevice(std::optional<DeviceProfile> device) { collectionDevice_.set(std::move(device)); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"registry", &registry_},
                {"hasDevices", &hasDevices_},
                {"drives", &drives_},
                {"otherDrives", &otherDrives_},
                {"contents", &contents_},
                {"samples", &samples_},
                {"values", &values_},
                {"normalizeRequest", &normalizeRequest_},
                {"setUpRequest", &setUpRequest_},
                {"export", &export_},
                {"collectionID", &collectionID_},
                {"collectionDevice", &collectionDevice_}};
    }

private:
    Observed<DeviceRegistry> registry_{DeviceRegistry::builtInOnly()};
    Observed<bool> hasDevices_;
    Observed<std::vector<DeviceDrive>> drives_;
    Observed<std::vector<UsbDrive>> otherDrives_;
    Observed<std::map<std::string, DeviceContents>> contents_;
    Observed<std::vector<SampleRecord>> samples_;
    Observed<Values> values_;
    Observed<std::optional<DeviceDrive>> normalizeRequest_;
    Observed<std::optional<DriveSetUpRequest>> setUpRequest_;
    Observed<std::optional<PendingDeviceExport>> export_;
    Observed<std::optional<std::int64_t>> collectionID_;
    Observed<std::optional<DeviceProfile>> collectionDevice_;
};

}  // namespace velk
