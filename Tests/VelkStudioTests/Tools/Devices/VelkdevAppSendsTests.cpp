/*
 * Sends two indexed sounds to a made card through `velkdev app`, then repeats the same plan on the
 * now filled card. The index run must come first, since the ids 1 and 2 in the plan and in
 * --open-send refer to the samples it stores. Both app runs share one library and one card, so the
 * second depends on the files written by the first. The second run also matches the drive's
 * levels, whose outcome arrives as the alert.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport/BankSends.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

TEST(VelkdevAppSendsTest, ASendOpensOnTheCardGoesThroughAndIsRememberedAndADrivesLevelsAreMatched) {
    test::TempDir dir{"velkdev-sends"};
    const auto sounds = dir / "Sounds";
    std::filesystem::create_directories(sounds);
    std::ofstream(sounds / "alpha.wav", std::ios::binary) << test::bankSendWav(400, 1);
    std::ofstream(sounds / "bravo.wav", std::ios::binary) << test::bankSendWav(400, 9);
    const auto data = (dir / "data").string();
    ASSERT_EQ(test::runVelkdev({"index", sounds.string(), "--library", data}).status, 0);
    test::CardBuilder squid;
    // The bank folder exists but is empty, so both sounds find room in the first run.
    squid.folder("ALM022/Bank 1");
    const auto plan = dir / "plan.json";
    std::ofstream(plan) << R"({"banks": {"firstBank": 1, "bankName": "Kit", "slots": [[1, 1], [1, 2]]}})";

    const std::string card = squid.volume().string() + "=SQUID,S-1";
    const auto sent = test::runVelkdev({"app", "--library", data, "--card", card, "--open-send", "1,2", "--device",
                                        "alm-squid-salmple", "--send", plan.string()});
    ASSERT_EQ(sent.status, 0);
    ASSERT_EQ(sent.lines.size(), 1u);
    const nlohmann::json& out = sent.lines[0];
    // The send opens on the plugged drive without a bank; bank 1 comes from the plan and shows up
    // later in the last destination.
    EXPECT_EQ(out["send"], nlohmann::json::parse(R"({"device": "alm-squid-salmple", "items": [1, 2],
        "target": {"drive": "S-1", "set": null, "pool": false, "bank": null, "poolFolder": ""}})"))
        << out.dump();
    // Null stands for success here; the second run gets a sentence in the same field.
    EXPECT_EQ(out["sendResult"], nullptr);
    EXPECT_EQ(out["alert"], nullptr);
    EXPECT_EQ(out["lastDestination"], nlohmann::json::parse(R"({"drive": "S-1", "pool": false, "bank": 1, "poolFolder": ""})"));
    std::size_t written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(squid / "ALM022/Bank 1"))
        written += entry.is_regular_file() && entry.path().extension() == ".wav";
    // Two slots in the plan, two files on the card.
    EXPECT_EQ(written, 2u);

    // The same plan again finds its channels filled: the sentence, nothing remembered.
    const auto again = test::runVelkdev({"app", "--library", data, "--card", card, "--open-send", "1,2", "--send",
                                         plan.string(), "--normalize", "S-1"});
    ASSERT_EQ(again.status, 0);
    ASSERT_TRUE(again.lines[0]["sendResult"].is_string());
    EXPECT_EQ(again.lines[0]["lastDestination"], nullptr);
    // A result of 0 from rfind with start 0 means the text begins with this prefix. The rest of
    // the sentence is not checked.
    EXPECT_EQ(again.lines[0]["alert"].get<std::string>().rfind("Levels on SQUID: ", 0), 0u) << again.lines[0].dump();
}

}  // namespace
}  // namespace velk
