#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// One collection as the library stores it.
struct CollectionRecord {
    std::int64_t id = 0;
    std::string name;
    std::int64_t count = 0;     // distinct samples with its sub-collections'
    std::int64_t ownCount = 0;  // direct members
    std::optional<std::int64_t> parentID;  // none at the top level
    std::optional<std::string> description;
    std::optional<double> coverUpdated;  // seconds since 1970; none without a cover

    bool operator==(const CollectionRecord&) const = default;
};

// A collection with its sub-collections; collections nest one level deep,
// so a sub-collection has none, and a top-level one without any has none
// either.
struct CollectionNode {
    CollectionRecord record;
    std::optional<std::vector<CollectionNode>> children;

    std::int64_t id() const { return record.id; }
    bool operator==(const CollectionNode&) const = default;

    // The top-level records in their order, each with the records whose
    // parent it is, in theirs.
    static std::vector<CollectionNode> tree(const std::vector<CollectionRecord>& records) {
        std::vector<CollectionNode> nodes;
        for (const auto& record : records) {
            if (record.parentID) continue;
            CollectionNode node{record, std::nullopt};
            for (const auto& child : records) {
                if (child.parentID != record.id) continue;
                if (!node.children) node.children.emplace();
                node.children->push_back(CollectionNode{child, std::nullopt});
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
