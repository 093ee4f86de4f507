/*
 * Works out a bank card's texts, slot grid, menus and actions from one set of inputs, and sends
 * the effects out through BankCardCalls. Menu items are plain values: they are built first and
 * carried out later by perform, which checks the drive again. Without a drive the menus are empty
 * and card edits do nothing, while selecting a slot and loading the drum machine need only the
 * records. Renaming takes two steps, a marker that names the bank and then a commit that clears it
 * and passes the new name on. Revealing a folder is the one action that looks at the file system.
 */
#include "VelkStudio/Composition/Devices/BankCardValues.hpp"

#include <system_error>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace BankCardValues {

bool keepsNames(const DeviceLayout& layout) { return !layout.bankLayout().infoFile.empty(); }

std::string title(const DeviceBank& bank, const DeviceLayout& layout) {
    if (layout.bankLayout().isRootFiles) return "Reels";
    return layout.bankDisplayName(bank.number);
}

std::string revealLabel(const DeviceBank& bank, const DeviceLayout& layout) {
    if (layout.bankLayout().isRootFiles) return revealHelp;
    return "Show " + layout.bankDisplayName(bank.number) + " in File Manager";
}

std::optional<std::int64_t> badge(const DeviceBank& bank) {
    const std::int64_t free = bank.freeSlots();
    // A full bank gives none rather than 0, and so would a negative count.
    if (free < 1) return std::nullopt;
    return free;
}

std::vector<std::optional<std::string>> otherSets(const std::optional<std::string>& set,
                                                  const std::vector<std::optional<std::string>>& setNames) {
    std::vector<std::optional<std::string>> others;
    for (const auto& name : setNames) {
        // Two unnamed sets are the same, two named ones are compared without case, and a named one
        // never equals the unnamed one. For the set "Live" and the names none, "LIVE" and "Tour",
        // the result is none and "Tour".
        const bool same = (!name && !set) || (name && set && UnicodeText::equalIgnoringCase(*name, *set));
        if (!same) others.push_back(name);
    }
    return others;
}

std::optional<UsbRename> renameMarker(const BankCardInputs& inputs) {
    if (!inputs.drive) return std::nullopt;
    return UsbRename{UsbRename::Bank{inputs.drive->id(), inputs.bank.set, inputs.bank.number}};
}

bool isRenaming(const BankCardInputs& inputs, const std::optional<UsbRename>& renaming) {
    if (!inputs.drive || !keepsNames(inputs.layout) || !renaming) return false;
    // The marker holds drive, set and number, so a bank with the same number in another set or on
    // another drive does not match.
    return renaming == renameMarker(inputs);
}

// The two levels mean different things: an empty outer value leaves the marker alone, while a
// filled outer value with an empty inner one clears it. Callers must test them separately.
std::optional<std::optional<UsbRename>> titleDoubleClick(const BankCardInputs& inputs) {
    if (!keepsNames(inputs.layout)) return std::nullopt;
    // With the drive gone a double click ends a rename instead of starting one.
    return renameMarker(inputs);
}

std::vector<std::vector<std::optional<std::int64_t>>> slotRows(const DeviceNumberRange& slots) {
    std::vector<std::vector<std::optional<std::int64_t>>> rows;
    // The loop ends when a row would start outside the range, so no row is made of fillers alone.
    // Slots 1 to 12 give rows starting at 1 and 9, the second holding 9 to 12 and four fillers;
    // slots 1 to 16 give two full rows.
    for (std::int64_t start = slots.lowerBound; slots.contains(start); start += columns) {
        std::vector<std::optional<std::int64_t>> row;
        row.reserve(columns);
        for (std::int64_t position = start; position < start + columns; ++position)
            row.push_back(slots.contains(position) ? std::optional(position) : std::nullopt);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string seconds(double duration) { return NumberText::fixed(duration, 1) + " s"; }

SlotText cell(std::int64_t slot, const BankSamples& samples) {
    // Starts as an empty slot's texts; the fields are overwritten only when a record is found.
    SlotText text{slot, std::to_string(slot), emptyCell, "", false};
    const auto found = samples.find(slot);
    if (found == samples.end()) return text;
    text.name = found->second.name;
    text.seconds = seconds(found->second.duration);
    text.hasSample = true;
    return text;
}

std::vector<SlotText> namedFileRows(const DeviceBank& bank, const BankSamples& samples) {
    std::vector<SlotText> rows;
    rows.reserve(bank.files.size());
    for (std::size_t position = 0; position < bank.files.size(); ++position) {
        // Files are indexed from 0 but slots from 1, so the first file looks up the record of slot
        // 1.
        const auto slot = static_cast<std::int64_t>(position) + 1;
        SlotText row = cell(slot, samples);
        // A file without a record shows its file name in place of the "empty" text that cell put
        // there. hasSample stays false.
        if (!row.hasSample) row.name = bank.files[position];
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<SampleRecord> drumRecords(const BankSamples& samples) {
    std::vector<SampleRecord> records;
    records.reserve(samples.size());
    // The map iterates by ascending key, which gives the slot order. Gaps close up: records in
    // slots 1 and 5 become the first and second entries.
    for (const auto& [slot, record] : samples) records.push_back(record);
    return records;
}

std::vector<MenuItem> bankMenu(const BankCardInputs& inputs) {
    using Action = MenuItem::Action;
    std::vector<MenuItem> items;
    if (!inputs.drive) return items;
    const DeviceBankLayout bankLayout = inputs.layout.bankLayout();
    // Items are left out rather than disabled when the layout or the bank does not allow them, so
    // positions in the menu vary.
    if (keepsNames(inputs.layout)) items.push_back({Action::rename, "Rename"});
    if (inputs.bank.freeSlots() >= 1) items.push_back({Action::addSamples, "Add Samples…"});
    if (!bankLayout.isRootFiles && !bankLayout.isVoiceFiles) items.push_back({Action::duplicate, "Duplicate"});
    const auto others = otherSets(inputs.bank.set, inputs.setNames);
    if (!others.empty() && !bankLayout.isRootFiles) {
        // The title item and its entries share one action. An entry has no submenu, and its toSet
        // is none for "Default set"; perform tells them apart by the submenu, because an empty
        // toSet is a valid choice.
        MenuItem moveTo{Action::moveTo, "Move to"};
        for (const auto& set : others)
            moveTo.submenu.push_back({Action::moveTo, set ? "Set " + *set : std::string("Default set"), false, set});
        items.push_back(std::move(moveTo));
    }
    items.push_back({Action::divider, ""});
    items.push_back({Action::reveal, revealHelp});
    // The divider is added together with the trash item, so a menu for root files ends with the
    // reveal item.
    if (!bankLayout.isRootFiles) {
        items.push_back({Action::divider, ""});
        items.push_back({Action::trashBank, "Move to Trash", true});
    }
    return items;
}

std::vector<MenuItem> slotMenu(const BankCardInputs& inputs, std::int64_t slot) {
    if (!inputs.drive || !inputs.samples.contains(slot)) return {};
    // The wording about layers is for voice files that are not also named files; other layouts get
    // the sample wording.
    const bool voices = inputs.layout.bankLayout().isVoiceFiles && !inputs.layout.bankLayout().isNamedFiles;
    return {{MenuItem::Action::trashSample, voices ? "Move Voice to Trash (all layers)" : "Move Sample to Trash", true}};
}

// `slot` is read only for trashSample; the other actions ignore it.
void perform(const MenuItem& item, const BankCardInputs& inputs, std::int64_t slot, BankCardCalls& calls) {
    using Action = MenuItem::Action;
    if (!inputs.drive) return;
    const std::string drive = inputs.drive->id();
    const DeviceBank& bank = inputs.bank;
    switch (item.action) {
    // Only sets the marker. The new name arrives later through commitRename.
    case Action::rename: calls.setRenamingUsb(renameMarker(inputs)); break;
    case Action::addSamples: {
        DeviceSendRequest request;
        // The samples to send are asked for when the item runs and come from the application's
        // action targets, not from the records in this bank.
        request.ids = calls.actionTargets();
        request.drive = drive;
        request.set = bank.set;
        request.bank = bank.number;
        calls.openDeviceSend(request);
        break;
    }
    case Action::duplicate: calls.duplicateBank(drive, bank.set, bank.number); break;
    case Action::moveTo:
        // The submenu's title item carries no set: only a chosen set moves.
        if (item.submenu.empty()) calls.moveBank(drive, bank.set, bank.number, item.toSet);
        break;
    case Action::divider: break;
    case Action::reveal: reveal(inputs, calls); break;
    case Action::trashBank: calls.trashBank(drive, bank.set, bank.number); break;
    case Action::trashSample: calls.trashUsbSample(drive, bank.set, bank.number, slot); break;
    }
}

void clickSlot(const BankCardInputs& inputs, std::int64_t slot, BankCardCalls& calls) {
    const auto found = inputs.samples.find(slot);
    if (found == inputs.samples.end()) return;
    // The flags ask for playback and keep neither the sweep nor the selection.
    calls.select(found->second.id, true, false, false);
}

void tryInDrumMachine(const BankCardInputs& inputs, BankCardCalls& calls) {
    if (inputs.samples.empty()) return;
    calls.loadBankIntoDrums(drumRecords(inputs.samples));
}

void commitRename(const BankCardInputs& inputs, const std::string& name, BankCardCalls& calls) {
    // Comes before the drive check so that the rename field closes even when the drive has gone
    // and nothing can be renamed.
    calls.setRenamingUsb(std::nullopt);
    if (!inputs.drive) return;
    calls.renameBank(inputs.drive->id(), inputs.bank.set, inputs.bank.number, name);
}

bool isFolderNotFollowingLinks(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status reports a link as a link, so a link to a folder gives false. With the error
    // code passed in, a missing or unreadable path also gives false instead of throwing.
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

// `isFolder` is passed in so that the choice between the folders can be tried without a real disk
// behind that check.
std::optional<std::filesystem::path> revealFolder(const BankCardInputs& inputs, const IsFolder& isFolder) {
    if (!inputs.drive) return std::nullopt;
    const DeviceStick stick(inputs.layout);
    SystemCardLister lister;
    if (const auto found = stick.bankURL(inputs.bank.set, inputs.bank.number, inputs.drive->url(), lister);
        found && isFolder(*found))
        return found;
    const std::filesystem::path root = inputs.drive->device.rootURL(inputs.drive->url());
    const std::string folder = inputs.layout.bankFolder(inputs.bank.number);
    // An empty folder name would join to the root itself, so it goes straight to the fallback
    // below.
    if (!folder.empty() && isFolder(root / folder)) return root / folder;
    // The root is returned without asking isFolder, so with a drive there is always a result.
    return root;
}

void reveal(const BankCardInputs& inputs, BankCardCalls& calls) {
    // An empty result means there is no drive, and then showFolders is not called.
    if (const auto folder = revealFolder(inputs, isFolderNotFollowingLinks)) calls.showFolders({*folder});
}

}  // namespace BankCardValues

}  // namespace velk
