// `velkdev device-names`: the report on a proposed set or bank name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../VelkdevRun.hpp"

namespace velk {
namespace {

TEST(VelkdevDeviceNamesTest, SetAndBankReports) {
    const std::string squid = "alm-squid-salmple";
    // The names differ in letter case alone, which is enough to count as taken.
    const test::VelkdevRun taken =
        test::runVelkdev({"device-names", "--builtin", squid, "--set", "LIVE", "--existing", "live,Drums"});
    EXPECT_EQ(taken.status, 0);
    ASSERT_EQ(taken.lines.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : taken.lines[0].items()) keys.push_back(key);
    // The parsed object sorts its keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"blockers", "folder", "message", "rule", "warnings"}));
    // The sentence quotes the name as typed, not the existing spelling. The folder below is still
    // given, so a blocker does not empty that field.
    EXPECT_EQ(taken.lines[0]["blockers"], (nlohmann::json{"A set named “LIVE” already exists."}));
    EXPECT_EQ(taken.lines[0]["folder"], "Set LIVE");

    const test::VelkdevRun renamed = test::runVelkdev(
        {"device-names", "--builtin", squid, "--set", "LIVE", "--existing", "live,Drums", "--renaming", "live"});
    ASSERT_EQ(renamed.lines.size(), 1u);
    // The set being renamed does not block itself, so changing just its letter case is allowed.
    // With nothing to report, the message falls back to the rule.
    EXPECT_EQ(renamed.lines[0]["blockers"], nlohmann::json::array());
    EXPECT_EQ(renamed.lines[0]["message"], renamed.lines[0]["rule"]);

    const test::VelkdevRun refused = test::runVelkdev({"device-names", "--builtin", squid, "--set", "A/B"});
    ASSERT_EQ(refused.lines.size(), 1u);
    // A slash cannot be part of a folder name, so there is no folder to propose.
    EXPECT_TRUE(refused.lines[0]["folder"].is_null());

    const test::VelkdevRun bank = test::runVelkdev({"device-names", "--builtin", squid, "--bank", "Kicks & Snares"});
    ASSERT_EQ(bank.lines.size(), 1u);
    // The name is cut to its first eight characters, and the space at the end stays.
    EXPECT_EQ(bank.lines[0]["shows"], "Kicks & ");
    EXPECT_EQ(bank.lines[0]["warnings"].size(), 2u);
    // A bank's report has no folder key at all, unlike the null of a refused set name.
    EXPECT_FALSE(bank.lines[0].contains("folder"));

    const test::VelkdevRun neither = test::runVelkdev({"device-names", "--builtin", squid});
    // One of --set and --bank is required.
    EXPECT_NE(neither.status, 0);
    ASSERT_EQ(neither.lines.size(), 1u);
    EXPECT_TRUE(neither.lines[0].contains("error"));
}

}  // namespace
}  // namespace velk
