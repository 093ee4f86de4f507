// The send sheet's sentences, notes and picker entries, worked out from its
// fields and the devices' state; the widgets only show them.
#include "VelkStudio/Coordination/DeviceSheets/DeviceSendSheetModel.hpp"

#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/Features/Devices/Sending/SendSummary.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSheetPaths.hpp"

namespace velk {

namespace {

namespace C = DeviceSheetChoices;
namespace Paths = DeviceSheetPaths;

// The chosen drive in place, as DevicesState::drive finds it, without a copy.
const DeviceDrive* sheetDriveIn(const DevicesState& devices, const std::optional<std::string>& id) {
    // The result points into the state's own list of drives, so it holds only while that list is
    // unchanged; callers here use it within one call and don't keep it.
    if (!id) return nullptr;
    for (const DeviceDrive& each : devices.drives())
        if (each.id() == *id) return &each;
    // A chosen id can outlive its drive. Once the drive is gone from the list, the lookup answers
    // as if nothing had been chosen.
    return nullptr;
}

// An empty text counts as blank too, because the search then finds no position. A name such as "
// a" passes, since one character other than a space or tab is enough.
bool blankText(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

std::string DeviceSendSheetModel::title() const { return "Send to " + deviceInPlace().name; }

std::optional<std::string> DeviceSendSheetModel::noDriveLine() const {
    const std::string& id = deviceInPlace().id;
    // One connected drive of this device ends the line, whether or not it is the chosen one.
    for (const DeviceDrive& each : host_->devices().drives())
        if (each.device.id == id) return std::nullopt;
    return "Connect a drive for " + deviceInPlace().name + " and it will show up here.";
}

std::string DeviceSendSheetModel::poolTitle() const {
    const DeviceProfile& profile = deviceInPlace();
    return profile.pool ? profile.pool->title : std::string();
}

// The writer matches the cleaned path against the card's folders, so the
// sheet looks up the same names: it says "exists" exactly when the samples
// go into that folder.
const DevicePoolFolder* DeviceSendSheetModel::typedFolderOnDrive(const Facts& known) const {
    // poolPath turns the typed text into folder names. When it leaves none, the lookup is skipped,
    // so an empty path is never taken for a folder on the drive.
    const std::vector<std::string> parts = known.layout.poolPath(fields.newPoolFolder);
    if (parts.empty()) return nullptr;
    return findPoolFolder(known, parts);
}

// Gives the first reason that stops a send, or nothing when it may go; sendEnabled and sendTitle
// both rest on this answer. The order matters: drive and samples come first, then the choices of
// the destination, and the costly channel plan is read last, once the cheaper checks have passed.
std::optional<std::string> DeviceSendSheetModel::blocker() const {
    const Facts known = facts();
    const DeviceProfile& profile = known.device;
    const DevicesState& devices = host_->devices();
    if (!sheetDriveIn(devices, fields.driveID)) return "Choose a drive.";
    if (devices.sendItems().empty()) return "Add samples to send.";
    // A Pool send uses no kit folder, so a half-typed one must not hold it back.
    if (!fields.toPool && known.layout.usesLetterNumberBanks() && !known.layout.bankNumber(fields.kitText))
        return "Type a kit folder such as A0, or another letter and number from A0 to Z99.";
    // The Pool has its own checks and returns at their end, so leftover bank choices, such as a
    // full bank, don't block a Pool send.
    if (fields.toPool) {
        const DevicePoolLayout pool = known.layout.poolLayout();
        // A Pool kept per set lies inside a set, so a card without sets has no place for it. This
        // comes before the question for a set, which could not be answered on such a card.
        if (pool.poolIsPerSet && known.contents->sets.empty())
            return "This card has no set with an " + known.layout.poolFolder() + " folder.";
        if (pool.poolIsPerSet && !known.chosenSet) return "Choose a set.";
        // Just the first folder of the path is compared with the device's own names: for "X/Y"
        // that is X, and Y may have any name. The top of the Pool gives no pieces and passes.
        const auto pieces = Paths::slashPieces(poolSubfolder());
        if (!pieces.empty() && known.layout.isDeviceFolder(pieces.front()))
            return "\u201C" + pieces.front() + "\u201D is a folder " + profile.shortName +
                   " keeps for itself. Choose another name.";
        // Asks the cleaned path, not the typed text, so a text that leaves no usable folder name
        // is refused like an empty field.
        if (std::holds_alternative<C::NewFolder>(fields.poolChoice) && known.layout.poolPath(fields.newPoolFolder).empty())
            return "Type a name for the new folder.";
        return std::nullopt;
    }
    if (std::holds_alternative<C::NewSet>(fields.setChoice)) {
        if (blankText(fields.newSetName)) return "Type a name for the new set.";
        if (tooManySets())
            return "The module reads at most " + std::to_string(known.layout.maxSets()) + " sets.";
        const DeviceNameReport report = setReport();
        // One reason is shown at a time. A new blocking case in the name report must also add its
        // sentence to the blockers, because front() needs at least one.
        if (report.isBlocked()) return report.blockers.front();
    }
    const bool following = followingBanks(known);
    // These checks concern a single target bank. When the send runs on into following banks, a
    // full first bank is no obstacle by itself and the plan below decides. A bank that is not yet
    // on the card has nothing to check.
    if (!following)
        if (const auto bank = existingBank(known, fields.bankNumber)) {
            // Tested before the free slots and without regard to replace, so choosing to replace
            // the bank does not get past a subfolder.
            if (bank->hasSubfolders && known.layout.bankLayout().isNamedFiles)
                return known.layout.bankDisplayName(fields.bankNumber) +
                       " holds a subfolder, which the app does not manage. Choose another bank.";
            // With 16 slots and 16 filled, 0 are free and the send stops unless the bank is to be
            // replaced; with 15 filled, 1 is free and it goes on. More files than slots also
            // counts as full.
            if (bank->slotCount - bank->filledSlots() < 1 && !fields.replace) {
                if (known.layout.bankLayout().isRootFiles) return "Every reel on the card is used.";
                return known.layout.bankDisplayName(fields.bankNumber) + " is full. Choose another bank, or replace it.";
            }
        }
    const DeviceChannelPlan& planned = planInPlace();
    if (planned.isBlocked()) return "Fix the warnings in red first.";
    // One placed sample is enough to send. With three samples and a slot for just the first,
    // nothing blocks here, and the button counts one sample.
    for (const auto& slot : planned.slots)
        if (slot) return std::nullopt;
    const auto limit = known.layout.maxTotalFiles();
    // The room is optional, and an unknown room is not equal to 0. The card's limit is therefore
    // blamed only when there is one and it is known to be used up; otherwise the banks are named
    // as the cause.
    if (limit && kept().room == 0) return "The card holds its limit of " + std::to_string(*limit) + " audio files.";
    return "None of the samples fits in the banks left.";
}

// Besides being shown, this text is what keepProblemWhileSummaryHolds compares to decide whether a
// failure still applies. Changing what it mentions also changes which edits clear a failure.
std::optional<std::string> DeviceSendSheetModel::summary() const {
    const Facts known = facts();
    const DeviceProfile& profile = known.device;
    const auto count = static_cast<std::int64_t>(host_->devices().sendItems().size());
    const bool hasSets = profile.supportsSets();
    if (fields.toPool) {
        const DevicePoolLayout pool = known.layout.poolLayout();
        // A typed folder that is already on the drive is not announced as new, in agreement with
        // newPoolFolderNote, which uses the same lookup.
        const bool isNew = std::holds_alternative<C::NewFolder>(fields.poolChoice) && !typedFolderOnDrive(known);
        return DeviceSendSummary::pool(count, Paths::slashPieces(poolSubfolder()), isNew, poolTitle(), pool.poolAtRoot,
                                       pool.poolIsPerSet ? known.chosenSet : std::nullopt);
    }
    if (joining()) return DeviceSendSummary::joined(count, known.chosenSet, planInPlace(), hasSets);
    if (known.layout.bankLayout().isRootFiles) return DeviceSendSummary::reels(planInPlace());
    // Replacing concerns one chosen bank, so the flag is ignored when the send runs on into
    // following banks. sendTitle applies the same condition; keep the two alike.
    return DeviceSendSummary::banks(known.chosenSet, planInPlace(), fields.replace && !followingBanks(known), hasSets,
                                    &known.layout);
}

std::optional<std::string> DeviceSendSheetModel::settingsNote() const {
    const DeviceProfile& profile = deviceInPlace();
    // Pool and joined sends get no settings note, and leaving early also spares the plan.
    if (!profile.sampleParameters || fields.toPool || joining()) return std::nullopt;
    const DevicesState& devices = host_->devices();
    const auto items = devices.sendItems();
    const auto& slots = planInPlace().slots;
    const auto& values = devices.values();
    std::int64_t carrying = 0;
    // An item and its slot share an index, and the loop ends with the shorter list. For items 7, 8
    // and 9 with slots 1, none and 2, stored settings on 7 and 8 count as 1, because 8 is not
    // sent.
    for (std::size_t i = 0; i < items.size() && i < slots.size(); ++i) {
        if (!slots[i]) continue;
        const auto sample = values.find(items[i]);
        if (sample == values.end()) continue;
        const auto stored = sample->second.find(profile.id);
        if (stored != sample->second.end() && !stored->second.isEmpty()) ++carrying;
    }
    return DeviceSendSummary::settings(carrying, profile.shortName);
}

std::string DeviceSendSheetModel::sendTitle() const { return sendTitle(blocker().has_value()); }

std::string DeviceSendSheetModel::sendTitle(bool blocked) const {
    // A busy or blocked sheet gets the bare word, without a count. Returning here also avoids
    // working out a plan for a send that can't start.
    if (fields.busy || blocked) return "Send";
    const bool joined = joining();
    std::int64_t count = 0;
    // Pool and joined sends count the whole list, while a bank send counts the samples that got a
    // slot: five samples with three placed give 3.
    if (fields.toPool || joined) {
        count = static_cast<std::int64_t>(host_->devices().sendItems().size());
    } else {
        for (const auto& slot : planInPlace().slots)
            if (slot) ++count;
    }
    const std::optional<std::int64_t> replacing =
            fields.replace && !followingBanks() ? std::optional(fields.bankNumber) : std::nullopt;
    return DeviceSendSummary::buttonTitle(count, replacing, joined);
}

// Adds an estimate for the samples in the list to the bytes readStickBytes measured on the drive,
// and lets the layout judge the two figures.
std::optional<std::string> DeviceSendSheetModel::loadWarning() const {
    const DevicesState& devices = host_->devices();
    const bool rewritten = devices.deviceMatchLevels();
    std::int64_t added = 0;
    for (const std::int64_t id : devices.sendItems()) {
        const SampleRecord* record = host_->sampleRecord(id);
        // An id without a library record has no file to measure and adds nothing.
        if (!record) continue;
        const std::filesystem::path url = record->url();
        std::string extension = url.extension().string();
        // The path gives the extension with its dot, and the estimate is handed the bare form:
        // ".wav" becomes "wav". A file without an extension passes an empty text.
        if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
        // A file whose size can't be read counts as 0 bytes, so one such file does not stop the
        // estimate for the rest.
        added += DeviceLayout::addedBytesEstimate(host_->fileSize(url).value_or(0), extension, rewritten);
    }
    return layout().loadWarning(fields.stickBytes, added);
}

std::string DeviceSendSheetModel::newPoolFolderNote() const {
    const Facts known = facts();
    const std::vector<std::string> parts = known.layout.poolPath(fields.newPoolFolder);
    if (parts.empty()) return "Use / for nested folders.";
    // The set belongs in the shown path only where the Pool is kept per set; elsewhere it would
    // name a folder that is not part of the path.
    const std::optional<std::string> set = known.layout.poolLayout().poolIsPerSet ? known.chosenSet : std::nullopt;
    if (const DevicePoolFolder* found = typedFolderOnDrive(known))
        return known.layout.poolDisplayPath(set, found->path) + " exists. Samples are added to it.";
    return "Created as " + known.layout.poolDisplayPath(set, parts) + ".";
}

// An unread format is a warning and not a blocker: blocker does not look at the format, so the
// send stays possible. Without a chosen drive there is nothing to note.
std::optional<DeviceSheetNote> DeviceSendSheetModel::formatNote() const {
    const DeviceDrive* chosen = sheetDriveIn(host_->devices(), fields.driveID);
    if (!chosen || chosen->device.reads(chosen->formatDescription())) return std::nullopt;
    return DeviceSheetNote{"This drive is formatted as " + chosen->formatDescription() + ". The module reads " +
                                   deviceInPlace().fileSystemsPhrase() + ".",
                           DeviceSheetTone::warning};
}

bool DeviceSendSheetModel::offersSendTo() const {
    const DeviceProfile& profile = deviceInPlace();
    return profile.supportsBanks() && profile.supportsPool();
}

// ---- Picker entries -------------------------------------------------------------

std::vector<DeviceSheetEntry<std::string>> DeviceSendSheetModel::driveEntries() const {
    // Filters by the same device id as noDriveLine, so this list is empty exactly when that line
    // is shown.
    std::vector<DeviceSheetEntry<std::string>> entries;
    const std::string& id = deviceInPlace().id;
    for (const DeviceDrive& each : host_->devices().drives())
        if (each.device.id == id) entries.push_back({each.name(), each.id()});
    return entries;
}

std::vector<DeviceSheetEntry<DeviceSetChoice>> DeviceSendSheetModel::bankSetEntries() const {
    std::vector<DeviceSheetEntry<DeviceSetChoice>> entries;
    if (!deviceInPlace().supportsSets()) return entries;
    // Default is offered even when the drive has no root set yet. It stands for the unnamed set,
    // which is why the loop skips sets without a name. The values are cases of a variant, so a
    // card's own set called "Default" remains a separate choice.
    entries.push_back({"Default", DeviceSetChoice{C::DefaultSet{}}});
    for (const DeviceSet& set : contents().sets)
        if (set.name) entries.push_back({*set.name, DeviceSetChoice{C::NamedSet{*set.name}}});
    entries.push_back({"", std::nullopt});
    entries.push_back({"New set\u2026", DeviceSetChoice{C::NewSet{}}});
    return entries;
}

std::vector<DeviceSheetEntry<DeviceSetChoice>> DeviceSendSheetModel::poolSetEntries() const {
    std::vector<DeviceSheetEntry<DeviceSetChoice>> entries;
    // A per-set Pool send needs a set that is on the drive already, so neither Default nor a new
    // set is offered.
    for (const DeviceSet& set : contents().sets)
        if (set.name) entries.push_back({*set.name, DeviceSetChoice{C::NamedSet{*set.name}}});
    return entries;
}

std::vector<DeviceSheetEntry<DevicePoolChoice>> DeviceSendSheetModel::poolFolderEntries() const {
    std::vector<DeviceSheetEntry<DevicePoolChoice>> entries;
    const DevicePoolLayout pool = layout().poolLayout();
    const auto paths = poolFolderPaths();
    // A Pool at the drive's root has no entry for "no folder"; a folder must be chosen there. The
    // divider is added just when folders follow it.
    if (!pool.poolAtRoot) {
        entries.push_back({poolTitle() + " (no folder)", DevicePoolChoice{C::PoolTop{}}});
        if (!paths.empty()) entries.push_back({"", std::nullopt});
    }
    // The title and the value join the same names differently: Kicks and Deep are shown as "Kicks
    // / Deep" but kept as "Kicks/Deep", the form ExistingFolder holds.
    for (const auto& path : paths)
        entries.push_back({Paths::pathText(path, " / "), DevicePoolChoice{C::ExistingFolder{Paths::pathText(path)}}});
    // A device with fixed Pool folders takes no others, so the entry for a new one is left out.
    if (pool.fixedPoolFolders.empty()) {
        entries.push_back({"", std::nullopt});
        entries.push_back({"New folder\u2026", DevicePoolChoice{C::NewFolder{}}});
    }
    return entries;
}

std::vector<DeviceSheetEntry<std::int64_t>> DeviceSendSheetModel::bankEntries() const {
    const Facts known = facts();
    const DeviceBankLayout banks = known.layout.bankLayout();
    // Indexes the chosen set's banks by number for the loop below. The pointers reach into that
    // set and are used within this call. If the set is not on the drive, the map stays empty and
    // the banks show their plain names.
    std::map<std::int64_t, const DeviceBank*> onCard;
    if (known.set)
        for (const DeviceBank& bank : known.set->banks) onCard.emplace(bank.number, &bank);
    std::vector<DeviceSheetEntry<std::int64_t>> entries;
    // The upper bound is excluded: bounds of 1 and 17 list banks 1 to 16.
    for (std::int64_t number = banks.bankNumbers.lowerBound; number < banks.bankNumbers.upperBound; ++number) {
        std::string text = known.layout.bankDisplayName(number);
        if (const auto found = onCard.find(number); found != onCard.end()) {
            const DeviceBank& bank = *found->second;
            // Held at 0 or above, since a folder can hold more files than the bank has slots: 16
            // slots with 18 filled show "0 free", not "-2 free".
            const std::string free = std::to_string(std::max<std::int64_t>(0, bank.slotCount - bank.filledSlots()));
            text += " (" + (bank.name.empty() ? std::string("unnamed") : bank.name) + ", " + free + " free)";
        }
        entries.push_back({std::move(text), number});
    }
    return entries;
}

std::vector<DeviceSheetEntry<DeviceArrangement::Case>> DeviceSendSheetModel::arrangementEntries() const {
    std::vector<DeviceSheetEntry<DeviceArrangement::Case>> entries;
    for (const DeviceArrangement::Case each : DeviceArrangement::available(deviceInPlace()))
        entries.push_back({DeviceArrangement::title(each), each});
    return entries;
}

std::vector<DeviceSheetEntry<std::int64_t>> DeviceSendSheetModel::channelEntries() const {
    const DeviceNumberRange slots = layout().bankLayout().slotNumbers;
    std::vector<DeviceSheetEntry<std::int64_t>> entries;
    for (std::int64_t number = slots.lowerBound; number < slots.upperBound; ++number)
        entries.push_back({"Channel " + std::to_string(number), number});
    return entries;
}

// ---- Field edits ----------------------------------------------------------------

void DeviceSendSheetModel::chooseDrive(const std::optional<std::string>& id) {
    // Comes before the comparison on purpose: picking the same drive again still drops the bank
    // the send was asked for.
    fields.pinnedBank.reset();
    if (fields.driveID == id) return;
    fields.driveID = id;
    // The set is settled first, because banks and Pool folders are looked up in the chosen set.
    // The problem is checked last, when the summary reflects all the new choices.
    chooseSetIfNeeded();
    pickFreeBank();
    keepPoolChoice();
    readStickBytes();
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setToPool(bool toPool) {
    if (fields.toPool == toPool) return;
    fields.toPool = toPool;
    // Leave to overwrite a bank must not survive a switch to the Pool and back.
    fields.replace = false;
    // A new set typed for banks is no set of a per-set Pool.
    chooseSetIfNeeded();
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::chooseSet(const DeviceSetChoice& choice, bool forgetPinnedBank) {
    const bool changed = fields.setChoice != choice;
    fields.setChoice = choice;
    // Forgotten even if the set stays the same, and before pickFreeBank runs, so that the old bank
    // is no longer preferred.
    if (forgetPinnedBank) fields.pinnedBank.reset();
    if (!changed) return;
    pickFreeBank();
    keepPoolChoice();
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setBankNumber(std::int64_t number) {
    if (fields.bankNumber == number) return;
    fields.bankNumber = number;
    // Replacing was agreed to for the previous bank, so another number must ask again.
    fields.replace = false;
    keepKitText();
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setKitText(const std::string& text) {
    if (fields.kitText == text) return;
    fields.kitText = text;
    // Text that names no bank leaves the last number in place while blocker asks for a valid
    // folder. Text naming the same bank keeps the replace choice. The typed text itself is not
    // rewritten here, unlike in setBankNumber, so typing is not disturbed.
    if (const auto number = layout().bankNumber(text); number && *number != fields.bankNumber) {
        fields.bankNumber = *number;
        fields.replace = false;
    }
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setArrangement(DeviceArrangement::Case arrangement) {
    if (fields.arrangement == arrangement) return;
    fields.arrangement = arrangement;
    fields.replace = false;
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setReplace(bool replace) {
    // This and the setters below store without comparing first; an unchanged value leaves the
    // summary as it was, and so the problem too.
    fields.replace = replace;
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setNewSetName(const std::string& name) {
    fields.newSetName = name;
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setBankName(const std::string& name) {
    fields.bankName = name;
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setJoinName(const std::string& name) {
    fields.joinName = name;
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setStandardChannel(std::int64_t channel) {
    fields.standardChannel = channel;
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::choosePoolFolder(const DevicePoolChoice& choice) {
    // The typed new folder path is left alone, so it is still there when the user goes back to the
    // new folder entry.
    fields.poolChoice = choice;
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::setNewPoolFolder(const std::string& path) {
    fields.newPoolFolder = path;
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::keepProblemWhileSummaryHolds() {
    if (!fields.problem) return;
    // A failure outlives edits that don't alter the summary and goes with the first one that does.
    // The early return above spares working out a summary, and with it a plan, while there is no
    // failure.
    if (summary() != problemSummary_) fields.problem.reset();
}

}  // namespace velk
