/*
 * Answers questions about a drive's contents that are already in memory; nothing here touches the
 * disk or changes the data. Pool folders form a tree, so one shared walk resolves paths and one
 * shared recursion lists them, both for a set's own pool and for the card-wide one. Lookups return
 * pointers into the vectors they search, so a result lasts only as long as those vectors stay
 * alive and unmodified.
 */
#include "VelkCore/Features/Devices/DeviceContents.hpp"

#include <algorithm>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// Descends one level per name, starting from the top folders. For {"Drums", "Kicks"} it matches
// "drums" at the top, then looks for "kicks" among that folder's children only.
const DevicePoolFolder* walk(const std::vector<DevicePoolFolder>& top, const std::vector<std::string>& path) {
    if (path.empty()) return nullptr;
    const std::vector<DevicePoolFolder>* level = &top;
    const DevicePoolFolder* found = nullptr;
    for (const std::string& name : path) {
        found = nullptr;
        for (const DevicePoolFolder& folder : *level) {
            if (UnicodeText::equalIgnoringCase(folder.name, name)) {
                found = &folder;
                // The first match wins and the walk never backtracks, so a later sibling whose
                // name differs only in case is not reached.
                break;
            }
        }
        // A partly matched path counts as not found. This also keeps the next line from
        // dereferencing null.
        if (!found) return nullptr;
        level = &found->children;
    }
    return found;
}

void collectPoolPaths(const std::vector<DevicePoolFolder>& level, std::vector<std::vector<std::string>>& out) {
    for (const DevicePoolFolder& folder : level) {
        // Adding the folder before recursing puts parents ahead of their children.
        out.push_back(folder.path);
        collectPoolPaths(folder.children, out);
    }
}

std::vector<std::vector<std::string>> poolPathsOf(const std::vector<DevicePoolFolder>& top) {
    std::vector<std::vector<std::string>> out;
    collectPoolPaths(top, out);
    return out;
}

}  // namespace

// Set "Live" with number 3 gives "Live|3"; the unnamed set gives "|3".
std::string DeviceBank::id() const { return set.value_or(std::string()) + "|" + NumberText::integer(number); }

// Clamped because `filled` may hold more entries than `slotCount`.
std::int64_t DeviceBank::freeSlots() const { return std::max<std::int64_t>(slotCount - filledSlots(), 0); }

std::vector<std::int64_t> DeviceBank::freeSlotNumbers() const {
    std::vector<std::int64_t> free;
    // Slots count from 1: with four slots and {1, 3} filled, the result is {2, 4}.
    for (std::int64_t slot = 1; slot <= slotCount; ++slot) {
        if (!filled.contains(slot)) free.push_back(slot);
    }
    return free;
}

std::string DeviceSet::title() const { return name.value_or("Default"); }

std::vector<std::vector<std::string>> DeviceSet::poolFolderPaths() const { return poolPathsOf(poolFolders); }

std::int64_t DeviceSet::poolSampleCount() const {
    std::int64_t total = ownSampleCount;
    for (const DevicePoolFolder& folder : poolFolders) total += folder.totalSampleCount();
    return total;
}

std::string DevicePoolFolder::id() const {
    std::string joined;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) joined += '/';
        joined += path[i];
    }
    return joined;
}

std::int64_t DevicePoolFolder::totalSampleCount() const {
    std::int64_t total = sampleCount;
    for (const DevicePoolFolder& child : children) total += child.totalSampleCount();
    return total;
}

const DevicePoolFolder* DeviceSet::poolFolder(const std::vector<std::string>& path) const {
    return walk(poolFolders, path);
}

const DeviceSet* DeviceContents::set(const std::optional<std::string>& name) const {
    for (const DeviceSet& each : sets) {
        if (!name) {
            // The unnamed set matches only a missing name; asking for "Default", its display
            // title, does not find it.
            if (!each.name) return &each;
        } else if (each.name && UnicodeText::equalIgnoringCase(*each.name, *name)) {
            return &each;
        }
    }
    return nullptr;
}

std::int64_t DeviceContents::namedSetCount() const {
    return static_cast<std::int64_t>(
        std::count_if(sets.begin(), sets.end(), [](const DeviceSet& each) { return each.name.has_value(); }));
}

std::vector<std::int64_t> DeviceContents::freeBankNumbers(const std::optional<std::string>& inSet,
                                                          const DeviceLayout& layout) const {
    const DeviceNumberRange numbers = layout.bankLayout().bankNumbers;
    const DeviceSet* found = set(inSet);
    std::vector<std::int64_t> free;
    // The upper bound is exclusive: bounds 1 and 4 offer 1, 2 and 3.
    for (std::int64_t n = numbers.lowerBound; n < numbers.upperBound; ++n) {
        const bool used = found && std::any_of(found->banks.begin(), found->banks.end(),
                                               [n](const DeviceBank& bank) { return bank.number == n; });
        if (!used) free.push_back(n);
    }
    return free;
}

std::vector<std::vector<std::string>> DeviceContents::poolFolderPaths() const { return poolPathsOf(poolFolders); }

const DevicePoolFolder* DeviceContents::poolFolder(const std::vector<std::string>& path) const {
    return walk(poolFolders, path);
}

}  // namespace velk
