// `velkdev window`'s melody panel report over the panel's states.

#include <gtest/gtest.h>

#include <string>

#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Runs the window command in a named state and checks the part of its JSON report that describes
// the melody panel. The helper returns that part, and the test goes through an empty panel, one
// with four tracks, a compact one and two kinds of drop. What the panel does not show is reported
// as null, such as the sound of an empty panel or the tab labels of a compact one.
nlohmann::json melodyIn(const char* state) {
    const auto run = test::runVelkdev({"window", "--state", state, "--report", "melodyPanel"});
    EXPECT_EQ(run.status, 0) << state;
    // Without exactly one line there is nothing to pick from. The null value returned makes the
    // first key lookup in the test throw, which GoogleTest reports as a failure.
    if (run.lines.size() != 1) return {};
    return run.lines[0]["melodyPanel"];
}

TEST(VelkdevMelodyPanelWindowTest, StatesReportWhatThePanelShows) {
    const auto empty = melodyIn("melody-empty");
    EXPECT_EQ(empty["shown"], true);
    EXPECT_EQ(empty["header"], "full");
    EXPECT_TRUE(empty["tabs"].empty());
    EXPECT_EQ(empty["empty"], "Drop a sound or MIDI file here.");
    EXPECT_TRUE(empty["sound"].is_null());
    EXPECT_EQ(empty["playEnabled"], false);
    EXPECT_EQ(empty["addEnabled"], false);
    // Three plain strings in braces make a JSON array, so the choices are compared in order.
    EXPECT_EQ(empty["lengthChoices"], (nlohmann::json{"1 bar", "2 bars", "4 bars"}));
    EXPECT_EQ(empty["dropBorder"], 0);

    const auto four = melodyIn("melody-four-tracks");
    ASSERT_EQ(four["tabs"].size(), 4u);
    const char* colours[] = {"accent", "orange", "green", "pink"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Adds the tab's index to the failure messages of this loop.
        SCOPED_TRACE(i);
        EXPECT_EQ(four["tabs"][i]["color"], colours[i]);
        // The second tab is selected in this state, and it stays selected in the compact one.
        EXPECT_EQ(four["tabs"][i]["selected"], i == 1);
        EXPECT_EQ(four["tabs"][i]["dropTarget"], false);
        EXPECT_TRUE(four["tabs"][i]["label"].is_string());
    }
    EXPECT_EQ(four["header"], "full");
    EXPECT_TRUE(four["empty"].is_null());
    EXPECT_EQ(four["playEnabled"], true);
    // Adding is off here as it is in the empty panel, whereas playing is on once there are tracks.
    EXPECT_EQ(four["addEnabled"], false);
    // The panel's sound is that of the selected tab, so it must equal the label of tab 1.
    EXPECT_EQ(four["sound"], "Snare Crack");
    EXPECT_EQ(four["tabs"][1]["label"], "Snare Crack");

    const auto compact = melodyIn("melody-compact");
    EXPECT_EQ(compact["header"], "compact");
    ASSERT_EQ(compact["tabs"].size(), 4u);
    for (const auto& tab : compact["tabs"]) EXPECT_TRUE(tab["label"].is_null());
    EXPECT_EQ(compact["tabs"][1]["selected"], true);

    const auto tab = melodyIn("melody-drop-tab");
    ASSERT_EQ(tab["tabs"].size(), 4u);
    // A drop aimed at a tab marks that tab and leaves the panel's border at 0. A drop on the panel
    // does the reverse: the border is 2 and no tab is marked.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(tab["tabs"][i]["dropTarget"], i == 1) << i;
    EXPECT_EQ(tab["dropBorder"], 0);

    const auto panel = melodyIn("melody-drop-panel");
    EXPECT_EQ(panel["dropBorder"], 2);
    for (const auto& each : panel["tabs"]) EXPECT_EQ(each["dropTarget"], false);
}

}  // namespace
}  // namespace velk
