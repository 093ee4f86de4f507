/*
 * Builds the sidebar rows for connected drives, the context menu of a row, and the keys that must
 * be open for a selection to be visible. Rows come out as a flat list in display order, each
 * parent directly before its children, and the children of a closed row are not made at all. Depth
 * and indent carry the nesting, while the open state is looked up by key in the nesting state of
 * the inputs. A menu is worked out afresh from the row's kind, drive and selection, so the area a
 * row is given has to match its kind. The functions keep no state of their own between calls,
 * apart from one constant empty contents value.
 */
#include "VelkStudio/Composition/Devices/DeviceSidebarRows.hpp"

#include <algorithm>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Support/Files/FileName.hpp"

namespace velk {

namespace {


// A drive whose contents are not in the map reads as one with empty contents, so callers need no
// null check. The fallback is static because a reference to it is returned; otherwise the
// reference points into the inputs and is valid only as long as they are.
const DeviceContents& driveContentsIn(const DeviceSidebarInputs& inputs, const std::string& id) {
    static const DeviceContents unread;
    const auto found = inputs.contents.find(id);
    return found == inputs.contents.end() ? unread : found->second;
}

SidebarRow makeDriveRow(DeviceRowKind kind, const std::string& driveID, std::string title, std::string symbol, int depth) {
    SidebarRow row;
    row.section = SidebarSection::usbDrives;
    row.deviceKind = kind;
    row.driveID = driveID;
    row.title = std::move(title);
    row.symbol = std::move(symbol);
    row.depth = depth;
    return row;
}

// The open state has to be read before the key is moved into the row. A row can be open and have
// no children, so code that adds rows below a set tests both.
void opensUnder(SidebarRow& row, std::string key, bool hasChildren, const SidebarNestingState& nesting) {
    row.isOpen = nesting.isStickRowOpen(key);
    row.openKey = std::move(key);
    row.hasDisclosure = true;
    row.hasChildren = hasChildren;
}

SidebarSelection driveAreaTag(const std::string& drive, UsbSelection::Area area) {
    return SidebarSelection{UsbSelection{drive, std::move(area)}};
}

std::string unreadFormatNote(const DeviceDrive& drive) {
    const std::string& format = drive.formatDescription();
    // An empty format description reads as "unknown", so the sentence never has a gap.
    return "Formatted as " + (format.empty() ? std::string("unknown") : format) + ". The module reads " +
           drive.device.fileSystemsPhrase() + ".";
}

// Sets without a name are left out, so the result can be shorter than the list of sets.
std::vector<std::string> namedSetsOf(const DeviceContents& contents) {
    std::vector<std::string> names;
    for (const DeviceSet& set : contents.sets)
        if (set.name) names.push_back(*set.name);
    return names;
}

SidebarRow makeSetRow(const DeviceSet& set, const DeviceDrive& drive, const DeviceLayout& layout,
           const DeviceSidebarInputs& inputs) {
    const DeviceBankLayout banks = layout.bankLayout();
    const std::string id = drive.id();
    SidebarRow row = makeDriveRow(DeviceRowKind::set, id, banks.isRootFiles ? "Reels" : set.title(), "square.stack.3d.up", 1);
    // Root-file devices report no children even when banks exist, so addContents adds no bank rows
    // below "Reels".
    opensUnder(row, SidebarStickKey::set(id, set.name), !set.banks.empty() && !banks.isRootFiles, inputs.nesting);
    std::int64_t count = 0;
    // The count means banks on most layouts and filled slots on root-file ones. Two banks with 8
    // and 5 filled slots count as 2 in the first case and as 13 in the second.
    for (const DeviceBank& bank : set.banks) count += banks.isRootFiles ? bank.filledSlots() : 1;
    row.count = count;
    row.selection = driveAreaTag(id, UsbSelection::Set{set.name});
    // Only a named set has a name to check or rename; the nameless one stands for the banks in the
    // root folder.
    if (set.name) {
        row.tooltip = "Set " + set.title();
        // The name is checked alone here, with no other set names passed, unlike in renameReport.
        row.nameReport = layout.checkSetName(*set.name, {}, std::nullopt);
        // True for one row at most per drive and name, since both the drive id and the set name
        // have to match the rename in progress.
        row.renaming = inputs.renaming == UsbRename{UsbRename::Set{id, *set.name}};
    } else {
        row.tooltip = "Banks in the " + layout.rootFolder() + " folder";
    }
    row.hasMenu = true;
    return row;
}

// The selection is the same kind of area as that of a set with banks, so it is the row's kind that
// makes menu offer a send into the Pool here.
SidebarRow makePoolSetRow(const DeviceSet& set, const DeviceDrive& drive, const DeviceSidebarInputs& inputs) {
    const std::string id = drive.id();
    SidebarRow row = makeDriveRow(DeviceRowKind::poolSet, id, set.title(), "tray.2", 1);
    opensUnder(row, SidebarStickKey::set(id, set.name), !set.poolFolders.empty(), inputs.nesting);
    row.count = set.poolSampleCount();
    row.selection = driveAreaTag(id, UsbSelection::Set{set.name});
    const std::string poolTitle = drive.device.pool ? drive.device.pool->title : std::string();
    row.tooltip = "The " + poolTitle + " of set " + set.title();
    row.hasMenu = true;
    return row;
}

SidebarRow makeBankRow(const DeviceBank& bank, const DeviceDrive& drive, const DeviceLayout& layout) {
    const std::string display = layout.bankDisplayName(bank.number);
    // A bank named "Kicks" reads as its display name, a middle dot and "Kicks"; an unnamed one has
    // no dot.
    SidebarRow row = makeDriveRow(DeviceRowKind::bank, drive.id(), bank.name.empty() ? display : display + " \u00b7 " + bank.name,
                           "square.grid.2x2", 2);
    row.indent = DeviceSidebarRows::indentStep;
    DeviceNameReport report = layout.checkBankName(bank.name);
    // A clean report is dropped, so a report on a bank row means there is something to tell.
    if (!report.isClean()) row.nameReport = std::move(report);
    // The badge is the number of free slots; a full bank has none.
    if (bank.freeSlots() >= 1) row.badge = bank.freeSlots();
    row.selection = driveAreaTag(drive.id(), UsbSelection::Bank{bank.set, bank.number});
    row.hasMenu = true;
    return row;
}

// The readable place of a folder on the card, from its parent's: the
// parent's place, "/" and its name, as the layout joins a whole path.
std::string placeBelow(const std::string& parent, const std::string& name) {
    if (name.empty()) return parent;
    return parent.empty() ? name : parent + "/" + name;
}

// Counts folders at all levels, whether open or closed: three folders, one of them with two
// children, make 5.
std::size_t folderCount(const std::vector<DevicePoolFolder>& folders) {
    std::size_t count = folders.size();
    for (const DevicePoolFolder& folder : folders) count += folderCount(folder.children);
    return count;
}

// Walks the folders depth first, so each open folder is followed by its whole visible subtree. A
// closed folder ends its branch, which keeps unseen subfolders from costing a row.
void addPoolFolderRows(std::vector<SidebarRow>& rows, const std::string& id,
                       const std::vector<DevicePoolFolder>& folders, const std::optional<std::string>& set,
                       const SidebarNestingState& nesting, int depth, const std::string& parentPlace) {
    // Made in place: a card's Pool can hold thousands of folders.
    for (const DevicePoolFolder& folder : folders) {
        SidebarRow& row = rows.emplace_back();
        row.section = SidebarSection::usbDrives;
        row.deviceKind = DeviceRowKind::poolFolder;
        row.driveID = id;
        row.title = folder.name;
        row.symbol = "folder";
        // Top folders have depth 2 and one indent step; their children have depth 3 and two steps.
        row.depth = 2 + depth;
        // The set is part of the key, so the same folder path in two sets is opened and closed
        // independently.
        opensUnder(row, SidebarStickKey::pool(id, folder.path, set), !folder.children.empty(), nesting);
        row.indent = (depth + 1) * DeviceSidebarRows::indentStep;
        row.count = folder.totalSampleCount();
        if (set)
            row.selection.emplace(UsbSelection{id, UsbSelection::SetPoolFolder{*set, folder.path}});
        else
            row.selection.emplace(UsbSelection{id, UsbSelection::PoolFolder{folder.path}});
        row.tooltip = placeBelow(parentPlace, folder.name);
        row.hasMenu = true;
        if (!row.isOpen) continue;
        // The row may move as the rows grow: its place is read first.
        const std::string place = row.tooltip;
        // The row reference must not be used after this call, since the added rows may have moved
        // the storage.
        addPoolFolderRows(rows, id, folder.children, set, nesting, depth + 1, place);
    }
}

DeviceMenuItem driveMenuEntry(DeviceMenuItem::Action action, std::string title, const std::string& drive,
           std::optional<UsbSelection::Area> area = std::nullopt, bool enabled = true) {
    DeviceMenuItem item;
    item.action = action;
    item.title = std::move(title);
    item.drive = drive;
    item.area = std::move(area);
    item.enabled = enabled;
    return item;
}

DeviceMenuItem sendHereEntry(const std::string& drive, std::optional<UsbSelection::Area> area, bool pool,
              std::string title = "Send Samples Here\u2026") {
    DeviceMenuItem item = driveMenuEntry(DeviceMenuItem::Action::sendHere, std::move(title), drive, std::move(area));
    item.pool = pool;
    return item;
}

DeviceMenuItem asDestructive(DeviceMenuItem item) {
    item.destructive = true;
    return item;
}

// A default-made item already has the divider action.
DeviceMenuItem driveMenuDivider() { return DeviceMenuItem{}; }

// The pointer refers to an element of the inputs and must not be kept beyond them. Null means the
// drive is no longer in the list.
const DeviceDrive* recognisedDrive(const DeviceSidebarInputs& inputs, const std::string& id) {
    for (const DeviceDrive& drive : inputs.drives)
        if (drive.id() == id) return &drive;
    return nullptr;
}

const UsbDrive* unrecognisedDrive(const DeviceSidebarInputs& inputs, const std::string& id) {
    for (const UsbDrive& drive : inputs.otherDrives)
        if (drive.id() == id) return &drive;
    return nullptr;
}

std::vector<DeviceMenuItem> recognisedDriveMenu(const DeviceDrive& drive, const DeviceSidebarInputs& inputs) {
    const std::string id = drive.id();
    const DeviceProfile& device = drive.device;
    std::vector<DeviceMenuItem> items;
    // Without bank support, or with a limit of 0 sets, the entry is left out. At the limit it
    // stays but is disabled: with 4 sets allowed and 4 named ones on the card, there is no room.
    // The nameless set does not count.
    if (device.banks && device.banks->maxSets >= 1) {
        const bool room = driveContentsIn(inputs, id).namedSetCount() < device.banks->maxSets;
        items.push_back(driveMenuEntry(DeviceMenuItem::Action::newSet, "New Set", id, std::nullopt, room));
    }
    items.push_back(sendHereEntry(id, std::nullopt, false));
    // Left out where each set keeps its own Pool.
    if (!device.layout().poolLayout().poolIsPerSet)
        items.push_back(driveMenuEntry(DeviceMenuItem::Action::normalize, "Normalize All Samples\u2026", id));
    items.push_back(driveMenuDivider());
    items.push_back(driveMenuEntry(DeviceMenuItem::Action::showInFileManager, "Show in File Manager", id));
    items.push_back(driveMenuEntry(DeviceMenuItem::Action::eject, "Eject", id));
    return items;
}

std::vector<DeviceMenuItem> unrecognisedDriveMenu(const UsbDrive& drive, const DeviceSidebarInputs& inputs) {
    const std::string id = drive.id();
    // The submenu entry is disabled rather than left out when there is no profile to choose.
    DeviceMenuItem setUp = driveMenuEntry(DeviceMenuItem::Action::setUp, "Set Up for Device", id, std::nullopt, !inputs.setUpProfiles.empty());
    for (const DeviceProfile& profile : inputs.setUpProfiles) {
        DeviceMenuItem with = driveMenuEntry(DeviceMenuItem::Action::setUpWith, profile.name, id);
        with.profileID = profile.id;
        setUp.items.push_back(std::move(with));
    }
    return {std::move(setUp), driveMenuDivider(), driveMenuEntry(DeviceMenuItem::Action::showInFileManager, "Show in File Manager", id),
            driveMenuEntry(DeviceMenuItem::Action::eject, "Eject", id)};
}

std::vector<DeviceMenuItem> setRowMenu(const std::optional<std::string>& name, const DeviceDrive& drive,
                          const DeviceSidebarInputs& inputs) {
    const std::string id = drive.id();
    const DeviceLayout layout = drive.device.layout();
    const DeviceBankLayout banks = layout.bankLayout();
    const UsbSelection::Area area = UsbSelection::Set{name};
    std::vector<DeviceMenuItem> items{sendHereEntry(id, area, false)};
    // Reel and voice-file layouts get no entry for a new bank, and no divider after it. On other
    // layouts the entry is there but disabled once no bank number is free.
    if (!banks.isRootFiles && !banks.isVoiceFiles) {
        const bool free = !driveContentsIn(inputs, id).freeBankNumbers(name, layout).empty();
        items.push_back(driveMenuEntry(DeviceMenuItem::Action::newBank, "New Bank", id, area, free));
        items.push_back(driveMenuDivider());
    }
    // A nameless set can only be shown in the file manager, not renamed or moved to the trash.
    if (name) {
        items.push_back(driveMenuEntry(DeviceMenuItem::Action::renameSet, "Rename", id, area));
        items.push_back(driveMenuEntry(DeviceMenuItem::Action::showInFileManager, "Show in File Manager", id, area));
        items.push_back(driveMenuDivider());
        items.push_back(asDestructive(driveMenuEntry(DeviceMenuItem::Action::trashSet, "Move to Trash", id, area)));
    } else {
        items.push_back(driveMenuEntry(DeviceMenuItem::Action::showInFileManager, "Show in File Manager", id, area));
    }
    return items;
}

std::vector<DeviceMenuItem> bankRowMenu(const UsbSelection::Bank& bank, const DeviceDrive& drive,
                           const DeviceSidebarInputs& inputs) {
    const std::string id = drive.id();
    const DeviceBankLayout banks = drive.device.layout().bankLayout();
    const DeviceSet* set = driveContentsIn(inputs, id).set(bank.set);
    // The free slots are read from the current contents, not from the row's badge. If the set or
    // the bank is gone the number stays 0, and no entry for adding samples is offered.
    std::int64_t free = 0;
    if (set)
        for (const DeviceBank& each : set->banks)
            if (each.number == bank.number) free = each.freeSlots();
    std::vector<DeviceMenuItem> items;
    if (drive.device.supportsBankNames()) items.push_back(driveMenuEntry(DeviceMenuItem::Action::renameBank, "Rename", id, bank));
    if (free >= 1) items.push_back(sendHereEntry(id, bank, false, "Add Samples\u2026"));
    // On root-file layouts a bank can be neither duplicated nor trashed.
    if (!banks.isRootFiles) items.push_back(driveMenuEntry(DeviceMenuItem::Action::duplicateBank, "Duplicate", id, bank));
    items.push_back(driveMenuDivider());
    items.push_back(driveMenuEntry(DeviceMenuItem::Action::showInFileManager, "Show in File Manager", id, bank));
    if (!banks.isRootFiles) {
        items.push_back(driveMenuDivider());
        items.push_back(asDestructive(driveMenuEntry(DeviceMenuItem::Action::trashBank, "Move to Trash", id, bank)));
    }
    return items;
}

}  // namespace

// Recognised drives come first with whatever is open below them, then the others, which are single
// rows without children.
std::vector<SidebarRow> DeviceSidebarRows::rows(const DeviceSidebarInputs& inputs) {
    std::vector<SidebarRow> rows;
    for (const DeviceDrive& drive : inputs.drives) {
        const std::string id = drive.id();
        SidebarRow row = makeDriveRow(DeviceRowKind::drive, id, drive.name(),
                               drive.drive.isSDCard ? "sdcard.fill" : "externaldrive.fill.badge.checkmark", 0);
        // A drive claims children even when its contents are empty or not yet read, so its chevron
        // is always there.
        opensUnder(row, SidebarStickKey::drive(id), true, inputs.nesting);
        row.tooltip = filesystemPath(drive.url());
        row.hasMenu = true;
        // Kept in a local because the row is moved into the list before the value is needed.
        const bool open = row.isOpen;
        rows.push_back(std::move(row));
        if (open) addContents(rows, drive, inputs);
    }
    for (const UsbDrive& drive : inputs.otherDrives) {
        SidebarRow row = makeDriveRow(DeviceRowKind::otherDrive, drive.id(), drive.name, drive.isSDCard ? "sdcard" : "externaldrive", 0);
        row.tooltip = filesystemPath(drive.url) + ": not set up for a device. Right-click to set it up.";
        row.hasMenu = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

void DeviceSidebarRows::addContents(std::vector<SidebarRow>& rows, const DeviceDrive& drive,
                                    const DeviceSidebarInputs& inputs) {
    const std::string id = drive.id();
    const DeviceContents& contents = driveContentsIn(inputs, id);
    const DeviceLayout layout = drive.device.layout();
    // The note goes above the sets and does not end the function: contents that are known for the
    // drive are still listed.
    if (!drive.isReadable()) {
        SidebarRow note = makeDriveRow(DeviceRowKind::formatNote, id, unreadFormatNote(drive), "exclamationmark.triangle", 1);
        // The sidebar's width cuts the note short: the whole of it on hover.
        note.tooltip = note.title;
        rows.push_back(std::move(note));
    }
    const bool perSet = layout.poolLayout().poolIsPerSet;
    const bool banks = drive.device.supportsBanks();
    const bool noNamedSet = contents.namedSetCount() == 0;
    for (const DeviceSet& set : contents.sets) {
        // On a device with banks, the nameless set is hidden only when it has no banks and a named
        // set exists. Next to a named set "Live" an empty root is left out, but on a fresh card it
        // stays as the one row to send to. On a device without banks, sets appear only if each has
        // its own Pool.
        if (banks ? !(set.name || !set.banks.empty() || noNamedSet) : !perSet) continue;
        SidebarRow row = perSet ? makePoolSetRow(set, drive, inputs) : makeSetRow(set, drive, layout, inputs);
        // A row without a chevron shows nothing below it, even when a
        // revealed selection left its key open (reels cannot be closed).
        const bool open = row.isOpen && row.hasChildren;
        rows.push_back(std::move(row));
        if (!open) continue;
        if (perSet) {
            // The set row already stands for the Pool, so the folders follow it directly without a
            // root row.
            addPoolRows(rows, drive, layout, set.poolFolders, set.name, false,
                        inputs.nesting);
        } else {
            for (const DeviceBank& bank : set.banks) rows.push_back(makeBankRow(bank, drive, layout));
        }
    }
    // Comes after all the sets, and only if the contents report a Pool that belongs to the drive
    // as a whole.
    if (drive.device.supportsPool() && contents.hasPool && !perSet)
        addPoolRows(rows, drive, layout, contents.poolFolders, std::nullopt, true, inputs.nesting);
}

void DeviceSidebarRows::addPoolRows(std::vector<SidebarRow>& rows, const DeviceDrive& drive,
                                    const DeviceLayout& layout, const std::vector<DevicePoolFolder>& folders,
                                    const std::optional<std::string>& set, bool showsRootRow,
                                    const SidebarNestingState& nesting) {
    const std::string id = drive.id();
    if (showsRootRow) {
        SidebarRow row = makeDriveRow(DeviceRowKind::pool, id, drive.device.pool ? drive.device.pool->title : std::string(),
                               "tray.2", 1);
        // The empty path is the key of the Pool itself; revealKeys makes the same key from its
        // zero-length prefix.
        opensUnder(row, SidebarStickKey::pool(id, {}, set), !folders.empty(), nesting);
        row.selection = driveAreaTag(id, UsbSelection::Pool{});
        row.tooltip = drive.device.supportsBanks() ? "Loose samples and folders the module can load into any channel"
                                                   : "The samples the module reads from this card";
        row.hasMenu = true;
        const bool open = row.isOpen;
        rows.push_back(std::move(row));
        // A closed Pool returns before any folder is counted or added.
        if (!open) return;
    }
    // Room is made for all folders, closed ones too, so the list does not reallocate while they
    // are added; it may reserve more than it fills.
    rows.reserve(rows.size() + folderCount(folders));
    addPoolFolderRows(rows, id, folders, set, nesting, 0, layout.poolDisplayPath(set, {}));
}

std::vector<DeviceMenuItem> DeviceSidebarRows::menu(const SidebarRow& row, const DeviceSidebarInputs& inputs) {
    // Handled first because these drives are in a list of their own and their rows carry no
    // selection.
    if (row.deviceKind == DeviceRowKind::otherDrive) {
        const UsbDrive* other = unrecognisedDrive(inputs, row.driveID);
        return other ? unrecognisedDriveMenu(*other, inputs) : std::vector<DeviceMenuItem>{};
    }
    const DeviceDrive* drive = recognisedDrive(inputs, row.driveID);
    // A drive that was removed after its row was made gives an empty menu.
    if (!drive) return {};
    // Must come before the selection test, as a drive row has no selection and would end there
    // with an empty menu.
    if (row.deviceKind == DeviceRowKind::drive) return recognisedDriveMenu(*drive, inputs);
    const UsbSelection* usb = row.selection ? std::get_if<UsbSelection>(&row.selection->value) : nullptr;
    if (!usb) return {};
    const std::string& id = row.driveID;
    switch (row.deviceKind) {
    // std::get throws if the area is not of the type asked for. The functions that make the rows
    // keep kind and area in step, and a new row kind has to do the same.
    case DeviceRowKind::set: return setRowMenu(std::get<UsbSelection::Set>(usb->area).name, *drive, inputs);
    case DeviceRowKind::poolSet: {
        const UsbSelection::Area area = usb->area;
        return {sendHereEntry(id, area, true), driveMenuEntry(DeviceMenuItem::Action::showInFileManager, "Show in File Manager", id, area)};
    }
    case DeviceRowKind::bank: return bankRowMenu(std::get<UsbSelection::Bank>(usb->area), *drive, inputs);
    case DeviceRowKind::pool:
        return {sendHereEntry(id, usb->area, true), driveMenuDivider(),
                driveMenuEntry(DeviceMenuItem::Action::showInFileManager, "Show in File Manager", id, usb->area)};
    case DeviceRowKind::poolFolder: {
        std::vector<DeviceMenuItem> items{sendHereEntry(id, usb->area, true), driveMenuDivider(),
                                driveMenuEntry(DeviceMenuItem::Action::showInFileManager, "Show in File Manager", id, usb->area)};
        // Where the device fixes its Pool folders, they cannot be moved to the trash.
        if (drive->device.layout().poolLayout().fixedPoolFolders.empty()) {
            items.push_back(driveMenuDivider());
            items.push_back(asDestructive(driveMenuEntry(DeviceMenuItem::Action::trashPoolFolder, "Move to Trash", id, usb->area)));
        }
        return items;
    }
    default: return {};
    }
}

// The keys run from the outside in, starting with the drive. A selected set or Pool needs no more
// than that, since its row lies directly below the drive.
std::vector<std::string> DeviceSidebarRows::revealKeys(const std::optional<UsbSelection>& selection) {
    if (!selection) return {};
    const std::string& drive = selection->drive;
    std::vector<std::string> keys{SidebarStickKey::drive(drive)};
    const auto prefixes = [&](const std::vector<std::string>& path, const std::optional<std::string>& set) {
        // Stops short of the whole path, so the ancestors open but not the folder itself. The path
        // Drums, Kicks gives the keys of the Pool and of Drums.
        for (std::size_t length = 0; length < path.size(); ++length)
            keys.push_back(SidebarStickKey::pool(
                    drive, std::vector<std::string>(path.begin(), path.begin() + static_cast<long>(length)), set));
    };
    if (const auto* bank = std::get_if<UsbSelection::Bank>(&selection->area)) {
        keys.push_back(SidebarStickKey::set(drive, bank->set));
    } else if (const auto* folder = std::get_if<UsbSelection::PoolFolder>(&selection->area)) {
        prefixes(folder->path, std::nullopt);
    } else if (const auto* setFolder = std::get_if<UsbSelection::SetPoolFolder>(&selection->area)) {
        keys.push_back(SidebarStickKey::set(drive, setFolder->set));
        prefixes(setFolder->path, setFolder->set);
    }
    return keys;
}

DeviceNameReport DeviceSidebarRows::renameReport(const DeviceLayout& layout, const DeviceContents& contents,
                                                 const std::string& renaming, const std::string& typed) {
    // The list still holds the set's present name, so that name is passed along to let the check
    // tell it apart from those of other sets.
    return layout.checkSetName(typed, namedSetsOf(contents), renaming);
}

// Doubles each ampersand, so "Kick & Snare" becomes "Kick && Snare" and a menu that takes a single
// one as a shortcut mark shows it as text. Going byte by byte is fine in UTF-8, where this
// character never occurs inside a longer sequence.
std::string DeviceSidebarRows::menuTitle(const std::string& text) {
    std::string doubled;
    doubled.reserve(text.size());
    for (const char c : text) {
        doubled += c;
        if (c == '&') doubled += '&';
    }
    return doubled;
}

}  // namespace velk
