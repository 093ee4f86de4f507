#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"
#include "VelkCore/Features/Devices/Drives/DriveTasks.hpp"
#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"
#include "VelkCore/Features/Devices/Setup/DriveInitializer.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Records/UsbSelection.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class Preferences;

// A drive waiting for the user's confirmation that it be set up for a device.
struct DriveSetUpRequest {
    UsbDrive drive;
    DeviceProfile device;
    DriveInitializer::Plan plan;

    bool operator==(const DriveSetUpRequest&) const = default;

    // The alert's title and message, worked out from the plan.
    std::string title() const;
    std::string message() const;
};

// Everything the application knows of samplers and their drives at one
// moment. It talks to no drive and writes no file, except the two settings
// it reads: the owned devices (saved by the devices coordination) and the
// level-matching choice (written here on every assignment). Main queue only.
// A whole assignment notifies only when the value differs; a change in place
// always notifies.
class DevicesState {
public:
    static constexpr std::string_view matchLevelsKey = "squid.matchLevels";

    explicit DevicesState(Preferences& preferences);
    DevicesState(const DevicesState&) = delete;
    DevicesState& operator=(const DevicesState&) = delete;

    using Values = std::unordered_map<std::int64_t, std::unordered_map<std::string, SampleParameterValues>>;

    // ---- Profiles ------------------------------------------------------------
    // The sampler profiles known in this run (built-in only until the library opens).
    const DeviceRegistry& registry() const { return registry_.get(); }
    void setRegistry(DeviceRegistry registry) { registry_.set(std::move(registry)); }
    DeviceRegistry currentRegistry() const { return registry(); }
    const std::vector<DeviceProfile>& profiles() const { return registry().profiles; }
    const std::vector<DeviceRegistry::Problem>& profileProblems() const { return registry().problems; }
    bool isCustom(const DeviceProfile& profile) const { return registry().isCustom(profile); }
    // Loads the profile folder the settings name again and assigns it.
    void reloadProfiles();
    // The profiles, in registry order, that a connected drive carries; each
    // once, however many of its drives are connected.
    std::vector<DeviceProfile> connectedProfiles() const;
    // The profiles that read cue points and so take joined files.
    std::vector<DeviceProfile> joinableProfiles() const { return registry().joinableProfiles(); }
    // What a blank or foreign drive can be set up for, in registry order.
    std::vector<DeviceProfile> setUpProfiles() const;
    // The profiles with per-sample settings.
    std::vector<DeviceProfile> settingsProfiles() const;
    // Those of them owned or connected now: the inspector shows their settings.
    std::vector<DeviceProfile> settingsDevices() const;

    // ---- Owned devices -------------------------------------------------------
    const std::set<std::string>& ownedIDs() const { return ownedIDs_.get(); }
    void setOwnedIDs(std::set<std::string> ids) { ownedIDs_.set(std::move(ids)); }

    // ---- Drives and what is on them -----------------------------------------
    // A connected drive is recognised as a device.
    bool hasDevices() const { return !drives().empty(); }
    // The connected drives a profile recognised, in matching order.
    const std::vector<DeviceDrive>& drives() const { return drives_.get(); }
    void setDrives(std::vector<DeviceDrive> drives) { drives_.set(std::move(drives)); }
    // The first connected drive with that key (cloned cards share one); none
    // when it is not connected.
    std::optional<DeviceDrive> drive(const std::string& id) const;
    // Mounted external drives that no profile recognised.
    const std::vector<UsbDrive>& otherDrives() const { return otherDrives_.get(); }
    void setOtherDrives(std::vector<UsbDrive> drives) { otherDrives_.set(std::move(drives)); }
    // What was read from each connected drive, by drive key.
    const std::map<std::string, DeviceContents>& contents() const { return contents_.get(); }
    void setContents(std::map<std::string, DeviceContents> contents) { contents_.set(std::move(contents)); }
    std::optional<DeviceContents> contents(const std::string& driveID) const;
    // The records of the audio files on connected drives.
    const std::vector<SampleRecord>& samples() const { return samples_.get(); }
    void setSamples(std::vector<SampleRecord> samples) { samples_.set(std::move(samples)); }
    // Per sample, each device's settings of it (sample id, then device id).
    const Values& values() const { return values_.get(); }
    void setValues(Values values) { values_.set(std::move(values)); }
    template <class F>
    void changeValues(F&& change) {
        values_.modify(std::forward<F>(change));
    }

    // ---- Confirmations and sheets shown over the main window --------------
    // A drive waiting for confirmation that it be set up.
    const std::optional<DriveSetUpRequest>& setUpRequest() const { return setUpRequest_.get(); }
    void setSetUpRequest(std::optional<DriveSetUpRequest> request) { setUpRequest_.set(std::move(request)); }
    // The drive waiting for confirmation that its samples be normalised.
    const std::optional<DeviceDrive>& normalizeRequest() const { return normalizeRequest_.get(); }
    void setNormalizeRequest(std::optional<DeviceDrive> drive) { normalizeRequest_.set(std::move(drive)); }
    // The send being prepared; none: no send sheet.
    const std::optional<DeviceSendSession>& sendSession() const { return send_.get(); }
    void setSendSession(std::optional<DeviceSendSession> session) { send_.set(std::move(session)); }
    // An edit of the send in place (the sheet's item list); nothing without one.
    template <class F>
    void editSend(F&& change) {
        send_.modify([&](std::optional<DeviceSendSession>& session) {
            if (session) change(*session);
        });
    }
    std::vector<std::int64_t> sendItems() const;
    std::map<std::int64_t, std::int64_t> sendChannels() const;
    // The collection being sent to a drive; none: no sheet.
    const std::optional<std::int64_t>& collectionID() const { return collectionID_.get(); }
    void setCollectionID(std::optional<std::int64_t> id) { collectionID_.set(id); }
    // The device chosen for that collection send; kept after the sheet
    // closes, until the next request.
    const std::optional<DeviceProfile>& collectionDevice() const { return collectionDevice_.get(); }
    void setCollectionDevice(std::optional<DeviceProfile> device) { collectionDevice_.set(std::move(device)); }

    // ---- Sends, jobs and edits ------------------------------------------------
    // Whether samples sent are first brought to one level; every assignment is saved.
    bool deviceMatchLevels() const { return deviceMatchLevels_.get(); }
    void setDeviceMatchLevels(bool match);
    // The per-drive job queue; changed only through the two calls below.
    const DriveTasks& driveTasks() const { return driveTasks_.get(); }
    DriveTasks::Admission requestDriveJob(DriveJob job);
    DriveTasks::Finished finishDriveJob(std::int64_t ticket, const std::string& driveID, bool driveIsConnected);
    // The set or bank whose name is being edited in place.
    const std::optional<UsbRename>& renamingUsb() const { return renamingUsb_.get(); }
    void setRenamingUsb(std::optional<UsbRename> rename) { renamingUsb_.set(std::move(rename)); }
    // Pool folders the user closed in the outline; every folder starts open.
    const std::set<std::string>& closedPoolFolders() const { return closedPoolFolders_.get(); }
    void setClosedPoolFolders(std::set<std::string> keys) { closedPoolFolders_.set(std::move(keys)); }
    void setPoolFolderClosed(const std::string& key, bool closed);

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const;

private:
    Preferences& preferences_;
    Observed<DeviceRegistry> registry_{DeviceRegistry::builtInOnly()};
    Observed<std::set<std::string>> ownedIDs_;
    Observed<std::vector<DeviceDrive>> drives_;
    Observed<std::vector<UsbDrive>> otherDrives_;
    Observed<std::map<std::string, DeviceContents>> contents_;
    Observed<std::vector<SampleRecord>> samples_;
    Observed<std::optional<DriveSetUpRequest>> setUpRequest_;
    Observed<std::optional<DeviceDrive>> normalizeRequest_;
    Observed<std::optional<DeviceSendSession>> send_;
    Observed<std::optional<std::int64_t>> collectionID_;
    Observed<std::optional<DeviceProfile>> collectionDevice_;
    Observed<bool> deviceMatchLevels_;
    Observed<DriveTasks> driveTasks_;
    Observed<std::optional<UsbRename>> renamingUsb_;
    Observed<std::set<std::string>> closedPoolFolders_;
    Observed<Values> values_;
};

}  // namespace velk
