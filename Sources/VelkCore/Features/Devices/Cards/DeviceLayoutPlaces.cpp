/*
 * Works out what a path on a device's card means: a place in the sample pool, a bank with perhaps
 * a slot, or nothing. location() splits the path and tries the pool arrangements in a fixed order,
 * passing what may belong to banks to bankPathLocation(). Recognition markers are checked against
 * folder listings through the given CardLister, while the other functions work on names and
 * numbers alone. Pool folder names are compared ignoring case.
 */
#include <algorithm>
#include <filesystem>
#include <limits>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

using Location = DeviceLayout::Location;

// Gives the extension without its dot: "Kick.WAV" gives "wav". A name without a dot, or with only
// a leading one, gives an empty string.
std::string placesLowerExtension(std::string_view name) {
    const std::string extension = std::filesystem::path(std::string(name)).extension().string();
    return extension.empty() ? std::string() : UnicodeText::lowercased(std::string_view(extension).substr(1));
}

// The folders between `from` and the last part, which is taken as the file name: SET, Pool, Drums,
// a.wav from 2 gives Drums. The size test keeps the first iterator from passing the second.
std::vector<std::string> placesFolders(const std::vector<std::string>& parts, std::size_t from) {
    if (parts.size() <= from + 1) return {};
    return {parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end() - 1};
}

std::string placesJoined(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        // Skipping empty parts lets a pool without a folder name join without a leading "/".
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return joined;
}

// A path below the device root read as banks, sets and slots.
Location bankPathLocation(const DeviceLayout& layout, std::vector<std::string> parts) {
    const auto& banks = layout.banks();
    if (!banks) return {};
    // Here slots are files directly at the root with no bank folder, so every match is reported as
    // bank 1.
    if (banks->slotKind == DeviceProfile::Banks::SlotKind::reelFile) {
        if (parts.size() != 1) return {};
        const auto slot = layout.fileSlot(parts.front());
        if (!slot) return {};
        return {Location::Bank{std::nullopt, 1, slot}};
    }
    // The set name is optional. If the first part is not one, `at` stays 0 and the same part is
    // tried as the bank.
    std::optional<std::string> set;
    std::size_t at = 0;
    if (!parts.empty()) {
        set = layout.setName(parts.front());
        if (set) ++at;
    }
    if (at >= parts.size()) return {};
    const auto number = layout.bankNumber(parts[at]);
    if (!number) return {};
    ++at;
    const std::size_t left = parts.size() - at;
    std::optional<std::int64_t> slot;
    if (banks->slotKind == DeviceProfile::Banks::SlotKind::folder) {
        // Two parts left are a slot folder and a file in it. The folder name must be a number from
        // 1 to slotsPerBank; otherwise the slot stays empty.
        if (left == 2) {
            const auto n = NumberText::parseInt(parts[at]);
            if (n && *n >= 1 && *n <= banks->slotsPerBank) slot = n;
        } else if (left == 1) {
            slot = layout.legacySlot(parts[at]);
        }
    } else if (left == 1) {
        slot = layout.fileSlot(parts[at]);
    }
    // The bank is reported even when no slot was recognised, as for the bank folder itself or a
    // path that lies too deep.
    return {Location::Bank{std::move(set), *number, slot}};
}

// Knows three forms of marker: "*.ext" wants an entry that is not a folder with that extension
// directly inside, "name/" wants a folder, and anything else wants an entry of whatever kind. The
// last two may name a path several levels deep.
bool markerMatches(std::string_view marker, const std::filesystem::path& folder, CardLister& lister) {
    if (marker.starts_with("*.")) {
        const std::string wanted = UnicodeText::lowercased(marker.substr(2));
        for (const CardEntry& entry : lister.list(folder, false).entries) {
            if (entry.isNotFolder() && placesLowerExtension(entry.name) == wanted) return true;
        }
        return false;
    }
    if (marker.ends_with('/')) {
        const auto found = CardFiles::findIgnoringCase(lister, folder, marker.substr(0, marker.size() - 1));
        // Getting the starting folder back means the marker held no name at all, and it would
        // otherwise match everywhere.
        if (!found || *found == folder) return false;
        // kindOf() compares exactly, which works because the found path carries the spelling used
        // on the card.
        return CardFiles::kindOf(lister, found->parent_path(), found->filename().string()) == CardEntryKind::folder;
    }
    const auto found = CardFiles::findIgnoringCase(lister, folder, marker);
    return found && *found != folder;
}

}  // namespace

DevicePoolLayout DeviceLayout::poolLayout() const {
    if (!pool_) return {};
    DevicePoolLayout layout;
    layout.fixedPoolFolders = pool_->fixedFolders;
    std::int64_t bytes = 0;
    // Megabytes are decimal here, so 64 gives 64000000 bytes. A product that does not fit leaves
    // the limit unset.
    if (pool_->maxTotalMegabytes && !__builtin_mul_overflow(*pool_->maxTotalMegabytes, 1'000'000, &bytes))
        layout.maxTotalBytes = bytes;
    layout.poolAtRoot = pool_->folder.empty();
    layout.poolIsPerSet = pool_->perSet;
    return layout;
}

// One matching marker is enough. Each test may list the same folder again, which a caching lister
// avoids.
bool DeviceLayout::hasRecognitionMarker(const std::filesystem::path& folder, CardLister& lister) const {
    return std::any_of(recognition_.markers.begin(), recognition_.markers.end(),
                       [&](const std::string& marker) { return markerMatches(marker, folder, lister); });
}

// Matters only for a pool at the root, where the device's own folders lie beside the sample
// folders; with a named pool folder the answer is false.
bool DeviceLayout::isDeviceFolder(std::string_view name) const {
    if (!pool_ || !pool_->folder.empty()) return false;
    return std::any_of(pool_->ignoredFolders.begin(), pool_->ignoredFolders.end(),
                       [&](const std::string& kept) { return UnicodeText::equalIgnoringCase(kept, name); });
}

std::optional<std::string> DeviceLayout::fixedPoolFolder(std::string_view name) const {
    if (!pool_) return std::nullopt;
    for (const std::string& fixed : pool_->fixedFolders) {
        // Returns the layout's spelling, not the one passed in.
        if (UnicodeText::equalIgnoringCase(fixed, name)) return fixed;
    }
    return std::nullopt;
}

// Without a list of types every file counts as read. Listed types are compared with a lower-case
// extension that has no dot, so they must be written that way to match.
bool DeviceLayout::isFileTypeRead(std::string_view name) const {
    if (!pool_ || pool_->fileTypes.empty()) return true;
    const std::string type = placesLowerExtension(name);
    return std::find(pool_->fileTypes.begin(), pool_->fileTypes.end(), type) != pool_->fileTypes.end();
}

std::string DeviceLayout::poolDisplayPath(const std::vector<std::string>& components) const {
    std::vector<std::string> parts{poolFolder()};
    parts.insert(parts.end(), components.begin(), components.end());
    return placesJoined(parts);
}

std::string DeviceLayout::poolDisplayPath(const std::optional<std::string>& set,
                                          const std::vector<std::string>& components) const {
    if (!set) return poolDisplayPath(components);
    std::vector<std::string> parts{*set, poolFolder()};
    parts.insert(parts.end(), components.begin(), components.end());
    return placesJoined(parts);
}

bool DeviceLayout::sameSet(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Two absent sets are the same, while an absent and a named one differ.
    if (!a || !b) return !a && !b;
    return UnicodeText::equalIgnoringCase(*a, *b);
}

DeviceLayout::Location DeviceLayout::location(std::string_view relativePath) const {
    std::vector<std::string> parts = CardFiles::components(relativePath);
    if (parts.empty()) return {};
    // With a pool in each set the path must start with the set and then the pool folder; any other
    // path gives no location, and banks are not tried.
    if (pool_ && pool_->perSet) {
        if (parts.size() < 2 || !UnicodeText::equalIgnoringCase(parts[1], pool_->folder)) return {};
        return {Location::Pool{parts[0], placesFolders(parts, 2)}};
    }
    // A named pool folder claims the paths below it, so with a pool called "Samples" the path
    // "Samples/Drums/a.wav" has the folders Drums. The rest is read as banks.
    if (pool_ && !pool_->folder.empty()) {
        if (UnicodeText::equalIgnoringCase(parts[0], pool_->folder))
            return {Location::Pool{std::nullopt, placesFolders(parts, 1)}};
        return bankPathLocation(*this, std::move(parts));
    }
    // Loose files lie directly at the root, so any path with a folder in it is refused.
    if (pool_ && pool_->looseFiles) {
        if (parts.size() != 1) return {};
        if (!pool_->fileTypes.empty() && !isFileTypeRead(parts[0])) return {};
        return {Location::Pool{}};
    }
    if (pool_) {
        // From here the pool is the root itself. Single names and the device's own folders go to
        // the bank reading first, or the latter would be taken for sample folders below.
        if (parts.size() == 1 || isDeviceFolder(parts[0])) return bankPathLocation(*this, std::move(parts));
        if (!pool_->fixedFolders.empty()) {
            // Fixed folders hold files directly, so exactly a folder and a file are accepted. The
            // folder keeps the spelling of the path.
            if (parts.size() != 2 || !isFixedPoolFolder(parts[0])) return {};
            return {Location::Pool{std::nullopt, {parts[0]}}};
        }
        return {Location::Pool{std::nullopt, placesFolders(parts, 0)}};
    }
    return bankPathLocation(*this, std::move(parts));
}

std::optional<std::string> DeviceLayout::loadWarning(std::int64_t existingBytes, std::int64_t addedBytes) const {
    const auto limit = poolLayout().maxTotalBytes;
    if (!limit) return std::nullopt;
    std::int64_t total = 0;
    // A sum that overflows counts as over the limit, and a total equal to the limit gives no
    // warning. With 64 MB, 60000000 plus 4000000 passes and one byte more warns.
    if (!__builtin_add_overflow(existingBytes, addedBytes, &total) && total <= *limit) return std::nullopt;
    // A limit exists only when the pool and its megabytes do, so both can be dereferenced here.
    return shortName_ + " loads only the first " + NumberText::integer(*pool_->maxTotalMegabytes) +
           " MB of audio on the stick. With these samples there is more, so the last files (in alphabetical order) "
           "will not play.";
}

std::int64_t DeviceLayout::addedBytesEstimate(std::int64_t fileSize, std::string_view pathExtension, bool rewritten) {
    // A file copied unchanged adds just its own size.
    if (!rewritten) return fileSize;
    const std::string type = UnicodeText::lowercased(pathExtension);
    std::int64_t factor = 10;  // compressed formats grow most when written out as PCM
    if (type == "wav" || type == "aif" || type == "aiff" || type == "aifc") factor = 1;
    // So a FLAC file of 3 MB is estimated at 6 MB and an MP3 of 3 MB at 30 MB.
    if (type == "flac") factor = 2;
    std::int64_t estimate = 0;
    // An overflowing product becomes the largest value, so a huge file is not mistaken for a small
    // one.
    if (__builtin_mul_overflow(fileSize, factor, &estimate)) return std::numeric_limits<std::int64_t>::max();
    return estimate;
}

std::vector<std::string> DeviceLayout::poolPath(std::string_view typed) const {
    std::vector<std::string> names;
    for (const std::string& piece : CardFiles::components(typed)) {
        std::string clean = cleanFileStem(piece, "");
        // Pieces with nothing left after cleaning are dropped, so the result can be shorter than
        // what was typed, or empty.
        if (!clean.empty()) names.push_back(std::move(clean));
    }
    return names;
}

// A prefix test: the folder itself and everything below it match, so Drums covers drums/808 but
// not Bass. An empty `folder` covers the whole pool of that set.
bool DeviceLayout::locationIsInPoolFolder(const Location& location, const std::optional<std::string>& inSet,
                                          const std::vector<std::string>& folder) {
    const auto* pool = location.pool();
    if (!pool) return false;
    // A location in a set never matches a request without one, nor the reverse; past this line
    // both are present or both absent.
    if (pool->set.has_value() != inSet.has_value()) return false;
    if (pool->set && !UnicodeText::equalIgnoringCase(*pool->set, *inSet)) return false;
    // Must come before the loop, which indexes both lists up to the length of `folder`.
    if (pool->folders.size() < folder.size()) return false;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (!UnicodeText::equalIgnoringCase(folder[i], pool->folders[i])) return false;
    }
    return true;
}

bool DeviceLayout::locationIsInPoolFolder(const Location& location, const std::vector<std::string>& folder) {
    // Passing no set means that pool places inside a set are not matched.
    return locationIsInPoolFolder(location, std::nullopt, folder);
}

}  // namespace velk
