/*
 * Checks the folder tree of the sidebar: building it from library rows, finding a node by id,
 * sorting siblings and narrowing the tree to the rows listed. Most trees come from the tree
 * helper, which builds each one twice, from columns and from records, and fails the test if the
 * two differ. The narrowing test makes its own snapshot, because narrowed needs the table and
 * columns along with the full tree. Folders come only from the relative paths of the records.
 */
#include <gtest/gtest.h>

#include <random>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Sidebar/FolderNode.hpp"

using namespace velk;
using velk::test::browsingRecord;
using velk::test::BrowsingSnapshot;

namespace {

// The name comes from the id, and the root id is replaced after browsingRecord has set it to 1.
// The root path stays "/lib", so the root's name in the tree has to come from the RootRecord.
SampleRecord at(std::int64_t id, std::int64_t rootID, std::string relPath, bool missing = false) {
    std::string name = "s";  // appended, not "s" + ..., which g++ 12 misreads as overlapping copies
    name += std::to_string(id);
    auto record = browsingRecord(id, std::move(name), std::move(relPath));
    record.rootID = rootID;
    if (missing) record.status = SampleStatus::missing;
    return record;
}

// Both builds over the same library; they must agree.
std::vector<FolderNode> tree(const std::vector<RootRecord>& roots, const std::vector<SampleRecord>& records,
                             std::int64_t libraryCount, const FolderNode::RootIDs& unavailable = {}) {
    const BrowsingSnapshot snapshot(records, libraryCount);
    auto columnar = FolderNode::build(roots, snapshot.columns, unavailable);
    // This build is handed the library count directly, while the one above reads it from the
    // columns.
    EXPECT_EQ(columnar, FolderNode::build(roots, records, libraryCount, unavailable));
    return columnar;
}

std::vector<std::string> names(const std::vector<FolderNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& node : nodes) out.push_back(node.name);
    return out;
}

// The second path ends in "/" on purpose: its node must still be named "Other".
const std::vector<RootRecord> twoRoots{{.id = 7, .path = "/music/Pack"}, {.id = 9, .path = "/music/Other/"}};

}  // namespace

TEST(FolderNode, CountsFoldersMissingRowsAndUnavailableRoots) {
    const std::vector<SampleRecord> records{
        at(1, 7, "top.wav"),
        at(2, 7, "Loops/Dusty/a.wav", true),
        at(3, 7, "Loops/b.wav"),
        at(4, 7, "Loops//Dusty/c.wav", true),  // a doubled "/" makes no empty folder
        at(5, 9, "x/y.wav"),
        at(6, 5, "elsewhere.wav"),  // root not given
        at(7, 7, "Loops/drive.wav"),  // beyond the library rows
    };
    // Only the first six rows belong to the library, so the seventh is not counted. Root 7 is left
    // with rows 1 to 4, and rows 2 to 4 of those lie under Loops.
    const auto nodes = tree(twoRoots, records, 6, {9});
    ASSERT_EQ(nodes.size(), 2u);
    const auto& pack = nodes[0];
    // An id is the root id, a bar and the folder path with its closing "/". The root's own path is
    // empty.
    EXPECT_EQ(pack.id, "7|");
    EXPECT_EQ(pack.name, "Pack");
    EXPECT_EQ(pack.count, 4);
    EXPECT_EQ(pack.missingCount, 2);
    EXPECT_FALSE(pack.isUnavailable);
    ASSERT_TRUE(pack.children);
    ASSERT_EQ(pack.children->size(), 1u);
    const auto& loops = pack.children->front();
    EXPECT_EQ(loops.id, "7|Loops/");
    EXPECT_EQ(loops.count, 3);
    // One of its three rows is present, which is enough to keep the folder available.
    EXPECT_FALSE(loops.isUnavailable);
    const auto* dusty = FolderNode::find("7|Loops/Dusty/", nodes);
    ASSERT_NE(dusty, nullptr);
    EXPECT_EQ(dusty->path, "Loops/Dusty/");
    EXPECT_EQ(dusty->count, 2);
    EXPECT_TRUE(dusty->isUnavailable);  // every row missing, root reachable
    // A folder without subfolders has no child list at all, rather than an empty one.
    EXPECT_FALSE(dusty->children);
    // The closing "/" is part of the id, so find does not accept it without.
    EXPECT_EQ(FolderNode::find("7|Loops/Dusty", nodes), nullptr);

    const auto& other = nodes[1];
    EXPECT_EQ(other.name, "Other");
    EXPECT_EQ(other.count, 1);
    // The row itself is not marked missing; it counts as missing because its whole root is
    // unavailable.
    EXPECT_EQ(other.missingCount, 1);
    EXPECT_TRUE(other.isUnavailable);
}

TEST(FolderNode, EdgesOfTheBuild) {
    // Nodes start from the given roots, so a record alone produces none.
    EXPECT_TRUE(tree({}, {at(1, 7, "a.wav")}, 1).empty());
    // A root without any rows still gets a node, with a count of 0.
    const auto empty = tree({{.id = 3, .path = "/e"}}, {}, 0, {3});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].count, 0);
    EXPECT_TRUE(empty[0].isEmpty());
    EXPECT_FALSE(empty[0].children);
    EXPECT_TRUE(empty[0].isUnavailable);
}

TEST(FolderNode, SiblingsInFinderOrder) {
    const auto nodes = tree({{.id = 1, .path = "/r"}},
                            {at(1, 1, "snare/a.wav"), at(2, 1, "Kick 10/a.wav"), at(3, 1, "kick 2/a.wav")}, 3);
    // Case is ignored and digits compare as numbers, so 2 comes before 10. Plain byte order would
    // put "Kick 10" first.
    EXPECT_EQ(names(*nodes[0].children), (std::vector<std::string>{"kick 2", "Kick 10", "snare"}));
}

TEST(FolderNode, NarrowingKeepsListedBranchesAndPinnedFolders) {
    const std::vector<SampleRecord> records{at(1, 7, "Loops/Dusty/a.wav"), at(2, 7, "Loops/Dusty/b.wav"),
                                            at(3, 7, "Loops/c.wav"),       at(4, 7, "Drums/d.wav"),
                                            at(5, 9, "e.wav"),             at(6, 7, "Drums/Kicks/f.wav")};
    const BrowsingSnapshot snapshot(records);
    const auto full = FolderNode::build(twoRoots, snapshot.columns, {});

    // Row 0 is Loops/Dusty/a.wav. Only its branch survives, each node on it counts 1, and Drums
    // and the second root disappear.
    const auto narrow = FolderNode::narrowed(full, {0}, snapshot.table, snapshot.columns, {}, {});
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(narrow[0].count, 1);
    ASSERT_EQ(narrow[0].children->size(), 1u);
    EXPECT_EQ(narrow[0].children->front().count, 1);
    EXPECT_EQ(narrow[0].children->front().children->front().id, "7|Loops/Dusty/");

    // Pinned ids keep their folders even with no listed row, with counts of 0. Root 9 is also
    // passed as unavailable, and its empty node must still show that.
    const auto pinned = FolderNode::narrowed(full, {0}, snapshot.table, snapshot.columns, {9}, {"7|Drums/", "9|"});
    ASSERT_EQ(pinned.size(), 2u);
    const auto* drums = FolderNode::find("7|Drums/", pinned);
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->count, 0);
    EXPECT_EQ(drums->missingCount, 0);
    EXPECT_NE(FolderNode::find("7|Drums/Kicks/", pinned), nullptr);  // the pinned folder's subtree comes along
    EXPECT_EQ(pinned[1].count, 0);
    EXPECT_TRUE(pinned[1].isUnavailable);

    // Every row listed gives the full tree back.
    EXPECT_EQ(FolderNode::narrowed(full, {0, 1, 2, 3, 4, 5}, snapshot.table, snapshot.columns, {}, {}), full);
}

TEST(FolderNode, BuildsAgreeOnRandomLibraries) {
    // A fixed seed makes the same libraries on every run, so a failure can be repeated.
    std::mt19937 random(36);
    const std::vector<std::string> folders{"", "A/", "A/B/", "a/", "B/x/y/", "Kick 2/", "Kick 10/"};
    const std::vector<RootRecord> roots{{.id = 1, .path = "/one"}, {.id = 2, .path = "/two"}, {.id = 4, .path = "/x"}};
    for (int round = 0; round < 20; ++round) {
        std::vector<SampleRecord> records;
        const int n = static_cast<int>(random() % 60);
        for (int i = 0; i < n; ++i) {
            // Root ids run from 1 to 4 but 3 is not among the roots, so some rows must be skipped
            // by both builds.
            records.push_back(at(i + 1, 1 + static_cast<std::int64_t>(random() % 4),
                                 folders[random() % folders.size()] + "f.wav", random() % 3 == 0));
        }
        // Leaves up to a quarter of the rows outside the library: with 40 rows the count falls
        // between 30 and 40. The + 1 keeps the divisor above zero for small n. The result is
        // unused, as the comparison happens inside tree.
        tree(roots, records, n - static_cast<int>(random() % (n / 4 + 1)), {2});
    }
}
