/*
 * Checks that selections on a USB card, and renames of sets and banks there, can be told apart by
 * kind and by exact content. The selection tests cover equality and hashing together, because an
 * unordered set needs equal values to hash alike. The rename test covers equality only.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "VelkCore/Model/Records/UsbSelection.hpp"

namespace velk {
namespace {

using Area = UsbSelection::Area;

TEST(UsbSelectionTest, AreasDifferByCaseAndExactPayload) {
    // Each row holds two areas that are easy to confuse, such as a missing set name beside one
    // that is present, or the same path in two pools. The kind of area must count as well as its
    // content: Pool and a PoolFolder with no path are different.
    const struct {
        const char* name;
        Area a;
        Area b;
    } different[] = {
        {"unnamed set and empty name", UsbSelection::Set{std::nullopt}, UsbSelection::Set{""}},
        {"set names in another case", UsbSelection::Bank{"A", 1}, UsbSelection::Bank{"a", 1}},
        {"bank numbers", UsbSelection::Bank{"A", 1}, UsbSelection::Bank{"A", 2}},
        {"unnamed set's bank", UsbSelection::Bank{std::nullopt, 1}, UsbSelection::Bank{"", 1}},
        {"shared and set pool", UsbSelection::PoolFolder{{"Live", "Kicks"}},
         UsbSelection::SetPoolFolder{"Live", {"Kicks"}}},
        {"one path, two pools", UsbSelection::PoolFolder{{"Kicks"}}, UsbSelection::SetPoolFolder{"", {"Kicks"}}},
        {"paths in another order", UsbSelection::PoolFolder{{"A", "B"}}, UsbSelection::PoolFolder{{"B", "A"}}},
        {"pool and its top folder", UsbSelection::Pool{}, UsbSelection::PoolFolder{{}}},
        {"set and set pool folder", UsbSelection::Set{"Live"}, UsbSelection::SetPoolFolder{"Live", {}}},
    };
    for (const auto& d : different) {
        EXPECT_NE(d.a, d.b) << d.name;
        // The card is the same on both sides, so only the area can make the selections differ.
        EXPECT_NE((UsbSelection{"CARD", d.a}), (UsbSelection{"CARD", d.b})) << d.name;
        // Distinct hashes are not promised, but these must not all collide.
        EXPECT_NE(std::hash<UsbSelection>{}({"CARD", d.a}), std::hash<UsbSelection>{}({"CARD", d.b})) << d.name;
    }
}

TEST(UsbSelectionTest, EqualSelectionsHashAlike) {
    const std::vector<Area> areas{UsbSelection::Set{std::nullopt},
                                  UsbSelection::Set{"Live"},
                                  UsbSelection::Bank{"Live", 3},
                                  UsbSelection::Pool{},
                                  UsbSelection::PoolFolder{{"Drums", "Kicks"}},
                                  UsbSelection::SetPoolFolder{"Live", {"Kicks"}}};
    std::unordered_set<UsbSelection> seen;
    for (const Area& area : areas) {
        const UsbSelection one{"CARD", area};
        // The card name is joined at run time and the area copied, so equality and hash have to
        // work on content, not on shared storage.
        const UsbSelection again{std::string("CA") + "RD", Area(area)};
        EXPECT_EQ(one, again);
        EXPECT_EQ(std::hash<UsbSelection>{}(one), std::hash<UsbSelection>{}(again));
        EXPECT_EQ(std::hash<Area>{}(area), std::hash<Area>{}(Area(area)));
        EXPECT_NE(one, (UsbSelection{"OTHER", area}));
        seen.insert(one);
        // This insert must change nothing, because an equal selection is already in the set.
        seen.insert(again);
        seen.insert(UsbSelection{"OTHER", area});
    }
    // Each area leaves two entries, one for each card name: 2 * 6 = 12. More would mean that equal
    // selections were stored twice, fewer that different ones were merged.
    EXPECT_EQ(seen.size(), 2 * areas.size());
}

TEST(UsbRenameTest, SetNeverEqualsBank) {
    const UsbRename set{UsbRename::Set{"CARD", "Live"}};
    EXPECT_EQ(set, (UsbRename{UsbRename::Set{"CARD", "Live"}}));
    // Names compare by exact case, so "Live" and "live" are two sets.
    EXPECT_NE(set, (UsbRename{UsbRename::Set{"CARD", "live"}}));
    // Card and set name are the same here; the kind of rename alone must keep them apart.
    EXPECT_NE(set, (UsbRename{UsbRename::Bank{"CARD", "Live", 1}}));
    EXPECT_NE((UsbRename{UsbRename::Bank{"CARD", "Live", 1}}), (UsbRename{UsbRename::Bank{"CARD", "Live", 2}}));
    EXPECT_NE((UsbRename{UsbRename::Bank{"CARD", std::nullopt, 1}}), (UsbRename{UsbRename::Bank{"CARD", "", 1}}));
    // The same bank on another card is a different rename.
    EXPECT_NE((UsbRename{UsbRename::Bank{"A", "Live", 1}}), (UsbRename{UsbRename::Bank{"B", "Live", 1}}));
}

}  // namespace
}  // namespace velk
