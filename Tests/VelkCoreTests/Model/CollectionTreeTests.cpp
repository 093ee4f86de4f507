// The collection tree and the add-to-collection menu made from it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/CollectionRecord.hpp"

using namespace velk;

namespace {

// Members are filled by position, so a change to their order in CollectionRecord shifts what lands
// where. The defaults give an empty collection with no cover, which is where RecordFacts starts.
CollectionRecord collection(std::int64_t id, std::string name, std::optional<std::int64_t> parent = std::nullopt) {
    return CollectionRecord{id, std::move(name), 0, 0, parent, std::nullopt, std::nullopt};
}

// "id" for a node without a children list, "id(a b)" for one with.
std::string shape(const std::vector<CollectionNode>& nodes) {
    std::string text;
    for (const auto& node : nodes) {
        if (!text.empty()) text += " ";
        text += std::to_string(node.id());
        // A missing list and an empty one differ here: no list prints "1", while an empty list
        // would print "1()" and fail the case.
        if (!node.children) continue;
        text += "(";
        for (std::size_t i = 0; i < node.children->size(); ++i) {
            const auto& child = (*node.children)[i];
            text += (i ? " " : "") + std::to_string(child.id());
            // No expected shape contains "!", so a sub-collection with a list, even an empty one,
            // fails its case.
            if (child.children) text += "!";  // a sub-collection never has a list
        }
        text += ")";
    }
    return text;
}

}  // namespace

TEST(CollectionTree, NestsSortsAndKeepsOrphans) {
    struct Case {
        const char* what;
        std::vector<CollectionRecord> records;
        std::string shape;
    };
    // A record whose parent is absent moves up to the top level, but one whose parent is itself a
    // sub-collection is left out of the tree: with A, B under A and C under B, the shape is "1(2)"
    // and 3 is gone. Names are compared without case, so b, A, a gives 2, 3, 1, with A and a in
    // input order.
    const std::vector<Case> cases = {
        {"parents and children by name",
         {collection(1, "Vocals"), collection(2, "Snares", 3), collection(3, "Drums"), collection(4, "Kicks", 3)},
         "3(4 2) 1"},
        {"a missing parent makes a top-level record", {collection(1, "Pads"), collection(2, "Keys", 99)}, "2 1"},
        {"letter case aside, ties keep their order",
         {collection(1, "b"), collection(2, "A"), collection(3, "a")},
         "2 3 1"},
        {"ties among children too",
         {collection(1, "Top"), collection(2, "x", 1), collection(3, "X", 1), collection(4, "w", 1)},
         "1(4 2 3)"},
        {"no sub-collections, no list", {collection(1, "Alone")}, "1"},
        {"nothing deeper than one level", {collection(1, "A"), collection(2, "B", 1), collection(3, "C", 2)}, "1(2)"},
        {"empty", {}, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(shape(CollectionNode::tree(test.records)), test.shape);
    }
}

TEST(CollectionTree, MenuTitlesNameTheParent) {
    const auto tree = CollectionNode::tree(
        {collection(1, "Vocals"), collection(2, "Snares", 3), collection(3, "Drums"), collection(4, "Kicks", 3)});
    std::vector<std::string> titles;
    std::vector<std::int64_t> ids;
    for (const auto& entry : CollectionNode::menuEntries(tree)) {
        titles.push_back(entry.title);
        ids.push_back(entry.id);
    }
    // Entries come parent first, then its children in tree order, and a child's title puts the
    // parent's name before its own.
    EXPECT_EQ(titles, (std::vector<std::string>{"Drums", "Drums \u203A Kicks", "Drums \u203A Snares", "Vocals"}));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 4, 2, 1}));
}

TEST(CollectionTree, RecordFacts) {
    auto record = collection(1, "Kit");
    EXPECT_TRUE(record.isEmpty());
    EXPECT_FALSE(record.hasCover());
    record.count = 2;
    record.coverUpdated = 0;  // a cover made at the epoch is still a cover
    EXPECT_FALSE(record.isEmpty());
    EXPECT_TRUE(record.hasCover());
}
