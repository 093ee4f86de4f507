#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkStudio/Composition/Devices/DeviceSidebarItems.hpp"
#include "VelkStudio/Composition/Devices/DeviceSendRequest.hpp"

namespace velk {

class AppModel;
class DevicesState;

// What the drives section's menus reach of the model: the card edits, the
// sends, set-up and eject, the sidebar's choice, the file manager and the
// devices state. The model's own is `modelDeviceSidebarCalls`; tests give
// one that records.
class DeviceSidebarCalls {
public:
    virtual ~DeviceSidebarCalls() = default;

    virtual DevicesState& devices() = 0;
    virtual std::vector<std::int64_t> actionTargets() const = 0;

    virtual void newSet(const std::string& drive) = 0;
    virtual void renameSet(const std::string& drive, const std::string& from, const std::string& to) = 0;
    virtual void trashSet(const std::string& drive, const std::string& name) = 0;
    virtual void newBank(const std::string& drive, const std::optional<std::string>& set) = 0;
    virtual void duplicateBank(const std::string& drive, const std::optional<std::string>& set,
                               std::int64_t number) = 0;
    virtual void trashBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number) = 0;
    virtual void trashPoolFolder(const std::string& drive, const std::vector<std::string>& path,
                                 const std::optional<std::string>& set) = 0;
    virtual void openDeviceSend(const DeviceSendRequest& request) = 0;
    virtual void requestSetUp(const UsbDrive& drive, const DeviceProfile& device) = 0;
    virtual void ejectUsb(const UsbDrive& drive) = 0;
    virtual void selectSidebar(const SidebarSelection& selection) = 0;
    virtual void showFolders(const std::vector<std::filesystem::path>& folders) = 0;
};

std::unique_ptr<DeviceSidebarCalls> modelDeviceSidebarCalls(AppModel& model);

namespace DeviceSidebarActions {

// Does what a chosen menu item says, once; an item of a drive no longer
// connected does nothing.
void perform(const DeviceMenuItem& item, DeviceSidebarCalls& calls);

// The folder "Show in File Manager" opens for an item: the first of the
// place's folders that is a folder on the card (checked without following a
// link, so nothing on a card is opened with its own handler), else none.
std::optional<std::filesystem::path> folderToShow(const DeviceMenuItem& item, const DevicesState& devices);

// The set-rename field's ends: the marker goes first, so the row leaves its
// rename mode before the card changes.
void commitSetRename(DeviceSidebarCalls& calls, const std::string& drive, const std::string& from,
                     const std::string& to);
void cancelRename(DeviceSidebarCalls& calls);

}  // namespace DeviceSidebarActions

}  // namespace velk
