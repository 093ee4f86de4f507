#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"

namespace velk {

class AppPlatform;
class DevicesCoordinator;
class DevicesState;
class Preferences;

// What the Devices settings show and do: the devices the user owns, the
// profiles known, the folder custom profiles are read from and its problems.
// Profiles are never edited here; the folder is pointed at, an example file
// is written into it and the registry is reloaded.
class DeviceProfileSettings {
public:
    DeviceProfileSettings(DevicesState& devices, DevicesCoordinator& drives, Preferences& preferences,
                          AppPlatform& platform)
        : devices_(devices), drives_(drives), preferences_(preferences), platform_(platform) {}

    // ---- What is shown -------------------------------------------------------
    struct OwnedRow {
        std::string id;
        std::string name;
        bool owned = false;
        bool connected = false;
        bool operator==(const OwnedRow&) const = default;
    };
    // The profiles with per-sample settings, in registry order.
    std::vector<OwnedRow> ownedRows() const;
    struct ProfileRow {
        std::string name;
        std::string origin;  // "Built in" or "Your own"
        bool operator==(const ProfileRow&) const = default;
    };
    std::vector<ProfileRow> profileRows() const;
    // "bad.json: why", one per custom file that could not be used.
    std::vector<std::string> problemLines() const;
    // The setting; empty means the standard folder.
    std::string folderPath() const;
    std::filesystem::path folder() const;
    bool showsUseStandardFolder() const { return !folderPath().empty(); }

    // ---- What the buttons do ---------------------------------------------------
    void setOwned(const std::string& id, bool owned);
    // The registry read again, then the drives matched against it.
    void reload();
    // A folder panel opening in the folder; a chosen folder is kept and read.
    void chooseFolder();
    void useStandardFolder();
    // The sentence to show: the saved file (then shown in the file viewer),
    // or why nothing was written.
    std::string saveExample();
    // The folder made (a failure ignored), then opened.
    void reveal();

    static constexpr const char* ownedHeader = "Devices you own";
    static constexpr const char* ownedCaption =
            "Show per-sample settings in the inspector even when the drive is not connected.";
    static constexpr const char* connectedNote = "Connected";
    static constexpr const char* addingHeader = "Adding devices";
    static constexpr const char* addingCaption =
            "Add custom devices as .json files in the folder below, then click Reload.";
    static constexpr const char* builtInOrigin = "Built in";
    static constexpr const char* customOrigin = "Your own";

private:
    DevicesState& devices_;
    DevicesCoordinator& drives_;
    Preferences& preferences_;
    AppPlatform& platform_;
};

}  // namespace velk
