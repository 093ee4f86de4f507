// `velkdev window`'s pattern-controls fields, its pressed menus and the kit
// sheet's report over their states.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Runs velkdev and gives back its one JSON line, or a null value when the count of lines is not
// one. The check is an EXPECT since gtest's fatal ones need a function returning void. Callers
// pass at least three arguments, the third being the state, which names the run in a failure.
nlohmann::json lookAt(const std::vector<std::string>& arguments) {
    const auto run = test::runVelkdev(arguments);
    EXPECT_EQ(run.status, 0) << arguments[2];
    if (run.lines.size() != 1) return {};
    return run.lines[0];
}

TEST(VelkdevDrumControlsWindowTest, RowsMenusAndTheKitSheetReportWhatTheyShow) {
    // auto copies the drumPanel part; a reference would point into the temporary that lookAt
    // returned.
    const auto wide = lookAt({"window", "--state", "drums-controls-wide", "--report", "drumPanel"})["drumPanel"];
    EXPECT_EQ(wide["patternRow"], "full");
    EXPECT_EQ(wide["swing"], "63%");
    EXPECT_EQ(wide["variety"], "Balanced");
    EXPECT_EQ(wide["groove"], "Starter rhythms");
    EXPECT_EQ(wide["sendButtons"].size(), 2u);
    EXPECT_EQ(wide["loadedSounds"], (nlohmann::json{{"enabled", true}, {"label", "Save Sounds to Collection"}}));
    EXPECT_EQ(lookAt({"window", "--state", "drums-controls-narrow", "--report", "drumPanel"})["drumPanel"]["patternRow"],
              "narrowest");

    const auto grooves =
        lookAt({"window", "--state", "groove-menu", "--report", "drumPanel", "--press", "groove-menu"})["drumPanel"];
    EXPECT_EQ(grooves["groove"], "Sunday Shuffle");
    const auto& menu = grooves["menu"];
    ASSERT_TRUE(menu.is_array());
    EXPECT_EQ(menu.back()["title"], "Delete Groove");
    EXPECT_EQ(menu.back()["items"].size(), 2u);
    int checked = 0;
    // Only the top level is counted, and an entry without a checked key counts as unchecked.
    for (const auto& item : menu) checked += item.value("checked", false) ? 1 : 0;
    EXPECT_EQ(checked, 1);

    const auto loaded =
        lookAt({"window", "--state", "drums-controls-wide", "--report", "drumPanel", "--press", "loaded-sounds"});
    // Compared whole, so a second entry or a further field would fail.
    EXPECT_EQ(loaded["drumPanel"]["menu"], nlohmann::json::parse(R"([{"title":"New Collection…","checked":false,"enabled":true}])"));

    const auto kit = lookAt({"window", "--state", "kit-sheet", "--report", "kitSheet"})["kitSheet"];
    ASSERT_EQ(kit["rows"].size(), 4u);
    EXPECT_EQ(kit["rows"][0]["position"], "Your pick");
    EXPECT_EQ(kit["rows"][1]["position"], "2 of 12");
    EXPECT_EQ(kit["rows"][2]["buttons"].back(), "Only Tom");
    // A null pick marks the row with no sound chosen, and its one button is the way to choose one.
    EXPECT_TRUE(kit["rows"][3]["pick"].is_null());
    EXPECT_EQ(kit["rows"][3]["buttons"], nlohmann::json::array({"Choose Any Sound"}));
    EXPECT_EQ(kit["saveEnabled"], true);
    // The sheet without rows still gives a report, with an empty list and the try button disabled.
    const auto empty = lookAt({"window", "--state", "kit-sheet-empty", "--report", "kitSheet"})["kitSheet"];
    EXPECT_TRUE(empty["rows"].empty());
    EXPECT_EQ(empty["tryEnabled"], false);
}

}  // namespace
}  // namespace velk
