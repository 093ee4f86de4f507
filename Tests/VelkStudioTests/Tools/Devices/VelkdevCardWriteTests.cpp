// `velkdev drive-setup` and `velkdev normalize` on card folders the tests make.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

TEST(VelkdevCardWriteTest, DriveSetUpPlansThenRuns) {
    test::CardBuilder card;
    const std::string volume = card.volume().string();
    // Without --run the command answers with a plan; the same call with --run, further down,
    // carries it out.
    const test::VelkdevRun planned = test::runVelkdev({"drive-setup", volume, "--builtin", "orthogonal-devices-er-301"});
    EXPECT_EQ(planned.status, 0);
    ASSERT_EQ(planned.lines.size(), 1U);
    // The card is empty, so both folders are to be created and none is listed as existing. The
    // parent comes before its child, the order in which they have to be made.
    EXPECT_EQ(planned.lines[0], (nlohmann::json{{"plan",
                                                 {{"create", {"ER-301", "ER-301/samples"}},
                                                  {"createFiles", nlohmann::json::array()},
                                                  {"existing", nlohmann::json::array()},
                                                  {"isAlreadySetUp", false},
                                                  {"remembersOnly", false},
                                                  {"problem", nullptr},
                                                  {"canRun", true}}}}));
    // Planning must not touch the card. This has to be checked before the next run creates the
    // folder.
    EXPECT_FALSE(std::filesystem::exists(card / "ER-301"));

    const test::VelkdevRun ran = test::runVelkdev({"drive-setup", volume, "--builtin", "orthogonal-devices-er-301", "--run"});
    ASSERT_EQ(ran.lines.size(), 1U);
    // Two plain strings in braces make a JSON array here, not a key with its value.
    EXPECT_EQ(ran.lines[0]["created"], (nlohmann::json{"ER-301", "ER-301/samples"}));
    EXPECT_TRUE(std::filesystem::is_directory(card / "ER-301/samples"));

    // The file system is stated on the command line, so the refusal can be tested without a drive
    // that is really formatted that way.
    const test::VelkdevRun refused =
        test::runVelkdev({"drive-setup", volume, "--builtin", "alm-squid-salmple", "--file-system", "exFAT", "--run"});
    EXPECT_NE(refused.status, 0);
    ASSERT_EQ(refused.lines.size(), 1U);
    EXPECT_TRUE(refused.lines[0]["error"].get<std::string>().starts_with("This drive is formatted as exFAT"));
}

TEST(VelkdevCardWriteTest, NormalizeReportsEachFile) {
    test::CardBuilder card;
    std::vector<std::int16_t> quiet;
    // The values are interleaved, so i / 2 is the frame number: entries 0 and 1 are 1036, 2 and 3
    // are -1036, and so on for 4096 stereo frames. The level follows from 1036 / 32768, about
    // 0.0316.
    for (int i = 0; i < 8192; ++i) quiet.push_back((i / 2) % 2 == 0 ? 1036 : -1036);  // -30 dB, both channels alike
    // The second file holds a single stereo frame with the values 1 and 2. It is a valid WAV file,
    // but it ends up among the skipped ones.
    card.file("a.wav", test::RiffBuilder::wav(test::WavFormat::pcm(16, 2, 44100), test::RiffBuilder::pcm16(quiet)))
        .file("b.wav", test::RiffBuilder::wav(test::WavFormat::pcm(24, 2, 44100), test::RiffBuilder::pcm24({1, 2})));
    const test::VelkdevRun ran = test::runVelkdev({"normalize", card.volume().string()});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1U);
    // Progress is given as pairs of files done and files in total. It starts at 0 of 2 before any
    // work, and the skipped file counts as done, so the last pair is still 2 of 2.
    EXPECT_EQ(ran.lines[0], (nlohmann::json{{"adjusted", 1},
                                            {"alreadyMatched", 0},
                                            {"skipped", {"b.wav"}},
                                            {"failed", nlohmann::json::array()},
                                            {"progress", {{0, 2}, {1, 2}, {2, 2}}}}));
}

}  // namespace
}  // namespace velk
