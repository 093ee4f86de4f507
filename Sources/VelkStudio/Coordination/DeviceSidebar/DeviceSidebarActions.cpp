/*
 * Turns a chosen item of the drives section's menu into calls on the model. An item names a drive,
 * an action and perhaps an area of that drive; the action picks the call, and the area supplies
 * the set, bank or pool folder it works on. Drives are looked up by id in the devices state when
 * the item is carried out, so one unplugged since the menu opened is simply not found. Showing a
 * folder goes through a list of candidate places, and renames begin and end by setting and
 * clearing a marker in the devices state.
 */
#include "VelkStudio/Coordination/DeviceSidebar/DeviceSidebarCalls.hpp"

#include <sys/stat.h>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Text/Joined.hpp"

namespace velk {

namespace {

namespace fs = std::filesystem;

// A real folder, not a link to one nor a file.
bool isPlainCardFolder(const std::optional<fs::path>& path) {
    // The order of the checks matters: the path is read only if there is one, and the mode only
    // once lstat has succeeded. As lstat describes a link itself and not its target, a link to a
    // folder fails the last test. A missing path counts as no folder.
    struct stat facts {};
    return path && ::lstat(path->c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// Looks only among the drives that match no device, and returns a copy that does not depend on the
// state's list.
std::optional<UsbDrive> unrecognisedDriveIn(const DevicesState& devices, const std::string& id) {
    for (const UsbDrive& drive : devices.otherDrives())
        if (drive.id() == id) return drive;
    return std::nullopt;
}

// Finds a drive whether or not it is recognised as a device's, for the actions that need nothing
// but the drive itself: eject and set-up.
std::optional<UsbDrive> connectedDriveIn(const DevicesState& devices, const std::string& id) {
    if (const auto drive = devices.drive(id)) return drive->drive;
    return unrecognisedDriveIn(devices, id);
}

// Drive, pool flag and ids are copied from every item; the area then narrows the request down to a
// set, a bank or a pool folder. Fields the area says nothing about keep their defaults.
DeviceSendRequest sendRequestOf(const DeviceMenuItem& item, std::vector<std::int64_t> ids) {
    DeviceSendRequest request;
    request.ids = std::move(ids);
    request.drive = item.drive;
    request.pool = item.pool;
    // An item without an area stands for the drive as a whole, and visiting the empty optional
    // below would be undefined.
    if (!item.area) return request;
    std::visit(
            [&](const auto& area) {
                using Area = std::decay_t<decltype(area)>;
                if constexpr (std::is_same_v<Area, UsbSelection::Set>) {
                    request.set = area.name;
                } else if constexpr (std::is_same_v<Area, UsbSelection::Bank>) {
                    request.set = area.set;
                    request.bank = area.number;
                } else if constexpr (std::is_same_v<Area, UsbSelection::PoolFolder>) {
                    // The request takes the folder as one text, so the names are joined with
                    // slashes: Drums and Kicks become Drums/Kicks. A plain Pool area matches no
                    // branch and adds nothing.
                    request.poolFolder = joined(area.path, "/");
                } else if constexpr (std::is_same_v<Area, UsbSelection::SetPoolFolder>) {
                    request.set = area.set;
                    request.poolFolder = joined(area.path, "/");
                }
            },
            *item.area);
    return request;
}

}  // namespace

// Collects candidates from the most specific place to the drive's root and returns the first that
// is a real folder. For a bank whose folder is gone, the root is shown instead.
std::optional<fs::path> DeviceSidebarActions::folderToShow(const DeviceMenuItem& item, const DevicesState& devices) {
    const std::optional<DeviceDrive> drive = devices.drive(item.drive);
    // A drive of no known device has no layout to look places up in, so its top folder is the only
    // one tried, whatever the item's area.
    if (!drive) {
        const auto other = unrecognisedDriveIn(devices, item.drive);
        if (other && isPlainCardFolder(other->url)) return other->url;
        return std::nullopt;
    }
    const fs::path& volume = drive->url();
    if (!item.area) return isPlainCardFolder(volume) ? std::optional<fs::path>(volume) : std::nullopt;
    const DeviceStick stick(drive->device.layout());
    SystemCardLister live;
    // One lister serves all the lookups below. It is built on the live one, which is declared
    // first and so is destroyed after it.
    CachedCardLister lister(live);
    std::vector<std::optional<fs::path>> candidates;
    std::visit(
            [&](const auto& area) {
                using Area = std::decay_t<decltype(area)>;
                // A set area without a name adds no candidate, which leaves the root.
                if constexpr (std::is_same_v<Area, UsbSelection::Set>) {
                    // A set's own Pool first where each set keeps one; the
                    // drive-wide Pool is no place of the set's.
                    if (area.name) {
                        if (stick.layout().poolLayout().poolIsPerSet)
                            candidates.push_back(stick.poolURL(volume, area.name, lister));
                        candidates.push_back(stick.setURL(*area.name, volume, lister));
                    }
                } else if constexpr (std::is_same_v<Area, UsbSelection::Bank>) {
                    candidates.push_back(stick.bankURL(area.set, area.number, volume, lister));
                } else if constexpr (std::is_same_v<Area, UsbSelection::Pool>) {
                    candidates.push_back(stick.poolURL(volume, std::nullopt, lister));
                } else {
                    // The two pool folder kinds share this branch. Only the one inside a set has a
                    // set member, so the read must sit behind a compile-time test or the other
                    // kind would not compile.
                    std::optional<std::string> set;
                    if constexpr (std::is_same_v<Area, UsbSelection::SetPoolFolder>) set = area.set;
                    // Without a Pool folder the names are appended to the root instead. If the
                    // full path does not exist, its parent folders are not tried; the next
                    // candidate is the root.
                    fs::path folder = stick.poolURL(volume, set, lister).value_or(stick.rootURL(volume));
                    for (const std::string& name : area.path) folder /= name;
                    candidates.push_back(folder);
                }
            },
            *item.area);
    candidates.push_back(stick.rootURL(volume));
    for (const auto& candidate : candidates)
        if (isPlainCardFolder(candidate)) return candidate;
    return std::nullopt;
}

// Works in two stages. The first switch handles the actions that can do without a recognised drive
// and returns; the rest go on to the second, which needs one.
void DeviceSidebarActions::perform(const DeviceMenuItem& item, DeviceSidebarCalls& calls) {
    DevicesState& devices = calls.devices();
    const std::optional<DeviceDrive> drive = devices.drive(item.drive);
    // Both pointers lead into the item itself and are null when its area is missing or of another
    // kind. The item must therefore stay alive until the calls made here have returned.
    const auto* set = item.area ? std::get_if<UsbSelection::Set>(&*item.area) : nullptr;
    const auto* bank = item.area ? std::get_if<UsbSelection::Bank>(&*item.area) : nullptr;
    switch (item.action) {
    case DeviceMenuItem::Action::divider:
    case DeviceMenuItem::Action::setUp: return;
    case DeviceMenuItem::Action::setUpWith: {
        const auto target = connectedDriveIn(devices, item.drive);
        // Nothing is requested if the drive is gone or the profile id is no longer among those
        // offered.
        for (const DeviceProfile& profile : devices.setUpProfiles())
            if (target && profile.id == item.profileID) calls.requestSetUp(*target, profile);
        return;
    }
    case DeviceMenuItem::Action::showInFileManager:
        if (const auto folder = folderToShow(item, devices)) calls.showFolders({*folder});
        return;
    case DeviceMenuItem::Action::eject:
        if (const auto target = connectedDriveIn(devices, item.drive)) calls.ejectUsb(*target);
        return;
    default: break;
    }
    // Stops unrecognised drives as well as unplugged ones: the actions below change or fill a
    // device's card.
    if (!drive) return;
    switch (item.action) {
    case DeviceMenuItem::Action::newSet: calls.newSet(item.drive); break;
    case DeviceMenuItem::Action::sendHere: calls.openDeviceSend(sendRequestOf(item, calls.actionTargets())); break;
    case DeviceMenuItem::Action::normalize: devices.setNormalizeRequest(*drive); break;
    case DeviceMenuItem::Action::newBank:
        // The name may be empty here and is passed on as it is, whereas renaming and trashing a
        // set require one.
        if (set) calls.newBank(item.drive, set->name);
        break;
    case DeviceMenuItem::Action::renameSet:
        if (set && set->name) devices.setRenamingUsb(UsbRename{UsbRename::Set{item.drive, *set->name}});
        break;
    case DeviceMenuItem::Action::trashSet:
        if (set && set->name) calls.trashSet(item.drive, *set->name);
        break;
    case DeviceMenuItem::Action::renameBank:
        if (!bank) break;
        // The bank is chosen first: its card in the set view takes the name.
        calls.selectSidebar(SidebarSelection{UsbSelection{item.drive, *bank}});
        devices.setRenamingUsb(UsbRename{UsbRename::Bank{item.drive, bank->set, bank->number}});
        break;
    case DeviceMenuItem::Action::duplicateBank:
        if (bank) calls.duplicateBank(item.drive, bank->set, bank->number);
        break;
    case DeviceMenuItem::Action::trashBank:
        if (bank) calls.trashBank(item.drive, bank->set, bank->number);
        break;
    case DeviceMenuItem::Action::trashPoolFolder:
        if (!item.area) break;
        // Both kinds end in the same call; an empty set tells the drive-wide Pool from a set's
        // own.
        if (const auto* folder = std::get_if<UsbSelection::PoolFolder>(&*item.area))
            calls.trashPoolFolder(item.drive, folder->path, std::nullopt);
        else if (const auto* inSet = std::get_if<UsbSelection::SetPoolFolder>(&*item.area))
            calls.trashPoolFolder(item.drive, inSet->path, inSet->set);
        break;
    default: break;
    }
}

// The strings are read again after the marker is cleared, so they must not be references into the
// marker. Equal names are not filtered out here.
void DeviceSidebarActions::commitSetRename(DeviceSidebarCalls& calls, const std::string& drive,
                                           const std::string& from, const std::string& to) {
    calls.devices().setRenamingUsb(std::nullopt);
    calls.renameSet(drive, from, to);
}

// Set and bank renames share the one marker, so this ends either kind. The card is not touched.
void DeviceSidebarActions::cancelRename(DeviceSidebarCalls& calls) { calls.devices().setRenamingUsb(std::nullopt); }

}  // namespace velk
