/*
 * Answers questions about the observed device state and makes the changes that need more than a
 * plain assignment. The lookups combine the registry's profiles, the connected drives and the
 * contents read from them, and return copies that a later assignment does not touch. Changes to
 * the job queue and the closed folders go through modify on the observed value, so observers hear
 * of them. The set-up request's texts depend on its plan alone and not on this state.
 */
#include "VelkCore/State/Devices/DevicesState.hpp"

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceOwnership.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

std::string DriveSetUpRequest::title() const {
    // Tested before the problem, so a plan with both counts as already set up; message tests in
    // the same order, which keeps the two texts in agreement.
    if (plan.isAlreadySetUp) return drive.name + " is already set up for " + device.shortName;
    if (plan.problem) return drive.name + " cannot be set up for " + device.shortName;
    return "Set up " + drive.name + " for " + device.name + "?";
}

std::string DriveSetUpRequest::message() const {
    if (plan.isAlreadySetUp) return "Nothing was changed.";
    if (plan.problem) return *plan.problem;
    // Has to come before the texts about files and folders, which would otherwise announce
    // something written to the card.
    if (plan.remembersOnly) {
        const bool kits = DeviceLayout(device).bankLayout().isVoiceFiles;
        return "Writes nothing to the card; remembered for " + device.shortName + " until " +
               std::string(ProductIdentity::name) + " quits, and recognized automatically after the first " +
               (kits ? "kit." : "reel.");
    }
    if (!plan.createFiles.empty())
        return "Creates one file on the drive: " + plan.createFiles.front() + ". Existing files are not touched.";
    // The count is widened to 64 bits to fit the %lld in both forms.
    return "Creates " + Plural::count(static_cast<std::int64_t>(plan.create.size()), "%lld empty folder",
                                      "%lld empty folders") +
           " on the drive: " + localizedList(plan.create) + ". Existing files are not touched.";
}

// Level matching is on until the user has stored a choice. The registry holds only the built-in
// profiles until one is assigned.
DevicesState::DevicesState(Preferences& preferences)
    : preferences_(preferences),
      ownedIDs_(DeviceOwnership::load(preferences)),
      deviceMatchLevels_(preferences.boolValue(matchLevelsKey).value_or(true)) {}

void DevicesState::reloadProfiles() {
    setRegistry(DeviceRegistry::load(DeviceProfileFolder::current(preferences_)));
}

std::vector<DeviceProfile> DevicesState::connectedProfiles() const {
    std::vector<DeviceProfile> connected;
    const auto& present = drives();
    // Profiles form the outer loop so that the result follows registry order rather than drive
    // order.
    for (const auto& profile : registry().profiles)
        for (const auto& each : present)
            if (each.device.id == profile.id) {
                connected.push_back(profile);
                // Leaves only the inner loop: two connected drives of one device add its profile
                // once.
                break;
            }
    return connected;
}

std::vector<DeviceProfile> DevicesState::setUpProfiles() const {
    std::vector<DeviceProfile> offered;
    for (const auto& profile : registry().profiles)
        if (profile.canSetUpDrive()) offered.push_back(profile);
    return offered;
}

std::vector<DeviceProfile> DevicesState::settingsProfiles() const {
    std::vector<DeviceProfile> withSettings;
    for (const auto& profile : registry().profiles)
        if (profile.supportsSampleParameters()) withSettings.push_back(profile);
    return withSettings;
}

std::vector<DeviceProfile> DevicesState::settingsDevices() const {
    std::set<std::string> connected;
    for (const auto& each : drives()) connected.insert(each.device.id);
    return DeviceOwnership::showingSettings(registry().profiles, ownedIDs(), connected);
}

// No result means not connected; otherwise the caller owns a copy.
std::optional<DeviceDrive> DevicesState::drive(const std::string& id) const {
    for (const auto& each : drives())
        if (each.id() == id) return each;
    return std::nullopt;
}

// No result means nothing is held for that drive, which differs from a drive that was read and
// found empty.
std::optional<DeviceContents> DevicesState::contents(const std::string& driveID) const {
    const auto& all = contents();
    const auto found = all.find(driveID);
    if (found == all.end()) return std::nullopt;
    return found->second;
}

std::vector<std::int64_t> DevicesState::sendItems() const {
    const auto& session = sendSession();
    return session ? session->items() : std::vector<std::int64_t>{};
}

std::map<std::int64_t, std::int64_t> DevicesState::sendChannels() const {
    const auto& session = sendSession();
    return session ? session->channels() : std::map<std::int64_t, std::int64_t>{};
}

// The choice is written to the preferences even when it equals the current one, while observers
// hear only of a difference.
void DevicesState::setDeviceMatchLevels(bool match) {
    deviceMatchLevels_.set(match);
    preferences_.set(matchLevelsKey, match);
}

// The queue is changed in place and its answer handed back, so observers are notified whatever the
// admission says.
DriveTasks::Admission DevicesState::requestDriveJob(DriveJob job) {
    return driveTasks_.modify([&](DriveTasks& tasks) { return tasks.request(std::move(job)); });
}

// Whether the drive is connected is taken from the caller; it is not checked against drives here.
DriveTasks::Finished DevicesState::finishDriveJob(std::int64_t ticket, const std::string& driveID,
                                                  bool driveIsConnected) {
    return driveTasks_.modify(
        [&](DriveTasks& tasks) { return tasks.finish(ticket, driveID, driveIsConnected); });
}

// Only closed folders are stored, so opening one means erasing its key. Closing a closed folder or
// opening an open one leaves the set as it was, yet still notifies.
void DevicesState::setPoolFolderClosed(const std::string& key, bool closed) {
    closedPoolFolders_.modify([&](std::set<std::string>& keys) {
        if (closed)
            keys.insert(key);
        else
            keys.erase(key);
    });
}

// The pointers refer to this object's own members and are valid only as long as it lives. A new
// observed member needs a row here to be included.
std::vector<std::pair<std::string_view, const ObservedBase*>> DevicesState::observables() const {
    return {{"registry", &registry_},
            {"ownedIDs", &ownedIDs_},
            {"drives", &drives_},
            {"otherDrives", &otherDrives_},
            {"contents", &contents_},
            {"samples", &samples_},
            {"setUpRequest", &setUpRequest_},
            {"normalizeRequest", &normalizeRequest_},
            {"send", &send_},
            {"collectionID", &collectionID_},
            {"collectionDevice", &collectionDevice_},
            {"deviceMatchLevels", &deviceMatchLevels_},
            {"driveTasks", &driveTasks_},
            {"renamingUsb", &renamingUsb_},
            {"closedPoolFolders", &closedPoolFolders_},
            {"values", &values_}};
}

}  // namespace velk
