/*
 * Pins down how the sidebar's sections are ordered, hidden, collapsed and moved, how its nested
 * rows open and close, and how both are stored. The layout tests compare whole orders, so a
 * section that gets lost or doubled shows up at once. Stored state passes through an in-memory
 * preferences store and is loaded again to prove the round trip. SidebarState is watched through a
 * store that counts writes, which tells a notification apart from a save. The folder tests share
 * one small tree built by helpers here.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

using S = SidebarSection;
using Order = std::vector<SidebarSection>;

// Counts writes, so a test can tell that nothing was saved.
class CountingPreferences : public InMemoryPreferences {
public:
    // Counts the call even when the value equals the stored one, so a count of zero means that set
    // was not reached at all.
    void set(std::string_view key, PreferenceValue value) override {
        ++writes;
        InMemoryPreferences::set(key, std::move(value));
    }
    int writes = 0;
};

const Order defaultOrder(std::begin(allSidebarSections), std::end(allSidebarSections));

// A stored order may be partial, repeated or outdated, yet the layout built from it must hold the
// full set of sections.
TEST(SidebarLayout, StoredOrdersNormaliseToEverySectionOnce) {
    struct Case {
        std::vector<std::string> stored;
        Order expected;
    };
    // Unknown names and repeats drop out, and a missing section lands right after its predecessor
    // in the default order. With moods and filters stored, tags, usbDrives and folders line up
    // behind moods, while collections and categories follow filters. With folders alone, filters
    // has no predecessor and goes to the front, which gives the default order again.
    const Case cases[] = {
        {{}, defaultOrder},
        {{"folders"}, defaultOrder},
        {{"moods", "filters", "moods", "sidebar"},
         {S::moods, S::tags, S::usbDrives, S::folders, S::filters, S::collections, S::categories}},
        {{"tags", "filters"}, {S::tags, S::usbDrives, S::folders, S::filters, S::collections, S::categories, S::moods}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SidebarLayout(c.stored).order, c.expected) << ::testing::PrintToString(c.stored);
    }
}

TEST(SidebarLayout, LoadsSavesAndSkipsForeignValues) {
    InMemoryPreferences empty;
    const auto fresh = SidebarLayout::load(empty);
    EXPECT_EQ(fresh.order, defaultOrder);
    EXPECT_TRUE(fresh.hidden.empty() && fresh.collapsed.empty() && fresh.isDefault());

    InMemoryPreferences store;
    store.set("sidebar.order", std::int64_t{3});  // wrong type: treated as absent
    store.set("sidebar.hidden", std::vector<std::string>{"tags", "nope", "filters"});
    store.set("sidebar.collapsed", std::vector<std::string>{"moods"});
    auto layout = SidebarLayout::load(store);
    EXPECT_EQ(layout.order, defaultOrder);
    EXPECT_EQ(layout.hidden, (std::set<S>{S::filters, S::tags}));
    // The hidden sections alone make this layout differ from the default, because its order is the
    // default one and collapsed sections do not count.
    EXPECT_FALSE(layout.isDefault());

    layout.save(store);
    // The unknown name is gone after saving, and the two valid ones come back in a different order
    // than they were stored in.
    EXPECT_EQ(store.strings("sidebar.hidden"), (std::vector<std::string>{"filters", "tags"}));
    EXPECT_EQ(store.strings("sidebar.collapsed"), (std::vector<std::string>{"moods"}));
    EXPECT_EQ(SidebarLayout::load(store), layout);
}

// The constructor takes order, hidden and collapsed, in that sequence. Since reset leaves the
// collapsed sections alone, isDefault has to ignore them, or a layout that was just reset would
// not count as default.
TEST(SidebarLayout, ResetKeepsCollapsedAndDefaultIgnoresIt) {
    SidebarLayout layout({"tags", "filters"}, {"moods"}, {"folders"});
    layout.reset();
    EXPECT_EQ(layout.order, defaultOrder);
    EXPECT_TRUE(layout.hidden.empty());
    EXPECT_TRUE(layout.isCollapsed(S::folders));
    EXPECT_TRUE(layout.isDefault());
}

TEST(SidebarLayout, MoveByOffsets) {
    struct Case {
        std::set<std::int64_t> offsets;
        std::int64_t destination;
        Order expected;
    };
    const Order three{S::filters, S::collections, S::categories};
    // The destination is a gap in the order as it stands before the moved rows are taken out.
    // Moving row 0 to gap 2 means just before categories, so filters ends at index 1. Rows 0 and 2
    // sent to gap 1 keep their relative order and end up ahead of collections.
    const Case cases[] = {
        {{0}, 2, {S::collections, S::filters, S::categories}},
        {{2}, 0, {S::categories, S::filters, S::collections}},
        {{0, 9}, 3, {S::collections, S::categories, S::filters}},  // beyond the end: ignored
        {{0, 2}, 1, {S::filters, S::categories, S::collections}},
        {{1}, 99, {S::filters, S::categories, S::collections}},    // clamped to the end
    };
    for (const auto& c : cases) {
        SidebarLayout layout;
        // Replaces the normalised order directly, so move has to work on whatever list it finds,
        // here three sections.
        layout.order = three;
        layout.move(c.offsets, c.destination);
        EXPECT_EQ(layout.order, c.expected) << ::testing::PrintToString(c.offsets) << " -> " << c.destination;
    }
    SidebarLayout layout;
    // Positions in the default order run from 0 to 6, so the first cannot step up and the last
    // cannot step down.
    EXPECT_TRUE(layout.canMove(0, 1));
    EXPECT_FALSE(layout.canMove(0, -1));
    EXPECT_FALSE(layout.canMove(6, 1));
}

TEST(SidebarLayout, StepsAmongShownSectionsLeaveOthersInPlace) {
    SidebarLayout layout;
    layout.setHidden(S::categories, true);
    const std::set<S> available{S::filters, S::collections, S::categories, S::moods, S::folders};
    const auto shown = layout.shown(available);
    // Categories is left out because it is hidden, tags and usbDrives because they are not
    // available. The result follows the layout's order, not the set's.
    EXPECT_EQ(shown, (Order{S::filters, S::collections, S::moods, S::folders}));

    // A step counts shown sections, but the moved one is then placed beside that neighbour in the
    // full order. Sections that are not shown keep their order among themselves.
    auto down = layout;
    down.move(S::collections, 1, shown);  // past the hidden categories, right after moods
    EXPECT_EQ(down.order, (Order{S::filters, S::categories, S::moods, S::collections, S::tags, S::usbDrives,
                                 S::folders}));
    auto up = layout;
    up.move(S::folders, -1, shown);  // right before moods; tags and drives stay behind
    EXPECT_EQ(up.order, (Order{S::filters, S::collections, S::categories, S::folders, S::moods, S::tags,
                               S::usbDrives}));

    // Steps without a target change nothing: tags is not among the shown sections, filters is
    // already the first of them and folders the last.
    for (const auto& [section, by] : {std::pair{S::tags, 1}, std::pair{S::filters, -1}, std::pair{S::folders, 1}}) {
        auto same = layout;
        same.move(section, by, shown);
        EXPECT_EQ(same, layout) << toString(section) << " by " << by;
    }
}

TEST(SidebarState, SavesOnlyRealChanges) {
    CountingPreferences store;
    SidebarState state(store);
    int notified = 0;
    auto connection = state.observable().changed().connect([&] { ++notified; });

    // Setting an equal layout neither notifies nor saves.
    state.setLayout(state.layout());
    EXPECT_EQ(store.writes, 0);
    EXPECT_EQ(notified, 0);

    // Unlike setLayout, modifyLayout notifies even if the callback changed nothing; the save is
    // still skipped.
    state.modifyLayout([](SidebarLayout& layout) { layout.setCollapsed(S::tags, false); });  // already expanded
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(store.writes, 0);

    auto changed = state.layout();
    changed.setHidden(S::moods, true);
    state.setLayout(changed);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(store.strings("sidebar.hidden"), (std::vector<std::string>{"moods"}));
    // A second state built on the same store must read the layout back, which proves that the save
    // was complete.
    EXPECT_EQ(SidebarState(store).layout(), changed);
}

FolderNode folder(std::string id, std::vector<FolderNode> children = {}) {
    FolderNode node;
    node.id = std::move(id);
    // A leaf keeps the node's initial children value instead of being given an empty list.
    if (!children.empty()) node.children = std::move(children);
    return node;
}

std::vector<FolderNode> sampleTree() {
    return {folder("1|", {folder("1|A/", {folder("1|A/B/", {folder("1|A/B/C/")})}), folder("1|D/")}),
            folder("2|")};
}

// A row needs all its ancestors open. 1| is open, so its two children appear at depth 1, but
// 1|A/B/ adds no row until 1|A/ opens too.
TEST(SidebarNestingState, FolderRowsFollowOpenFolders) {
    SidebarNestingState state;
    state.setFolder("1|", true);
    state.setFolder("1|A/B/", true);  // open, but inside the closed 1|A/
    std::vector<std::pair<std::string, std::int64_t>> rows;
    for (const auto& row : state.folderRows(sampleTree(), 0)) rows.emplace_back(row.id(), row.depth);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::int64_t>>{{"1|", 0}, {"1|A/", 1}, {"1|D/", 1}, {"2|", 0}}));
}

TEST(SidebarNestingState, RevealOpensAncestorsOnly) {
    SidebarNestingState state;
    // False means nothing was opened: a top folder has no ancestors, and 9|X/ is not in the tree.
    EXPECT_FALSE(state.revealFolder("1|", sampleTree()));
    EXPECT_FALSE(state.revealFolder("9|X/", sampleTree()));
    EXPECT_TRUE(state.openFolders.empty());

    // The target itself stays closed. A second call finds its ancestors open already and reports
    // no change.
    EXPECT_TRUE(state.revealFolder("1|A/B/C/", sampleTree()));
    EXPECT_EQ(state.openFolders, (std::set<std::string>{"1|", "1|A/", "1|A/B/"}));
    EXPECT_FALSE(state.revealFolder("1|A/B/C/", sampleTree()));
}

TEST(SidebarNestingState, RowOperationsReportChanges) {
    SidebarNestingState state;
    EXPECT_TRUE(state.setCollection(5, true));
    EXPECT_FALSE(state.setCollection(5, true));
    // The result tells whether something changed, not the new state: this toggle closes the
    // collection and still returns true.
    EXPECT_TRUE(state.toggleCollection(5));
    EXPECT_FALSE(state.isCollectionOpen(5));
    // One newly opened id is enough for true; opening 2 again adds none.
    EXPECT_TRUE(state.openCollectionsWith({1, 2}));
    EXPECT_FALSE(state.openCollectionsWith({2}));
    EXPECT_TRUE(state.toggleStickRow("drive|D"));
    EXPECT_TRUE(state.isStickRowOpen("drive|D"));
    EXPECT_FALSE(state.setStickRow("other", false));
}

TEST(SidebarNestingState, LoadsValidCollectionIdsAndSavesSorted) {
    InMemoryPreferences store;
    // A leading plus or minus is accepted. Trailing letters, empty text, a leading space and
    // numbers beyond 64 bits are dropped without spoiling the rest.
    store.set("sidebar.openCollections",
              std::vector<std::string>{"+5", "-3", "5x", "", "12", "99999999999999999999", " 7"});
    store.set("sidebar.openFolders", std::vector<std::string>{"2|", "10|"});
    auto state = SidebarNestingState::load(store);
    EXPECT_EQ(state.openCollections, (std::set<std::int64_t>{-3, 5, 12}));

    state.save(store);
    // Collection ids sort as numbers, so 5 precedes 12, and +5 is written back as 5. Folder ids
    // sort as text, which puts 10| before 2|.
    EXPECT_EQ(store.strings("sidebar.openCollections"), (std::vector<std::string>{"-3", "5", "12"}));
    EXPECT_EQ(store.strings("sidebar.openFolders"), (std::vector<std::string>{"10|", "2|"}));
    EXPECT_EQ(store.strings("sidebar.openSticks"), std::vector<std::string>{});
    EXPECT_EQ(SidebarNestingState::load(store), state);
}

TEST(SidebarStickKey, BuildsDriveSetAndPoolKeys) {
    EXPECT_EQ(SidebarStickKey::drive("D"), "drive|D");
    EXPECT_EQ(SidebarStickKey::set("D", std::nullopt), "D|");
    EXPECT_EQ(SidebarStickKey::set("D", "Live"), "D|Live");
    // A pool path is lower-cased and joined with slashes, while the set name keeps its case.
    // Without a set its part vanishes together with the separator.
    EXPECT_EQ(SidebarStickKey::pool("D", {"Kicks", "Hard"}, "A"), "D|pool|A|kicks/hard");
    EXPECT_EQ(SidebarStickKey::pool("D", {"Kicks", "Hard"}, std::nullopt), "D|pool|kicks/hard");
    EXPECT_EQ(SidebarStickKey::pool("D", {}, std::nullopt), "D|pool|");
}

}  // namespace
}  // namespace velk
