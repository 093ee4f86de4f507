#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Model/Records/UsbSelection.hpp"

namespace velk {

// The pool of a connected drive that the library list shows as an outline:
// its folders, where it lies and which folders are closed (by `PoolOutline::key`).
struct PoolLayout {
    std::string drive;
    std::optional<std::string> set;
    std::vector<std::string> root;
    std::vector<DevicePoolFolder> folders;
    std::set<std::string> closed;

    bool operator==(const PoolLayout&) const = default;
};

// One line of a pool outline: a folder, or an item the caller placed in one.
template <class Item>
struct PoolRow {
    struct Folder {
        DevicePoolFolder folder;
        int depth = 0;  // 0 directly under the outlined root
        bool expanded = true;
        bool operator==(const Folder&) const = default;
    };
    struct Sample {
        Item item;
        bool operator==(const Sample&) const = default;
    };
    std::variant<Folder, Sample> value;

    const Folder* folder() const { return std::get_if<Folder>(&value); }
    const Item* sample() const {
        const auto* row = std::get_if<Sample>(&value);
        return row ? &row->item : nullptr;
    }
    bool operator==(const PoolRow&) const = default;
};

// A drive's pool folder tree and the items placed in it, flattened into lines.
namespace PoolOutline {

// The path joined with "/" and lower-cased, so placing ignores case.
std::string key(const std::vector<std::string>& path);

// A closed folder's key among every drive's: the drive id and "|", the set
// and "|" when there is one (both as spelled), then `key(path)`.
std::string closedKey(const std::string& drive, const std::vector<std::string>& path,
                      const std::optional<std::string>& set);

// The outline of what the sidebar selects on a drive with these contents;
// none where it shows no pool (a bank, a card or set without one, a folder
// no longer on the card). `closedKeys` are every drive's closed folders.
std::optional<PoolLayout> layout(const UsbSelection& selection, const DeviceContents& contents,
                                 const std::set<std::string>& closedKeys);

// The root's own items first; then each folder depth first, followed (when
// not collapsed) by its items and its sub-folders one level deeper; last the
// items placed in folders the tree does not know. Items keep their order.
template <class Item>
std::vector<PoolRow<Item>> rows(const std::vector<std::string>& root, const std::vector<DevicePoolFolder>& folders,
                                const std::vector<std::pair<std::vector<std::string>, Item>>& items,
                                const std::set<std::string>& collapsed) {
    std::unordered_map<std::string, std::vector<const Item*>> byKey;
    std::vector<std::string> itemKeys;
    itemKeys.reserve(items.size());
    for (const auto& [path, item] : items) {
        itemKeys.push_back(key(path));
        byKey[itemKeys.back()].push_back(&item);
    }
    std::unordered_set<std::string> known{key(root)};
    const auto collect = [&](const auto& self, const std::vector<DevicePoolFolder>& level) -> void {
        for (const DevicePoolFolder& folder : level) {
            known.insert(key(folder.path));
            self(self, folder.children);
        }
    };
    collect(collect, folders);

    std::vector<PoolRow<Item>> out;
    // Rows are made in place: g++ 12 takes the move of a temporary row for a
    // read of its other alternative (maybe-uninitialized).
    const auto placeSample = [&](const Item& item) {
        out.emplace_back().value.template emplace<typename PoolRow<Item>::Sample>(typename PoolRow<Item>::Sample{item});
    };
    const auto placeItems = [&](const std::string& folderKey) {
        const auto found = byKey.find(folderKey);
        if (found == byKey.end()) return;
        for (const Item* item : found->second) placeSample(*item);
    };
    placeItems(key(root));
    const auto walk = [&](const auto& self, const std::vector<DevicePoolFolder>& level, int depth) -> void {
        for (const DevicePoolFolder& folder : level) {
            const std::string folderKey = key(folder.path);
            const bool open = !collapsed.contains(folderKey);
            out.emplace_back().value.template emplace<typename PoolRow<Item>::Folder>(
                    typename PoolRow<Item>::Folder{folder, depth, open});
            if (!open) continue;
            placeItems(folderKey);
            self(self, folder.children, depth + 1);
        }
    };
    walk(walk, folders, 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!known.contains(itemKeys[i])) placeSample(items[i].second);
    }
    return out;
}

}  // namespace PoolOutline

}  // namespace velk
