#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velk {

class DeviceLayout;

// A folder of a drive's sample pool.
struct DevicePoolFolder {
    std::string name;
    std::vector<std::string> path;  // folder names from the top of the pool down
    std::int64_t sampleCount = 0;   // its own samples
    std::vector<DevicePoolFolder> children;

    // The path joined with "/": what lists and selections know it by.
    std::string id() const;
    // Its own samples and those of every folder below it.
    std::int64_t totalSampleCount() const;

    bool operator==(const DevicePoolFolder&) const = default;
};

// One bank of a set, as the card numbers it.
struct DeviceBank {
    std::optional<std::string> set;  // none in the unnamed set
    std::int64_t number = 0;
    std::string name;               // from its name file; empty without one
    std::set<std::int64_t> filled;  // the slots that hold a sample
    std::int64_t slotCount = 0;
    std::vector<std::string> files;  // the audio files of a named-files bank
    bool hasSubfolders = false;

    // The set name (empty for the unnamed set), "|" and the number.
    std::string id() const;
    std::int64_t filledSlots() const { return static_cast<std::int64_t>(filled.size()); }
    std::int64_t freeSlots() const;
    std::vector<std::int64_t> freeSlotNumbers() const;

    bool operator==(const DeviceBank&) const = default;
};

// One set on a drive; no name for the unnamed set whose banks lie in the
// device's root.
struct DeviceSet {
    std::optional<std::string> name;
    std::vector<DeviceBank> banks;
    std::vector<DevicePoolFolder> poolFolders;  // its own pool
    bool hasPool = false;
    std::int64_t ownSampleCount = 0;  // entries directly in its pool folder that are not folders

    std::string id() const { return name.value_or(std::string()); }
    // The name, or "Default" for the unnamed set.
    std::string title() const;
    // Every folder path of its pool, depth first.
    std::vector<std::vector<std::string>> poolFolderPaths() const;
    std::int64_t poolSampleCount() const;
    // The folder at `path` inside the set's own pool, names compared
    // ignoring case; none for an empty path or a name not found.
    const DevicePoolFolder* poolFolder(const std::vector<std::string>& path) const;

    bool operator==(const DeviceSet&) const = default;
};

// What is on a drive, as read for one layout.
struct DeviceContents {
    bool hasRoot = false;
    std::vector<DeviceSet> sets;  // in drive order
    bool hasPool = false;         // a card-wide pool
    std::vector<DevicePoolFolder> poolFolders;

    // The first set of that name ignoring case; none finds the unnamed set.
    const DeviceSet* set(const std::optional<std::string>& name) const;
    std::int64_t namedSetCount() const;
    // The layout's bank numbers, ascending, that the set does not use (all of
    // them for a set not on the drive).
    std::vector<std::int64_t> freeBankNumbers(const std::optional<std::string>& inSet,
                                              const DeviceLayout& layout) const;
    // Every folder path of the card-wide pool, depth first.
    std::vector<std::vector<std::string>> poolFolderPaths() const;
    // The folder at `path` in the card-wide pool, as DeviceSet::poolFolder.
    const DevicePoolFolder* poolFolder(const std::vector<std::string>& path) const;

    bool operator==(const DeviceContents&) const = default;
};

}  // namespace velk
