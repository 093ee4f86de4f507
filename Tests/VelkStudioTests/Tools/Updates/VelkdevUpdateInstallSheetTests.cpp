// `velkdev window` over the update install sheet's three states.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Runs one velkdev process per state and compares the reported sheet with the row. An ASSERT that
// fails inside the loop ends the whole test, so later states then go unchecked.
TEST(VelkdevUpdateInstallSheet, EachStateShowsItsBarTextsAndButtons) {
    struct Case {
        const char* state;
        std::string title;
        std::string text;
        std::vector<std::string> buttons;
        const char* progress;  // nullptr: no bar
        // Compared for the determinate row alone; the 0 in the other rows is a filler.
        double fraction;
    };
    // Three paragraphs parted by blank lines. The sheet must report them as a single text, since
    // the expected array below has one element.
    const std::string ready =
            "Tessmere 1.5.0 is installed. Restart to use it.\n\nThe new app is installed. The old copy in "
            "~/Applications could not be removed; delete it by hand.\n\nSome models could not be kept for the new "
            "version: Listening model and foo. Download them again in Settings > Models.";
    for (const Case& c : {Case{"install-downloading-40pct", "Updating Tessmere", "Downloading Tessmere 1.5.0\u2026",
                               {"Cancel"}, "determinate", 0.4},
                          Case{"install-verifying", "Updating Tessmere", "Verifying and installing the update\u2026",
                               {"Cancel"}, "indeterminate", 0},
                          Case{"install-ready-three-paragraphs", "Tessmere is ready to restart", ready,
                               {"Later", "Restart"}, nullptr, 0}}) {
        // Adds the state's name to each failure in this pass, as the checks are the same for every
        // row.
        SCOPED_TRACE(c.state);
        const auto run = test::runVelkdev({"window", "--state", c.state, "--report", "presented,updateInstall"});
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.lines.size(), 1u);
        const auto& shown = run.lines[0]["presented"];
        EXPECT_EQ(shown["kind"], "sheet");
        EXPECT_EQ(shown["title"], c.title);
        EXPECT_EQ(shown["texts"], nlohmann::json::array({c.text}));
        EXPECT_EQ(shown["buttons"].get<std::vector<std::string>>(), c.buttons);
        const auto& sheet = run.lines[0]["updateInstall"];
        // A state without a bar reports null. The conditional also keeps a null `const char*` from
        // being turned into a JSON string.
        EXPECT_EQ(sheet["progress"], c.progress ? nlohmann::json(c.progress) : nlohmann::json());
        if (c.progress && std::string(c.progress) == "determinate") {
            EXPECT_DOUBLE_EQ(sheet["fraction"].get<double>(), c.fraction);
        }
        // The bar's name must repeat the sentence shown on the sheet, for example "Downloading
        // Tessmere 1.5.0…" at 40 percent.
        if (c.progress) {
            EXPECT_EQ(sheet["progressName"], c.text);
        }
        EXPECT_EQ(sheet["icon"], "waveform.circle");
        EXPECT_EQ(sheet["iconBesideColumn"], true);
        EXPECT_EQ(sheet["buttonsAtRight"], true);
        EXPECT_EQ(sheet["width"], 460);
    }
}

}  // namespace
}  // namespace velk
