#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"
#include "VelkCore/Model/Records/UsbSelection.hpp"
#include "VelkStudio/Composition/Devices/DeviceSidebarItems.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"

namespace velk {

class DeviceLayout;

// Everything the drives section is made from; the section holds no copy.
struct DeviceSidebarInputs {
    const std::vector<DeviceDrive>& drives;
    const std::vector<UsbDrive>& otherDrives;
    const std::map<std::string, DeviceContents>& contents;
    const SidebarNestingState& nesting;
    const std::optional<UsbRename>& renaming;
    const std::vector<DeviceProfile>& setUpProfiles;
};

// The drives section of the sidebar as values: its rows, each row's menu and
// the rows a library drive selection opens. The rows stand in the drives
// section of `sidebarRows`; the sidebar list draws them.
namespace DeviceSidebarRows {

// Points per outline step of bank and Pool folder rows.
inline constexpr int indentStep = 18;

// Every recognised drive (with its rows while open), then the other drives.
std::vector<SidebarRow> rows(const DeviceSidebarInputs& inputs);
// The rows under an open drive row: the format note, the sets with their
// banks or Pool folders, then the drive's own Pool.
void addContents(std::vector<SidebarRow>& rows, const DeviceDrive& drive, const DeviceSidebarInputs& inputs);
// The Pool rows: the Pool row itself when `showsRootRow`, then the visible
// folders, depth first, a closed folder hiding all below it.
void addPoolRows(std::vector<SidebarRow>& rows, const DeviceDrive& drive, const DeviceLayout& layout,
                 const std::vector<DevicePoolFolder>& folders, const std::optional<std::string>& set,
                 bool showsRootRow, const SidebarNestingState& nesting);

// The menu of a row; empty for a row without one.
std::vector<DeviceMenuItem> menu(const SidebarRow& row, const DeviceSidebarInputs& inputs);

// The keys of the rows that lead to a drive selection, in opening order:
// the drive, then a bank's set, or a Pool folder's set and the folders above
// it (never the folder itself). None without a selection.
std::vector<std::string> revealKeys(const std::optional<UsbSelection>& selection);

// The report of a set name typed in place of `renaming` on a card: the
// device's rules, and no name of another set of that card.
DeviceNameReport renameReport(const DeviceLayout& layout, const DeviceContents& contents,
                              const std::string& renaming, const std::string& typed);

// "&" doubled, so a menu shows it instead of taking a shortcut from it.
std::string menuTitle(const std::string& text);

}  // namespace DeviceSidebarRows

}  // namespace velk
