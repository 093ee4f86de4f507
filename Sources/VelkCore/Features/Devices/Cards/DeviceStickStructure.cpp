/*
 * Decides whether a card belongs to the device, and reads or resolves the folders of its pool.
 * `isForDevice` picks one structure test by the profile and falls back to the marker when that
 * test fails. `folders` builds the pool tree by recursion, while `poolFolder` turns typed text
 * into a path in the same pool. All of them work from listings and change nothing on the card.
 */
#include <algorithm>
#include <set>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace fs = std::filesystem;

// Files beside the folders do not matter, but one folder with another name rejects the card. Bank
// folders alone are weak evidence, so either a filled slot or the complete range of banks must
// back them up.
bool DeviceStick::hasOnlyBankFolders(const fs::path& volume, CardLister& lister) const {
    if (!layout_.supportsBanks()) return false;
    std::vector<std::string> folders;
    for (const CardEntry& entry : lister.list(volume, false).entries) {
        if (entry.isFolder() && !isSystemFolder(entry.name)) folders.push_back(entry.name);
    }
    if (folders.empty()) return false;
    std::set<std::int64_t> numbers;
    for (const std::string& folder : folders) {
        const auto number = layout_.bankNumber(folder);
        if (!number) return false;  // anything else on the card is not this device's
        numbers.insert(*number);
    }
    for (const std::string& folder : folders) {
        if (!filledSlotNumbers(volume / folder, lister).empty()) return true;
    }
    // A freshly set-up card holds every bank folder, empty.
    const DeviceNumberRange all = layout_.bankLayout().bankNumbers;
    // `numbers` holds distinct values, so two folders with the same bank number count once and
    // cannot stand in for a missing bank.
    if (all.isEmpty() || static_cast<std::int64_t>(numbers.size()) != all.upperBound - all.lowerBound) return false;
    // With the count right, the two ends prove the whole range. For bounds 1 and 17, sixteen
    // distinct numbers from 1 to 16 leave no room for a gap. The set is not empty here, as
    // `folders` was not.
    return *numbers.begin() == all.lowerBound && *numbers.rbegin() == all.upperBound - 1;
}

// One file with a slot name directly on the volume is enough. The kind must be a regular file, so
// a folder or a link with such a name does not count.
bool DeviceStick::hasReelFile(const fs::path& volume, CardLister& lister) const {
    const CardListing listing = lister.list(volume, false);
    return std::any_of(listing.entries.begin(), listing.entries.end(), [&](const CardEntry& entry) {
        return entry.kind == CardEntryKind::regularFile && layout_.fileSlot(entry.name).has_value();
    });
}

// Other folders on the card do no harm: a single one with the pool folder inside is enough.
bool DeviceStick::hasSetFolders(const fs::path& volume, CardLister& lister) const {
    if (!layout_.supportsPool() || !layout_.poolLayout().poolIsPerSet) return false;
    const std::vector<fs::path> sets = setFolderURLs(volume, lister);
    return std::any_of(sets.begin(), sets.end(),
                       [&](const fs::path& set) { return poolURLIn(set, lister).has_value(); });
}

// More tolerant than `hasOnlyBankFolders`: folders that are not banks are skipped. In return a kit
// must hold a file for slot 1; one with files for other slots only does not count.
bool DeviceStick::hasKitFolders(const fs::path& volume, CardLister& lister) const {
    if (!layout_.bankLayout().isVoiceFiles || !layout_.usesLetterNumberBanks()) return false;
    for (const CardEntry& entry : lister.list(volume, false).entries) {
        if (!entry.isFolder() || isSystemFolder(entry.name) || !layout_.bankNumber(entry.name)) continue;
        const CardListing kit = lister.list(volume / entry.name, false);
        const bool voiceOne = std::any_of(kit.entries.begin(), kit.entries.end(), [&](const CardEntry& file) {
            return file.kind == CardEntryKind::regularFile && layout_.fileSlot(file.name) == 1;
        });
        if (voiceOne) return true;
    }
    return false;
}

bool DeviceStick::isForDevice(const fs::path& volume, CardLister& lister) const {
    using Structure = DeviceProfile::Recognition::Structure;
    // A structure that does not match is no final no: the marker is still asked. A profile without
    // a structure rests on the marker alone.
    if (const auto structure = layout_.recognitionStructure()) {
        bool passes = false;
        switch (*structure) {
            case Structure::bankFolders: passes = hasOnlyBankFolders(volume, lister); break;
            case Structure::reelFiles: passes = hasReelFile(volume, lister); break;
            case Structure::setFolders: passes = hasSetFolders(volume, lister); break;
            case Structure::kitFolders: passes = hasKitFolders(volume, lister); break;
        }
        if (passes) return true;
    }
    return layout_.hasRecognitionMarker(volume, lister);
}

// Each call handles one level and passes its own path on to the next; the length of `path` is the
// depth reached.
std::vector<DevicePoolFolder> DeviceStick::folders(const fs::path& url, const std::vector<std::string>& path,
                                                   CardLister& lister) const {
    const auto& pool = layout_.pool();
    // With a `maxDepth` of 2, the pool folder (length 0) and its folders (length 1) are listed,
    // and the call at length 2 returns nothing. This limit is what ends the recursion.
    if (!pool || layout_.poolIsLooseFiles() || static_cast<std::int64_t>(path.size()) >= pool->maxDepth) return {};
    std::vector<DevicePoolFolder> found;
    if (path.empty() && !pool->fixedFolders.empty()) {
        // The module takes these folders only; they are listed whether or not
        // they are on the card, and never deeper.
        for (const std::string& fixed : pool->fixedFolders)
            found.push_back(DevicePoolFolder{fixed, {fixed}, entrySampleCount(url / fixed, lister), {}});
        return found;
    }
    std::vector<std::string> names;
    for (const CardEntry& entry : lister.list(url, false).entries) {
        if (!entry.isFolder()) continue;
        // When the pool has no folder of its own, it shares its top level with the device's other
        // folders, which must not appear as pool folders. Deeper down the same name is an ordinary
        // folder.
        if (path.empty() && pool->folder.empty() && layout_.isDeviceFolder(entry.name)) continue;
        names.push_back(entry.name);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });
    for (const std::string& name : names) {
        std::vector<std::string> below = path;
        below.push_back(name);
        // The count covers this folder alone, so a total for the branch has to add the children.
        // `below` is copied here because the recursion still needs it.
        DevicePoolFolder folder{name, below, entrySampleCount(url / name, lister), {}};
        folder.children = folders(url / name, below, lister);
        found.push_back(std::move(folder));
    }
    return found;
}

// Starts at the pool's own folder and goes down one typed name at a time. `url` and `names` grow
// together, so `names` is always the way from the root to `url`.
DeviceStick::TypedPoolFolder DeviceStick::poolFolder(std::string_view typed, const fs::path& volume,
                                                     const std::optional<std::string>& set, CardLister& lister) const {
    const fs::path root = rootURL(volume);
    if (layout_.poolIsLooseFiles()) return {root, {}};
    const DevicePoolLayout pool = layout_.poolLayout();
    TypedPoolFolder result{root, {}};
    if (pool.poolIsPerSet) {
        const auto setFolder = set ? setURL(*set, volume, lister) : std::nullopt;
        const auto poolFolder = setFolder ? poolURL(volume, set, lister) : std::nullopt;
        // Without the set or its pool folder there is nothing to build on. The result is the root
        // with no names, and the typed text is dropped.
        if (!setFolder || !poolFolder) return {root, {}};
        result.names = {setFolder->filename().string(), poolFolder->filename().string()};
        result.url = root / result.names[0] / result.names[1];
    } else if (!pool.poolAtRoot) {
        const auto existing = poolURL(volume, std::nullopt, lister);
        // A pool folder already on the card keeps its spelling, so no second one differing only in
        // case is named.
        const std::string name = existing ? existing->filename().string() : layout_.poolFolder();
        result.url = root / name;
        if (!name.empty()) result.names.push_back(name);
    }
    for (const std::string& piece : CardFiles::components(typed)) {
        const std::string wanted(UnicodeText::trimmingWhitespaces(piece));
        // Blank pieces add no level.
        if (wanted.empty()) continue;
        std::optional<std::string> onCard;
        // Once a folder is not on the card, its listing is empty, so the names below it all take
        // the cleaned form. Typing "drums/kicks" with only "Drums" on the card gives "Drums" and
        // then the clean form of "kicks".
        for (const CardEntry& entry : lister.list(result.url, false).entries) {
            if (entry.isFolder() && UnicodeText::equalIgnoringCase(entry.name, wanted)) {
                onCard = entry.name;
                break;
            }
        }
        if (!onCard) {
            const std::vector<std::string> cleaned = layout_.poolPath(wanted);
            // A piece of which cleaning leaves nothing is skipped, and the next one goes into the
            // same folder.
            if (cleaned.empty()) continue;
            onCard = cleaned.front();
        }
        result.url /= *onCard;
        result.names.push_back(*onCard);
    }
    return result;
}

}  // namespace velk
