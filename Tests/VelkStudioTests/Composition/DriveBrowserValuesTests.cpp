// The drive browsers: which view a drive selection opens, the Pool
// browser's header row and what "Send Samples…" asks for.

#include <gtest/gtest.h>

#include "TestSupport/DriveFixtures.hpp"
#include "VelkStudio/Composition/Devices/DriveBrowserValues.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace velk {
namespace {

// A pool titled "Pool", kept per set or for the whole card.
DeviceDrive card(bool poolIsPerSet) {
    DeviceDrive drive = test::deviceDrive("CARD", "SP-CARD");
    // Set after the fixture has built the drive, so the two kinds of card differ in this flag
    // only.
    drive.device.pool->perSet = poolIsPerSet;
    return drive;
}

// A named set opens the Pool browser only if the drive is there and keeps a Pool per set. With the
// drive away the layout is unknown and the set view is used. The root set and banks go to the set
// view even on a card with a Pool per set.
TEST(DriveBrowserRoute, FollowsTheAreaAndTheDrivesPoolLayout) {
    using Kind = DriveBrowserRoute::Kind;
    using S = UsbSelection;
    struct Case {
        const char* what;
        S::Area area;
        std::optional<DeviceDrive> drive;
        DriveBrowserRoute route;
    };
    // A route lists its kind, set, bank number, Pool folder path and the set that owns the Pool.
    // "Live" is therefore in the second place for a set view and in the last for a Pool.
    const Case cases[] = {
        {"set, pool per set", S::Set{"Live"}, card(true), {Kind::pool, {}, {}, {}, "Live"}},
        {"set, one pool", S::Set{"Live"}, card(false), {Kind::deviceSet, "Live", {}, {}, {}}},
        {"set, drive away", S::Set{"Live"}, std::nullopt, {Kind::deviceSet, "Live", {}, {}, {}}},
        {"root set", S::Set{std::nullopt}, card(true), {Kind::deviceSet, {}, {}, {}, {}}},
        {"bank in a set", S::Bank{"Live", 3}, card(true), {Kind::deviceSet, "Live", 3, {}, {}}},
        {"root bank", S::Bank{std::nullopt, 2}, card(false), {Kind::deviceSet, std::nullopt, 2, {}, {}}},
        {"pool", S::Pool{}, card(false), {Kind::pool, {}, {}, {}, {}}},
        {"pool folder", S::PoolFolder{{"a", "b"}}, std::nullopt, {Kind::pool, {}, {}, {"a", "b"}, {}}},
        {"set pool folder", S::SetPoolFolder{"Live", {"a"}}, card(true), {Kind::pool, {}, {}, {"a"}, "Live"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DriveBrowserRoute::of(UsbSelection{"CARD", c.area}, c.drive), c.route) << c.what;
    }
}

// Turns separators into ">" and the stretch of space into "~", so a whole header row can be
// compared as a list of words.
std::vector<std::string> texts(const std::vector<PoolHeaderItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        switch (item.kind) {
        case PoolHeaderItem::Kind::separator: result.emplace_back(">"); break;
        case PoolHeaderItem::Kind::space: result.emplace_back("~"); break;
        default: result.push_back(item.text);
        }
    }
    return result;
}

TEST(PoolBrowserValues, HeaderNamesWhereInThePoolAndOnWhichDrive) {
    const DeviceDrive drive = card(false);
    EXPECT_EQ(texts(PoolBrowserValues::header({}, std::nullopt, drive)),
              (std::vector<std::string>{"Pool", "on SP-CARD", "~", "Send Samples…"}));
    // Each folder of the path adds a separator and its name, after the title and before the drive.
    EXPECT_EQ(texts(PoolBrowserValues::header({"Drums", "Kicks"}, std::nullopt, drive)),
              (std::vector<std::string>{"Pool", ">", "Drums", ">", "Kicks", "on SP-CARD", "~", "Send Samples…"}));
    EXPECT_EQ(texts(PoolBrowserValues::header({}, "Live", drive)),
              (std::vector<std::string>{"Live", ">", "Pool", "on SP-CARD", "~", "Send Samples…"}));

    // The drive away: no Pool title, "on USB drive", read out as "USB drive".
    const auto away = PoolBrowserValues::header({"a"}, std::nullopt, std::nullopt);
    EXPECT_EQ(texts(away), (std::vector<std::string>{"", ">", "a", "on USB drive", "~", "Send Samples…"}));
    // Index 3 is the drive text, after the empty title, a separator and "a".
    EXPECT_EQ(away[3].accessibleName, "USB drive");
    EXPECT_TRUE(away[0].isHeading);
    // The title item stays in place when its text is empty, still marked as heading and with its
    // symbol.
    EXPECT_EQ(away[0].symbol, "tray.2");
}

TEST(PoolBrowserValues, SendAsksForThePoolFolderOfTheDrive) {
    const UsbSelection selection{"CARD", UsbSelection::PoolFolder{{"a", "b"}}};
    auto request = PoolBrowserValues::send(selection, {"a", "b"}, std::nullopt, {5, 3});
    // The sample IDs keep the order given, 5 before 3, and the path is joined with a slash into
    // "a/b".
    EXPECT_EQ(request, (DeviceSendRequest{{5, 3}, "CARD", std::nullopt, true, std::nullopt, "a/b", std::nullopt}));
    // The selection still names a/b, but the folder comes from the path argument, so an empty path
    // asks for the top of the Pool. The selection supplies the drive ID.
    request = PoolBrowserValues::send(selection, {}, "Live", {});
    EXPECT_EQ(request, (DeviceSendRequest{{}, "CARD", "Live", true, std::nullopt, "", std::nullopt}));
}

}  // namespace
}  // namespace velk
