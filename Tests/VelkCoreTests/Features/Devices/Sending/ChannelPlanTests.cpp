/*
 * Checks how samples with optional channel picks are laid out over the banks of a device, and
 * which issues the layout raises. In the table tests a row pairs a ChannelPlanInput with the slots
 * and issues it must give; channelPlanOf builds the DeviceChannelPlan and expectPlans compares
 * both lists exactly, order included. Slot i answers override i, and an empty slot is a sample
 * that gets no place. Later tests build issues by hand to pin down their order, their sentences
 * and which of them block a send.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"

namespace velk {
namespace {

using Issue = DevicePlanIssue;
using Slots = std::vector<std::optional<DeviceSlot>>;
using Overrides = std::vector<std::optional<std::int64_t>>;
using Filled = std::map<std::int64_t, std::set<std::int64_t>>;

// The inputs of one plan, on the Squid Salmple (banks 1 to 99, channels 1 to 8)
// unless a case names another device.
struct ChannelPlanInput {
    // One entry per sample: a number picks that channel, nullopt leaves the choice to the rule.
    // Rows fill this struct by position, so changing the order of the fields changes what the rows
    // mean.
    Overrides overrides;
    // A row that writes {} here gets a value-initialised rule, not this default. The rows that do
    // so expect it to fill banks all the same.
    DeviceChannelRule rule = DeviceChannelRule::fillBanks();
    std::int64_t startBank = 1;
    // Bank number to the channels that already hold a sample. A bank listed with an empty set
    // counts as an empty bank.
    Filled filled{};
    // Under the fill rule this makes the start bank's filled channels count as free. The
    // same-channel rule still warns about them.
    bool replacing = false;
    // Banks closed to automatic samples under the fill rule. A pick in an unusable start bank is
    // placed all the same.
    std::set<std::int64_t> unusable{};
    // How many more files the card takes. nullopt means no limit, while 0 is a real limit that
    // leaves automatic samples without a place.
    std::optional<std::int64_t> cardRoom{};
    const DeviceProfile* device = &DeviceProfile::squidSalmple();
};

DeviceChannelPlan channelPlanOf(const ChannelPlanInput& in) {
    return DeviceChannelPlan::make(in.overrides, in.rule, in.startBank, in.filled, in.device->layout(), in.replacing,
                                   in.unusable, in.cardRoom);
}

Overrides automaticPicks(std::size_t n) { return Overrides(n, std::nullopt); }

struct ChannelPlanCase {
    const char* name;
    ChannelPlanInput input;
    Slots slots;
    std::vector<Issue> issues;
};

// EXPECT lets the later rows run after one fails, and the row's name is printed because the
// failing line is the same for all of them.
void expectPlans(const std::vector<ChannelPlanCase>& cases) {
    for (const ChannelPlanCase& c : cases) {
        const DeviceChannelPlan plan = channelPlanOf(c.input);
        EXPECT_EQ(plan.slots, c.slots) << c.name;
        EXPECT_EQ(plan.issues, c.issues) << c.name;
    }
}

// The start bank is checked before anything is placed. Banks 0 and 100 lie outside 1 to 99, so all
// three slots stay empty, picks included, and a single issue counts all three samples. A device
// with 0 banks refuses bank 1 in the same way.
TEST(DeviceChannelPlanTest, StartBankOutsideTheBanksPlacesNothing) {
    const auto none3 = Slots(3, std::nullopt);
    expectPlans({
        {"no samples, fill", {{}}, {}, {}},
        {"no samples, same channel", {{}, DeviceChannelRule::sameChannel(2)}, {}, {}},
        {"bank 0", {automaticPicks(3), DeviceChannelRule::fillBanks(), 0}, none3, {Issue::notEnoughBanks(3, 99)}},
        {"bank 100",
         {automaticPicks(3), DeviceChannelRule::sameChannel(1), 100},
         none3,
         {Issue::notEnoughBanks(3, 99)}},
        {"picks count too",
         {{2, std::nullopt, 9}, DeviceChannelRule::fillBanks(), 100},
         none3,
         {Issue::notEnoughBanks(3, 99)}},
        {"no banks on the device",
         {automaticPicks(3), DeviceChannelRule::fillBanks(), 1, {}, false, {}, {}, &DeviceProfile::nebulae()},
         none3,
         {Issue::notEnoughBanks(3, 0)}},
    });
    EXPECT_TRUE(channelPlanOf({automaticPicks(1), DeviceChannelRule::fillBanks(), 0}).isBlocked());
    // With no samples there is nothing to refuse, so the empty plan is not blocked.
    EXPECT_FALSE(channelPlanOf({{}}).isBlocked());
}

// Each sample moves on one bank, and a pick changes its channel but not its bank. Picks 4, 0 and
// 12 from bank 10 give 10/4, 11/3 and 12/3, because 0 and 12 are outside channels 1 to 8 and fall
// back to the rule's channel 3. A rule channel that is itself out of range, such as 9, becomes
// channel 1.
TEST(DeviceChannelPlanTest, SameChannelOneSamplePerFollowingBank) {
    expectPlans({
        {"channel beyond the slots is channel 1",
         {automaticPicks(2), DeviceChannelRule::sameChannel(9)},
         {DeviceSlot{1, 1}, DeviceSlot{2, 1}},
         {}},
        {"a pick keeps its channel, out-of-range picks follow the rule",
         {{4, 0, 12}, DeviceChannelRule::sameChannel(3), 10},
         {DeviceSlot{10, 4}, DeviceSlot{11, 3}, DeviceSlot{12, 3}},
         {}},
        {"runs out after bank 99",
         {automaticPicks(5), DeviceChannelRule::sameChannel(2), 97},
         {DeviceSlot{97, 2}, DeviceSlot{98, 2}, DeviceSlot{99, 2}, std::nullopt, std::nullopt},
         {Issue::notEnoughBanks(2, 99)}},
        {"a filled channel is overwritten with a warning; the rest of the rule ignores the card",
         {automaticPicks(2), DeviceChannelRule::sameChannel(1), 98, {{98, {1, 2}}, {99, {2}}}, true, {99}, 0},
         {DeviceSlot{98, 1}, DeviceSlot{99, 1}},
         {Issue::overwritesChannel(98, 1)}},
    });
    // Banks 97, 98 and 99 take three of the five samples, which leaves 2 in the issue. The plan
    // blocks as a whole even though three slots are filled.
    const DeviceChannelPlan over = channelPlanOf({automaticPicks(5), DeviceChannelRule::sameChannel(2), 97});
    EXPECT_TRUE(over.isBlocked());
    EXPECT_EQ(over.issues.front().message(),
              "There are only 99 banks here, so 2 samples do not fit. Nothing was sent.");
    // Under this rule a filled channel is only a warning and the send may go on. The fill rule
    // blocks when a pick meets a filled channel.
    const DeviceChannelPlan overwrite =
        channelPlanOf({automaticPicks(1), DeviceChannelRule::sameChannel(1), 98, {{98, {1}}}});
    EXPECT_FALSE(overwrite.isBlocked());
    EXPECT_EQ(overwrite.issues.front().message(), "Bank 98: channel 1 already holds a sample and will be overwritten.");
}

// Under the fill rule a pick means a channel of the start bank. Clashing samples keep their slots
// in the plan and the clash is reported beside them. Filled channels are looked at before
// duplicates: two picks of filled channel 2 give one channelTaken each, while two picks of free
// channel 3 share one duplicateChannel.
TEST(DeviceChannelPlanTest, PickedChannelsInTheStartBank) {
    expectPlans({
        {"two picks of one free channel",
         {{3, 3}},
         {DeviceSlot{1, 3}, DeviceSlot{1, 3}},
         {Issue::duplicateChannel(1, 3)}},
        {"a pick of a filled channel", {{2}, {}, 1, {{1, {2}}}}, {DeviceSlot{1, 2}}, {Issue::channelTaken(1, 2)}},
        {"two picks of one filled channel are both taken, not duplicates",
         {{2, 2}, {}, 1, {{1, {2}}}},
         {DeviceSlot{1, 2}, DeviceSlot{1, 2}},
         {Issue::channelTaken(1, 2), Issue::channelTaken(1, 2)}},
        {"replacing the start bank frees its channels", {{2}, {}, 1, {{1, {2}}}, true}, {DeviceSlot{1, 2}}, {}},
    });
    EXPECT_EQ(Issue::duplicateChannel(1, 3).message(),
              "Two samples are set to channel 3 of bank 1. Give each sample its own channel.");
    EXPECT_EQ(Issue::channelTaken(1, 2).message(),
              "Channel 2 of bank 1 already holds a sample. Pick another channel; nothing is overwritten.");
    EXPECT_TRUE(channelPlanOf({{3, 3}}).isBlocked());
    EXPECT_TRUE(channelPlanOf({{2}, {}, 1, {{1, {2}}}}).isBlocked());
}

// Automatic samples take the free channels of the start bank in rising order, then the channels of
// later banks that are wholly empty. With only 3, 5 and 7 free in bank 1 and one sample in bank 2,
// five samples go to those three channels and then to channels 1 and 2 of bank 3.
TEST(DeviceChannelPlanTest, FillBanksTakesFreeChannelsThenEmptyBanks) {
    // With all eight channels filled, the start bank offers nothing unless it is replaced.
    // Automatic samples then get neither a slot nor an issue, and they do not move on to bank 2.
    const Filled fullBank1{{1, {1, 2, 3, 4, 5, 6, 7, 8}}};
    // Picks are set aside before automatic samples are placed, even when they come later in the
    // list: a pick of channel 1 in second place sends the first sample to channel 2. In the
    // nine-sample row bank 2 takes eight, bank 3 is unusable, and the ninth lands in bank 4; bank
    // 1 lies before the start and stays unused.
    expectPlans({
        {"start bank full and not replaced: only picks placed",
         {{std::nullopt, 5, std::nullopt}, {}, 1, fullBank1},
         {std::nullopt, DeviceSlot{1, 5}, std::nullopt},
         {Issue::channelTaken(1, 5)}},
        {"start bank full but replaced",
         {automaticPicks(2), {}, 1, fullBank1, true},
         {DeviceSlot{1, 1}, DeviceSlot{1, 2}},
         {}},
        {"start bank unusable", {{std::nullopt, 4}, {}, 5, {}, false, {5}}, {std::nullopt, DeviceSlot{5, 4}}, {}},
        {"three free channels, a partly filled bank, an empty bank",
         {automaticPicks(5), {}, 1, {{1, {1, 2, 4, 6, 8}}, {2, {5}}, {3, {}}}},
         {DeviceSlot{1, 3}, DeviceSlot{1, 5}, DeviceSlot{1, 7}, DeviceSlot{3, 1}, DeviceSlot{3, 2}},
         {}},
        {"picked channels are not offered again",
         {{std::nullopt, 1, std::nullopt}},
         {DeviceSlot{1, 2}, DeviceSlot{1, 1}, DeviceSlot{1, 3}},
         {}},
        {"unusable and earlier banks are skipped",
         {automaticPicks(9), {}, 2, {}, false, {3}},
         {DeviceSlot{2, 1}, DeviceSlot{2, 2}, DeviceSlot{2, 3}, DeviceSlot{2, 4}, DeviceSlot{2, 5}, DeviceSlot{2, 6},
          DeviceSlot{2, 7}, DeviceSlot{2, 8}, DeviceSlot{4, 1}},
         {}},
        {"the last bank runs out",
         {automaticPicks(3), {}, 99, {{99, {1, 2, 3, 4, 5, 6}}}},
         {DeviceSlot{99, 7}, DeviceSlot{99, 8}, std::nullopt},
         {Issue::doesNotFit(1)}},
    });
}

// Picks use up the room first and are placed even when there is none. With room for 2 and one
// pick, a single automatic sample still goes and the other two give cardLimit(2). If room and
// banks end together the card limit is reported: one free channel with room 1 gives cardLimit(2)
// for three samples, with room 10 doesNotFit(2).
TEST(DeviceChannelPlanTest, CardRoomCountsPicksButNeverRefusesThem) {
    expectPlans({
        {"room for two: one pick, one automatic",
         {{std::nullopt, 4, std::nullopt, std::nullopt}, {}, 1, {}, false, {}, 2},
         {DeviceSlot{1, 1}, DeviceSlot{1, 4}, std::nullopt, std::nullopt},
         {Issue::cardLimit(2)}},
        {"no room: picks still placed",
         {{6, std::nullopt}, {}, 1, {}, false, {}, 0},
         {DeviceSlot{1, 6}, std::nullopt},
         {Issue::cardLimit(1)}},
        {"room runs out as the banks do: over the limit, not out of banks",
         {automaticPicks(3), {}, 99, {{99, {1, 2, 3, 4, 5, 6, 7}}}, false, {}, 1},
         {DeviceSlot{99, 8}, std::nullopt, std::nullopt},
         {Issue::cardLimit(2)}},
        {"room left when the banks run out",
         {automaticPicks(3), {}, 99, {{99, {1, 2, 3, 4, 5, 6, 7}}}, false, {}, 10},
         {DeviceSlot{99, 8}, std::nullopt, std::nullopt},
         {Issue::doesNotFit(2)}},
    });
    // One sample goes and one is left out, which is a warning and not a reason to stop.
    EXPECT_FALSE(channelPlanOf({automaticPicks(2), {}, 1, {}, false, {}, 1}).isBlocked());
}

// Blocking issues move to the front, and within each group the order in which they were raised
// stays: duplicateChannel remains ahead of channelTaken, and overwritesChannel ahead of
// doesNotFit.
TEST(DeviceChannelPlanTest, BlockingIssuesComeFirstInTheirOrder) {
    DeviceChannelPlan plan;
    plan.issues = {Issue::overwritesChannel(2, 1), Issue::duplicateChannel(1, 3), Issue::doesNotFit(2),
                   Issue::channelTaken(1, 4)};
    EXPECT_EQ(plan.orderedIssues(), (std::vector<Issue>{Issue::duplicateChannel(1, 3), Issue::channelTaken(1, 4),
                                                        Issue::overwritesChannel(2, 1), Issue::doesNotFit(2)}));
    // One blocking issue in the list is enough, whatever else stands beside it.
    EXPECT_TRUE(plan.isBlocked());
    const struct {
        Issue issue;
        bool blocking;
        const char* caseName;
    } kinds[] = {
        {Issue::duplicateChannel(1, 1), true, "duplicateChannel"},
        {Issue::channelTaken(1, 1), true, "channelTaken"},
        {Issue::doesNotFit(1), false, "doesNotFit"},
        {Issue::overwritesChannel(1, 1), false, "overwritesChannel"},
        {Issue::notEnoughBanks(1, 1), true, "notEnoughBanks"},
        {Issue::cardLimit(1), false, "cardLimit"},
    };
    for (const auto& kind : kinds) {
        EXPECT_EQ(kind.issue.isBlocking(), kind.blocking) << kind.caseName;
        EXPECT_EQ(kind.issue.caseName(), kind.caseName);
    }
    // Both sides carry the same numbers, so equality has to compare the kind of issue as well.
    EXPECT_NE(Issue::doesNotFit(2), Issue::cardLimit(2));
    EXPECT_NE(Issue::channelTaken(1, 2), Issue::duplicateChannel(1, 2));
}

// The singular goes with exactly 1 sample; 0 takes the plural as 2 does. Numbers are written
// without grouping, so 1200 has no comma.
TEST(DeviceChannelPlanTest, CountedSentencesTakeTheOneFormOnlyForOne) {
    const struct {
        Issue issue;
        const char* message;
    } cases[] = {
        {Issue::doesNotFit(0), "0 samples do not fit in the banks left and are not sent."},
        {Issue::doesNotFit(1), "1 sample does not fit in the banks left and is not sent."},
        {Issue::doesNotFit(2), "2 samples do not fit in the banks left and are not sent."},
        {Issue::doesNotFit(1200), "1200 samples do not fit in the banks left and are not sent."},
        {Issue::notEnoughBanks(1, 1), "There are only 1 banks here, so 1 sample does not fit. Nothing was sent."},
        {Issue::notEnoughBanks(0, 99), "There are only 99 banks here, so 0 samples do not fit. Nothing was sent."},
        {Issue::cardLimit(1), "The card holds as many audio files as it reads, so 1 sample is not sent."},
        {Issue::cardLimit(2), "The card holds as many audio files as it reads, so 2 samples are not sent."},
        {Issue::overwritesChannel(1000, 3), "Bank 1000: channel 3 already holds a sample and will be overwritten."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.issue.message(), c.message);
}

TEST(DeviceChannelPlanTest, SlotsCompareAndHashBankThenChannel) {
    EXPECT_NE((DeviceSlot{1, 2}), (DeviceSlot{2, 1}));
    // {1, 2} and {2, 1} hold the same numbers in swapped places and must stay apart, while the
    // repeated {1, 2} collapses, which leaves two entries.
    const std::unordered_set<DeviceSlot> slots{{1, 2}, {2, 1}, {1, 2}};
    EXPECT_EQ(slots.size(), 2u);
    // Equal slots must hash alike or the set above would keep duplicates. Different slots are not
    // required to differ in hash, since a collision is allowed.
    EXPECT_EQ(std::hash<DeviceSlot>{}({3, 4}), std::hash<DeviceSlot>{}({3, 4}));
    EXPECT_NE(DeviceChannelRule::sameChannel(1), DeviceChannelRule::sameChannel(2));
    EXPECT_NE(DeviceChannelRule::sameChannel(1), DeviceChannelRule::fillBanks());
}

}  // namespace
}  // namespace velk
