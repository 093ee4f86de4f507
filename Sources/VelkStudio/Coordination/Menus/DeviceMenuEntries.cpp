/*
 * Fills the File menu's device section: copying samples out, sending them to a connected device,
 * setting up a drive and showing files in the file manager. readDeviceMenuFacts copies profiles
 * and drives into DeviceMenuFacts, and sendItems and setUpItems turn those into menu items whose
 * argument carries the ids. When an item is chosen, its perform callback receives that argument
 * and looks up the current selection, drives and profiles in the model, because the facts may have
 * aged since the menu was built.
 */
#include "VelkStudio/Coordination/Menus/DeviceMenuEntries.hpp"

#include <filesystem>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Window/MenuFacts.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/Menus/MenuConditions.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"

namespace velk {

namespace {

using namespace MenuKeys;

const DeviceMenuFacts& devices(const MenuFacts& facts) { return facts.get<DeviceMenuFacts>(); }
using menus::open;
// Looks at the ids acted on, not at the records known for them, so an id without a record still
// counts as a target.
bool targets(const MenuFacts& facts) { return !facts.get<SelectionMenuFacts>().targets.empty(); }

// Shared by the send items, the drive submenus and the profiles inside them; the caller adds the
// argument, kind or child items afterwards.
MenuItem action(std::string title, std::string command, bool enabled) {
    MenuItem item;
    item.title = std::move(title);
    item.command = std::move(command);
    item.enabled = enabled;
    return item;
}

// One "Send to …" per connected device profile.
std::vector<MenuItem> sendItems(const MenuFacts& facts) {
    std::vector<MenuItem> items;
    for (const auto& profile : devices(facts).connectedProfiles) {
        // The command repeats the id of the entry registered below, and the argument is what that
        // entry's perform receives. With two connected profiles the menu gets two items, differing
        // in title and argument; with none the list is empty.
        auto item = action("Send to " + profile.name + "…", "sendToDevice", targets(facts) && open(facts));
        item.argument = profile.id;
        items.push_back(std::move(item));
    }
    return items;
}

// A submenu per drive not set up yet, offering every profile.
std::vector<MenuItem> setUpItems(const MenuFacts& facts) {
    std::vector<MenuItem> drives;
    for (const auto& drive : devices(facts).otherDrives) {
        // The drive row just opens its children, so its command is empty; each profile below it
        // carries the command.
        MenuItem submenu = action(drive.name, {}, open(facts));
        submenu.kind = MenuItem::Kind::submenu;
        for (const auto& profile : devices(facts).setUpProfiles) {
            auto item = action(profile.name, "setUpDrive", open(facts));
            // Two ids have to travel in one string, so a unit separator joins them: drive "d1" and
            // profile "p2" become "d1", the byte 0x1F, then "p2". deviceMenuSetUpDrive splits at
            // the first separator, so a drive id must not contain that byte.
            item.argument = drive.id + '\x1F' + profile.id;
            submenu.items.push_back(std::move(item));
        }
        drives.push_back(std::move(submenu));
    }
    return drives;
}

void readDeviceMenuFacts(MenuFacts& facts, AppModel& model) {
    const DevicesState& state = area<DevicesState>(model);
    auto& inputs = facts.edit<DeviceMenuFacts>();
    // Cleared before filling, because the lists are appended to and the early return below skips
    // the last one. Without this, repeated readings would pile up duplicates and keep old profiles
    // after the last drive is gone.
    inputs = {};
    // Send items show the short name, while the set-up list further down takes the full name.
    for (const DeviceProfile& profile : state.connectedProfiles())
        inputs.connectedProfiles.push_back({profile.id, profile.shortName});
    for (const UsbDrive& drive : state.otherDrives()) inputs.otherDrives.push_back({drive.id(), drive.name});
    // Offered only for a drive not set up yet; checking every profile for
    // what it can set up is the costly part of these facts.
    if (inputs.otherDrives.empty()) return;
    for (const DeviceProfile& profile : state.setUpProfiles())
        inputs.setUpProfiles.push_back({profile.id, profile.name});
}

// The selection's samples, sent with the profile the item names.
void deviceMenuSendSelection(AppModel& model, const std::string& profileID) {
    DeviceSendRequest request;
    // Taken from the selection at the moment of choice; the argument names the device alone.
    request.ids = area<SelectionState>(model).actionTargets();
    request.device = profileID;
    area<DeviceSendsCoordinator>(model).openDeviceSend(request);
}

// "drive id<US>profile id": a drive not set up yet and what to set it up for.
void deviceMenuSetUpDrive(AppModel& model, const std::string& argument) {
    const auto separator = argument.find('\x1F');
    // An argument without a separator can't name both a drive and a profile, so nothing is done.
    if (separator == std::string::npos) return;
    const std::string driveID = argument.substr(0, separator);
    const std::string profileID = argument.substr(separator + 1);
    const DevicesState& state = area<DevicesState>(model);
    // The ids are matched against the drives and profiles known now. A drive unplugged while the
    // menu was open matches nothing, and the command ends without a request.
    for (const UsbDrive& drive : state.otherDrives()) {
        if (drive.id() != driveID) continue;
        for (const DeviceProfile& profile : state.setUpProfiles())
            if (profile.id == profileID) {
                // requestSetUp gets the live drive and profile objects, not the id and name pairs
                // from the facts. The return ends both loops, so one choice makes at most one
                // request.
                area<DeviceSendsCoordinator>(model).requestSetUp(drive, profile);
                return;
            }
    }
}

// The export sheet over the selection's samples, as the right-click menu's Copy To… opens it.
void deviceMenuCopySelection(AppModel& model, const std::string&) {
    const auto ids = area<SelectionState>(model).actionTargets();
    // The selection may have emptied since the item was enabled; no sheet opens over nothing.
    if (ids.empty()) return;
    area<SamplePackCoordinator>(model).showExportSheet(ids);
}

// The selection's known files, selected in the desktop's file manager.
void deviceMenuRevealSelection(AppModel& model, const std::string&) {
    const SampleTable& table = area<LibraryDataCoordinator>(model).sampleByID();
    std::vector<std::filesystem::path> files;
    // An id the library table doesn't know gives a null record and is skipped, so the list can be
    // shorter than the selection.
    for (const std::int64_t id : area<SelectionState>(model).actionTargets())
        if (const SampleRecord* record = table[id]) files.push_back(record->url());
    area<SampleMenuCoordinator>(model).revealInFileManager(files);
}

void registerDeviceMenus() {
    MenuRegistry::addFactsReader(readDeviceMenuFacts);
    MenuRegistry::add({.id = "copyTo", .menu = "File", .group = 300, .order = 10, .title = "Copy To…",
                       .key = cmd("E"),
                       .enabled = [](const MenuFacts& facts) { return targets(facts) && open(facts); },
                       .perform = deviceMenuCopySelection});
    // There is no fixed title, as sendItems supplies the rows from the current facts.
    MenuRegistry::add({.id = "sendToDevice", .menu = "File", .group = 300, .order = 20, .items = sendItems,
                       .perform = deviceMenuSendSelection});
    // Needs a drive, a profile to set it up for and the open condition. Since the facts leave the
    // profiles empty when there is no drive, a missing drive fails both of the first two tests.
    MenuRegistry::add({.id = "setUpDriveMenu", .menu = "File", .group = 300, .order = 30,
                       .kind = MenuItem::Kind::submenu, .title = "Set Up Drive",
                       .enabled = [](const MenuFacts& facts) {
                           return !devices(facts).otherDrives.empty() && !devices(facts).setUpProfiles.empty() &&
                                  open(facts);
                       },
                       .groupsOnly = true});
    // The parent is the id of the submenu entry above, and this entry's own id is the command that
    // setUpItems writes into each profile row. Renaming either one means changing both places.
    MenuRegistry::add({.id = "setUpDrive", .menu = "File", .parent = "setUpDriveMenu", .items = setUpItems,
                       .perform = deviceMenuSetUpDrive});
    // Needs targets but not the open condition that Copy To and the send items also ask for.
    MenuRegistry::add({.id = "showInFileManager", .menu = "File", .group = 300, .order = 40,
                       .title = "Show in File Manager", .key = menuKey("R", true, false, true), .enabled = targets,
                       .perform = deviceMenuRevealSelection});
}

}  // namespace

VELK_MENU_ENTRIES(registerDeviceMenus);

}  // namespace velk
