// `velkdev window`'s tag rows of the sample editor on the named states:
// the rail's slots, the minimap, the waveform's tag regions and band.

#include <gtest/gtest.h>

#include <string>

#include "../VelkdevRun.hpp"

namespace velk {
namespace {

nlohmann::json editorOf(const std::string& state) {
    const auto ran = test::runVelkdev({"window", "--state", state, "--report", "sampleEditorTags"});
    EXPECT_EQ(ran.status, 0) << state;
    if (ran.lines.size() != 1) return nullptr;
    return ran.lines[0].value("sampleEditor", nlohmann::json());
}

TEST(VelkdevEditorTagsTest, TheRailTheRegionsAndTheBand) {
    const auto editor = editorOf("editor-detected-band");
    ASSERT_TRUE(editor.is_object());
    const auto& slots = editor["rail"]["slots"];
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0]["icons"].size(), 1u);
    EXPECT_EQ(slots[0]["badge"], nullptr);
    ASSERT_EQ(slots[1]["icons"].size(), 2u);
    EXPECT_EQ(slots[1]["icons"][0]["name"], "Birds");
    EXPECT_EQ(slots[1]["icons"][0]["y"], 4.0);
    EXPECT_EQ(slots[1]["icons"][1]["name"], "Rain");
    EXPECT_EQ(slots[1]["icons"][1]["y"], 22.0);
    EXPECT_EQ(slots[1]["icons"][1]["selected"], true);
    EXPECT_EQ(slots[2]["badge"], "+2");
    EXPECT_EQ(editor["minimap"], nullptr);  // the whole recording shows

    const auto& tags = editor["waveform"]["tags"];
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0]["help"], "Birds from 0:08 to 0:12");
    EXPECT_EQ(tags[2]["help"], "Water from 1:20 to 1:23");
    const auto& band = editor["waveform"]["band"];
    ASSERT_EQ(band.size(), 2u);
    EXPECT_GT(band[0].get<double>(), tags[1]["x"].get<double>());  // Rain starts a second after the Birds tag
}

TEST(VelkdevEditorTagsTest, TheMinimapUnderAFourfoldZoom) {
    const auto editor = editorOf("editor-zoomed-minimap");
    ASSERT_TRUE(editor.is_object());
    const auto& minimap = editor["minimap"];
    ASSERT_TRUE(minimap.is_object());
    // Zoomed fourfold around 45 s, which keeps its place.
    EXPECT_EQ(minimap["value"], "Showing 0:33.750 to 1:03.750 of 2:00.000");
    const double width = editor["waveform"]["width"].get<double>();
    EXPECT_NEAR(minimap["frame"][0].get<double>(), width * 33.75 / 120, 1e-6);
    EXPECT_NEAR(minimap["frame"][1].get<double>(), width / 4, 1e-6);
    EXPECT_EQ(minimap["handle"], minimap["frame"]);
}

}  // namespace
}  // namespace velk
