/*
 * Checks which pool folders a DeviceStick lists, how they are counted and sorted, and where a
 * folder typed by the user ends up. Most listing tests treat the volume as the pool and hand it
 * straight to folders(), with rootPoolStick setting the depth, fixed folders and ignored folders.
 * Others go through read() or poolFolder(), which first have to find the pool on the card.
 * FaultyCardLister takes the place of the system one where an entry's kind must be unreadable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"

namespace velk {
namespace {

using Names = std::vector<std::string>;

// Leaves the pool's folder name and file types at their defaults, so the pool lies at the root and
// the counts are not narrowed to audio files.
DeviceStick rootPoolStick(std::int64_t depth, std::vector<std::string> fixed = {},
                          std::vector<std::string> ignored = {}) {
    DeviceProfile p;
    p.setIdentity("test-pool", "Test", "Test");
    DeviceProfile::Pool pool;
    pool.maxDepth = depth;
    pool.fixedFolders = std::move(fixed);
    pool.ignoredFolders = std::move(ignored);
    p.pool = pool;
    return DeviceStick(p.layout());
}

// Takes the names of one level. Children are compared by calling it again on a folder's children.
Names namesOf(const std::vector<DevicePoolFolder>& folders) {
    Names out;
    for (const DevicePoolFolder& folder : folders) out.push_back(folder.name);
    return out;
}

TEST(DevicePoolFoldersTest, DepthLimitsTheScan) {
    test::CardBuilder card;
    card.file("Kicks/808/x.wav").file("Kicks/a.wav");
    SystemCardLister lister;
    const auto one = rootPoolStick(1).folders(card.volume(), {}, lister);
    // At depth 1, 808 is neither listed as a child nor counted as a sample. The count of 1 is
    // a.wav alone.
    EXPECT_EQ(one, (std::vector<DevicePoolFolder>{{"Kicks", {"Kicks"}, 1, {}}}));
    const auto two = rootPoolStick(2).folders(card.volume(), {}, lister);
    ASSERT_EQ(two.size(), 1U);
    EXPECT_EQ(two[0].children, (std::vector<DevicePoolFolder>{{"808", {"Kicks", "808"}, 1, {}}}));
    // The total adds the children to the folder's own count: a.wav in Kicks and x.wav in 808.
    EXPECT_EQ(two[0].totalSampleCount(), 2);
    // The pool depth of this profile is 0, so Kicks is not listed at all.
    EXPECT_TRUE(DeviceStick(DeviceProfile::nebulae().layout()).folders(card.volume(), {}, lister).empty());
}

TEST(DevicePoolFoldersTest, FixedFoldersAreListedWhetherOrNotOnTheCard) {
    test::CardBuilder card;
    card.file("Kicks/a.wav").file("Kicks/b.wav").file("Toms/t.wav").folder("Kicks/Deeper");
    SystemCardLister lister;
    // The fixed list decides what appears: Snares is missing on the card and is listed with 0
    // samples, while Toms is there and is left out. Deeper does not show up as a child, even
    // though the depth of 4 would leave room for it.
    const auto folders = rootPoolStick(4, {"Kicks", "Snares"}).folders(card.volume(), {}, lister);
    EXPECT_EQ(folders, (std::vector<DevicePoolFolder>{{"Kicks", {"Kicks"}, 2, {}}, {"Snares", {"Snares"}, 0, {}}}));
}

TEST(DevicePoolFoldersTest, TheModulesOwnFoldersAreLeftOutAtTheTopOnly) {
    test::CardBuilder card;
    card.folder("MIDI").folder("Kicks/midi");
    SystemCardLister lister;
    const auto folders = rootPoolStick(2, {}, {"midi"}).folders(card.volume(), {}, lister);
    // MIDI at the top is ignored without regard to case, but the same name inside Kicks is an
    // ordinary folder.
    ASSERT_EQ(namesOf(folders), Names{"Kicks"});
    EXPECT_EQ(namesOf(folders[0].children), Names{"midi"});

    // Here the pool is a folder of its own, so its top level is not the root of the card and MIDI
    // is kept.
    test::CardBuilder squid;
    squid.folder("ALM022/Pool/MIDI");
    DeviceProfile named = DeviceProfile::squidSalmple();
    named.pool->ignoredFolders = {"midi"};
    const DeviceContents contents = DeviceStick(named.layout()).read(squid.volume(), lister);
    EXPECT_EQ(namesOf(contents.poolFolders), Names{"MIDI"});
}

TEST(DevicePoolFoldersTest, FoldersSortAsTheFileBrowserAndCountTheirEntries) {
    test::CardBuilder card;
    card.folder("Kit 10").folder("kit 2").folder("Kit 1").file(".hidden/x.wav");
    card.file("Kit 1/a.wav").file("Kit 1/b.wav").file("Kit 1/notes.txt").folder("Kit 1/Sub").file("Kit 1/.DS_Store");
    test::FaultyCardLister lister;
    const DeviceStick stick = rootPoolStick(1);
    const auto folders = stick.folders(card.volume(), {}, lister);
    // Numbers in names sort by value and case is ignored, so "kit 2" comes between "Kit 1" and
    // "Kit 10". The hidden folder is left out.
    EXPECT_EQ(namesOf(folders), (Names{"Kit 1", "kit 2", "Kit 10"}));
    // a.wav, b.wav and notes.txt count. The subfolder and the hidden .DS_Store do not.
    EXPECT_EQ(folders[0].sampleCount, 3);
    // An unknown kind works in opposite ways at the two levels: "kit 2" is not taken for a folder
    // and disappears, while Sub counts as a file and raises the count of Kit 1 from 3 to 4.
    lister.unreadableKinds = {card / "Kit 1/Sub", card / "kit 2"};
    const auto unsure = stick.folders(card.volume(), {}, lister);
    EXPECT_EQ(namesOf(unsure), (Names{"Kit 1", "Kit 10"}));
    EXPECT_EQ(unsure[0].sampleCount, 4);
}

TEST(DevicePoolFoldersTest, LookupsIgnoreCaseAlongThePath) {
    DeviceContents contents;
    contents.poolFolders = {{"Kicks", {"Kicks"}, 1, {{"808", {"Kicks", "808"}, 2, {}}}}, {"Snares", {"Snares"}, 0, {}}};
    ASSERT_NE(contents.poolFolder({"KICKS", "808"}), nullptr);
    EXPECT_EQ(contents.poolFolder({"KICKS", "808"})->id(), "Kicks/808");
    // An empty path means the pool itself, which has no folder entry to point to.
    EXPECT_EQ(contents.poolFolder({}), nullptr);
    EXPECT_EQ(contents.poolFolder({"Kicks", "909"}), nullptr);
    // Paths come depth first, each folder before its children.
    EXPECT_EQ(contents.poolFolderPaths(), (std::vector<Names>{{"Kicks"}, {"Kicks", "808"}, {"Snares"}}));
}

TEST(DevicePoolFoldersTest, ATypedFolderResolvesToTheCardsNamesThenCleanNames) {
    test::CardBuilder card;
    card.folder("ALM022/Pool/Kicks/Old");
    const DeviceStick squid(DeviceProfile::squidSalmple().layout());
    SystemCardLister lister;
    const struct {
        std::string typed;
        std::string url;
        Names names;
    } cases[] = {
        {"kicks/New Stuff!", "ALM022/Pool/Kicks/New Stuff", {"Pool", "Kicks", "New Stuff"}},
        {" KICKS / old ", "ALM022/Pool/Kicks/Old", {"Pool", "Kicks", "Old"}},
        {"!!!", "ALM022/Pool", {"Pool"}},
        {"", "ALM022/Pool", {"Pool"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(squid.poolFolder(c.typed, card.volume(), std::nullopt, lister),
                  (DeviceStick::TypedPoolFolder{card / c.url, c.names}))
            << c.typed;
    }

    // On an empty card the path is still worked out, with the root and pool folder spelled as in
    // the profile.
    test::CardBuilder fresh;
    EXPECT_EQ(squid.poolFolder("Kicks", fresh.volume(), std::nullopt, lister),
              (DeviceStick::TypedPoolFolder{fresh / "ALM022/Pool/Kicks", {"Pool", "Kicks"}}));
    // A pool that takes no folders falls back to the volume with no names, and the typed text is
    // dropped.
    EXPECT_EQ(DeviceStick(DeviceProfile::nebulae().layout()).poolFolder("Kicks", fresh.volume(), std::nullopt, lister),
              (DeviceStick::TypedPoolFolder{fresh.volume(), {}}));
}

TEST(DevicePoolFoldersTest, ATypedFolderInASetNeedsTheSetAndItsPool) {
    test::CardBuilder card;
    card.folder("Live/audio").folder("Dub");
    const DeviceStick octatrack(DeviceProfile::octatrack().layout());
    SystemCardLister lister;
    EXPECT_EQ(octatrack.poolFolder("Kicks", card.volume(), "live", lister),
              (DeviceStick::TypedPoolFolder{card / "Live/audio/Kicks", {"Live", "audio", "Kicks"}}));
    // Dub is on the card but holds no audio folder, Gone is not there, and the last case names no
    // set. Each gives the volume with an empty name list, which tells callers that no pool folder
    // was found.
    for (const std::optional<std::string>& set : {std::optional<std::string>("Dub"), std::optional<std::string>("Gone"),
                                                   std::optional<std::string>()}) {
        EXPECT_EQ(octatrack.poolFolder("Kicks", card.volume(), set, lister),
                  (DeviceStick::TypedPoolFolder{card.volume(), {}}));
    }
}

}  // namespace
}  // namespace velk
