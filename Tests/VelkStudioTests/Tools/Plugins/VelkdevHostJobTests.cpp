// `velkdev host-job`: one job through the stand-in plug-in host.

#include <gtest/gtest.h>

#include <string>

#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

TEST(VelkdevHostJobTest, RepliesAndErrors) {
    const test::TempDir folder;
    test::writeFile(folder / "inspect.json", R"({"operation": "inspect", "bundle": "file:///p/Echo.vst3/"})");
    test::writeFile(folder / "pause.json", R"({"operation": "pause"})");

    const test::VelkdevRun found =
            test::runVelkdev({"host-job", (folder / "inspect.json").string(), "--host", VELK_TEST_HOST});
    EXPECT_EQ(found.status, 0);
    ASSERT_EQ(found.lines.size(), 1u);
    EXPECT_EQ(found.lines[0], (nlohmann::json{{"plugins", nlohmann::json::array()}}));

    struct Case {
        std::vector<std::string> arguments;
        std::string startOfError;
    };
    const Case cases[] = {
            {{(folder / "pause.json").string(), "--host", VELK_TEST_HOST}, "The value at \u201Coperation\u201D"},
            // A host that is not there gives way to the search, which finds the
            // real host built beside velkdev: it cannot load the bundle.
            {{(folder / "inspect.json").string(), "--host", (folder / "none").string()},
             "Could not load Echo.vst3."},
            {{(folder / "inspect.json").string(), "--host", VELK_TEST_HOST, "--timeout", "soon"}, "Not a time-out"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"host-job"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const test::VelkdevRun failed = test::runVelkdev(arguments);
        EXPECT_NE(failed.status, 0);
        ASSERT_EQ(failed.lines.size(), 1u);
        EXPECT_EQ(failed.lines[0]["error"].get<std::string>().rfind(c.startOfError, 0), 0u) << failed.lines[0];
    }
}

}  // namespace
}  // namespace velk
