// `velkdev plugins`: discovery, the stored catalogue and a scan through the
// stand-in host, which reads the fake bundles.

#include <gtest/gtest.h>

#include <string>

#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

using nlohmann::json;

// Runs `plugins` several times over the same folder and catalogue file, so each run starts from
// what the last one stored. The first run just lists, the second scans all bundles through the
// host, and the third shows that bundles already read are skipped. Five bundles can be read and
// one cannot, which keeps one entry unread throughout.
TEST(VelkdevPluginsTest, ScansWhatIsUnreadAndKeepsItInTheCatalogue) {
    const test::TempDir folder;
    const std::string plugins = (folder / "plugins").string();
    const std::string catalog = (folder / "plugins.json").string();
    for (int i = 0; i < 5; ++i) {
        test::FakePluginBridge::writeBundle(folder / "plugins" / ("B" + std::to_string(i) + ".vst3"),
                                            R"({"classes": [{"id": "A", "name": "Echo", "subCategories": "Fx"}]})");
    }
    // Plain text where the host expects a description, so reading this bundle fails each time.
    test::writeFile(folder / "plugins/Broken.clap", "not a description");
    const test::ScopedEnv mode("VELK_TEST_HOST_MODE", "bridge");

    const test::VelkdevRun listed = test::runVelkdev({"plugins", "--folder", plugins, "--catalog", catalog});
    ASSERT_EQ(listed.lines.size(), 1u);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.lines[0]["bundles"].size(), 6u);
    // Bundles are listed by name and printed with a trailing slash.
    EXPECT_EQ(listed.lines[0]["bundles"][0], plugins + "/B0.vst3/");
    EXPECT_EQ(listed.lines[0]["catalog"]["version"], 1);
    // An entry without a `plugins` key is one that has not been read; an empty list would mean
    // something else.
    EXPECT_FALSE(listed.lines[0]["catalog"]["entries"][0].contains("plugins"));
    EXPECT_EQ(listed.lines[0]["progress"], json::array());

    const test::VelkdevRun scanned =
            test::runVelkdev({"plugins", "--folder", plugins, "--catalog", catalog, "--scan", "--host", VELK_TEST_HOST});
    ASSERT_EQ(scanned.lines.size(), 1u);
    EXPECT_EQ(scanned.status, 0);
    // Each pair is bundles done and bundles in total: four finish first, then the other two. The
    // broken one counts as done although it gave nothing.
    EXPECT_EQ(scanned.lines[0]["progress"], json::parse("[[4, 6], [6, 6]]"));
    const json& entries = scanned.lines[0]["catalog"]["entries"];
    EXPECT_EQ(entries[0]["plugins"][0]["name"], "Echo");
    EXPECT_FALSE(entries[5].contains("plugins"));  // Broken.clap, last by name, stays unread
    // What is printed and what is stored must be the same catalogue.
    EXPECT_EQ(json::parse(test::readFile(catalog)), scanned.lines[0]["catalog"]);

    // Only the unread bundle is read again.
    const test::VelkdevRun again =
            test::runVelkdev({"plugins", "--folder", plugins, "--catalog", catalog, "--scan", "--host", VELK_TEST_HOST});
    // The total is 1 and not 6: five entries come from the catalogue, and a failed bundle is tried
    // again on the next scan.
    EXPECT_EQ(again.lines[0]["progress"], json::parse("[[1, 1]]"));

    const test::VelkdevRun wrong = test::runVelkdev({"plugins", "--host", VELK_TEST_HOST});
    EXPECT_NE(wrong.status, 0);
    EXPECT_EQ(wrong.lines[0], (json{{"error", "--host needs --scan."}}));
}

}  // namespace
}  // namespace velk
