/*
 * Opens a library store, builds one snapshot from it in the order the options ask for, and turns
 * the folder tree and the counts into JSON. The open call reads the roots first, because the
 * snapshot is built from them, and returns all three together. The two JSON functions work on
 * plain values and need no open store.
 */
#pragma once

// The library snapshot both `snapshot` and `filter` open, and the JSON forms
// of its parts.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Options.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryCounts.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/List/Sidebar/FolderNode.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velkdev::snapshot {

using Json = nlohmann::ordered_json;

// Keeps the store and the roots alive next to the snapshot built from them. Members are destroyed
// from last to first, so the snapshot goes before the store.
struct Opened {
    std::unique_ptr<velk::LibraryStore> store;
    std::vector<velk::RootRecord> roots;
    velk::LibrarySnapshot snapshot;
};

// "--order COLUMN" and "--descending".
inline velk::LibrarySortChoice sortOf(const Options& options) {
    velk::LibrarySortChoice sort;
    // Without "--order" the column stays at the sort choice's own default. An unknown name is an
    // error and does not fall back to it.
    if (auto column = options.value("--order")) {
        auto parsed = velk::sortColumnFrom(*column);
        if (!parsed) throw std::runtime_error("Unknown column: " + *column);
        sort.column = *parsed;
    }
    // Ascending unless the flag is given, with or without "--order".
    sort.ascending = !options.has("--descending");
    return sort;
}

inline Opened open(const Options& options, bool drives) {
    // Starts with empty roots and an empty snapshot, which are filled in below once the store
    // exists to read from.
    Opened opened{std::make_unique<velk::LibraryStore>(options.libraryFile()), {}, {}};
    opened.roots = opened.store->rootFolders().roots();
    opened.snapshot = velk::LibrarySnapshot::build(*opened.store, opened.roots, drives, sortOf(options), 0);
    return opened;
}

// Writes the nodes in the order given and calls itself for their children, so the JSON has the
// shape of the tree.
inline Json folderTree(const std::vector<velk::FolderNode>& nodes) {
    Json out = Json::array();
    for (const auto& node : nodes) {
        Json entry{{"id", node.id},
                   {"name", node.name},
                   {"count", node.count},
                   {"missingCount", node.missingCount},
                   {"isUnavailable", node.isUnavailable}};
        // A folder without a list of children gets no "children" key at all, while one with an
        // empty list gets an empty array.
        if (node.children) entry["children"] = folderTree(*node.children);
        out.push_back(std::move(entry));
    }
    return out;
}

inline Json counts(const velk::LibraryCounts& counts) {
    // Tags, categories and moods share one entry type, so one lambda serves all three. The entries
    // keep their order, which an object keyed by name would not promise to every reader.
    const auto list = [](const std::vector<velk::LibraryCount>& entries) {
        Json array = Json::array();
        for (const auto& entry : entries) array.push_back(Json{{"name", entry.name}, {"count", entry.count}});
        return array;
    };
    return Json{{"tags", list(counts.tagCounts)},
                {"categories", list(counts.categoryCounts)},
                {"moods", list(counts.moodCounts)},
                {"hiddenCount", counts.hiddenCount}};
}

}  // namespace velkdev::snapshot
