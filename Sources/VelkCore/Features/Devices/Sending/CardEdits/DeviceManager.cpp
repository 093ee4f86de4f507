/*
 * Carries out edits on a connected card in a fixed pattern: look up the set or bank on the card,
 * refuse what the layout does not allow, check the folders on the path, and only then touch
 * anything. Renames and moves go through one helper that will not overwrite, copies are built in a
 * hidden folder first, and removals call the Trash action passed in. The object holds nothing but
 * its layout, so no edit depends on what an earlier one found. Errors from the file layer are
 * turned into DeviceSendError around the writing steps.
 */
#include "VelkCore/Features/Devices/Sending/CardEdits/DeviceManager.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

namespace fs = std::filesystem;
using Kind = CardFileManager::Kind;

// Paths compared and tested without a trailing "/".
fs::path editPlainPath(const fs::path& path) {
    std::string text = path.string();
    // A trailing slash makes filename() empty and parent_path() the folder itself, which would
    // break the names and destinations built below. "/media/card/" becomes "/media/card", while
    // "/" alone stays as it is.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A link or any other odd item counts as present, so a name is free only when nothing at all sits
// there.
bool editItemExists(const fs::path& item, CardFileManager& files) {
    return files.kind(editPlainPath(item)) != Kind::missing;
}

const char* const linkedFolderSentence =
    "A folder on this drive points somewhere else on this computer, so nothing was written. Format the drive or "
    "choose another one.";

DeviceContents editContents(const DeviceLayout& layout, const fs::path& volume) {
    SystemCardLister lister;
    return DeviceStick(layout).read(volume, lister);
}

std::vector<std::string> namedSets(const DeviceContents& contents) {
    std::vector<std::string> names;
    // Sets without a name are passed over, so the result can be shorter than contents.sets.
    for (const DeviceSet& set : contents.sets)
        if (set.name) names.push_back(*set.name);
    return names;
}

void refuseBlocked(const DeviceNameReport& report) {
    // Only the first blocker is told; front() relies on a blocked report holding at least one.
    if (report.isBlocked()) throw DeviceSendError::invalid(report.blockers.front());
}

// A file-layer failure as the sentence the alert's detail shows.
template <typename Step>
auto editStep(Step&& step) -> decltype(step()) {
    try {
        // The step's own result is handed back, so a step may return a value or nothing.
        return step();
    } catch (const DeviceSendError&) {
        // This handler has to come before the general one: a refusal thrown inside a step keeps
        // its own kind and sentence instead of being wrapped as a failure.
        throw;
    } catch (const Error& error) {
        throw DeviceSendError::failed(error.what());
    }
}

TrashedItem trashOrSay(const DeviceManager::Trash& trash, const fs::path& item, const std::string& subject) {
    try {
        // Goes through the action given, so the caller decides what the Trash is; only a
        // TrashError is reworded here.
        return trash(editPlainPath(item));
    } catch (const TrashError& error) {
        // The Trash's own sentence names the item too: only its reason here.
        throw DeviceSendError::failed("Could not move " + subject + " to the Trash: " + error.reason());
    }
}

}  // namespace

DeviceManager::Trash DeviceManager::moveToTrash(const fs::path& volume, CardFileManager& files) {
    // The returned action copies the volume path but holds a reference to `files`, so the
    // CardFileManager must outlive it.
    return [volume = editPlainPath(volume), &files](const fs::path& item) {
        return FreedesktopTrash::trash(item, item.filename().string(), item, volume, files);
    };
}

// Creating, duplicating, moving and trashing a bank call this first, because with root files there
// is no bank folder for them to act on.
void DeviceManager::refuseRootFiles() const {
    if (layout_.bankLayout().isRootFiles)
        throw DeviceSendError::invalid(
            "This module reads its samples straight from the top of the card, so there is no bank to create, copy, "
            "move or delete. Remove single samples instead.");
}

// Picks the front of the free numbers from a fresh read of the card. Nothing is reserved: the
// number counts as taken only once its folder exists, so a second call before that gives the same
// answer.
std::int64_t DeviceManager::firstFreeBank(const std::optional<std::string>& set, const fs::path& volume) const {
    const std::vector<std::int64_t> free = editContents(layout_, volume).freeBankNumbers(set, layout_);
    if (free.empty())
        throw DeviceSendError::invalid("A set holds at most " + std::to_string(layout_.maxBanksPerSet()) +
                                         " banks.");
    return free.front();
}

// Turns a set and number into the folder found on the card, or throws when there is none. Callers
// strip the trailing slash from the answer before they take its name or parent.
fs::path DeviceManager::existingBank(const std::optional<std::string>& set, std::int64_t number,
                                     const fs::path& volume) const {
    SystemCardLister lister;
    const auto bank = DeviceStick(layout_).bankURL(set, number, volume, lister);
    if (!bank) throw DeviceSendError::missing(layout_.bankFolder(number));
    // Checked here so that each edit that starts from an existing bank gets the folder check
    // without repeating it.
    DeviceSender::requireRealFolders(*bank, volume);
    return *bank;
}

// The counterpart of existingBank for sets: it throws for an unknown name, so callers need no
// check of their own.
fs::path DeviceManager::existingSet(const std::string& name, const fs::path& volume) const {
    SystemCardLister lister;
    const auto folder = DeviceStick(layout_).setURL(name, volume, lister);
    if (!folder) throw DeviceSendError::missing("Set " + name);
    DeviceSender::requireRealFolders(*folder, volume);
    return *folder;
}

void DeviceManager::createSet(const std::string& name, const fs::path& volume, CardFileManager& files) const {
    const DeviceContents contents = editContents(layout_, volume);
    // The name is judged before the count, so a bad name on a full card is reported as a bad name.
    // No set is being renamed, hence the nullopt.
    refuseBlocked(layout_.checkSetName(name, namedSets(contents), std::nullopt));
    // Counts the sets already there: with a maximum of 10, the tenth can still be made and the
    // eleventh is refused.
    if (contents.namedSetCount() >= layout_.maxSets()) throw DeviceSendError::tooManySets(layout_.maxSets());
    const fs::path folder = layout_.rootURL(volume) / (layout_.setPrefix() + name);
    // Only the parent is checked, since the set's own folder is still to be made.
    DeviceSender::requireRealFolders(folder.parent_path(), volume);
    std::vector<fs::path> made;
    editStep([&] { files.makeFolders(folder, made); });
}

void DeviceManager::renameSet(const std::string& from, const std::string& to, const fs::path& volume,
                              CardFileManager& files) const {
    const DeviceContents contents = editContents(layout_, volume);
    refuseBlocked(layout_.checkSetName(to, namedSets(contents), from));
    const fs::path folder = editPlainPath(existingSet(from, volume));
    // The new folder stays beside the old one, so a rename changes the name and never the place.
    const fs::path destination = folder.parent_path() / (layout_.setPrefix() + to);
    // An unchanged name is done already; without this the move would meet the set's own folder as
    // its destination and refuse. The comparison is exact, so "Kicks" to "KICKS" goes on to
    // move(), which has a route for it.
    if (destination.filename() == folder.filename()) return;
    move(folder, destination, files);
}

void DeviceManager::trashSet(const std::string& name, const fs::path& volume, const Trash& trash,
                             CardFileManager&) const {
    // existingSet throws for an unknown set before the Trash action is called.
    trashOrSay(trash, existingSet(name, volume), "Set " + name);
}

// Settles the number, then the parent folder, then makes the bank and at last writes its name.
// Every refusal about number or set comes before the first folder is made.
std::int64_t DeviceManager::createBank(const std::optional<std::string>& set, std::optional<std::int64_t> number,
                                       const std::string& name, const fs::path& volume,
                                       CardFileManager& files) const {
    refuseRootFiles();
    if (layout_.bankLayout().isVoiceFiles)
        throw DeviceSendError::invalid(
            "A kit is made with its first sample, because the module does not list an empty one. Send a sample to "
            "it instead.");
    // A number from the caller is taken as it is and tested below; only a missing one is looked
    // up.
    const std::int64_t chosen = number ? *number : firstFreeBank(set, volume);
    // A folder the module cannot read would only look like a bank here.
    if (!layout_.bankLayout().bankNumbers.contains(chosen))
        throw DeviceSendError::invalid("Choose " + layout_.bankDisplayName(layout_.bankLayout().bankNumbers.lowerBound) +
                                         " to " +
                                         layout_.bankDisplayName(layout_.bankLayout().bankNumbers.upperBound - 1) + ".");
    SystemCardLister lister;
    const DeviceStick stick(layout_);
    // Looks for the number on the card rather than for one exact path, and refuses instead of
    // reusing a bank that is already there.
    if (stick.bankURL(set, chosen, volume, lister)) throw DeviceSendError::exists(layout_.bankFolder(chosen));
    fs::path parent = layout_.rootURL(volume);
    if (set) {
        if (const auto folder = stick.setURL(*set, volume, lister)) {
            parent = *folder;
        } else {
            // A set not on the card yet is made together with its first bank, if its name passes.
            // The list of other names is empty because the lookup just above found no set of this
            // name.
            refuseBlocked(layout_.checkSetName(*set, {}, std::nullopt));
            parent = parent / (layout_.setPrefix() + *set);
        }
    }
    const fs::path bank = parent / layout_.bankFolder(chosen);
    DeviceSender::requireRealFolders(bank, volume);
    std::vector<fs::path> made;
    editStep([&] { files.makeFolders(bank, made); });
    // Comes after the folder is made, because the name is a file inside it. On a layout without
    // bank names, a given name is dropped without an error.
    if (!name.empty() && layout_.supportsBankNames()) writeName(name, bank, volume, files);
    return chosen;
}

void DeviceManager::renameBank(const std::optional<std::string>& set, std::int64_t number, const std::string& name,
                               const fs::path& volume, CardFileManager& files) const {
    if (!layout_.supportsBankNames()) throw DeviceSendError::invalid("This module does not keep bank names.");
    // Only the info file changes; the folder keeps its name and the bank its number.
    writeName(name, existingBank(set, number, volume), volume, files);
}

std::int64_t DeviceManager::duplicateBank(const std::optional<std::string>& set, std::int64_t number,
                                          const fs::path& volume, CardFileManager& files) const {
    refuseRootFiles();
    // The trailing slash has to go here: with it, parent_path() below would be the bank itself and
    // the copy would land inside its own source.
    const fs::path source = editPlainPath(existingBank(set, number, volume));
    const std::int64_t copy = firstFreeBank(set, volume);
    // The copy lands beside its source, in the same set or at the same root, under the first free
    // number.
    const fs::path destination = source.parent_path() / layout_.bankFolder(copy);
    DeviceSender::requireRealFolders(destination, volume);
    copyBank(source, destination, volume, files);
    return copy;
}

std::int64_t DeviceManager::moveBank(const std::optional<std::string>& set, std::int64_t number,
                                     const std::optional<std::string>& toSet, const fs::path& volume,
                                     CardFileManager& files) const {
    refuseRootFiles();
    const fs::path source = editPlainPath(existingBank(set, number, volume));
    // The bank takes a new number from the target, even if its old one is free there. With the
    // same set as source and target, this amounts to a renumbering.
    const std::int64_t moved = firstFreeBank(toSet, volume);
    // The target set must exist already, unlike in createBank, which can make one. Without a
    // target set the bank goes to the layout's root.
    const fs::path parent = toSet ? existingSet(*toSet, volume) : layout_.rootURL(volume);
    const fs::path destination = editPlainPath(parent) / layout_.bankFolder(moved);
    DeviceSender::requireRealFolders(destination, volume);
    move(source, destination, files);
    return moved;
}

void DeviceManager::trashBank(const std::optional<std::string>& set, std::int64_t number, const fs::path& volume,
                              const Trash& trash, CardFileManager&) const {
    refuseRootFiles();
    // Without the trailing slash, filename() gives the folder name that a failure sentence shows.
    const fs::path bank = editPlainPath(existingBank(set, number, volume));
    trashOrSay(trash, bank, bank.filename().string());
}

// Gathers the places where the slot's sample could be, then sends those that exist to the Trash.
// More than one item can go, as when a numbered folder and a file both stand for the slot.
void DeviceManager::trashSample(const std::optional<std::string>& set, std::int64_t number, std::int64_t slot,
                                const fs::path& volume, const Trash& trash, CardFileManager& files) const {
    const fs::path bank = editPlainPath(existingBank(set, number, volume));
    const DeviceBankLayout bankLayout = layout_.bankLayout();
    // The order of the test matters: banks() is read only once supportsBanks() has said yes.
    const bool slotFiles =
        layout_.supportsBanks() && layout_.banks()->slotKind != DeviceProfile::Banks::SlotKind::folder;
    std::vector<fs::path> candidates;
    // A slot kept as a folder is named by its bare number, so slot 3 is looked for as "3". It is
    // only a guess at this point and need not exist.
    if (!bankLayout.isFileSlots) candidates.push_back(bank / std::to_string(slot));
    // A bank that cannot be listed counts as empty here, so it adds no candidates and raises no
    // error.
    for (const std::string& name : files.contents(bank).value_or(std::vector<std::string>{})) {
        const auto parsed = slotFiles ? layout_.fileSlot(name) : layout_.legacySlot(name);
        if (parsed == slot) candidates.push_back(bank / name);
    }
    // Here the slot is a position in the list of named files, counted from 1: slot 2 takes
    // named[1]. Zero is kept out so that the index never goes below the start, and a slot past the
    // end adds nothing.
    if (bankLayout.isNamedFiles && slot >= 1) {
        SystemCardLister lister;
        const std::vector<std::string> named = DeviceStick(layout_).namedFiles(bank, lister);
        if (static_cast<std::int64_t>(named.size()) >= slot)
            candidates.push_back(bank / named[static_cast<std::size_t>(slot - 1)]);
    }
    for (const fs::path& candidate : candidates) {
        // Tested right before each removal, because a file can be listed twice, once by its number
        // and once by its position. The second time it is gone already and is skipped rather than
        // reported.
        if (!editItemExists(candidate, files)) continue;
        trashOrSay(trash, candidate, "the sample");
    }
}

void DeviceManager::trashPoolEntry(const std::vector<std::string>& path, const std::optional<std::string>& set,
                                   const fs::path& volume, const Trash& trash, CardFileManager& files) const {
    // An empty path would mean the Pool folder itself. A name such as ".." or "a/b" would lead to
    // a place other than the entry named, so one bad name refuses the whole path.
    bool valid = !path.empty();
    for (const std::string& name : path)
        valid = valid && !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    if (!valid) throw DeviceSendError::invalid("That is not a sample or folder inside the Pool.");
    SystemCardLister lister;
    const auto pool = DeviceStick(layout_).poolURL(volume, set, lister);
    const DevicePoolLayout places = layout_.poolLayout();
    const bool perSet = places.poolIsPerSet;
    if (!pool)
        throw DeviceSendError::missing(perSet ? "The " + layout_.poolFolder() + " folder of that set"
                                                : layout_.poolFolder());
    fs::path entry = editPlainPath(*pool);
    for (const std::string& name : path) entry /= name;
    if (places.poolAtRoot) {
        const fs::path first = editPlainPath(*pool) / path.front();
        // With the Pool at the root, the device's own folders lie beside the sample folders. The
        // first name must therefore be a real folder and not one of the device's, which also rules
        // out loose files at the top.
        if (files.kind(first) != Kind::folder || layout_.isDeviceFolder(path.front()))
            throw DeviceSendError::invalid("That is not a sample or folder inside " + layout_.shortName() +
                                             "'s sample folders.");
        if (!places.fixedPoolFolders.empty()) {
            if (!layout_.fixedPoolFolder(path.front()))
                throw DeviceSendError::invalid("That is not one of " + layout_.shortName() + "'s fixed folders.");
            // The length tells a fixed folder from its content: a path of one name is the folder
            // and stays, while a path of two names reaches an item inside it and may go.
            if (path.size() == 1)
                throw DeviceSendError::invalid("This is one of " + layout_.shortName() +
                                                 "'s fixed folders, so it stays. Its sample can be moved to the "
                                                 "Trash.");
        }
    }
    // Stops at the parent, because the entry itself may be a plain file.
    DeviceSender::requireRealFolders(entry.parent_path(), volume);
    if (!editItemExists(entry, files)) throw DeviceSendError::missing(layout_.poolDisplayPath(path));
    trashOrSay(trash, entry, entry.filename().string());
}

void DeviceManager::writeName(const std::string& name, const fs::path& bank, const fs::path& volume,
                              CardFileManager& files) const {
    // The info file sits directly in the bank folder, under the name the layout gives.
    const fs::path file = editPlainPath(bank) / layout_.bankLayout().infoFile;
    DeviceSender::requireRealFolders(bank, volume);
    // The one item an edit replaces: never through a link, never a folder.
    const Kind kind = files.kind(file);
    if (kind != Kind::missing && kind != Kind::file) throw DeviceSendError::invalid(linkedFolderSentence);
    editStep([&] {
        // The callback writes the full text to the temporary path it is handed, never to the info
        // file itself.
        AtomicFileReplace::replace(file, [&](const fs::path& temporary) {
            files.writeNewFile(temporary, DeviceLayout::infoContents(name));
        });
    });
}

void DeviceManager::move(const fs::path& from, const fs::path& to, CardFileManager& files) {
    const fs::path source = editPlainPath(from);
    const fs::path destination = editPlainPath(to);
    // True for "Kicks" to "KICKS" in the same folder. On a file system that ignores case, the
    // destination would then appear to exist because it is the source, so the plain route below
    // would refuse it.
    const bool caseOnly = source.parent_path() == destination.parent_path() &&
                          UnicodeText::lowercased(source.filename().string()) ==
                              UnicodeText::lowercased(destination.filename().string());
    editStep([&] {
        if (!caseOnly) {
            if (editItemExists(destination, files))
                throw DeviceSendError::exists(destination.filename().string());
            files.moveItem(source, destination);
            return;
        }
        // FAT refuses a rename that changes only the letter case in place.
        const fs::path aside = source.parent_path() / (".renaming-" + randomUUIDString());
        files.moveItem(source, aside);
        const auto putBack = [&] {
            // A failure to put the item back is swallowed so that the caller hears the reason the
            // rename failed, not this second error.
            try {
                files.moveItem(aside, source);
            } catch (const CardFileError&) {
                // It stays under its temporary name; the refresh shows it.
            }
        };
        // With the source out of the way, whatever still answers to the new name is a different
        // item, so it must not be replaced.
        if (editItemExists(destination, files)) {
            putBack();
            throw DeviceSendError::exists(destination.filename().string());
        }
        try {
            files.moveItem(aside, destination);
        } catch (const CardFileError& error) {
            // The old name is restored before the error goes out, since the item would otherwise
            // stay under its hidden name.
            putBack();
            throw DeviceSendError::failed(std::string("Nothing was renamed: ") + error.what());
        }
    });
}

// Works in three stages: list and measure the source, build and compare a full copy in a staging
// folder, then rename that to its final name. The bank's number therefore never shows a
// half-written copy.
void DeviceManager::copyBank(const fs::path& from, const fs::path& to, const fs::path& volume,
                             CardFileManager& files) {
    // Sizes first: a copy that cannot finish never starts.
    struct Item {
        fs::path relative;
        bool folder = false;
    };
    std::vector<Item> items;
    std::int64_t bytes = 0;
    // The empty path stands for the bank itself. Folders wait on this stack, so nested ones are
    // walked without recursion.
    std::vector<fs::path> pending{fs::path()};
    while (!pending.empty()) {
        const fs::path relative = pending.back();
        pending.pop_back();
        for (const std::string& name : files.contents(from / relative).value_or(std::vector<std::string>{})) {
            const fs::path item = relative / name;
            const Kind kind = files.kind(from / item);
            if (kind == Kind::folder) {
                // A folder is recorded before its content is listed, so it stands ahead of
                // everything inside it in `items`. The copy loop needs that order to make parents
                // first.
                items.push_back({item, true});
                pending.push_back(item);
            } else if (kind == Kind::file) {
                items.push_back({item, false});
                // Each file asks for 4096 bytes on top of its size: three files of 10000 bytes ask
                // for 42288. Folders add nothing to the sum.
                bytes += DeviceSender::fileSize(from / item) + 4096;
            } else {
                // Links, odd items and names that vanished since the listing end the copy here,
                // while nothing has been written.
                throw DeviceSendError::invalid(linkedFolderSentence);
            }
        }
    }
    DeviceSender::requireSpace(bytes, volume, files);
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Staging sits in the destination's own parent, so the last step is a rename between
    // neighbours. The time in its name keeps it apart from a folder left by an earlier try.
    const fs::path staging = to.parent_path() / (".velk-new-" + std::to_string(stamp) + "-" + to.filename().string());
    bool madeStaging = false;
    try {
        editStep([&] {
            // Set first: a call that made the folder and then failed still made it.
            madeStaging = true;
            files.makeFolder(staging, 0777);
            for (const Item& item : items) {
                if (item.folder) files.makeFolder(staging / item.relative, 0777);
                else files.copyFile(from / item.relative, staging / item.relative);
            }
            // Comparing starts once all files are copied; one difference throws, and the handler
            // at the end then removes the whole staging folder.
            for (const Item& item : items) {
                if (!item.folder && !files.contentsEqual(from / item.relative, staging / item.relative))
                    throw DeviceSendError::failed("The copy of " + item.relative.string() +
                                                    " did not match its original.");
            }
        });
        try {
            // The two names differ by more than letter case, so move() takes its plain route and
            // refuses if the destination has appeared meanwhile.
            move(staging, to, files);
        } catch (const DeviceSendError&) {
            // A move that happened although the call failed left the copy whole under its number.
            if (!editItemExists(staging, files) && editItemExists(to, files)) return;
            throw;
        }
    } catch (const DeviceSendError&) {
        if (madeStaging) {
            try {
                // Only the staging folder is removed; the source bank is never touched. An error
                // here is swallowed so that the first failure is the one reported.
                files.removeItem(staging);
            } catch (const CardFileError&) {
                // Left as a hidden folder the module skips.
            }
        }
        throw;
    }
}

}  // namespace velk
