// velkdev melody-sounds end to end: the order transpositions become ready,
// their lengths, a trimmed sound and the errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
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

// Runs the melody-sounds command on a one second tone and checks in which order the transposed
// buffers are listed and how long each one is. The same notes are asked for twice, with the whole
// file and with its middle half, so the expected lengths scale with the base length of each case.
// Three faulty calls follow: a missing file, no notes, and a trim that ends before it starts.
TEST(VelkdevMelodySoundsTest, PrintsTheOrderAndTheBuffers) {
    const test::TempDir dir;
    std::vector<float> tone(48'000);
    for (std::size_t f = 0; f < tone.size(); ++f) tone[f] = 0.5f * float(std::sin(double(f) * 0.05));
    ASSERT_TRUE(test::writeSoundFile(dir / "tone.wav", test::SoundFormat::wav16, 48'000, 1, tone));
    const std::string file = (dir / "tone.wav").string();

    struct Case {
        std::vector<std::string> extra;
        std::int64_t baseFrames;
    };
    // The trim keeps 0.25 to 0.75 of the one second file, so 48,000 frames become 24,000.
    for (const Case& c : {Case{{}, 48'000}, Case{{"--trim", "0.25:0.75"}, 24'000}}) {
        std::vector<std::string> arguments{"melody-sounds", file, "--root", "60", "--notes", "63,57,60,72"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const VelkdevRun run = runVelkdev(arguments);
        ASSERT_EQ(run.status, 0);
        const json& answer = run.lines.at(0);
        // Against root 60 the notes 63, 57, 60 and 72 are 3, -3, 0 and 12 semitones away. The
        // nearest comes first, and of two equally near the lower one leads, although 63 was given
        // before 57.
        EXPECT_EQ(answer["order"], json({0, -3, 3, 12}));
        ASSERT_EQ(answer["buffers"].size(), 4u);
        // The buffers follow the order above, so index 0 is the untransposed sound, 1 is three
        // semitones down and 3 is the octave up.
        EXPECT_EQ(answer["buffers"][0], json({{"semitones", 0}, {"frames", c.baseFrames}}));
        // An octave up is half as long; three semitones down is longer.
        EXPECT_EQ(answer["buffers"][3]["frames"], c.baseFrames / 2);
        EXPECT_GT(answer["buffers"][1]["frames"].get<std::int64_t>(), c.baseFrames);
    }

    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"melody-sounds", (dir / "none.wav").string(), "--root", "60", "--notes", "60"},
             {"melody-sounds", file, "--root", "60"},
             {"melody-sounds", file, "--root", "60", "--notes", "60", "--trim", "0.5:0.25"}}) {
        const VelkdevRun run = runVelkdev(arguments);
        EXPECT_NE(run.status, 0) << arguments[1];
        ASSERT_EQ(run.lines.size(), 1u);
        EXPECT_TRUE(run.lines[0].contains("error"));
    }
}

}  // namespace
