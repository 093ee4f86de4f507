// `velkdev acknowledgements` and `velkdev window --shortcuts`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Feeds a small notice and a folder of two resources to the `acknowledgements` command, and checks
// which sections survive the build filter, which resources the notice covers and that an RTF file
// is written. The same notice is then overwritten with a broken one to check the error.
TEST(VelkdevAcknowledgementsTest, NoticeReportAndFiles) {
    test::TempDir folder;
    const auto notice = folder.path() / "Notice.md";
    // The Qt section is limited to the mac build, so the linux run below keeps only Lib, which has
    // no build line and names a.png.
    std::ofstream(notice) << "# Credits\n## Qt\nBuild: mac\nText\n## Lib\nFiles: a.png\nSee https://x.org.\n";
    std::filesystem::create_directories(folder.path() / "res");
    std::ofstream(folder.path() / "res" / "a.png") << "";
    std::ofstream(folder.path() / "res" / "b.png") << "";
    const auto rtf = folder.path() / "out.rtf";
    const test::VelkdevRun run = test::runVelkdev({"acknowledgements", notice.string(), "--build", "linux",
                                                   "--resources", (folder.path() / "res").string(), "--rtf",
                                                   rtf.string()});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const auto& out = run.lines[0];
    EXPECT_EQ(out["title"], "Credits");
    ASSERT_EQ(out["sections"].size(), 1u);
    EXPECT_EQ(out["sections"][0]["title"], "Lib");
    EXPECT_TRUE(out["sections"][0]["build"].is_null());
    // A json value braced around one string is an array of one element, not the string itself.
    EXPECT_EQ(out["covered"], (nlohmann::json{"a.png"}));
    EXPECT_EQ(out["uncovered"], (nlohmann::json{"b.png"}));
    EXPECT_TRUE(std::filesystem::file_size(rtf) > 0);

    // Opening the file again truncates it, so only the unclosed block under Qt remains.
    std::ofstream(notice) << "## Qt\n```\nopen\n";
    const test::VelkdevRun broken = test::runVelkdev({"acknowledgements", notice.string()});
    EXPECT_NE(broken.status, 0);
    ASSERT_EQ(broken.lines.size(), 1u);
    EXPECT_EQ(broken.lines[0]["error"], "A ``` block in \"Qt\" is not closed.");
}

TEST(VelkdevAcknowledgementsTest, ShortcutsWithoutAWindow) {
    const test::VelkdevRun run = test::runVelkdev({"window", "--shortcuts"});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const auto& groups = run.lines[0]["shortcuts"];
    // Stops the test before the indexes up to 3 below could run past the end.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[1]["group"], "Library");
    EXPECT_TRUE(groups[1]["note"].is_null());
    EXPECT_EQ(groups[3]["rows"].size(), 9u);
    EXPECT_EQ(groups[0]["rows"][0], (nlohmann::json{{"keys", "Space"}, {"action", "Play or stop"}}));
}

}  // namespace
}  // namespace velk
