// `velkdev window`'s sidebar report of a plugged card: the drive rows with
// their depth, open state, badge and menu.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Opens the window in a named state, takes its sidebar report and picks out the rows of the drives
// section for the tests to inspect. When the report is not one line, or has no such section, the
// result is an empty array, so each test asserts that rows exist before indexing them. The tests
// flatten rows into short strings, which lets one comparison cover order and content.
nlohmann::json driveRows(const std::string& state) {
    const auto listed = test::runVelkdev({"window", "--state", state, "--report", "sidebar"});
    EXPECT_EQ(listed.status, 0);
    // A plain return is used because the ASSERT macros of GoogleTest work only in functions that
    // return void.
    if (listed.lines.size() != 1u) return nlohmann::json::array();
    for (const auto& section : listed.lines[0]["sidebar"])
        if (section["section"] == "usbDrives") return section["rows"];
    return nlohmann::json::array();
}

TEST(VelkdevDriveSidebarTest, PoolThreeLevelsDeep) {
    const auto rows = driveRows("sidebar-pool-3-levels");
    std::vector<std::string> shown;
    // Each row becomes title, depth, open state and count, with a dash for a null count. "A 2 open
    // 4" is folder A at depth 2, open, with a count of 4.
    for (const auto& row : rows)
        shown.push_back(row["title"].get<std::string>() + " " + std::to_string(row["depth"].get<int>()) + " " +
                        (row["open"].get<bool>() ? "open" : "closed") + " " +
                        (row["count"].is_null() ? "-" : std::to_string(row["count"].get<int>())));
    // The order is that of the tree: B and C follow their parent A, and Loops comes back to depth
    // 2.
    EXPECT_EQ(shown, (std::vector<std::string>{"SQUID 0 open -", "Default 1 closed 1", "Pool 1 open -",
                                               "A 2 open 4", "B 3 open 3", "C 4 closed 2", "Loops 2 closed 1"}));
    // Row 3 is folder A, so four rows are needed before its menu can be read.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[3]["menu"], nlohmann::json::parse(R"([{"title": "Send Samples Here…", "enabled": true},
        {"title": "Show in File Manager", "enabled": true}, {"title": "Move to Trash", "enabled": true}])"));
}

TEST(VelkdevDriveSidebarTest, BanksCarryTheirFreeSlotsAndAnOtherDriveItsSetUp) {
    const auto banks = driveRows("sidebar-drives-sets-banks");
    std::vector<std::string> badges;
    // Rows with a null badge are skipped, as reading an int from null would throw. "Bank 1 6" is
    // the title Bank 1 with badge 6, its free slots.
    for (const auto& row : banks)
        if (!row["badge"].is_null()) badges.push_back(row["title"].get<std::string>() + " " +
                                                      std::to_string(row["badge"].get<int>()));
    EXPECT_EQ(badges.size(), 4u);
    // Calling front on an empty vector is undefined, and the size check above does not stop the
    // test.
    ASSERT_FALSE(badges.empty());
    EXPECT_EQ(badges.front(), "Bank 1 6");

    const auto other = driveRows("sidebar-other-drive");
    ASSERT_FALSE(other.empty());
    // The plain drive is expected as the last row, at depth 0 like any drive.
    const auto& stick = other.back();
    EXPECT_EQ(stick["title"], "STICK");
    EXPECT_EQ(stick["depth"], 0);
    ASSERT_FALSE(stick["menu"].empty());
    EXPECT_EQ(stick["menu"][0]["title"], "Set Up for Device");
    EXPECT_EQ(stick["menu"][0]["enabled"], true);
}

}  // namespace
}  // namespace velk
