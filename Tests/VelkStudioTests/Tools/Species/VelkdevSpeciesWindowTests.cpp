// `velkdev species-window`: the species model's input image of one window of a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesFrontEnd.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Writes one file of known content, computes its input image in the test with the shared front
// end, and checks that `species-window` reports the same loudest row, in full and in half
// precision. Further runs move the start of the window towards and past the end of the file to pin
// down the sample count and the silence flag. The last ones check that bad arguments give an error
// line.
TEST(VelkdevSpeciesWindowTest, ImageReports) {
    test::TempDir dir("species");
    // 4 s at 32 kHz: a 3 kHz tone, then 0.5 s of silence.
    std::vector<float> samples(128000, 0.0f);
    // 112000 samples are 3.5 s of tone; the remaining 16000 keep their initial zeros.
    for (std::size_t i = 0; i < 112000; ++i)
        samples[i] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 3000.0 * double(i) / 32000.0));
    const auto file = dir / "tone.wav";
    ASSERT_TRUE(test::writeSoundFile(file, test::SoundFormat::wavFloat, 32000, 1, samples));

    std::vector<float> image(SpeciesFrontEnd::imageValues);
    SpeciesFrontEnd::Scratch scratch;
    SpeciesFrontEnd::shared().writeSpectrogramF32(samples.data(), SpeciesFrontEnd::windowSamples, image.data(), scratch);
    // The smallest value marks the loudest point, as the image gets lower where the sound is
    // louder. Dividing its index by the row length gives the row: with 281 columns, index 600 lies
    // in row 2.
    const auto loudest = (std::min_element(image.begin(), image.end()) - image.begin()) / SpeciesFrontEnd::columns;

    for (const bool half : {false, true}) {
        SCOPED_TRACE(half);
        std::vector<std::string> arguments{"species-window", file.string()};
        if (half) arguments.push_back("--half");
        const auto ran = test::runVelkdev(arguments);
        EXPECT_EQ(ran.status, 0);
        ASSERT_EQ(ran.lines.size(), 1u);
        const auto& line = ran.lines[0];
        // The window takes 3 s of the 4 s file, all of it tone.
        EXPECT_EQ(line["samples"], 96000);
        EXPECT_EQ(line["silent"], false);
        EXPECT_EQ(line["rows"], 224);
        EXPECT_EQ(line["columns"], 281);
        EXPECT_EQ(line["loudestRow"], loudest);
        EXPECT_GE(line["min"].get<double>(), 0.0);
        EXPECT_LT(line["min"].get<double>(), 0.05);
        EXPECT_GT(line["max"].get<double>(), 0.5);
        EXPECT_LE(line["max"].get<double>(), 1.0);
    }

    struct Case {
        const char* start;
        int samples;
        bool silent;
    };
    // From 3.5 s only the 16000 silent samples are left. From 2 s there are 64000, of which 48000
    // are tone, so the window is not silent. A start at 9 s lies past the end and yields 0
    // samples, which counts as silent and not as an error.
    for (const Case& c : {Case{"3.5", 16000, true}, Case{"2", 64000, false}, Case{"9", 0, true}}) {
        SCOPED_TRACE(c.start);
        const auto ran = test::runVelkdev({"species-window", file.string(), "--start", c.start});
        EXPECT_EQ(ran.status, 0);
        ASSERT_EQ(ran.lines.size(), 1u);
        EXPECT_EQ(ran.lines[0]["samples"], c.samples);
        EXPECT_EQ(ran.lines[0]["silent"], c.silent);
    }

    for (const auto& arguments : {std::vector<std::string>{"species-window", (dir / "missing.wav").string()},
                                  std::vector<std::string>{"species-window", file.string(), "--start", "-1"},
                                  std::vector<std::string>{"species-window"}}) {
        const auto ran = test::runVelkdev(arguments);
        EXPECT_NE(ran.status, 0);
        ASSERT_EQ(ran.lines.size(), 1u);
        EXPECT_TRUE(ran.lines[0].contains("error"));
    }
}

}  // namespace
}  // namespace velk
