// `velkdev map-render`: the view's values as JSON beside the picture, and the
// error line for what it cannot draw.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport/TempDir.hpp"
#include "VelkdevRun.hpp"

namespace velk {
namespace {

// Draws 500 generated points with the painter and checks the JSON line against the options given,
// then that a picture was written.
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
    // No option sets a zoom, so the view must open at the scale that fits the map.
    EXPECT_EQ(out["scale"], out["fitScale"]);
    EXPECT_EQ(out["center"].size(), 2u);
    EXPECT_FLOAT_EQ(out["alpha"].get<float>(), 0.5f);
    EXPECT_GT(out["pointSize"].get<float>(), 0);
    // Array order counts in the comparison: marked rows (kind 1) come first, then the drum row
    // (4), the hovered row (3) and the selected row (2). Marked row 900 lies outside the 500 dots
    // and gets no entry.
    const nlohmann::json highlights = nlohmann::json::array(
        {{{"row", 1}, {"kind", 1}}, {{"row", 2}, {"kind", 1}}, {{"row", 4}, {"kind", 4}}, {{"row", 3}, {"kind", 3}},
         {{"row", 7}, {"kind", 2}}});
    EXPECT_EQ(out["highlights"], highlights) << "the row beyond the dots is left out";
    // file_size throws when the file is missing, so this fails for an absent picture as well as an
    // empty one.
    EXPECT_GT(std::filesystem::file_size(png), 0u);
}

TEST(VelkdevMapRenderTest, ErrorsAreOneLine) {
    test::TempDir dir;
    // In turn: no source of points at all, a size that is not a width and height, and a library
    // folder with nothing in it.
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
