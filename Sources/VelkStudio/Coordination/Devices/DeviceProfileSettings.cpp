/*
 * Builds the rows of the Devices settings afresh from the devices state on each call and turns the
 * buttons into calls on the drives, the preferences and the platform. No folder is remembered
 * here: folder() derives it from the stored preference every time, so both ways of changing it
 * store a string and then go through reload().
 */
#include "VelkStudio/Coordination/Devices/DeviceProfileSettings.hpp"

#include <algorithm>
#include <system_error>

#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"

namespace velk {

// The connected profiles are fetched once and matched by id, so a profile can show as connected
// without being owned, and the other way round.
std::vector<DeviceProfileSettings::OwnedRow> DeviceProfileSettings::ownedRows() const {
    const auto connected = devices_.connectedProfiles();
    std::vector<OwnedRow> rows;
    for (const auto& profile : devices_.settingsProfiles())
        rows.push_back({profile.id, profile.name, devices_.ownedIDs().contains(profile.id),
                        std::any_of(connected.begin(), connected.end(),
                                    [&](const DeviceProfile& each) { return each.id == profile.id; })});
    return rows;
}

std::vector<DeviceProfileSettings::ProfileRow> DeviceProfileSettings::profileRows() const {
    std::vector<ProfileRow> rows;
    for (const auto& profile : devices_.profiles())
        rows.push_back({profile.name, devices_.isCustom(profile) ? customOrigin : builtInOrigin});
    return rows;
}

std::vector<std::string> DeviceProfileSettings::problemLines() const {
    std::vector<std::string> lines;
    for (const auto& problem : devices_.profileProblems()) lines.push_back(problem.file + ": " + problem.message);
    return lines;
}

std::string DeviceProfileSettings::folderPath() const {
    return preferences_.string(DeviceProfileFolder::preferenceKey).value_or(std::string());
}

// A preference never stored and one stored as empty both lead to the standard folder.
std::filesystem::path DeviceProfileSettings::folder() const {
    const std::string path = folderPath();
    return path.empty() ? DeviceProfileFolder::standard() : std::filesystem::path(path);
}

void DeviceProfileSettings::setOwned(const std::string& id, bool owned) { drives_.setDeviceOwned(id, owned); }

void DeviceProfileSettings::reload() {
    // The registry must be read first, because the drive refresh matches against it.
    devices_.reloadProfiles();
    drives_.refreshUsbDrives(false);
}

void DeviceProfileSettings::chooseFolder() {
    const auto chosen = platform_.runFolderPanel(FolderPanel{"Choose", "", folder().string(), true});
    // A cancelled panel changes nothing and triggers no reload.
    if (!chosen) return;
    preferences_.set(DeviceProfileFolder::preferenceKey, *chosen);
    reload();
}

void DeviceProfileSettings::useStandardFolder() {
    preferences_.set(DeviceProfileFolder::preferenceKey, std::string());
    reload();
}

std::string DeviceProfileSettings::saveExample() {
    try {
        const auto written = DeviceProfileFolder::writeExample(folder());
        // Not reached when the write throws a DeviceSendError; its text then becomes the answer.
        platform_.showInFileViewer({written});
        return "Saved " + written.filename().string() + ". Edit it, then choose Reload.";
    } catch (const DeviceSendError& error) {
        return error.what();
    }
}

void DeviceProfileSettings::reveal() {
    std::error_code ignored;
    std::filesystem::create_directories(folder(), ignored);
    platform_.showFolders({folder()});
}

}  // namespace velk
