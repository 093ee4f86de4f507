// `velkdev device-plan`: a bank send's plan, issues and texts, and a whole
// collection's plan, read against a card when one is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

using nlohmann::json;

// Runs the planner from the command line and checks the JSON it prints, without sending a sample.
// The channel form works from counts and picks given as options, while the collection form can
// also read folder names from a card made in a temporary place. Each run hands back an exit status
// and a list of parsed output lines. The tests first assert the number of lines, because indexing
// an empty list would be undefined.
TEST(VelkdevDevicePlanTest, ChannelsOfABankSend) {
    // Picks read as sample index and channel, counted from 0 for the sample. Samples 0 and 1 both
    // go to channel 3, and sample 2, with no pick, takes channel 1. The filled slot is in bank 2,
    // so it does not clash with a send to bank 1.
    const test::VelkdevRun ran =
        test::runVelkdev({"device-plan", "channels", "--profile", "alm-squid-salmple", "--count", "3", "--pick", "0:3",
                          "--pick", "1:3", "--filled", "2:1", "--set", "Drums"});
    // A blocked plan is still a plan that could be printed, so the status stays 0 and the block
    // shows only in the JSON.
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1U);
    const json& out = ran.lines[0];
    // The whole object is compared, so a key added to or dropped from the output fails here. The
    // summary names each channel once: three samples, but channels 1 and 3.
    EXPECT_EQ(out,
              (json{{"blocked", true},
                    {"button", "Send 3 Samples"},
                    {"issues",
                     {{{"blocking", true},
                       {"case", "duplicateChannel"},
                       {"message", "Two samples are set to channel 3 of bank 1. Give each sample its own channel."}}}},
                    {"ordered", {"duplicateChannel"}},
                    {"slots", {{1, 3}, {1, 3}, {1, 1}}},
                    {"summary", "Sends 3 samples to bank 1 of set Drums, on channels 1 and 3."}}));

    // With one shared channel the samples spread over banks instead: two samples from bank 98 on
    // channel 4 give 98:4 and 99:4. Only 98:4 is filled, which raises the overwrite issue, and the
    // button names that bank.
    const test::VelkdevRun same =
        test::runVelkdev({"device-plan", "channels", "--profile", "alm-squid-salmple", "--count", "2", "--same", "4",
                          "--start", "98", "--filled", "98:4", "--replacing"});
    ASSERT_EQ(same.lines.size(), 1U);
    EXPECT_EQ(same.lines[0]["slots"], (json{{98, 4}, {99, 4}}));
    EXPECT_EQ(same.lines[0]["ordered"], (json{"overwritesChannel"}));
    EXPECT_EQ(same.lines[0]["button"], "Replace Bank 98");

    // Bank 99 still got a slot above, but bank 100 does not: the sample's slot is null, and so is
    // the summary.
    const test::VelkdevRun none = test::runVelkdev(
        {"device-plan", "channels", "--profile", "alm-squid-salmple", "--count", "1", "--start", "100"});
    ASSERT_EQ(none.lines.size(), 1U);
    EXPECT_EQ(none.lines[0]["slots"], (json{nullptr}));
    EXPECT_EQ(none.lines[0]["summary"], nullptr);
}

// A collection with samples of its own is planned for the Pool, and one with children for a set
// with a bank per child. The card holds a clashing folder for each.
TEST(VelkdevDevicePlanTest, CollectionAgainstACard) {
    test::CardBuilder card;
    // The folder is DRUMS and the collection is Drums, so the clash is found only if case is
    // ignored.
    card.folder("ALM022/Pool/DRUMS").folder("ALM022/Set Live");
    const std::string volume = card.volume().string();
    const test::VelkdevRun pool = test::runVelkdev({"device-plan", "collection", "--profile", "alm-squid-salmple",
                                                    "--name", "Drums", "--own", "4,5", "--card", volume});
    EXPECT_EQ(pool.status, 0);
    ASSERT_EQ(pool.lines.size(), 1U);
    // The Pool clash empties the plan: destination is none and the sample count is 0, although two
    // samples were passed.
    EXPECT_EQ(pool.lines[0],
              (json{{"blocked", true},
                    {"blockers",
                     {"The Pool already has a folder called “Drums”. Rename the collection or the folder, "
                      "so the samples are not mixed in."}},
                    {"destination",
                     {{"banks", json::array()},
                      {"groups", json::array()},
                      {"kind", "none"},
                      {"name", nullptr},
                      {"set", nullptr}}},
                    {"sampleCount", 0},
                    {"sampleIDs", json::array()},
                    {"warnings", json::array()}}));

    // Nothing follows the equals sign of the second child, which makes it a child without samples.
    const test::VelkdevRun set =
        test::runVelkdev({"device-plan", "collection", "--profile", "alm-squid-salmple", "--name", "Live", "--child",
                          "Kicks=1,2", "--child", "Empty=", "--card", volume});
    ASSERT_EQ(set.lines.size(), 1U);
    EXPECT_EQ(set.lines[0]["destination"]["kind"], "set");
    // Empty gets a warning and no bank, so the list holds Kicks alone. Unlike the Pool clash, the
    // set clash keeps the destination and sample IDs beside the blocker.
    EXPECT_EQ(set.lines[0]["destination"]["banks"], (json{{{"name", "Kicks"}, {"number", 1}, {"samples", {1, 2}}}}));
    EXPECT_EQ(set.lines[0]["blockers"], (json{"A set named “Live” already exists."}));
    EXPECT_EQ(set.lines[0]["warnings"], (json{"“Empty” has no samples, so it gets no bank."}));
    EXPECT_EQ(set.lines[0]["sampleIDs"], (json{1, 2}));
}

TEST(VelkdevDevicePlanTest, UnknownProfileOrSubcommand) {
    const std::vector<std::vector<std::string>> unknown{
        {"device-plan", "channels", "--profile", "no-such", "--count", "1"},
        {"device-plan", "collection", "--profile", "no-such", "--name", "A"}};
    // Both forms must fail with the same sentence, so the profile lookup cannot differ between
    // them.
    for (const auto& arguments : unknown) {
        const test::VelkdevRun ran = test::runVelkdev(arguments);
        EXPECT_NE(ran.status, 0);
        ASSERT_EQ(ran.lines.size(), 1U);
        EXPECT_EQ(ran.lines[0], (json{{"error", "No device profile is called no-such."}}));
    }
    const test::VelkdevRun bare = test::runVelkdev({"device-plan", "other"});
    EXPECT_NE(bare.status, 0);
    ASSERT_EQ(bare.lines.size(), 1U);
    EXPECT_TRUE(bare.lines[0].contains("error"));
}

}  // namespace
}  // namespace velk
