// `velkdev live`: one live effects session through the stand-in plug-in host.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

using LiveLine = nlohmann::json;

// Plays one sample through a live session and reads the driver's output as a story in order: one
// status line per change, then a last line that tells how the session ended. The chain file and
// the fake bundle must agree on path and class, as the session opens the chain from that file. Two
// further runs show a host that dies at once and a command without its chain. The environment
// variable that makes the host close is set around the first run alone.
TEST(VelkdevLiveTest, PrintsEveryStatusThenHowTheSessionEnded) {
    const test::TempDir folder;
    test::FakePluginBridge::writeBundle(
            folder / "Echo.vst3",
            R"({"classes":[{"id":"00000000000000000000000000000001","name":"Echo","subCategories":"Fx"}]})");
    test::writeFile(folder / "chain.json",
                    R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","plugin":{"bundle":"file://)" +
                            (folder / "Echo.vst3").string() +
                            R"(/","classID":"00000000000000000000000000000001","name":"Echo"},"parameters":[],)"
                            R"("bypass":false,"hasEditor":false}])");
    ASSERT_TRUE(test::writeSoundFile(folder / "kick.wav", test::SoundFormat::wav16, 48000, 1,
                                     std::vector<float>(24000, 0.1f)));
    // The host closes the session after the play and the snapshot.
    ::setenv("VELK_TEST_HOST_LIVE", "close-after:2", 1);
    // The host ends the session after the two requests, so 60 seconds is a limit this run should
    // not reach.
    const test::VelkdevRun run = test::runVelkdev({"live", "--chain", (folder / "chain.json").string(), "--play",
                                                   (folder / "kick.wav").string(), "--snapshot", "--seconds", "60",
                                                   "--host", VELK_TEST_HOST});
    ::unsetenv("VELK_TEST_HOST_LIVE");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 5u);
    // Round brackets matter here: with braces the JSON library can build an array holding null
    // instead of null itself.
    const LiveLine none(nullptr);
    // The status of the opened session, before the play: the chain is there, but no request or
    // playback yet.
    EXPECT_EQ(run.lines[0], (LiveLine{{"requestID", none}, {"playbackToken", none}, {"sampleID", none},
                                      {"duration", 0.0}, {"chain", 1}, {"error", none}}));
    EXPECT_TRUE(run.lines[1]["playbackToken"].is_string());
    EXPECT_DOUBLE_EQ(run.lines[1]["duration"].get<double>(), 2.5);  // half a second and 2 s of tail
    // The answer to the snapshot carries a request ID; just its type is checked, since the test
    // does not choose the value.
    EXPECT_TRUE(run.lines[2]["requestID"].is_string());
    EXPECT_EQ(run.lines[2]["chain"], 1);
    // Closing clears the status completely, and the chain is null as well, unlike in the first
    // line.
    EXPECT_EQ(run.lines[3], (LiveLine{{"requestID", none}, {"playbackToken", none}, {"sampleID", none},
                                      {"duration", 0.0}, {"chain", none}, {"error", none}}));
    // The stand-in host writes a reply but plays on no output.
    EXPECT_EQ(run.lines[4], (LiveLine{{"state", "stopped"}, {"reply", LiveLine::object()}, {"output", none},
                                      {"underruns", none}}));

    // `/bin/false` exits at once without a word, which the driver must report as a plug-in that
    // stopped.
    const test::VelkdevRun failed =
            test::runVelkdev({"live", "--chain", (folder / "chain.json").string(), "--host", "/bin/false"});
    // `status` is the raw wait status, in which exit code 1 is not stored as a plain 1, so it has
    // to be unpacked before it is compared.
    EXPECT_EQ(WEXITSTATUS(failed.status), 1);
    ASSERT_EQ(failed.lines.size(), 2u);
    const std::string stopped =
            "The plug-in stopped unexpectedly. You can remove it or try another effect. Original samples are unchanged.";
    EXPECT_EQ(failed.lines[0]["error"], stopped);
    // The same sentence appears in the status, in the closing line and in the reply inside it.
    EXPECT_EQ(failed.lines[1], (LiveLine{{"state", "failed"}, {"error", stopped}, {"reply", {{"error", stopped}}},
                                         {"output", none}, {"underruns", none}}));

    const test::VelkdevRun usage = test::runVelkdev({"live", "--loops"});
    EXPECT_EQ(WEXITSTATUS(usage.status), 1);
    // A single line: the missing chain is found before a session starts, so there is no closing
    // line.
    ASSERT_EQ(usage.lines.size(), 1u);
    EXPECT_EQ(usage.lines[0], (LiveLine{{"error", "--chain is required."}}));
}

}  // namespace
}  // namespace velk
