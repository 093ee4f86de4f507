// `velkdev map-render`: the view's values as JSON beside the picture, and the
// error line for what it cannot draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverDecoder.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Drives `map-render` through `runVelkdev` and judges it by exit status, printed JSON and the PNG
// left on disk. The first test draws 500 points without a library and checks the printed view. The
// second builds a library with `index`, then `map`, draws it, lets the application open it and
// draws it again; the steps share one data folder and each needs what the one before left there.
// `pictureIn` decodes both files so that pixels are compared and not PNG bytes. The last test
// covers requests that cannot be drawn.
TEST(VelkdevMapRenderTest, PrintsTheViewAndWritesThePicture) {
    test::TempDir dir;
    const auto png = (dir.path() / "map.png").string();
    const test::VelkdevRun run = test::runVelkdev({"map-render", "--points", "500", "--png", png, "--size", "200x100",
                                                   "--painter", "--select", "7", "--hover", "3", "--marked", "1,2,900",
                                                   "--drum", "4"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const auto& out = run.lines[0];
    EXPECT_EQ(out["renderer"], "painter");
    EXPECT_EQ(out["dots"], 500);
    EXPECT_EQ(out["width"], 200);
    EXPECT_EQ(out["height"], 100);
    // No zoom is asked for, so the view must stand at the scale that fits the whole map.
    EXPECT_EQ(out["scale"], out["fitScale"]);
    EXPECT_EQ(out["center"].size(), 2u);
    EXPECT_FLOAT_EQ(out["alpha"].get<float>(), 0.5f);
    EXPECT_GT(out["pointSize"].get<float>(), 0);
    // The order is part of the check, since JSON arrays compare element by element: marked rows
    // first, then the drum row, the hovered and the selected one, whatever the order of the
    // arguments. Row 900 has no dot among 500, so two of the three marked rows remain.
    const nlohmann::json highlights = nlohmann::json::array(
        {{{"row", 1}, {"kind", 1}}, {{"row", 2}, {"kind", 1}}, {{"row", 4}, {"kind", 4}}, {{"row", 3}, {"kind", 3}},
         {{"row", 7}, {"kind", 2}}});
    EXPECT_EQ(out["highlights"], highlights) << "the row beyond the dots is left out";
    EXPECT_GT(std::filesystem::file_size(png), 0u);
}

RgbaImage pictureIn(const std::filesystem::path& png) {
    std::ifstream in(png, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return pngCoverDecoder().decode(bytes).picture;
}

// Sixty short sounds of three kinds and one long recording, indexed and
// mapped: drawn, opened by the headless application (which reads its map
// back), and drawn again.
TEST(VelkdevMapRenderTest, ALibraryDrawsTheSameMapAfterARestart) {
    test::TempDir dir;
    // This folder is never created, so the driver finds no installed model there and the result
    // does not depend on the machine's own models.
    test::ScopedEnv noModels("TESSMERE_MODELS_DIR", (dir / "Models").c_str());
    std::filesystem::create_directories(dir / "Sounds");
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < 60; ++i) {
        std::vector<float> sound(static_cast<std::size_t>(4000 + 2000 * u(random)));
        // The remainder picks the kind: 0 is a low tone of 55 to 75 Hz, 1 a tone of 600 to 1000
        // Hz, 2 noise that takes no pitch. Three distinct kinds give the map something to spread
        // out.
        const float hz = i % 3 == 0 ? 55 + 20 * u(random) : 600 + 400 * u(random);
        for (std::size_t t = 0; t < sound.size(); ++t) {
            const float x = static_cast<float>(t) / 22050;
            const float body = i % 3 == 2 ? u(random) * 2 - 1 : std::sin(2 * static_cast<float>(M_PI) * hz * x);
            // Noise fades with a time constant of 1/40 s, the tones with 1/8 s.
            sound[t] = 0.7f * body * std::exp(-x * (i % 3 == 2 ? 40.0f : 8.0f));
        }
        ASSERT_TRUE(test::writeSoundFile(dir / "Sounds" / ("s" + std::to_string(i) + ".wav"), test::SoundFormat::wav16,
                                         22050, 1, sound));
    }
    // One minute at 22050 Hz is 1,323,000 samples, against 4000 to 6000 for each short sound.
    std::vector<float> walk(22050 * 60);
    for (std::size_t t = 0; t < walk.size(); ++t) walk[t] = 0.3f * (u(random) * 2 - 1) * (0.5f + 0.5f * std::sin(static_cast<float>(t) * 1e-4f));
    ASSERT_TRUE(test::writeSoundFile(dir / "Sounds" / "walk.wav", test::SoundFormat::wav16, 22050, 1, walk));
    const std::string data = (dir / "Data").string();
    ASSERT_EQ(test::runVelkdev({"index", (dir / "Sounds").string(), "--library", data}).status, 0);
    ASSERT_EQ(test::runVelkdev({"map", "--library", data}).status, 0);

    // Both pictures come from the same arguments, so a difference can only come from what lies in
    // the data folder or from the drawing itself. The checks inside are EXPECT because ASSERT
    // cannot be used in a lambda that returns a value.
    const auto draw = [&](const std::string& name) {
        const auto png = dir / name;
        const test::VelkdevRun run =
            test::runVelkdev({"map-render", "--library", data, "--png", png.string(), "--size", "400x300", "--painter"});
        EXPECT_EQ(run.status, 0);
        // Sixty short sounds and the long recording, which counts as one dot however long it is.
        EXPECT_EQ(run.lines.at(0)["dots"], 61);
        return pictureIn(png);
    };
    const RgbaImage before = draw("before.png");
    ASSERT_EQ(test::runVelkdev({"app", "--library", data, "--wait", "idle"}).status, 0);
    const RgbaImage after = draw("after.png");

    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    ASSERT_GT(before.width, 0);
    std::int64_t dotPixels = 0, differing = 0;
    // Four bytes make a pixel; the inner loop reads three of them and leaves alpha out.
    for (std::size_t i = 0; i < before.pixels.size(); i += 4) {
        int most = 0, fromCorner = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            most = std::max(most, std::abs(before.pixels[i + c] - after.pixels[i + c]));
            // The top left pixel serves as the background colour, so a pixel counts as part of a
            // dot when one channel is more than 24 away from it.
            fromCorner = std::max(fromCorner, std::abs(before.pixels[i + c] - before.pixels[c]));
        }
        differing += most > 8;
        dotPixels += fromCorner > 24;
    }
    // At least 610 pixels must stand out, or two blank pictures would pass as equal.
    EXPECT_GT(dotPixels, 61 * 10) << "the dots are drawn";
    // At 400 by 300 this allows 600 differing pixels.
    EXPECT_LE(differing, before.width * before.height / 200) << "the same picture within half a percent of its pixels";
}

TEST(VelkdevMapRenderTest, ErrorsAreOneLine) {
    test::TempDir dir;
    // In turn: neither points nor a library to draw, a size that is not two numbers, and a folder
    // that holds no library.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"map-render", "--png", (dir.path() / "a.png").string()},
             {"map-render", "--points", "5", "--png", (dir.path() / "a.png").string(), "--size", "wide"},
             {"map-render", "--library", dir.path().string(), "--png", (dir.path() / "a.png").string()}}) {
        const test::VelkdevRun run = test::runVelkdev(args);
        EXPECT_NE(run.status, 0) << args.back();
        ASSERT_EQ(run.lines.size(), 1u) << args.back();
        EXPECT_TRUE(run.lines[0].contains("error")) << args.back();
    }
}

}  // namespace
}  // namespace velk
