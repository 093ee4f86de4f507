// `velkdev window` over the model download sheet's states (its buttons as
// objects) and the Models tab's report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Each case opens the sheet in one named state and reads the single JSON line velkdev reports. The
// title, the text about searching by name and the first two buttons are the same in each; the
// download button and the failure text vary.
TEST(VelkdevModelViews, ThePromptStatesShowTheirDownloadButton) {
    struct Case {
        const char* state;
        // The label carries the size where there is one to show; in the state without a list it is
        // the bare word, and the button is disabled.
        std::string download;
        bool enabled;
        bool failedRow;
    };
    const std::string failure = "The download did not match its checksum, so it was thrown away and nothing was installed.";
    for (const Case& c : {Case{"prompt-textsearch-size", "Download (300 MB)", true, false},
                          Case{"prompt-textsearch-no-list", "Download", false, false},
                          Case{"prompt-failed-row", "Download (300 MB)", false, true}}) {
        SCOPED_TRACE(c.state);
        const auto run = test::runVelkdev({"window", "--state", c.state, "--report", "presented,modelPrompt"});
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.lines.size(), 1u);
        const auto& shown = run.lines[0]["presented"];
        EXPECT_EQ(shown["kind"], "sheet");
        EXPECT_EQ(shown["title"], "Download Listening model?");
        const auto texts = shown["texts"].get<std::vector<std::string>>();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Searching by name still works without it."), texts.end());
        // Two booleans are compared, so the failure text must be there in the failed state and
        // absent from the other two.
        EXPECT_EQ(std::find(texts.begin(), texts.end(), failure) != texts.end(), c.failedRow);
        const auto& buttons = shown["buttons"];
        ASSERT_EQ(buttons.size(), 3u);
        EXPECT_EQ(buttons[0]["title"], "Not Now");
        EXPECT_EQ(buttons[1]["title"], "Models Settings…");
        EXPECT_EQ(buttons[2]["title"], c.download);
        EXPECT_EQ(buttons[2]["enabled"], c.enabled);
        // The download button stays the default one even in the two cases where it is disabled.
        EXPECT_EQ(buttons[2]["default"], true);
    }
}

TEST(VelkdevModelViews, TheModelsTabReportsItsRowsSpaceAndCheck) {
    test::TempDir models{"velkdev-models"};
    // Set for the length of the test, so that the run reports on this empty folder whatever the
    // environment named before.
    test::ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
    const auto run = test::runVelkdev({"window", "--settings", "models"});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const auto& settings = run.lines[0]["settings"];
    EXPECT_EQ(settings["selected"], "models");
    ASSERT_EQ(settings["content"].size(), 4u);
    std::vector<std::string> ids;
    // A fresh models folder in a build without a signed list: what the hub
    // list pins can be downloaded; the rest says how to add it by hand.
    for (const auto& row : settings["content"]) {
        const std::string id = row["id"].get<std::string>();
        ids.push_back(id);
        ASSERT_TRUE(row.contains("title") && row.contains("buttons") && row.contains("status")) << id;
        const std::string status = row["status"].get<std::string>();
        if (id == "clap" || id == "language") {
            EXPECT_EQ(status, "Not downloaded") << id;
            ASSERT_EQ(row["buttons"].size(), 1u) << id;
            // The button is searched as JSON text, so the check does not depend on which of its
            // fields holds the word.
            EXPECT_TRUE(row["buttons"][0].dump().find("Download") != std::string::npos) << row["buttons"].dump();
        } else {
            EXPECT_TRUE(status.starts_with("This copy of Tessmere does not offer this model for download")) << status;
            EXPECT_NE(status.find(" into " + models.path().string() + ", the folder Tessmere looks for models in"),
                      std::string::npos)
                    << status;
            // Only birdnet is told apart here; whatever else reaches this branch is taken for
            // deepfilternet, which the list of ids after the loop confirms.
            EXPECT_NE(status.find(id == "birdnet" ? "BirdNET3.ptpackage" : "DeepFilterNet3.ptpackage"),
                      std::string::npos)
                    << status;
            EXPECT_TRUE(row["buttons"].empty()) << id;
        }
    }
    // Compared as a list, so order counts, and a missing or repeated row fails too.
    EXPECT_EQ(ids, (std::vector<std::string>{"clap", "deepfilternet", "birdnet", "language"}));
    EXPECT_EQ(settings["diskSpaceUsed"], "0 bytes");
    // Either value is accepted here, as only the type is checked; for failure it is enough that
    // the key is present.
    EXPECT_TRUE(settings["checkEnabled"].is_boolean());
    EXPECT_TRUE(settings.contains("failure"));
}

}  // namespace
}  // namespace velk
