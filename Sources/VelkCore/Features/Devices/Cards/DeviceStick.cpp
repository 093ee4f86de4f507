/*
 * Turns the folder listings of a card into sets, banks, slots and pool folders, as one device
 * layout defines them. `read` builds the whole picture from the top: it checks the root, reads the
 * pool, then walks set folders, bank folders and their slots through one cached lister. The
 * lookups ending in `URL` go the other way and find the path of a set, pool or bank by its name or
 * number. Beside these stand counts of audio files and loose bytes, and the decoding of bank
 * names. The object holds just its layout, so no call depends on an earlier one.
 */
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <system_error>
#include <utility>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Support/Audio/ByteText.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// Compared with whole lowercased names, so an entry added here must be in lower case or it can
// never match.
constexpr std::array<std::string_view, 5> systemFolderNames{"system volume information", "$recycle.bin", "fseventsd",
                                                            "spotlight-v100", "trashes"};

bool stickLowerEndsWithWav(std::string_view name) {
    const std::string lower = UnicodeText::lowercased(name);
    // The size test must come first: for a shorter name `size() - 4` wraps around and `substr`
    // would throw. Lowercasing beforehand lets "KICK.WAV" pass.
    return lower.size() >= 4 && std::string_view(lower).substr(lower.size() - 4) == ".wav";
}

// The device root exists as a folder, reached without a link below the volume.
bool stickRootIsFolder(const fs::path& volume, const fs::path& root) {
    std::error_code ec;
    // `is_directory` follows links, so the volume itself may be reached through one; only the
    // steps below it are held to the stricter test. With the error code overload, a volume that
    // has gone away gives false and no exception.
    if (!fs::is_directory(volume, ec)) return false;
    fs::path at = volume;
    for (const fs::path& part : root.lexically_relative(volume)) {
        // When the root is the volume itself, the relative path is the single part ".", and
        // nothing more has to be checked.
        if (part == ".") continue;
        at /= part;
        // `symlink_status` reports a link as a link, so a linked folder fails here even when its
        // target is a folder.
        if (!fs::is_directory(fs::symlink_status(at, ec))) return false;
    }
    return true;
}

// The bytes dropped at the end of a cut name file, when they are the start of
// one character that the cut left incomplete.
std::size_t incompleteTail(std::string_view bytes) {
    // A UTF-8 character has at most four bytes, so a cut leaves at most three of them behind. The
    // loop looks for the lead byte one, two, then three bytes from the end.
    for (std::size_t dropped = 1; dropped <= std::min<std::size_t>(3, bytes.size()); ++dropped) {
        const std::string_view head = bytes.substr(0, bytes.size() - dropped);
        const std::string_view tail = bytes.substr(bytes.size() - dropped);
        const auto lead = static_cast<unsigned char>(tail.front());
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0) continue;  // a continuation byte: look one further back
        // With `length <= dropped` the last character is complete, so the bytes are invalid for
        // another reason. An invalid head says the same: the text is not UTF-8 at all, and 0 sends
        // the caller to Latin 1.
        if (length <= dropped || !UnicodeText::isValidUTF8(head)) return 0;
        // Complete it with the continuation bytes the lead allows: valid then
        // means only the cut was wrong.
        for (const char fill : {'\x80', '\x90', '\xA0'}) {
            // One fill value is not enough, since some leads narrow the byte after them: E0 needs
            // at least A0, F0 at least 90, and ED at most 9F. For a tail of E2 82, length is 3 and
            // dropped is 2, so one 80 is appended, E2 82 80 is valid and the result is 2.
            std::string whole(tail);
            whole.append(length - dropped, fill);
            if (UnicodeText::isValidUTF8(whole)) return dropped;
        }
        return 0;
    }
    return 0;
}

// LF, VT, FF, CR, NEL, LS or PS starts here.
bool isLineBreakAt(std::string_view text, std::size_t at) {
    // The unsigned cast matters: as a signed char, bytes from 0x80 up would be negative.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x0A && c <= 0x0D) return true;
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\xC2\x85")) return true;
    return rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9");
}

// Sorts in place by the text that `name` picks from an item. Items that compare equal keep the
// order of the listing they came from. `name` runs again for each comparison, so it should stay
// cheap.
template <class T, class Name>
void stickSortByName(std::vector<T>& items, Name name) {
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return localizedStandardCompare(name(a), name(b)) < 0; });
}

}  // namespace

// Ignores case but matches the whole name, so a folder that merely contains one of these names is
// still an ordinary folder.
bool DeviceStick::isSystemFolder(std::string_view name) {
    const std::string lower = UnicodeText::lowercased(name);
    return std::find(systemFolderNames.begin(), systemFolderNames.end(), lower) != systemFolderNames.end();
}

// Tries three readings in order: the bytes as they are, the bytes without a cut last character,
// then Latin 1, which has a character for every byte and so cannot fail. Without the middle step,
// one character split by the read limit would turn every accented letter before it into two wrong
// ones.
std::string DeviceStick::decodedBankName(std::string_view bytes, bool cut) {
    std::string text;
    if (UnicodeText::isValidUTF8(bytes)) {
        text = bytes;
    } else if (const std::size_t dropped = cut ? incompleteTail(bytes) : 0; dropped > 0) {
        text = bytes.substr(0, bytes.size() - dropped);
    } else {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
        text = ByteText::latin1(std::span(raw, bytes.size()));
    }
    // Testing at each byte is sound in UTF-8, because a lead byte such as C2 or E2 never occurs
    // inside another character. A text that starts with a line break gives an empty name.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (isLineBreakAt(text, at)) return text.substr(0, at);
    }
    return text;
}

// Goes to the file directly and not through a lister, so the name is read anew on every call. An
// unreadable file gives the same empty result as a layout that has no name file.
std::string DeviceStick::bankName(const fs::path& bank) const {
    const std::string& infoFile = layout_.bankLayout().infoFile;
    if (infoFile.empty()) return {};
    std::int64_t wholeSize = 0;
    const auto bytes = CardFiles::readHead(bank / infoFile, bankNameBytes, &wholeSize);
    if (!bytes) return {};
    // A file of exactly 512 bytes was read whole and is not cut; from 513 bytes on, the end may
    // have split a character.
    return decodedBankName(*bytes, wholeSize > static_cast<std::int64_t>(bankNameBytes));
}

// Gives candidates only: a folder becomes a set once `poolURLIn` finds the pool folder in it,
// which the callers check.
std::vector<fs::path> DeviceStick::setFolderURLs(const fs::path& volume, CardLister& lister) const {
    std::vector<fs::path> folders;
    for (const CardEntry& entry : lister.list(volume, false).entries) {
        if (entry.isFolder() && !isSystemFolder(entry.name)) folders.push_back(volume / entry.name);
    }
    return folders;
}

// Matches without regard to case but returns the spelling on the card, so the path also works on a
// file system that tells case apart.
std::optional<fs::path> DeviceStick::poolURLIn(const fs::path& folder, CardLister& lister) const {
    const std::string name = layout_.poolFolder();
    for (const CardEntry& entry : lister.list(folder, false).entries) {
        if (entry.isFolder() && UnicodeText::equalIgnoringCase(entry.name, name)) return folder / entry.name;
    }
    return std::nullopt;
}

// Counts the entries directly in the folder, of whatever file type; subfolders and what they hold
// are not included.
std::int64_t DeviceStick::entrySampleCount(const fs::path& folder, CardLister& lister) const {
    const CardListing listing = lister.list(folder, false);
    return static_cast<std::int64_t>(std::count_if(listing.entries.begin(), listing.entries.end(),
                                                   [](const CardEntry& entry) { return entry.isNotFolder(); }));
}

DeviceContents DeviceStick::read(const fs::path& volume, CardLister& outer) const {
    // The steps below ask for the same folders repeatedly: a bank is listed for its slots, its
    // files and its subfolders. The cache lives as long as this call, so the next `read` sees
    // changes on the card.
    CachedCardLister lister(outer);
    const fs::path root = rootURL(volume);
    DeviceContents contents;
    // Returns with `hasRoot` still false, which tells a card without the device's folder from one
    // whose folder is empty.
    if (!stickRootIsFolder(volume, root)) return contents;
    contents.hasRoot = true;
    if (layout_.supportsPool() && layout_.poolLayout().poolIsPerSet) {
        contents.sets = poolSets(volume, lister);
        // `poolSets` leaves out folders without a pool, so one set in the list is enough to prove
        // a pool.
        contents.hasPool = !contents.sets.empty();
        return contents;  // a device with a pool in every set reads no banks
    }
    // Collected once for two uses: the search for the pool folder and the named sets in
    // `bankSets`.
    std::vector<std::string> rootFolders;
    for (const CardEntry& entry : lister.list(root, false).entries) {
        if (entry.isFolder()) rootFolders.push_back(entry.name);
    }
    if (layout_.supportsPool() && layout_.poolLayout().poolAtRoot) {
        // No folder has to be found here: the root is the pool, so it counts as present even when
        // it holds no folders.
        contents.poolFolders = folders(root, {}, lister);
        contents.hasPool = true;
    } else if (layout_.supportsPool()) {
        const std::string name = layout_.poolFolder();
        const auto found = std::find_if(rootFolders.begin(), rootFolders.end(), [&](const std::string& folder) {
            return UnicodeText::equalIgnoringCase(folder, name);
        });
        if (found != rootFolders.end()) {
            // Uses the name found on the card, not the one from the layout, as the two may differ
            // in case.
            contents.poolFolders = folders(root / *found, {}, lister);
            contents.hasPool = true;
        }
    }
    if (layout_.supportsBanks()) contents.sets = bankSets(root, rootFolders, lister);
    return contents;
}

std::vector<DeviceSet> DeviceStick::poolSets(const fs::path& volume, CardLister& lister) const {
    std::vector<DeviceSet> sets;
    for (const fs::path& folder : setFolderURLs(volume, lister)) {
        const auto pool = poolURLIn(folder, lister);
        if (!pool) continue;  // a folder without the pool folder is not a set
        sets.push_back(DeviceSet{folder.filename().string(), {}, folders(*pool, {}, lister), true,
                                 entrySampleCount(*pool, lister)});
    }
    stickSortByName(sets, [](const DeviceSet& set) { return set.title(); });
    return sets;
}

std::vector<DeviceSet> DeviceStick::bankSets(const fs::path& root, const std::vector<std::string>& rootFolders,
                                             CardLister& lister) const {
    // The root itself serves as bank 1 of the unnamed set, and its files fill the slots. `bankURL`
    // must keep the same rule, or this bank could be shown but not found.
    if (layout_.bankLayout().isRootFiles) {
        DeviceBank reels{std::nullopt, 1, {}, filledSlotNumbers(root, lister), layout_.slotsPerBank(), {}, false};
        return {DeviceSet{std::nullopt, {std::move(reels)}, {}, false, 0}};
    }
    // The unnamed set comes first, even without banks.
    std::vector<DeviceSet> sets{DeviceSet{std::nullopt, banks(root, std::nullopt, lister), {}, false, 0}};
    std::vector<DeviceSet> named;
    for (const std::string& folder : rootFolders) {
        if (auto name = layout_.setName(folder)) {
            // The banks are read before `name` is moved into the set; the other way round they
            // would be given an emptied name.
            std::vector<DeviceBank> found = banks(root / folder, name, lister);
            named.push_back(DeviceSet{std::move(name), std::move(found), {}, false, 0});
        }
    }
    // Only the named sets are sorted, apart from the unnamed one, which has no name to dereference
    // here.
    stickSortByName(named, [](const DeviceSet& set) { return *set.name; });
    sets.insert(sets.end(), std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()));
    return sets;
}

// Takes the folders whose name the layout reads as a bank number, so other folders are passed over
// silently. Numbers missing on the card leave gaps: the position in the result is not the bank
// number.
std::vector<DeviceBank> DeviceStick::banks(const fs::path& folder, const std::optional<std::string>& set,
                                           CardLister& lister) const {
    const bool namedFilesBank = layout_.bankLayout().isNamedFiles;
    std::vector<DeviceBank> found;
    for (const CardEntry& entry : lister.list(folder, false).entries) {
        const auto number = layout_.bankNumber(entry.name);
        if (!number || !entry.isFolder()) continue;
        const fs::path bank = folder / entry.name;
        found.push_back(DeviceBank{set, *number, bankName(bank), filledSlotNumbers(bank, lister),
                                   layout_.slotsPerBank(),
                                   namedFilesBank ? namedFiles(bank, lister) : std::vector<std::string>{},
                                   hasSubfolders(bank, lister)});
    }
    // Sorted by number and not by name. Two folders that read as the same number both stay, in
    // listing order.
    std::stable_sort(found.begin(), found.end(),
                     [](const DeviceBank& a, const DeviceBank& b) { return a.number < b.number; });
    return found;
}

// Works in one of three ways, by layout: counted files, files whose name gives the slot, or a
// numbered folder for each slot. A set is returned, so two files for one slot count once.
std::set<std::int64_t> DeviceStick::filledSlotNumbers(const fs::path& bank, CardLister& lister) const {
    const DeviceBankLayout banksLayout = layout_.bankLayout();
    std::set<std::int64_t> filled;
    if (banksLayout.isFileSlots) {
        if (banksLayout.isNamedFiles) {
            // Named files have no slot number of their own and take slots in sequence: three files
            // fill slots 1, 2 and 3, without a gap.
            const auto count = static_cast<std::int64_t>(namedFiles(bank, lister).size());
            for (std::int64_t slot = 1; slot <= count; ++slot) filled.insert(slot);
            return filled;
        }
        for (const CardEntry& entry : lister.list(bank, false).entries) {
            if (const auto slot = layout_.fileSlot(entry.name)) filled.insert(*slot);
        }
        return filled;
    }
    const CardListing own = lister.list(bank, false);
    // The upper bound is not included: a range from 1 to 9 checks folders 1 to 8.
    for (std::int64_t slot = banksLayout.slotNumbers.lowerBound; slot < banksLayout.slotNumbers.upperBound; ++slot) {
        // Only a slot folder the bank's own listing shows is listed: a missing
        // one holds nothing, and a link is not followed.
        const std::string name = NumberText::integer(slot);
        const bool present = std::any_of(own.entries.begin(), own.entries.end(), [&](const CardEntry& entry) {
            return entry.isFolder() && entry.name == name;
        });
        if (!present) continue;
        const CardListing inside = lister.list(bank / name, false);
        if (std::any_of(inside.entries.begin(), inside.entries.end(),
                        [](const CardEntry& entry) { return stickLowerEndsWithWav(entry.name); }))
            filled.insert(slot);
    }
    // A file lying directly in the bank can fill a slot too, in addition to the slot folders
    // above.
    for (const CardEntry& entry : own.entries) {
        if (const auto slot = layout_.legacySlot(entry.name)) filled.insert(*slot);
    }
    return filled;
}

std::vector<std::string> DeviceStick::namedFiles(const fs::path& folder, CardLister& lister) const {
    std::vector<std::string> names;
    for (const CardEntry& entry : lister.list(folder, false).entries) {
        // `front` needs a name that is not empty. A leading underscore takes a file out of the
        // list, and so out of the slot count that `filledSlotNumbers` derives from it.
        if (entry.name.front() == '_' || !layout_.isBankFileTypeRead(entry.name) || !entry.isNotFolder()) continue;
        names.push_back(entry.name);
    }
    stickSortByName(names, [](const std::string& name) -> const std::string& { return name; });
    return names;
}

bool DeviceStick::hasSubfolders(const fs::path& folder, CardLister& lister) const {
    const CardListing listing = lister.list(folder, false);
    return std::any_of(listing.entries.begin(), listing.entries.end(),
                       [](const CardEntry& entry) { return entry.isFolder(); });
}

std::int64_t DeviceStick::audioFileCount(const fs::path& volume, CardLister& lister) const {
    return audioFileCountIn(rootURL(volume), lister);
}

// Walks with its own stack instead of recursion, so deep folders cannot exhaust the call stack.
// The order of the visit is arbitrary, which a plain count does not mind.
std::int64_t DeviceStick::audioFileCountIn(const fs::path& folder, CardLister& lister) const {
    std::int64_t count = 0;
    std::optional<std::uint64_t> cardDevice;
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited;  // a folder mounted inside itself is walked once
    std::vector<fs::path> pending{folder};
    bool first = true;
    while (!pending.empty()) {
        const fs::path at = std::move(pending.back());
        pending.pop_back();
        const CardListing listing = lister.list(at, false);
        // The first listing is the starting folder, and its device decides what belongs to the
        // card.
        if (first) cardDevice = listing.device;
        first = false;
        if (listing.device != cardDevice) continue;  // another file system mounted on the card
        // The inode alone would not do, as it is unique only within one device. Where the listing
        // lacks either number, the folder is walked without this check.
        if (listing.device && listing.inode && !visited.emplace(*listing.device, *listing.inode).second) continue;
        for (const CardEntry& entry : listing.entries) {
            if (entry.isFolder()) {
                pending.push_back(at / entry.name);
            } else if (layout_.isBankFileTypeRead(entry.name)) {
                ++count;
            }
        }
    }
    return count;
}

// Adds up only the files directly in the device root. An entry whose size is not known counts as 0
// bytes.
std::int64_t DeviceStick::looseFileBytes(const fs::path& volume, CardLister& lister) const {
    std::int64_t total = 0;
    for (const CardEntry& entry : lister.list(rootURL(volume), true).entries) {
        if (entry.isNotFolder() && layout_.isFileTypeRead(entry.name)) total += entry.size.value_or(0);
    }
    return total;
}

// The name to give depends on the layout: the full folder name where each set has its own pool,
// otherwise the name that `setName` takes from the folder. Case is ignored, and the first match in
// the listing wins.
std::optional<fs::path> DeviceStick::setURL(std::string_view name, const fs::path& volume, CardLister& lister) const {
    const fs::path root = rootURL(volume);
    const bool perSet = layout_.poolLayout().poolIsPerSet;
    for (const CardEntry& entry : lister.list(root, false).entries) {
        if (perSet) {
            if (entry.isFolder() && UnicodeText::equalIgnoringCase(entry.name, name)) return root / entry.name;
        } else if (const auto set = layout_.setName(entry.name); set && UnicodeText::equalIgnoringCase(*set, name)) {
            return root / entry.name;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> DeviceStick::poolURL(const fs::path& volume, const std::optional<std::string>& set,
                                             CardLister& lister) const {
    if (!layout_.supportsPool()) return std::nullopt;
    const DevicePoolLayout pool = layout_.poolLayout();
    if (pool.poolIsPerSet) {
        // With a pool in every set there is no common one, so a call without a set has no answer.
        if (!set) return std::nullopt;
        const auto folder = setURL(*set, volume, lister);
        return folder ? poolURLIn(*folder, lister) : std::nullopt;
    }
    const fs::path root = rootURL(volume);
    if (pool.poolAtRoot) return root;
    const std::string name = layout_.poolFolder();
    for (const CardEntry& entry : lister.list(root, false).entries) {
        if (UnicodeText::equalIgnoringCase(entry.name, name)) return root / entry.name;
    }
    return std::nullopt;
}

std::optional<fs::path> DeviceStick::bankURL(const std::optional<std::string>& set, std::int64_t number,
                                             const fs::path& volume, CardLister& lister) const {
    const fs::path root = rootURL(volume);
    if (layout_.bankLayout().isRootFiles) {
        // A root that is missing or reached through a link gives no bank, just as `read` then
        // reports no sets.
        if (!set && number == 1 && stickRootIsFolder(volume, root)) return root;
        return std::nullopt;
    }
    fs::path parent = root;
    if (set) {
        const auto folder = setURL(*set, volume, lister);
        if (!folder) return std::nullopt;
        parent = *folder;
    }
    for (const CardEntry& entry : lister.list(parent, false).entries) {
        // `bankNumber` gives an optional, and an empty one equals no number, so names that are not
        // banks drop out here.
        if (layout_.bankNumber(entry.name) == number) return parent / entry.name;
    }
    return std::nullopt;
}

}  // namespace velk
