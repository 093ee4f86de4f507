// `velkdev window`'s collections report: the sidebar's collection rows, the
// header, and a row's menu.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

TEST(VelkdevCollectionWindowTest, RowsHeaderAndMenu) {
    const auto listed = test::runVelkdev({"window", "--state", "collections-nested-open", "--report", "collections"});
    ASSERT_EQ(listed.status, 0);
    // A report is a single line of JSON, and stopping here keeps the indexing below within bounds.
    ASSERT_EQ(listed.lines.size(), 1u);
    const auto& rows = listed.lines[0]["collections"]["rows"];
    ASSERT_EQ(rows.size(), 4u) << rows.dump();
    std::vector<std::string> shown;
    // Each row is flattened to "name depth disclosure icon count" so that one comparison covers
    // them all. A null disclosure, seen on the nested rows, stays distinct from the string "none"
    // on Wind, a top-level row with nothing under it.
    for (const auto& row : rows)
        shown.push_back(row["name"].get<std::string>() + " " + std::to_string(row["depth"].get<int>()) + " " +
                        (row["disclosure"].is_null() ? "null" : row["disclosure"].get<std::string>()) + " " +
                        row["icon"].get<std::string>() + " " + std::to_string(row["count"].get<int>()));
    EXPECT_EQ(shown, (std::vector<std::string>{"Rain 0 open rectangle.stack 7", "Birds 1 null folder 2",
                                               "Drums 1 null cover 3", "Wind 0 none rectangle.stack 2"}));
    EXPECT_TRUE(listed.lines[0]["collections"]["header"].is_null()) << "no collection chosen";

    // The id is read from the first report instead of being written out, which relies on Rain
    // having the same id in both window states.
    const std::string rain = std::to_string(rows[0]["id"].get<std::int64_t>());
    const auto menu = test::runVelkdev({"window", "--state", "collection-header-cover", "--report", "collections",
                                        "--collection-menu", rain});
    ASSERT_EQ(menu.status, 0);
    ASSERT_EQ(menu.lines.size(), 1u);
    const auto& line = menu.lines[0];
    // The array is compared whole, so the order of the items and the "-" entries between groups
    // matter as well.
    EXPECT_EQ(line["collectionMenu"],
              nlohmann::json::parse(R"(["New Sub-collection…", "Rename…", "-", "Edit Description…",
                  "Clear Description", "Set Cover Image…", "Remove Cover Image", "-", "Export Sample Pack…", "-",
                  "Delete Collection"])"));
    const auto& header = line["collections"]["header"];
    // The header must be an object before its keys are read, since reading a missing key from a
    // const json value is undefined.
    ASSERT_TRUE(header.is_object()) << line.dump();
    EXPECT_EQ(header["title"], "Rain");
    EXPECT_EQ(header["metadata"], "2 sub-collections");
    EXPECT_EQ(header["toggle"], "More");
    EXPECT_EQ(header["failure"], nullptr);
    EXPECT_EQ(header["minHeight"], 88);
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the text open.
    EXPECT_EQ(header["accessibility"].get<std::string>().rfind("Rain, 2 sub-collections, Cover image set, Rain on", 0),
              0u);

    // A menu for an id that has no collection must fail the command.
    const auto wrong = test::runVelkdev({"window", "--state", "collections-sidebar", "--collection-menu", "999"});
    EXPECT_NE(wrong.status, 0);
}

}  // namespace
}  // namespace velk
