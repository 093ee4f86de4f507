// velkdev drums end to end: an offline run's steps and onsets, its capture,
// and the errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

using namespace velk;
using nlohmann::json;
using test::runVelkdev;
using test::VelkdevRun;

namespace {

// Writes a drum pattern, a melody and two constant-level sounds into a temporary folder, then runs
// the drums command on them and reads its JSON answer. The pattern and melody name their sounds by
// number and the --sound arguments tie those numbers to files, so sample 1 is the kick and sample
// 2 the tone. The offline test checks exact frames, while the real-time one checks looser facts
// because its progress depends on the clock. The last test expects each bad argument list to end
// in a single error line.
class VelkdevDrumMachineTest : public ::testing::Test {
protected:
    // The checks in here are EXPECT because GoogleTest's ASSERT macros return from the function,
    // which a constructor does not allow. The folder already exists when this body runs, since
    // members are initialised first.
    VelkdevDrumMachineTest() {
        // 480 frames at 48 kHz last 10 ms, so a hit is over well before the next step and leaves
        // the melody alone in the frames between.
        EXPECT_TRUE(test::writeSoundFile(dir / "kick.wav", test::SoundFormat::wav16, 48'000, 1,
                                         std::vector<float>(480, 0.5f)));
        EXPECT_TRUE(test::writeSoundFile(dir / "tone.wav", test::SoundFormat::wav16, 48'000, 1,
                                         std::vector<float>(48'000, 0.25f)));
        // Steps 0 to 3 are hit and the rest are silent, so a run that reaches step 4 reports that
        // step without an onset for it.
        std::vector<bool> hits(16, false);
        for (int s = 0; s < 4; ++s) hits[std::size_t(s)] = true;
        const json pattern{{"tracks",
                            {{{"id", "11111111-1111-1111-1111-111111111111"},
                              {"sampleID", 1},
                              {"label", "Kick"},
                              {"hits", hits},
                              {"volume", 1},
                              {"muted", false},
                              {"solo", false},
                              {"alternatives", json::array()}}}},
                           {"swing", 0.5},
                           {"bars", 1}};
        test::writeFile(dir / "pattern.json", pattern.dump());
        // The note starts halfway between steps 2 and 3, and its pitch equals the track's root, so
        // the tone is not transposed.
        const json melody{{"tracks",
                           {{{"id", "22222222-2222-2222-2222-222222222222"},
                             {"sampleID", 2},
                             {"label", "Lead"},
                             {"rootNote", 60},
                             {"notes",
                              {{{"id", "33333333-3333-3333-3333-333333333333"},
                                {"pitch", 60},
                                {"start", 2.5},
                                {"length", 1},
                                {"velocity", 1}}}},
                             {"volume", 1},
                             {"muted", false},
                             {"solo", false}}}},
                          {"bars", 1}};
        test::writeFile(dir / "melody.json", melody.dump());
    }

    test::TempDir dir{"velkdev-drums"};
};

TEST_F(VelkdevDrumMachineTest, AnOfflineRunReportsItsStepsOnsetsAndCapture) {
    const VelkdevRun run = runVelkdev({"drums", (dir / "pattern.json").string(), "--melody",
                                       (dir / "melody.json").string(), "--sound", "1=" + (dir / "kick.wav").string(),
                                       "--sound", "2=" + (dir / "tone.wav").string(), "--seconds", "0.6", "--capture",
                                       (dir / "take.wav").string()});
    ASSERT_EQ(run.status, 0);
    const json& answer = run.lines.at(0);
    // The run ends after step 4 begins at frame 26,880 and before step 5 would, so five steps are
    // reported though four have hits.
    EXPECT_EQ(answer["steps"], json({0, 1, 2, 3, 4}));
    EXPECT_EQ(answer["melodySteps"], json({0, 1, 2, 3, 4}));
    // At 120 BPM a sixteenth step is 6000 frames, and the first step falls at frame 2880. A swing
    // of 0.5 delays the odd steps by half a step: step 1 is 2880 + 6000 + 3000 = 11,880, step 2 is
    // 2880 + 12,000 = 14,880, and step 3 is 2880 + 18,000 + 3000 = 23,880.
    const json onsets = json::array({json{{"frame", 2880}, {"track", 0}}, json{{"frame", 11'880}, {"track", 0}},
                                     json{{"frame", 14'880}, {"track", 0}}, json{{"frame", 23'880}, {"track", 0}}});
    EXPECT_EQ(answer["onsets"], onsets);
    // 0.6 seconds at 48,000 frames a second.
    EXPECT_EQ(answer["renderedFrames"], 28'800);
    EXPECT_EQ(answer["sampleRate"], 48'000);

    int channels = 0;
    int rate = 0;
    const auto take = test::readSoundFile(dir / "take.wav", &channels, &rate);
    ASSERT_EQ(channels, 2);
    EXPECT_EQ(rate, 48'000);
    // The take is interleaved stereo, so index 2 * f is the left sample of frame f. The size must
    // be right before the fixed indices below are read.
    ASSERT_EQ(take.size(), 2u * 28'800);
    // The last frame before the first onset is still silent; frame 2890 lies inside the kick,
    // which covers 2880 to 3359.
    EXPECT_EQ(take[2 * 2879], 0.0f);
    EXPECT_EQ(take[2 * 2890], 0.5f);
    // The melody's note at step 2, beside the kick's short hit.
    EXPECT_EQ(take[2 * (14'880 + 3000)], 0.25f);
}

// How far a real-time run gets depends on the machine, so the test asks for a first step, a first
// onset and some rendered frames, not for exact counts.
TEST_F(VelkdevDrumMachineTest, ARealTimeRunOnTheNullOutputPlaysItsSteps) {
    const VelkdevRun run = runVelkdev({"drums", (dir / "pattern.json").string(), "--sound",
                                       "1=" + (dir / "kick.wav").string() + ":0:0.005", "--seconds", "0.5", "--null"});
    ASSERT_EQ(run.status, 0);
    const json& answer = run.lines.at(0);
    // Indexing a const empty JSON array is undefined, so the emptiness checks have to stop the
    // test before element 0 is read.
    ASSERT_FALSE(answer["steps"].empty());
    EXPECT_EQ(answer["steps"][0], 0);
    EXPECT_GT(answer["renderedFrames"].get<std::int64_t>(), 0);
    ASSERT_FALSE(answer["onsets"].empty());
    EXPECT_EQ(answer["onsets"][0]["track"], 0);
}

TEST_F(VelkdevDrumMachineTest, BadInputsAreErrors) {
    const std::string pattern = (dir / "pattern.json").string();
    const std::string kick = "1=" + (dir / "kick.wav").string();
    // The cases after the first each spoil one thing: a missing pattern, a pattern that is not
    // JSON, a missing sound, a sound without its number, no duration, and a rate and a tempo that
    // are refused.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"drums"},
             {"drums", (dir / "none.json").string(), "--sound", kick},
             {"drums", (dir / "kick.wav").string(), "--sound", kick},
             {"drums", pattern, "--sound", "1=" + (dir / "none.wav").string()},
             {"drums", pattern, "--sound", "kick"},
             {"drums", pattern, "--sound", kick, "--seconds", "0"},
             {"drums", pattern, "--sound", kick, "--rate", "100"},
             {"drums", pattern, "--sound", kick, "--bpm", "fast"}}) {
        const VelkdevRun run = runVelkdev(arguments);
        EXPECT_NE(run.status, 0) << arguments.back();
        // A failed run still prints exactly one JSON line, so a caller can parse it as it would a
        // result. The check also protects the index below.
        ASSERT_EQ(run.lines.size(), 1u) << arguments.back();
        EXPECT_TRUE(run.lines[0].contains("error")) << arguments.back();
    }
}

}  // namespace
