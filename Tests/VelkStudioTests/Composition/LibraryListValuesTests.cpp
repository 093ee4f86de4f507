#include <gtest/gtest.h>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/LibraryColumn.hpp"
#include "VelkStudio/Composition/LibraryListValues.hpp"
#include "VelkStudio/Composition/LibraryRowWords.hpp"

namespace velk {
namespace {

using RowRun = std::pair<std::int64_t, std::int64_t>;

using Disclosure = LibraryRowWords::Disclosure;

TEST(LibraryRowWordsTest, DisclosureWords) {
    struct Case {
        std::optional<TimestampDisclosure> timestamps;
        std::optional<bool> joined;
        std::optional<Disclosure> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {TimestampDisclosure{4, 1, false}, true,
         Disclosure{false, true, "Show all 4 timestamps", "Show all 4 timestamps", 3, "Show all 4 timestamps"}},
        {TimestampDisclosure{4, 1, true}, std::nullopt,
         Disclosure{true, true, "Show fewer timestamps", "Show fewer timestamps", 0, "Show all 4 timestamps"}},
        // A total at its limit hides nothing.
        {TimestampDisclosure{1, 1, false}, std::nullopt,
         Disclosure{false, true, "Show all 1 timestamps", "Show all 1 timestamps", 0, "Show all 1 timestamps"}},
        {std::nullopt, false,
         Disclosure{false, false, "Expand joined sample", "Show source samples", 0, "Show all 0 timestamps"}},
        {std::nullopt, true,
         Disclosure{true, false, "Collapse joined sample", "Hide source samples", 0, "Show all 0 timestamps"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Disclosure::of(c.timestamps, c.joined), c.expected);
}

TEST(LibraryRowWordsTest, ChildLineWords) {
    JoinedPart part;
    part.name = "kick old";
    part.sourceURL = "/music/kick.wav";
    EXPECT_EQ(LibraryRowWords::joinedPart(part, nullptr), (LibraryRowWords::PartWords{"kick old", false}));
    SampleRecord source{};
    source.name = "kick renamed";
    EXPECT_EQ(LibraryRowWords::joinedPart(part, &source), (LibraryRowWords::PartWords{"kick renamed", true}));

    const TimestampLine line{7, "dog_bark", {65.4, 66}};
    const auto words = LibraryRowWords::timestamp(line);
    EXPECT_EQ(words.text, "at 1:05");
    EXPECT_EQ(words.spoken, "Play " + words.sound + " from 1:05");

    DevicePoolFolder top;
    top.name = "Drums";
    top.path = {"Drums"};
    top.children.push_back(DevicePoolFolder{"808", {"Drums", "808"}, 4, {}});
    EXPECT_EQ(LibraryRowWords::folder(top, true), (LibraryRowWords::FolderWords{"Drums", "4", "Open"}));
    EXPECT_EQ(LibraryRowWords::folder(top, false).state, "Closed");
}

TEST(LibraryListColumnsTest, HiddenSetFromTheSettings) {
    InMemoryPreferences preferences;
    EXPECT_EQ(LibraryListColumns::hidden(preferences),
              (std::set<std::string>{"tags", "folder", "format", "rate", "channels", "size", "modified"}));
    preferences.set(LibraryListColumns::hiddenColumnsKey, std::vector<std::string>{});
    EXPECT_TRUE(LibraryListColumns::hidden(preferences).empty());
    preferences.set(LibraryListColumns::hiddenColumnsKey, std::vector<std::string>{"name", "bpm"});
    EXPECT_EQ(LibraryListColumns::hidden(preferences), (std::set<std::string>{"bpm"}));
}

TEST(LibraryListColumnsTest, HeaderMenuAndToggling) {
    const auto menu = LibraryListColumns::headerMenu([](std::string_view id) { return id == "bpm"; });
    ASSERT_EQ(menu.size(), LibraryColumn::all().size() - 1);
    EXPECT_EQ(menu.front().id, "length");
    for (const auto& item : menu) {
        EXPECT_NE(item.id, "name");
        EXPECT_EQ(item.checked, item.id == "bpm");
    }

    InMemoryPreferences preferences;
    std::set<std::string> hidden;
    EXPECT_FALSE(LibraryListColumns::toggle(preferences, hidden, "name"));
    EXPECT_FALSE(LibraryListColumns::toggle(preferences, hidden, "nonsense"));
    EXPECT_FALSE(preferences.contains(LibraryListColumns::hiddenColumnsKey));
    // Hiding every optional column stores all eighteen, in column order.
    std::vector<std::string> all;
    for (const auto& item : menu) all.push_back(item.id);
    for (auto it = all.rbegin(); it != all.rend(); ++it) ASSERT_TRUE(LibraryListColumns::toggle(preferences, hidden, *it));
    EXPECT_EQ(preferences.strings(LibraryListColumns::hiddenColumnsKey), all);
    for (const auto& id : all) LibraryListColumns::toggle(preferences, hidden, id);
    EXPECT_EQ(preferences.strings(LibraryListColumns::hiddenColumnsKey), std::vector<std::string>{});
}

TEST(KeyboardRangeTest, ShiftArrowsGrowAndShrinkFromAnAnchor) {
    const auto rows = [](std::pair<std::int64_t, std::int64_t> run) {
        std::vector<std::int64_t> out;
        for (std::int64_t r = run.first; r <= run.second; ++r) out.push_back(r);
        return out;
    };
    KeyboardRange range;
    std::vector<std::int64_t> selected{10};
    for (int i = 0; i < 3; ++i) selected = rows(*range.extend(+1, selected, 10, 100, {}));
    EXPECT_EQ(selected, rows({10, 13}));
    for (int i = 0; i < 4; ++i) selected = rows(*range.extend(-1, selected, 10, 100, {}));
    EXPECT_EQ(selected, rows({9, 10}));
    EXPECT_EQ(range.keyboardRow(selected, 10, {}), 9);

    // Not contiguous: the current row anchors.
    KeyboardRange apart;
    EXPECT_EQ(apart.extend(+1, {3, 8}, 8, 100, {}), RowRun(8, 9));

    // A click starts over from the clicked row.
    range.reset();
    EXPECT_EQ(range.extend(+1, {40}, 40, 100, {}), RowRun(40, 41));

    // Ends hold; nothing selected does nothing.
    KeyboardRange edge;
    EXPECT_EQ(edge.extend(+1, {99}, 99, 100, {}), RowRun(99, 99));
    EXPECT_EQ(edge.extend(-1, {0}, 0, 100, {}), RowRun(0, 0));
    EXPECT_FALSE(edge.extend(+1, {}, -1, 100, {}));
}

TEST(KeyboardRangeTest, RefusedRowsInsideTheRunKeepItTracked) {
    KeyboardRange range;
    const auto selectable = [](std::int64_t row) { return row != 5; };
    ASSERT_TRUE(range.extend(+1, {4}, 4, 10, selectable));
    // Row 5 could not be selected: the table shows 4 and 6 after two steps.
    ASSERT_TRUE(range.extend(+1, {4}, 4, 10, selectable));
    EXPECT_EQ(range.tracked({4, 6}, selectable), RowRun(4, 6));
    EXPECT_FALSE(range.tracked({4, 7}, selectable));
}

}  // namespace
}  // namespace velk
