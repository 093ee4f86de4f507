// `velkdev window`'s drum panel report over the panel's states.

#include <gtest/gtest.h>

#include <string>

#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Runs the window command in a named state and checks the part of its JSON report that describes
// the drum panel. One helper starts the command and hands back that part, and the test compares it
// for an empty panel, a filled one, two kinds of drop and a long pattern. Parts that are not on
// show are reported as null, so the checks look for null as well as for values.
nlohmann::json panelIn(const char* state) {
    const auto run = test::runVelkdev({"window", "--state", state, "--report", "drumPanel"});
    EXPECT_EQ(run.status, 0) << state;
    // A null value is returned here, and looking up a key in a const null value throws, so the
    // test fails at its first lookup instead of reading a line that is not there.
    if (run.lines.size() != 1) return {};
    return run.lines[0]["drumPanel"];
}

TEST(VelkdevDrumPanelWindowTest, StatesReportWhatThePanelShows) {
    const auto empty = panelIn("drums-empty");
    EXPECT_EQ(empty["shown"], true);
    EXPECT_EQ(empty["empty"], "Add sounds to start a pattern.");
    // The whole object is compared, so an extra or missing key in the button's report would fail
    // too.
    EXPECT_EQ(empty["header"][0], (nlohmann::json{{"title", "Play"}, {"enabled", false}}));
    EXPECT_EQ(empty["unit"], "bar");
    EXPECT_TRUE(empty["scroller"].is_null());

    const auto pattern = panelIn("drums-pattern");
    ASSERT_EQ(pattern["rows"].size(), 4u);
    EXPECT_TRUE(pattern["empty"].is_null());
    // A sample that has gone missing and a track that has no sound yet are different states with
    // different texts.
    EXPECT_EQ(pattern["rows"][1]["sound"], "Missing sample");
    EXPECT_EQ(pattern["rows"][1]["missing"], true);
    EXPECT_EQ(pattern["rows"][2]["sound"], "No sound yet");
    EXPECT_EQ(pattern["rows"][3]["arrows"], true);
    EXPECT_EQ(pattern["rows"][3]["buttons"][2]["title"], "Unlock Sound");
    // Index 6 is the seventh step, and the same mark must stand there in each row. at() throws if
    // a row has fewer steps.
    for (const auto& row : pattern["rows"]) EXPECT_EQ(row["steps"].get<std::string>().at(6), '*');

    const auto row = panelIn("drums-drop-row");
    EXPECT_EQ(row["rows"][1]["dropTarget"], true);
    EXPECT_EQ(row["rows"][0]["dropTarget"], false);
    // A drop onto a row marks that row and shows no insertion line; the insert state below gives
    // the line's index instead.
    EXPECT_TRUE(row["insertionLine"].is_null());
    EXPECT_EQ(panelIn("drums-drop-insert")["insertionLine"], 1);

    // The trailing underscore is needed because long is a keyword.
    const auto long_ = panelIn("drums-long");
    EXPECT_EQ(long_["unit"], "bars");
    ASSERT_TRUE(long_["scroller"].is_object());
    EXPECT_EQ(long_["scroller"]["value"], 1.5);
    // The maximum must lie beyond the current value of 1.5, so the panel is shown scrolled part of
    // the way.
    EXPECT_GT(long_["scroller"]["maximum"].get<double>(), 1.5);
}

}  // namespace
}  // namespace velk
