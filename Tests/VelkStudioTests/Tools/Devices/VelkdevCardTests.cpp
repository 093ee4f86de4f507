// `velkdev card`: a card's contents for one profile, its counts and listings,
// and the location of each path asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// In name order: the parsed object keeps no other.
std::vector<std::string> keysOf(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(VelkdevCardTest, ASquidCardAndItsLocations) {
    test::CardBuilder card;
    // Slot 3 of bank 2 is a folder with a sample inside, info.txt holds the bank's name, and the
    // Pool has one subfolder.
    card.file("ALM022/Bank 2/3/x.wav").file("ALM022/Bank 2/info.txt", "Kicks\n").file("ALM022/Pool/Loops/l.wav");
    card.folder("ALM022/Set Live");
    const test::VelkdevRun ran = test::runVelkdev({"card", card.volume().string(), "--builtin", "alm-squid-salmple",
                                                   "--locate", "Set Live/Bank 2/3/x.wav", "--locate", "pool/a/b.wav",
                                                   "--locate", "readme.txt"});
    EXPECT_EQ(ran.status, 0);
    // One line for the card's contents, then one for each --locate in the order given.
    ASSERT_EQ(ran.lines.size(), 4U);
    const nlohmann::json& out = ran.lines[0];
    EXPECT_EQ(keysOf(out), (std::vector<std::string>{"audioFileCount", "hasPool", "hasRoot", "isForDevice",
                                                     "listings", "looseFileBytes", "poolFolders", "sets"}));
    EXPECT_EQ(out["sets"].size(), 2U);
    // Banks directly under the root form a set without a name. It comes first and gets the title
    // "Default", ahead of the named set Live.
    EXPECT_EQ(out["sets"][0]["name"], nullptr);
    EXPECT_EQ(out["sets"][0]["title"], "Default");
    // The name is the text of info.txt without its line break. Slot 3 counts as filled through its
    // folder, which is also why the bank has subfolders but an empty list of loose files.
    EXPECT_EQ(out["sets"][0]["banks"][0],
              (nlohmann::json{{"number", 2}, {"name", "Kicks"}, {"filled", {3}}, {"slotCount", 8},
                              {"files", nlohmann::json::array()}, {"hasSubfolders", true}}));
    EXPECT_EQ(keysOf(out["sets"][1]),
              (std::vector<std::string>{"banks", "hasPool", "name", "ownSampleCount", "poolFolders", "title"}));
    EXPECT_EQ(out["poolFolders"], (nlohmann::json{{{"name", "Loops"}, {"path", {"Loops"}}, {"sampleCount", 1},
                                                   {"children", nlohmann::json::array()}}}));
    EXPECT_EQ(out["isForDevice"], true);
    EXPECT_EQ(out["audioFileCount"], 3);
    // The number of folder listings is a matter of implementation, so it must just be above zero.
    EXPECT_GT(out["listings"].get<int>(), 0);
    const nlohmann::json bank{{"kind", "bank"}, {"set", "Live"}, {"number", 2}, {"slot", 3}};
    // Set Live is empty on this card, so the location comes from the path's form alone, not from a
    // file being there.
    EXPECT_EQ(ran.lines[1], (nlohmann::json{{"path", "Set Live/Bank 2/3/x.wav"}, {"location", bank}}));
    // The lower-case "pool" is accepted as the Pool. The folders leave out the file name, and set
    // is null because the path names no set.
    EXPECT_EQ(ran.lines[2]["location"], (nlohmann::json{{"kind", "pool"}, {"set", nullptr}, {"folders", {"a"}}}));
    EXPECT_EQ(ran.lines[3]["location"], (nlohmann::json{{"kind", "other"}}));
}

TEST(VelkdevCardTest, UsageAndProfileErrors) {
    test::CardBuilder card;
    // First no profile is given, then one that does not exist. The vector types are spelled out
    // because the outer braces need elements of one known type to loop over.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"card", card.volume().string()},
          std::vector<std::string>{"card", card.volume().string(), "--builtin", "none"}}) {
        const test::VelkdevRun ran = test::runVelkdev(arguments);
        EXPECT_NE(ran.status, 0);
        ASSERT_EQ(ran.lines.size(), 1U);
        // Just the presence of an error is checked, so its wording is free to change.
        EXPECT_TRUE(ran.lines[0].contains("error"));
    }
}

}  // namespace
}  // namespace velk
