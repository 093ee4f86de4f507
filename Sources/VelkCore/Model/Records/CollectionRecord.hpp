#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VelkCore/Support/Text/LocalizedCompare.hpp"

namespace velk {

// One collection as the library lists it.
struct CollectionRecord {
    std::int64_t id = 0;
    std::string name;
    std::int64_t count = 0;     // distinct samples with its sub-collections'
    std::int64_t ownCount = 0;  // direct members
    std::optional<std::int64_t> parentID;  // none at the top level
    std::optional<std::string> description;
    std::optional<double> coverUpdated;  // seconds since 1970; none without a cover

    bool isEmpty() const { return count <= 0; }
    bool hasCover() const { return coverUpdated.has_value(); }
    bool operator==(const CollectionRecord&) const = default;
};

// A collection with its sub-collections; collections nest one level deep,
// so a sub-collection has no list, and a top-level one without any has none
// either (a list view then shows no disclosure control for it).
struct CollectionNode {
    CollectionRecord record;
    std::optional<std::vector<CollectionNode>> children;

    std::int64_t id() const { return record.id; }
    bool operator==(const CollectionNode&) const = default;

    // Top-level records by name, each with its sub-collections by name; equal
    // names keep their order. A record whose parent is not among the records
    // stands at the top level, so a collection never disappears from the list
    // because its parent went missing.
    static std::vector<CollectionNode> tree(const std::vector<CollectionRecord>& records) {
        std::unordered_set<std::int64_t> ids;
        for (const auto& record : records) ids.insert(record.id);
        std::vector<CollectionRecord> top;
        std::unordered_map<std::int64_t, std::vector<CollectionRecord>> groups;
        for (const auto& record : records) {
            if (record.parentID && ids.contains(*record.parentID))
                groups[*record.parentID].push_back(record);
            else
                top.push_back(record);
        }
        const auto byName = [](const CollectionRecord& a, const CollectionRecord& b) {
            return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        };
        std::stable_sort(top.begin(), top.end(), byName);
        std::vector<CollectionNode> nodes;
        nodes.reserve(top.size());
        for (auto& record : top) {
            CollectionNode node{std::move(record), std::nullopt};
            if (auto group = groups.find(node.id()); group != groups.end()) {
                std::stable_sort(group->second.begin(), group->second.end(), byName);
                node.children.emplace();
                for (auto& child : group->second)
                    node.children->push_back(CollectionNode{std::move(child), std::nullopt});
            }
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    // The rows of every add-to-collection menu: each node, then each of its
    // children titled "Parent › Child".
    struct MenuEntry {
        std::int64_t id = 0;
        std::string title;
        bool operator==(const MenuEntry&) const = default;
    };
    static std::vector<MenuEntry> menuEntries(const std::vector<CollectionNode>& nodes) {
        std::vector<MenuEntry> entries;
        for (const auto& node : nodes) {
            entries.push_back({node.id(), node.record.name});
            if (!node.children) continue;
            for (const auto& child : *node.children)
                entries.push_back({child.id(), node.record.name + " \u203A " + child.record.name});
        }
        return entries;
    }
};

}  // namespace velk
