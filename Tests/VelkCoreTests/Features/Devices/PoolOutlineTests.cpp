/*
 * Checks how a folder tree and a list of placed items become the flat rows of an outline, and
 * which part of a card's contents a selection lays out. Closed folders travel as a set of
 * lower-case path keys; a stored key also carries the drive and, for a set's pool, the set name.
 * rows takes the keys without that prefix, while layout picks them out of the stored ones for the
 * selected place.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Devices/PoolOutline.hpp"

namespace velk {
namespace {

// The name is copied from the last path component before the path is moved away, so these two
// steps must keep their order. The path must not be empty, since back() needs an element.
DevicePoolFolder folder(std::vector<std::string> path, std::int64_t count, std::vector<DevicePoolFolder> children = {}) {
    DevicePoolFolder made;
    made.name = path.back();
    made.path = std::move(path);
    made.sampleCount = count;
    made.children = std::move(children);
    return made;
}

// A row as text: "A/0+" for an open folder at depth 0, "#3" for item 3.
std::vector<std::string> shown(const std::vector<PoolRow<int>>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        // A row holds either a folder or an item; folder() gives null for an item, and only then
        // is sample() dereferenced.
        if (const auto* f = row.folder()) {
            out.push_back(f->folder.id() + "/" + std::to_string(f->depth) + (f->expanded ? "+" : "-"));
        } else {
            out.push_back("#" + std::to_string(*row.sample()));
        }
    }
    return out;
}

TEST(PoolOutlineTest, RootItemsFirstThenFoldersDepthFirstThenStrays) {
    const std::vector<DevicePoolFolder> tree{folder({"Drums"}, 1, {folder({"Drums", "808"}, 2)}), folder({"Keys"}, 0)};
    // Paths match folders whatever their case, so items 3 and 5 land in Drums and Drums/808. Item
    // 2 has an empty path and comes first; item 4 names a folder that is not in the tree and comes
    // last. Items 1 and 5 share a folder and keep their input order.
    const std::vector<std::pair<std::vector<std::string>, int>> items{
        {{"Drums", "808"}, 1}, {{}, 2}, {{"drums"}, 3}, {{"Gone"}, 4}, {{"DRUMS", "808"}, 5}, {{"keys"}, 6}};
    EXPECT_EQ(shown(PoolOutline::rows<int>({}, tree, items, {})),
              (std::vector<std::string>{"#2", "Drums/0+", "#3", "Drums/808/1+", "#1", "#5", "Keys/0+", "#6", "#4"}));
}

TEST(PoolOutlineTest, ClosedFolderHidesItsItemsAndEverythingBelow) {
    const std::vector<DevicePoolFolder> tree{folder({"A"}, 1, {folder({"A", "B"}, 1)}), folder({"C"}, 1)};
    const std::vector<std::pair<std::vector<std::string>, int>> items{{{"A"}, 1}, {{"A", "B"}, 2}, {{"C"}, 3}};
    // Items of a hidden sub-folder are not strays: they do not come last.
    EXPECT_EQ(shown(PoolOutline::rows<int>({}, tree, items, {PoolOutline::key({"a"})})),
              (std::vector<std::string>{"A/0-", "C/0+", "#3"}));
}

TEST(PoolOutlineTest, KeysIgnoreCaseAndFoldersCountNestedSamples) {
    EXPECT_EQ(PoolOutline::key({"Kicks", "808 Hard"}), "kicks/808 hard");
    EXPECT_EQ(PoolOutline::key({}), "");
    // The total adds the counts at all three levels: 0 + 3 + 2 = 5.
    const DevicePoolFolder nested = folder({"A"}, 0, {folder({"A", "B"}, 3, {folder({"A", "B", "C"}, 2)})});
    EXPECT_EQ(nested.totalSampleCount(), 5);
    EXPECT_EQ(nested.children[0].children[0].id(), "A/B/C");
}

TEST(PoolOutlineTest, TheLayoutFollowsTheSelectedPlaceWithThatPlacesClosedFolders) {
    DeviceContents card;
    card.hasRoot = true;
    card.hasPool = true;
    // The card spells its folders in capitals while the selections below use other spellings, so a
    // match has to ignore case. The layout keeps the path as selected.
    card.poolFolders = {folder({"KICKS"}, 1, {folder({"KICKS", "HARD"}, 1, {folder({"KICKS", "HARD", "Deep"}, 1)})})};
    DeviceSet live;
    live.name = "Live";
    live.hasPool = true;
    live.poolFolders = {folder({"Loops"}, 2)};
    DeviceSet dry;
    dry.name = "Dry";
    card.sets = {DeviceSet{}, live, dry};
    // The parts are drive, optional set name and folded path, joined by a bar. Drive and set keep
    // their spelling; the path alone is put in lower case.
    const std::set<std::string> closed = {PoolOutline::closedKey("D", {"Kicks", "Hard"}, std::nullopt),
                                          PoolOutline::closedKey("D", {"Loops"}, "Live"),
                                          PoolOutline::closedKey("OTHER", {"kicks"}, std::nullopt)};
    EXPECT_EQ(closed, (std::set<std::string>{"D|kicks/hard", "D|Live|loops", "OTHER|kicks"}));
    struct Case {
        const char* what;
        UsbSelection::Area area;
        std::optional<PoolLayout> layout;
    };
    const std::vector<Case> cases = {
        {"the card's pool", UsbSelection::Pool{},
         PoolLayout{"D", std::nullopt, {}, card.poolFolders, {"kicks/hard", "Live|loops"}}},
        {"a folder as selected", UsbSelection::PoolFolder{{"Kicks", "Hard"}},
         PoolLayout{"D", std::nullopt, {"Kicks", "Hard"}, card.poolFolders[0].children[0].children,
                    {"kicks/hard", "Live|loops"}}},
        {"a folder gone", UsbSelection::PoolFolder{{"Snares"}}, std::nullopt},
        {"a set with its own pool", UsbSelection::Set{"live"}, PoolLayout{"D", "Live", {}, live.poolFolders, {}}},
        {"a set without", UsbSelection::Set{"Dry"}, std::nullopt},
        {"a bank", UsbSelection::Bank{std::nullopt, 1}, std::nullopt},
        {"a set's folder", UsbSelection::SetPoolFolder{"Live", {"loops"}},
         PoolLayout{"D", "Live", {"loops"}, {}, {"loops"}}},
    };
    // Keys of drive OTHER never reach a layout of D. A set is found whatever its case but reported
    // under its own name, as "live" gives "Live". A missing folder, a set without a pool and a
    // bank have no layout.
    for (const Case& c : cases)
        EXPECT_EQ(PoolOutline::layout(UsbSelection{"D", c.area}, card, closed), c.layout) << c.what;
    // The folders are still listed here, so it is the hasPool flag that decides.
    card.hasPool = false;
    EXPECT_EQ(PoolOutline::layout(UsbSelection{"D", UsbSelection::Pool{}}, card, closed), std::nullopt);
}

}  // namespace
}  // namespace velk
