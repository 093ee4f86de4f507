/*
 * Starts `velkdev app` with two folders posing as plugged cards and checks how they appear in its
 * one line of JSON. An index run over an empty folder comes first, because the app run opens the
 * library it leaves in the data folder. One card has a device's folder layout and is listed as a
 * drive; the other holds a single text file and lands among the other drives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

TEST(VelkdevAppCardTest, PluggedCardsShowAsDrivesRootsAndRecords) {
    test::TempDir dir{"velkdev-cards"};
    const auto sounds = dir / "Sounds";
    std::filesystem::create_directories(sounds);
    const auto data = (dir / "data").string();
    ASSERT_EQ(test::runVelkdev({"index", sounds.string(), "--library", data}).status, 0);
    const std::string wav = test::RiffBuilder::wav(test::WavFormat{}, std::string(400, '\0'));
    test::CardBuilder squid;
    // One sample in slot 1 of bank 1 and one in the Pool: together they give the two drive
    // samples, the filled slot and the pool flag checked below.
    squid.file("ALM022/Bank 1/1/kick.wav", wav).file("ALM022/Pool/loop.wav", wav);
    test::CardBuilder blank;
    blank.file("notes.txt");

    const auto ran = test::runVelkdev({"app", "--library", data, "--card", squid.volume().string() + "=SQUID,S-1",
                                       "--card", blank.volume().string(), "--wait", "idle"});
    ASSERT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    const nlohmann::json& out = ran.lines[0];
    ASSERT_TRUE(out.contains("drives")) << out.dump();
    EXPECT_EQ(out["drives"], nlohmann::json::parse(R"([{"id": "S-1", "name": "SQUID", "device": "alm-squid-salmple"}])"));
    ASSERT_EQ(out["otherDrives"].size(), 1u);
    // No name or id was passed for this card, so its path serves as the id.
    EXPECT_EQ(out["otherDrives"][0]["id"], blank.volume().string());
    EXPECT_EQ(out["transientRoots"], nlohmann::json::array({(squid / "ALM022").string()}));
    EXPECT_EQ(out["driveSamples"], 2);
    EXPECT_EQ(out["contents"]["S-1"]["hasPool"], true);
    EXPECT_EQ(out["contents"]["S-1"]["sets"][0]["banks"][0], nlohmann::json::parse(R"({"number": 1, "filled": [1]})"));
}

}  // namespace
}  // namespace velk
