/*
 * Works out what the view of one set, or of one bank in it, displays, from the drive, its contents
 * and the library records. The function shown drives the rest: it picks the layout, builds the
 * header, has slotMap match records to slots, then makes a card for each bank and falls back to an
 * empty state when no card came out. The functions share no state, and both the drive and its
 * contents may be absent. The function send stands apart and packs the targets of a send action
 * into a request.
 */
#include "VelkStudio/Composition/Devices/DeviceSetViewValues.hpp"

#include <string_view>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace DeviceSetViewValues {

DeviceLayout layout(const std::optional<DeviceDrive>& drive) {
    if (drive) return DeviceLayout(drive->device);
    // The built-in list must not be empty here, since front on an empty container is undefined.
    return DeviceLayout(DeviceProfile::builtIn().front());
}

namespace {

// The device's file list sets the slots here, not the record's path. Records are indexed by
// lowercased path, then each file of each bank is looked up in that index.
void placeNamedFiles(const std::vector<SampleRecord>& records, const DeviceContents* contents,
                     const DeviceLayout& layout, SlotMap& result) {
    if (!contents) return;
    // The map holds pointers into records, so it must not outlive them. Of two records whose paths
    // differ only in case, emplace keeps the first.
    std::unordered_map<std::string, const SampleRecord*> byPath;
    byPath.reserve(records.size());
    for (const SampleRecord& record : records) byPath.emplace(UnicodeText::lowercased(record.relPath), &record);
    for (const DeviceSet& set : contents->sets) {
        for (const DeviceBank& bank : set.banks) {
            const std::string folder = layout.bankFolder(bank.number) + "/";
            for (std::size_t k = 0; k < bank.files.size(); ++k) {
                const auto found = byPath.find(UnicodeText::lowercased(folder + bank.files[k]));
                if (found == byPath.end()) continue;
                // Slots count from 1, so files[0] is slot 1. A file without a record still uses up
                // its number: when only the first and third files match, slots 1 and 3 are filled.
                result[bank.number].insert_or_assign(static_cast<std::int64_t>(k) + 1, *found->second);
            }
        }
    }
}

}  // namespace

SlotMap slotMap(const std::vector<SampleRecord>& records, const DeviceContents* contents, const DeviceLayout& layout) {
    SlotMap result;
    if (layout.bankLayout().isNamedFiles) {
        placeNamedFiles(records, contents, layout, result);
        return result;
    }
    // Where slots are folders, every file of one type in one folder lies in
    // the same place: the path is read once per folder and type.
    const bool slotFolders = !layout.bankLayout().isFileSlots;
    std::unordered_map<std::string, DeviceLocation> byFolder;
    std::string key;
    for (const SampleRecord& record : records) {
        const DeviceLocation* location = nullptr;
        // The pointer refers either to this local or to a cached entry, so the local has to live
        // as long as the pointer does. Entries of an unordered_map keep their address when the map
        // grows.
        DeviceLocation read;
        const std::size_t slash = record.relPath.rfind('/');
        if (slotFolders && slash != std::string::npos) {
            // The key is the folder with its slash, then the record's type, so two types in one
            // folder are read separately. A path without a slash has no folder to share and is
            // read on its own below.
            key.assign(record.relPath, 0, slash + 1);
            key += record.ext;
            auto found = byFolder.find(key);
            if (found == byFolder.end()) found = byFolder.emplace(key, layout.location(record.relPath)).first;
            location = &found->second;
        } else {
            read = layout.location(record.relPath);
            location = &read;
        }
        const auto* bank = location->bank();
        // A location outside the banks, or in a bank but without a slot, gets no entry.
        if (!bank || !bank->slot) continue;
        // The first record of a slot stays.
        result[bank->number].try_emplace(*bank->slot, record);
    }
    return result;
}

EmptyState emptyState(const DeviceLayout& layout) {
    const DeviceBankLayout bankLayout = layout.bankLayout();
    if (bankLayout.isVoiceFiles)
        return {"No kits yet", "Send samples to make the first kit; a kit appears once it has a voice 1 sample.", false};
    // Reel files make no bank: the application refuses one, so nothing offers it.
    return {"No banks yet", "Send samples from the library or the drum machine to make the first bank, or make an empty one.",
            !bankLayout.isRootFiles};
}

Header header(const std::optional<DeviceDrive>& drive, const DeviceContents* contents, const DeviceLayout& layout,
              const std::optional<std::string>& setName, const std::optional<std::int64_t>& onlyBank) {
    const DeviceBankLayout bankLayout = layout.bankLayout();
    const DeviceSet* set = contents ? contents->set(setName) : nullptr;
    Header header;
    header.title = bankLayout.isRootFiles ? std::string("Reels") : set ? set->title() : std::string("Set");
    if (onlyBank) header.bank = layout.bankDisplayName(*onlyBank);
    header.driveLine = drive ? "on " + drive->name() : std::string("on USB drive");
    header.driveAccessibleName = drive ? drive->name() : std::string("USB drive");
    header.showsNewBank = !bankLayout.isRootFiles && !bankLayout.isVoiceFiles;
    // Only a set on the card takes a new bank here.
    header.newBankEnabled = set && !contents->freeBankNumbers(setName, layout).empty();
    header.sendHelp = onlyBank ? "Add samples to this bank" : "Add a bank to this set";
    return header;
}

Shown shown(const std::optional<DeviceDrive>& drive, const DeviceContents* contents,
            const std::optional<std::string>& setName, const std::optional<std::int64_t>& onlyBank,
            const std::vector<SampleRecord>& records) {
    const DeviceLayout deviceLayout = layout(drive);
    Shown result;
    result.header = header(drive, contents, deviceLayout, setName, onlyBank);
    const DeviceSet* set = contents ? contents->set(setName) : nullptr;
    // The names of all sets go to each card, not just the shown one; a nameless set is passed as
    // an empty optional.
    std::vector<std::optional<std::string>> setNames;
    if (contents)
        for (const DeviceSet& each : contents->sets) setNames.push_back(each.name);
    SlotMap slots = slotMap(records, contents, deviceLayout);
    if (set) {
        for (const DeviceBank& bank : set->banks) {
            if (onlyBank && bank.number != *onlyBank) continue;
            BankSamples samples;
            // Moving out of the local map saves copying the records. A bank without an entry keeps
            // an empty value and still gets its card.
            if (const auto found = slots.find(bank.number); found != slots.end()) samples = std::move(found->second);
            result.cards.push_back({bank, std::move(samples), drive, deviceLayout, setNames});
        }
    }
    // This also covers a set that is not on the drive and a chosen bank that the set does not
    // have.
    if (result.cards.empty()) result.empty = emptyState(deviceLayout);
    return result;
}

// The fields for the Pool, its folder and the device keep their defaults, so the request aims at
// banks and at the drive's own profile. An empty bank stands for the set as a whole.
DeviceSendRequest send(const std::string& drive, const std::optional<std::string>& setName,
                         const std::optional<std::int64_t>& onlyBank, std::vector<std::int64_t> ids) {
    DeviceSendRequest request;
    request.ids = std::move(ids);
    request.drive = drive;
    request.set = setName;
    request.bank = onlyBank;
    return request;
}

}  // namespace DeviceSetViewValues

}  // namespace velk
