/*
 * Tests the list of samples a user gathers for a device: adding, removing, reordering and giving
 * samples a channel. The session keeps an ordered list of ids and, beside it, a map from id to
 * channel. Since the map goes by id and not by position, a move or an add must leave it alone,
 * while a remove drops the entry too.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"

namespace velk {
namespace {

using SessionIDs = std::vector<std::int64_t>;

DeviceSendSession sessionOf(SessionIDs items) {
    return DeviceSendSession(DeviceProfile::squidSalmple(), std::move(items), DeviceTarget{"CARD", "Live"});
}

TEST(DeviceSendSessionTest, MadeAsGivenDuplicatesIncluded) {
    const DeviceTarget target{"CARD", "Drums", false, 3, ""};
    const DeviceSendSession session(DeviceProfile::rample(), {5, 7, 5}, target);
    // The constructor keeps the repeated 5, while add() below skips ids already in the list.
    EXPECT_EQ(session.items(), (SessionIDs{5, 7, 5}));
    EXPECT_TRUE(session.channels().empty());
    EXPECT_EQ(session.target(), target);
    EXPECT_EQ(session.device(), DeviceProfile::rample());
    EXPECT_NE(target, (DeviceTarget{"CARD", "Drums", false, 3, "Kicks"}));
    EXPECT_NE((DeviceTarget{}), (DeviceTarget{std::nullopt, ""}));
}

TEST(DeviceSendSessionTest, AddAppendsOnlyNewIDs) {
    const struct {
        const char* name;
        SessionIDs items;
        SessionIDs added;
        SessionIDs appended;
        SessionIDs after;
    } cases[] = {
        {"new and repeated", {7}, {5, 7, 5}, {5}, {7, 5}},
        {"all present", {7, 5}, {5, 7}, {}, {7, 5}},
        {"order of the list given", {}, {3, 1, 2, 1}, {3, 1, 2}, {3, 1, 2}},
    };
    for (const auto& c : cases) {
        DeviceSendSession session = sessionOf(c.items);
        // An id not in the list cannot be given a channel, so the case that starts empty skips
        // this. In the others it makes sure there is an entry that add() could disturb.
        if (!c.items.empty()) {
            ASSERT_TRUE(session.setChannel(4, c.items.front()));
        }
        const auto channels = session.channels();
        // The answer holds only the ids really appended: adding 5, 7, 5 to a list with 7 gives
        // just 5.
        EXPECT_EQ(session.add(c.added), c.appended) << c.name;
        EXPECT_EQ(session.items(), c.after) << c.name;
        EXPECT_EQ(session.channels(), channels) << c.name;
    }
}

TEST(DeviceSendSessionTest, ChannelsFollowTheSampleNotItsPlace) {
    DeviceSendSession session = sessionOf({1, 2, 1, 3});
    // The channel comes first, then the id. 9 is not in the list, so the call answers false and
    // stores nothing.
    EXPECT_FALSE(session.setChannel(3, 9));
    EXPECT_TRUE(session.channels().empty());
    EXPECT_TRUE(session.setChannel(3, 1));
    EXPECT_TRUE(session.setChannel(12, 3));  // kept; the plan ignores a channel the device lacks
    EXPECT_EQ(session.channels(), (std::map<std::int64_t, std::int64_t>{{1, 3}, {3, 12}}));
    EXPECT_TRUE(session.setChannel(std::nullopt, 3));
    EXPECT_EQ(session.channelsMap(), (std::map<std::int64_t, std::int64_t>{{1, 3}}));

    // Takes out both places where 1 stands, and its channel with them.
    session.remove(1);
    EXPECT_EQ(session.itemsList(), (SessionIDs{2, 3}));
    EXPECT_TRUE(session.channels().empty());
    session.remove(42);
    EXPECT_EQ(session.items(), (SessionIDs{2, 3}));
    EXPECT_EQ(session.add({1}), (SessionIDs{1}));
    // An id that comes back starts without a channel; the 3 it had before the removal is
    // forgotten.
    EXPECT_FALSE(session.channels().contains(1));

    ASSERT_TRUE(session.setChannel(2, 2));
    session.useAutomaticChannels();
    EXPECT_TRUE(session.channels().empty());
}

TEST(DeviceSendSessionTest, MoveIsAListDrag) {
    // a..e are the ids 1..5.
    const struct {
        const char* name;
        // Positions count from 0, and the destination is a position in the list before anything is
        // lifted out. Moving {0, 2} to 4 lifts ids 1 and 3 and sets them down before id 5, giving
        // 2, 4, 1, 3, 5.
        std::set<std::int64_t> offsets;
        std::int64_t to;
        SessionIDs after;
    } cases[] = {
        {"two forward", {0, 2}, 4, {2, 4, 1, 3, 5}},
        {"one to the front", {3}, 0, {4, 1, 2, 3, 5}},
        {"offsets all outside", {5, 9, -1}, 0, {1, 2, 3, 4, 5}},
        {"outside offsets ignored", {-1, 1, 7}, 0, {2, 1, 3, 4, 5}},
        {"destination past the end appends", {0, 1}, 40, {3, 4, 5, 1, 2}},
        {"onto itself", {2}, 2, {1, 2, 3, 4, 5}},
        {"just after itself", {2}, 3, {1, 2, 3, 4, 5}},
        {"to the end", {0}, 5, {2, 3, 4, 5, 1}},
    };
    for (const auto& c : cases) {
        DeviceSendSession session = sessionOf({1, 2, 3, 4, 5});
        ASSERT_TRUE(session.setChannel(6, 1));
        ASSERT_TRUE(session.setChannel(2, 4));
        session.move(c.offsets, c.to);
        EXPECT_EQ(session.items(), c.after) << c.name;
        EXPECT_EQ(session.channels(), (std::map<std::int64_t, std::int64_t>{{1, 6}, {4, 2}})) << c.name;
    }
}

}  // namespace
}  // namespace velk
