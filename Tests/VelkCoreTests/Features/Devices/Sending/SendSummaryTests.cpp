/*
 * Checks the sentences and button titles that tell the user what a send will do, comparing whole
 * strings. The tests build channel plans by hand or bank by bank and hand them to static Summary
 * functions together with a set name, flags and sometimes a device layout. The number and phrase
 * helpers are tested on their own as well as through the full sentences. Where there is nothing to
 * send, the sentence functions answer no value rather than an empty text. The fixture fixes the
 * locale for each test, since grouping and list wording depend on it.
 */
#include <gtest/gtest.h>

#include "TestSupport/ScopedICULocale.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"
#include "VelkCore/Features/Devices/Sending/SendSummary.hpp"

namespace velk {
namespace {

using Summary = DeviceSendSummary;
using SummaryText = std::optional<std::string>;

// The sentences are pinned in American English: counts grouped with commas,
// lists joined with "and".
class DeviceSendSummaryTest : public ::testing::Test {
protected:
    // Declared before the layouts, so it is in force before they are built and is released after
    // they are gone.
    test::ScopedICULocale english_;

    // The three layouts name banks differently: squid_ shows the plain number, radioMusic_ pads it
    // to two digits (0 is "00"), and rample_ names kits, with bank 1 as "A0".
    const DeviceLayout squid_ = DeviceProfile::squidSalmple().layout();
    const DeviceLayout radioMusic_ = DeviceProfile::radioMusic().layout();
    const DeviceLayout rample_ = DeviceProfile::rample().layout();
};

// One entry per sample, in order; an entry without a value is a sample that got no place. The
// plan's second member stays empty.
DeviceChannelPlan summaryPlan(std::vector<std::optional<DeviceSlot>> slots) {
    return DeviceChannelPlan{std::move(slots), {}};
}

// `count` samples in each of banks first..last, on channels from 1.
DeviceChannelPlan summaryPerBank(std::int64_t first, std::int64_t last, std::int64_t count, std::int64_t channel = 0) {
    // A channel other than 0 puts all the samples on that channel. So (1, 4, 1, 2) gives one
    // sample on channel 2 of each of banks 1 to 4, while (1, 1, 2) gives bank 1 channels 1 and 2.
    DeviceChannelPlan plan;
    for (std::int64_t bank = first; bank <= last; ++bank)
        for (std::int64_t c = 1; c <= count; ++c) plan.slots.push_back(DeviceSlot{bank, channel ? channel : c});
    return plan;
}

TEST_F(DeviceSendSummaryTest, NumberRunsAndPhrases) {
    using Parts = std::vector<std::string>;
    // Three or more numbers in a row become "4 to 6", while a run of two stays as two parts.
    EXPECT_EQ(Summary::numberParts({1, 2, 4, 5, 6, 9}), (Parts{"1", "2", "4 to 6", "9"}));
    // Order and repeats in the input do not matter: 5, 3, 1, 2, 3 is treated as 1, 2, 3, 5 before
    // runs are looked for.
    EXPECT_EQ(Summary::numberParts({5, 3, 1, 2, 3}), (Parts{"1 to 3", "5"}));
    EXPECT_EQ(Summary::numberParts({1, 2}), (Parts{"1", "2"}));
    EXPECT_EQ(Summary::numberParts({}), Parts{});
    // Runs are found on the bank numbers and only their ends are named, so 1 to 3 reads "A0 to A2"
    // and 5 reads "A4".
    EXPECT_EQ(Summary::bankParts({1, 2, 3, 5}, rample_), (Parts{"A0 to A2", "A4"}));
    EXPECT_EQ(Summary::bankParts({0, 1}, radioMusic_), (Parts{"00", "01"}));

    // One list of numbers serves both phrases, as only the noun differs. {3, 3} counts as a single
    // number and so takes the singular.
    const struct {
        std::vector<std::int64_t> numbers;
        const char* banks;
        const char* channels;
    } phrases[] = {
        {{1, 2, 3, 5}, "banks 1 to 3 and 5", "channels 1 to 3 and 5"},
        {{1, 2}, "banks 1 and 2", "channels 1 and 2"},
        {{3, 3}, "bank 3", "channel 3"},
        {{1, 3, 5}, "banks 1, 3, and 5", "channels 1, 3, and 5"},
    };
    for (const auto& p : phrases) {
        EXPECT_EQ(Summary::banksPhrase(p.numbers), p.banks);
        EXPECT_EQ(Summary::channelsPhrase(p.numbers), p.channels);
    }
    EXPECT_EQ(Summary::countsPhrase({}), "");
    EXPECT_EQ(Summary::countsPhrase({4}), "4");
    EXPECT_EQ(Summary::countsPhrase({4, 2}), "4 and 2");
    // Counts keep their order and repeats, because each belongs to one bank in turn. They also
    // join without a comma before "and", unlike the bank and channel lists above.
    EXPECT_EQ(Summary::countsPhrase({4, 4, 2}), "4, 4 and 2");
    EXPECT_EQ(Summary::setPhrase("Drums"), "set Drums");
    EXPECT_EQ(Summary::setPhrase(std::nullopt), "the default set");
}

TEST_F(DeviceSendSummaryTest, BankSentences) {
    const std::optional<std::string> drums = "Drums";
    // The wording follows how the placed samples spread: over several banks, one per bank, or
    // within one bank. A set is named only when hasSets is true, and then a missing name reads
    // "the default set". The layout is a pointer because it may be absent, in which case banks go
    // by their plain numbers. Unplaced samples are not counted, so a plan of one empty slot and
    // one on bank 5, channel 2 reads "Sends 1 sample".
    const struct {
        const char* name;
        DeviceChannelPlan plan;
        std::optional<std::string> set;
        bool replacing;
        bool hasSets;
        const DeviceLayout* layout;
        // No value when no sample has a place, whether the plan is empty or holds only empty
        // slots.
        SummaryText sentence;
    } cases[] = {
        {"several per bank", summaryPerBank(1, 4, 2), drums, false, true, &squid_,
         "Sends 8 samples to banks 1 to 4 of set Drums (2, 2, 2 and 2 in each)."},
        {"several per bank, replacing", summaryPerBank(1, 4, 2), drums, true, true, &squid_,
         "Sends 8 samples to banks 1 to 4 of set Drums (2, 2, 2 and 2 in each); the old bank 1 goes to the Trash."},
        {"several per bank, no layout or sets", summaryPerBank(2, 3, 2), std::nullopt, true, false, nullptr,
         "Sends 4 samples to banks 2 and 3 (2 and 2 in each); the old bank 2 goes to the Trash."},
        {"one channel, one per bank", summaryPerBank(1, 4, 1, 2), std::nullopt, false, false, &squid_,
         "Sends 4 samples to channel 2 of banks 1 to 4, one per bank."},
        {"one channel, one per bank, with sets, replacing", summaryPerBank(1, 4, 1, 2), drums, true, true, &squid_,
         "Sends 4 samples to channel 2 of banks 1 to 4 of set Drums, one per bank."},
        {"one per bank on different channels", summaryPlan({DeviceSlot{1, 1}, DeviceSlot{2, 3}}), std::nullopt, false,
         true, &squid_, "Sends 2 samples to banks 1 and 2 of the default set, one per bank."},
        {"one per bank on different channels, no sets", summaryPlan({DeviceSlot{1, 1}, DeviceSlot{2, 3}}), std::nullopt,
         false, false, &squid_, "Sends 2 samples to banks 1 and 2, one per bank."},
        {"one bank, replacing", summaryPerBank(3, 3, 4), drums, true, true, &squid_,
         "Replaces bank 3 of set Drums with 4 samples, on channels 1 to 4."},
        {"one bank", summaryPlan({std::nullopt, DeviceSlot{5, 2}}), drums, false, true, &squid_,
         "Sends 1 sample to bank 5 of set Drums, on channel 2."},
        {"one bank, no sets", summaryPerBank(5, 5, 2), std::nullopt, false, false, &squid_,
         "Sends 2 samples to bank 5, on channels 1 and 2."},
        {"one bank, no sets, replacing", summaryPerBank(5, 5, 1), std::nullopt, true, false, nullptr,
         "Replaces bank 5 with 1 sample, on channel 1."},
        {"one kit", summaryPerBank(1, 1, 2), std::nullopt, false, false, &rample_,
         "Sends 2 samples to Kit A0, on channels 1 and 2."},
        {"one kit, replacing", summaryPerBank(2, 2, 1), std::nullopt, true, false, &rample_,
         "Replaces Kit A1 with 1 sample, on channel 1."},
        {"several kits", summaryPerBank(1, 3, 2), std::nullopt, false, false, &rample_,
         "Sends 6 samples to kits A0 to A2 (2, 2 and 2 in each)."},
        {"several kits, replacing", summaryPerBank(1, 2, 1), std::nullopt, true, false, &rample_,
         "Sends 2 samples to kits A0 and A1 (1 and 1 in each); the old files in Kit A0 are replaced."},
        {"one named-file bank", summaryPerBank(0, 0, 3), std::nullopt, false, true, &radioMusic_,
         "Sends 3 samples to Bank 00, played in alphabetical order."},
        {"one named-file bank, replacing", summaryPerBank(0, 0, 3), std::nullopt, true, true, &radioMusic_,
         "Replaces Bank 00 with 3 samples, played in alphabetical order."},
        {"two named-file banks, one each", summaryPerBank(0, 1, 1), std::nullopt, false, true, &radioMusic_,
         "Sends 2 samples to banks 00 and 01 (1 and 1 in each), played in alphabetical order."},
        {"two named-file banks, replacing", summaryPerBank(0, 1, 1), std::nullopt, true, true, &radioMusic_,
         "Sends 2 samples to banks 00 and 01 (1 and 1 in each), played in alphabetical order; the old files in bank "
         "00 are replaced."},
        {"nothing placed", summaryPlan({std::nullopt, std::nullopt}), drums, false, true, &squid_, std::nullopt},
        {"no slots", summaryPlan({}), drums, false, true, &squid_, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Summary::banks(c.set, c.plan, c.replacing, c.hasSets, c.layout), c.sentence) << c.name;
}

TEST_F(DeviceSendSummaryTest, ReelAndJoinedSentences) {
    // The reel number is the slot's channel, so bank 1, channel 4 is reel 4.
    EXPECT_EQ(Summary::reels(summaryPlan({DeviceSlot{1, 4}})), "Sends 1 sample to reel 4.");
    // Four slots with one empty: the count is 3, and the gap does not break the run of reels 1 to
    // 3.
    EXPECT_EQ(Summary::reels(summaryPlan({DeviceSlot{1, 1}, DeviceSlot{1, 2}, std::nullopt, DeviceSlot{1, 3}})),
              "Sends 3 samples to reels 1 to 3.");
    EXPECT_EQ(Summary::reels(summaryPlan({DeviceSlot{1, 2}, DeviceSlot{1, 7}})), "Sends 2 samples to reels 2 and 7.");
    EXPECT_EQ(Summary::reels(summaryPlan({std::nullopt})), std::nullopt);

    // The file count takes in all three slots, also the empty one, while the banks named are only
    // the two that have a place.
    const DeviceChannelPlan twoOfThree = summaryPlan({DeviceSlot{1, 1}, DeviceSlot{2, 1}, std::nullopt});
    // The sample count is passed on its own because several samples go into one file, so the
    // plan's slots cannot supply it.
    EXPECT_EQ(Summary::joined(10, "Drums", twoOfThree, true),
              "Joins 10 samples into about 3 files, on channel 1 of banks 1 and 2 of set Drums.");
    // With hasSets false the set is not mentioned; the same call with true adds "of the default
    // set".
    EXPECT_EQ(Summary::joined(1, std::nullopt, summaryPlan({DeviceSlot{7, 3}}), false),
              "Joins 1 sample into about 1 file, on channel 3 of bank 7.");
    EXPECT_EQ(Summary::joined(1, std::nullopt, summaryPlan({DeviceSlot{7, 3}}), true),
              "Joins 1 sample into about 1 file, on channel 3 of bank 7 of the default set.");
    // Either lack is enough for no sentence: no samples here, no placed slot in the next line.
    EXPECT_EQ(Summary::joined(0, "Drums", twoOfThree, true), std::nullopt);
    EXPECT_EQ(Summary::joined(4, "Drums", summaryPlan({std::nullopt, std::nullopt}), true), std::nullopt);
}

TEST_F(DeviceSendSummaryTest, PoolSettingsAndButtonTexts) {
    const std::optional<std::string> live = "Live";
    // With atRoot and a folder path, the path stands alone: {"A"} reads "a new folder, A", without
    // set or title. With no folder, atRoot gives "the top of the drive" only when there is no set;
    // with one, the set and title are shown. Otherwise the parts are joined as set / title /
    // folders, leaving out what is absent. A count of 0 gives no sentence, even with a new folder.
    const struct {
        std::int64_t count;
        std::vector<std::string> folder;
        bool isNew;
        const char* title;
        bool atRoot;
        std::optional<std::string> set;
        SummaryText sentence;
    } pools[] = {
        {1, {}, false, "Pool", true, std::nullopt, "Sends 1 sample to the top of the drive."},
        {3, {"Kicks"}, true, "Pool", false, std::nullopt, "Sends 3 samples to a new folder, Pool / Kicks."},
        {2, {"A", "B"}, false, "Audio Pool", false, live, "Sends 2 samples to Live / Audio Pool / A / B."},
        {2, {"A"}, true, "Folders", true, live, "Sends 2 samples to a new folder, A."},
        {2, {}, false, "Audio Pool", false, live, "Sends 2 samples to Live / Audio Pool."},
        {2, {}, false, "Audio Pool", true, live, "Sends 2 samples to Live / Audio Pool."},
        {1234, {}, false, "Pool", false, std::nullopt, "Sends 1,234 samples to the Pool."},
        {0, {"Kicks"}, true, "Pool", false, std::nullopt, std::nullopt},
    };
    for (const auto& p : pools)
        EXPECT_EQ(Summary::pool(p.count, p.folder, p.isNew, p.title, p.atRoot, p.set), p.sentence) << p.count;

    // The verb has to agree as well as the noun: "1 sample carries", "3 samples carry".
    EXPECT_EQ(Summary::settings(1, "Squid"), "1 sample carries the Squid settings you chose.");
    EXPECT_EQ(Summary::settings(3, "Squid"), "3 samples carry the Squid settings you chose.");
    EXPECT_EQ(Summary::settings(0, "Squid"), std::nullopt);

    // The rows fix which input wins. With no samples the title is plain "Send", whatever else is
    // set. After that a bank to replace beats joining, so 4 samples, bank 3 and joining give
    // "Replace Bank 3". Only without a bank does joining change the text.
    const struct {
        std::int64_t samples;
        std::optional<std::int64_t> replacing;
        bool joining;
        const char* title;
    } buttons[] = {
        {0, std::nullopt, false, "Send"},
        {0, 3, true, "Send"},
        {4, 3, true, "Replace Bank 3"},
        {12, std::nullopt, true, "Join and Send 12 Samples"},
        {1, std::nullopt, false, "Send 1 Sample"},
        {1, std::nullopt, true, "Join and Send 1 Sample"},
        {1200, std::nullopt, false, "Send 1,200 Samples"},
    };
    for (const auto& b : buttons) EXPECT_EQ(Summary::buttonTitle(b.samples, b.replacing, b.joining), b.title);
}

}  // namespace
}  // namespace velk
