// `velkdev window`'s presented report over the split and join sheets' states.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Runs the window command in the states of the split and join sheets and compares the title, texts
// and buttons it reports. A helper checks that the thing presented is a sheet and copies its
// report into a small struct, which the two tests then query. Buttons are compared as ordered
// lists, while texts are mostly looked up one at a time.
struct Presented {
    std::string title;
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
    // Matches a whole text, not a part of one, so an expected sentence must be complete and use
    // the same punctuation.
    bool has(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

Presented presentedIn(const char* state) {
    const auto run = test::runVelkdev({"window", "--state", state, "--report", "presented"});
    EXPECT_EQ(run.status, 0) << state;
    // Without exactly one line the caller gets a Presented with no title, texts or buttons, so its
    // text lookups find nothing.
    if (run.lines.size() != 1) return {};
    const auto& shown = run.lines[0]["presented"];
    EXPECT_EQ(shown["kind"], "sheet") << state;
    return {shown["title"].get<std::string>(), shown["texts"].get<std::vector<std::string>>(),
            shown["buttons"].get<std::vector<std::string>>()};
}

TEST(VelkdevSplitJoinWindowTest, SplitStatesReportTheirSheet) {
    const auto pieces = presentedIn("split-pieces");
    EXPECT_EQ(pieces.title, "Split 3 Recordings");
    EXPECT_TRUE(pieces.has("12 pieces from 3 recordings"));
    EXPECT_EQ(pieces.buttons, (std::vector<std::string>{"Preview", "Cancel", "Choose Folder…"}));

    const auto playing = presentedIn("split-playing");
    EXPECT_TRUE(playing.has("Piece 2 of 5"));
    // While a piece plays, the first button reads Stop where the other state has Preview.
    EXPECT_EQ(playing.buttons.front(), "Stop");

    EXPECT_TRUE(presentedIn("split-measuring").has("Listening to the recordings…"));
    const auto failed = presentedIn("split-all-failed");
    EXPECT_TRUE(failed.has("The recordings could not be read."));
    // Counts the texts that equal this one exactly, so there must be three, and the longer
    // sentence checked above is not among them.
    EXPECT_EQ(std::count(failed.texts.begin(), failed.texts.end(), "Could not be read"), 3);
    // With too many pieces the sheet names the number and the two settings that bring it down.
    EXPECT_TRUE(presentedIn("split-501-pieces")
                        .has("That makes 501 files. Raise the minimum silence or lower the sensitivity."));
}

TEST(VelkdevSplitJoinWindowTest, JoinStatesReportTheirSheet) {
    const auto standard = presentedIn("join-default");
    EXPECT_EQ(standard.title, "Join 12 samples");
    EXPECT_TRUE(standard.has("5. Blackbird Dawn"));
    // The list is cut after the fifth sample: 5 shown and 7 more make the 12 of the title.
    EXPECT_TRUE(standard.has("and 7 more"));
    EXPECT_EQ(standard.buttons, (std::vector<std::string>{"Save Preset…", "Cancel", "Choose Folder…"}));

    const auto presets = presentedIn("join-profiles-presets");
    // Cancel appears twice because this state adds a Save and Cancel pair next to Save Preset,
    // ahead of the sheet's own buttons.
    EXPECT_EQ(presets.buttons, (std::vector<std::string>{"Save Preset…", "Save", "Cancel", "Cancel", "Choose Folder…"}));

    // The three limits come as a single text, so the adjacent literals must join into exactly that
    // sentence, spaces included.
    EXPECT_TRUE(presentedIn("join-invalid")
                        .has("Choose a maximum length above zero and up to 300 seconds, silence from 0 to 300 seconds, "
                             "and 1 to 65,536 cue sets."));
}

}  // namespace
}  // namespace velk
