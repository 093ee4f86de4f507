/*
 * Checks the plain values and rules behind the sample list, with no table, model or coordinator
 * involved. Most tests feed inputs straight into a function and compare the whole result, so a
 * changed word, default or flag shows up as a mismatch. The column tests share one preferences
 * object across steps, because what is stored decides what is hidden next. The keyboard range
 * tests also depend on call order: a range remembers its run between calls, and each step builds
 * on the one before.
 */
#include <gtest/gtest.h>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Composition/Library/LibraryListValues.hpp"
#include "VelkStudio/Composition/Library/LibraryRowWords.hpp"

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
    // Timestamps win over a joined state when both are given, as the second case shows. The number
    // before the last text is what stays hidden: a total of 4 with a limit of 1 hides 3 while
    // collapsed and 0 once expanded. The last text is built from the total even where it is not
    // the action on offer, so joined samples without timestamps carry "Show all 0 timestamps".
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
    // Without a source record the part falls back on its own stored name, and the flag is false.
    EXPECT_EQ(LibraryRowWords::joinedPart(part, nullptr), (LibraryRowWords::PartWords{"kick old", false}));
    SampleRecord source{};
    source.name = "kick renamed";
    // With a source record its current name replaces the part's stored one, so a renamed sample
    // reads the same on both lines.
    EXPECT_EQ(LibraryRowWords::joinedPart(part, &source), (LibraryRowWords::PartWords{"kick renamed", true}));

    // The start of 65.4 seconds is one minute and 5.4 seconds, shown as 1:05 with the fraction
    // dropped and the seconds padded to two digits.
    const TimestampLine line{7, "dog_bark", {65.4, 66}};
    const auto words = LibraryRowWords::timestamp(line);
    EXPECT_EQ(words.text, "at 1:05");
    EXPECT_EQ(words.spoken, "Play " + words.sound + " from 1:05");

    DevicePoolFolder top;
    top.name = "Drums";
    top.path = {"Drums"};
    // The parent sets no count of its own, so the "4" expected below comes from this child folder.
    top.children.push_back(DevicePoolFolder{"808", {"Drums", "808"}, 4, {}});
    EXPECT_EQ(LibraryRowWords::folder(top, true), (LibraryRowWords::FolderWords{"Drums", "4", "Open"}));
    EXPECT_EQ(LibraryRowWords::folder(top, false).state, "Closed");
}

TEST(LibraryListColumnsTest, HiddenSetFromTheSettings) {
    InMemoryPreferences preferences;
    // With nothing stored, these seven columns are hidden by default.
    EXPECT_EQ(LibraryListColumns::hidden(preferences),
              (std::set<std::string>{"tags", "folder", "format", "rate", "channels", "size", "modified"}));
    // A stored empty list is a choice to show everything and must not fall back to the defaults.
    preferences.set(LibraryListColumns::hiddenColumnsKey, std::vector<std::string>{});
    EXPECT_TRUE(LibraryListColumns::hidden(preferences).empty());
    // "name" is dropped when the setting is read, so even a stored value cannot hide that column.
    preferences.set(LibraryListColumns::hiddenColumnsKey, std::vector<std::string>{"name", "bpm"});
    EXPECT_EQ(LibraryListColumns::hidden(preferences), (std::set<std::string>{"bpm"}));
}

TEST(LibraryListColumnsTest, HeaderMenuAndToggling) {
    const auto menu = LibraryListColumns::headerMenu([](std::string_view id) { return id == "bpm"; });
    // One entry fewer than there are columns, because the name column cannot be hidden and is not
    // offered.
    ASSERT_EQ(menu.size(), LibraryColumn::all().size() - 1);
    EXPECT_EQ(menu.front().id, "length");
    for (const auto& item : menu) {
        EXPECT_NE(item.id, "name");
        EXPECT_EQ(item.checked, item.id == "bpm");
    }

    InMemoryPreferences preferences;
    std::set<std::string> hidden;
    // Refused ids return false and write nothing, so the key stays absent and the defaults still
    // apply.
    EXPECT_FALSE(LibraryListColumns::toggle(preferences, hidden, "name"));
    EXPECT_FALSE(LibraryListColumns::toggle(preferences, hidden, "nonsense"));
    EXPECT_FALSE(preferences.contains(LibraryListColumns::hiddenColumnsKey));
    // Hiding every optional column stores all eighteen, in column order.
    std::vector<std::string> all;
    for (const auto& item : menu) all.push_back(item.id);
    // Toggled from last to first, so a match with the menu's order shows that the stored list
    // follows the columns and not the clicks.
    for (auto it = all.rbegin(); it != all.rend(); ++it) ASSERT_TRUE(LibraryListColumns::toggle(preferences, hidden, *it));
    EXPECT_EQ(preferences.strings(LibraryListColumns::hiddenColumnsKey), all);
    // The second round shows every column again. The result has to be stored as an empty list,
    // since a missing key would bring the default hidden columns back.
    for (const auto& id : all) LibraryListColumns::toggle(preferences, hidden, id);
    EXPECT_EQ(preferences.strings(LibraryListColumns::hiddenColumnsKey), std::vector<std::string>{});
}

TEST(KeyboardRangeTest, ShiftArrowsGrowAndShrinkFromAnAnchor) {
    // Expands a run, both ends included, into its rows: 10 to 13 gives 10, 11, 12, 13.
    const auto rows = [](std::pair<std::int64_t, std::int64_t> run) {
        std::vector<std::int64_t> out;
        for (std::int64_t r = run.first; r <= run.second; ++r) out.push_back(r);
        return out;
    };
    KeyboardRange range;
    std::vector<std::int64_t> selected{10};
    // The current row passed in stays 10 throughout, so the range itself must remember the moving
    // end: 11, 12, then 13.
    for (int i = 0; i < 3; ++i) selected = rows(*range.extend(+1, selected, 10, 100, {}));
    EXPECT_EQ(selected, rows({10, 13}));
    // Four steps back take the moving end from 13 through 12, 11 and 10 to 9. It crosses the
    // anchor, which stays selected as the other end of the run.
    for (int i = 0; i < 4; ++i) selected = rows(*range.extend(-1, selected, 10, 100, {}));
    EXPECT_EQ(selected, rows({9, 10}));
    // The keyboard's row is the moving end, 9, and not the current row, 10.
    EXPECT_EQ(range.keyboardRow(selected, 10, {}), 9);

    // Not contiguous: the current row anchors.
    KeyboardRange apart;
    // Row 3 is outside the new run, which holds only the anchor 8 and the step to 9.
    EXPECT_EQ(apart.extend(+1, {3, 8}, 8, 100, {}), RowRun(8, 9));

    // A click starts over from the clicked row.
    range.reset();
    EXPECT_EQ(range.extend(+1, {40}, 40, 100, {}), RowRun(40, 41));

    // Ends hold; nothing selected does nothing.
    KeyboardRange edge;
    // With 100 rows the last is 99. A step past either end still returns a run, while an empty
    // selection returns no value.
    EXPECT_EQ(edge.extend(+1, {99}, 99, 100, {}), RowRun(99, 99));
    EXPECT_EQ(edge.extend(-1, {0}, 0, 100, {}), RowRun(0, 0));
    EXPECT_FALSE(edge.extend(+1, {}, -1, 100, {}));
}

TEST(KeyboardRangeTest, RefusedRowsInsideTheRunKeepItTracked) {
    KeyboardRange range;
    const auto selectable = [](std::int64_t row) { return row != 5; };
    // The run now reaches row 5, but the table refuses that row, so the next call still passes
    // only row 4 as selected. The range must accept this as its own run minus the refused row, or
    // it would start over and never get past 5.
    ASSERT_TRUE(range.extend(+1, {4}, 4, 10, selectable));
    // Row 5 could not be selected: the table shows 4 and 6 after two steps.
    ASSERT_TRUE(range.extend(+1, {4}, 4, 10, selectable));
    // The run 4 to 6 without row 5 matches the selection exactly. Rows 4 and 7 do not, so the run
    // no longer counts as tracked.
    EXPECT_EQ(range.tracked({4, 6}, selectable), RowRun(4, 6));
    EXPECT_FALSE(range.tracked({4, 7}, selectable));
}

TEST(SampleListKeysTest, KeyTable) {
    KeyContext none;
    KeyContext several;
    several.hasActionTargets = true;
    several.hasSelectedSample = true;
    several.selectedIsKnown = true;
    KeyContext field = several;
    field.selectedIsFieldRecording = true;
    KeyContext unknown;
    unknown.hasSelectedSample = true;  // focused, but its record is gone

    const auto press = [](std::string text, bool shift = false) {
        KeyPress made;
        made.text = std::move(text);
        made.shift = shift;
        // Only a single space gets the space key; other presses are told apart by their text.
        made.key = made.text == " " ? KeyPress::Key::space : KeyPress::Key::other;
        return made;
    };
    KeyPress ctrlSpace = press(" ");
    ctrlSpace.ctrl = true;
    KeyPress altF = press("f");
    altF.alt = true;
    KeyPress metaOne = press("1");
    metaOne.meta = true;
    KeyPress keypadTwo = press("2");
    keypadTwo.keypad = true;
    KeyPress repeatSpace = press(" ");
    repeatSpace.isRepeat = true;

    // The route and the handled flag are separate results: an empty route with handled set means
    // the key is consumed but starts nothing.
    struct Case {
        const char* what;
        KeyPress press;
        KeyContext context;
        std::size_t cues;
        KeyRoute route;
        bool handled;
    };
    // Ctrl, alt and meta leave a key unhandled, while shift and repeat do not stop space. Digits
    // are consumed even without a matching cue: with three cues, 3 plays the third and 5 does
    // nothing, and 0 has no cue either. "m" needs only a focused sample, but "t" is refused once
    // the record is gone.
    const std::vector<Case> cases{
        {"space", press(" "), none, 0, {"togglePlayback"}, true},
        {"shift space", press(" ", true), none, 0, {"togglePlayback"}, true},
        {"held space", repeatSpace, none, 0, {"togglePlayback"}, true},
        {"ctrl space", ctrlSpace, several, 0, {}, false},
        {"f, nothing selected", press("f"), none, 0, {}, false},
        {"f, several selected", press("f"), several, 0, {"toggleFavorite"}, true},
        {"alt f", altF, several, 0, {}, false},
        {"F is a capital", press("F", true), several, 0, {}, false},
        {"m, focused", press("m"), unknown, 0, {"addCueAtMarker"}, true},
        {"m, nothing focused", press("m"), none, 0, {}, false},
        {"t, record gone", press("t"), unknown, 0, {}, false},
        {"t", press("t"), several, 0, {"toggleTrimTool"}, true},
        {"c", press("c"), several, 0, {"toggleCueTool"}, true},
        {"g, not a field recording", press("g"), several, 0, {}, false},
        {"g, field recording", press("g"), field, 0, {"toggleTagTool"}, true},
        {"5 with three cues", press("5"), several, 3, {}, true},
        {"3 with three cues", press("3"), several, 3, {"playCue", 3}, true},
        {"keypad digit", keypadTwo, several, 3, {"playCue", 2}, true},
        {"meta digit", metaOne, several, 3, {}, false},
        {"0", press("0"), none, 0, {}, true},
        {"other letter", press("x"), several, 0, {}, false},
        {"two characters", press("ff"), several, 0, {}, false},
        {"no text", press(""), several, 0, {}, false},
    };
    for (const Case& c : cases) {
        const auto outcome = SampleListKeys::route(c.press, c.context, c.cues);
        EXPECT_EQ(outcome.route, c.route) << c.what;
        EXPECT_EQ(outcome.handled, c.handled) << c.what;
    }
}

TEST(SampleListClicksTest, ReclickAndHeaderSort) {
    using Press = SampleListClicks::Press;
    struct Case {
        const char* what;
        Press press;
        double x, y;
        bool reclick;
    };
    // The limit is a straight-line distance below 4 pixels. Moving 3 across and 3 down is about
    // 4.24 pixels, so it is refused although each axis alone would pass.
    const std::vector<Case> cases{
        {"plain, in place", {true, false, 10, 10}, 10, 10, true},
        {"plain, 3.9 px away", {true, false, 10, 10}, 13.9, 10, true},
        {"plain, 4 px away", {true, false, 10, 10}, 10, 14, false},
        {"diagonal 3 and 3", {true, false, 10, 10}, 13, 13, false},
        {"with a modifier", {true, true, 10, 10}, 10, 10, false},
        {"one of several", {false, false, 10, 10}, 10, 10, false},
    };
    for (const Case& c : cases) EXPECT_EQ(SampleListClicks::isReclick(c.press, c.x, c.y), c.reclick) << c.what;

    using Column = LibrarySortChoice::Column;
    EXPECT_EQ(SampleListClicks::sortAfterClick({Column::bpm, true}, Column::bpm), (LibrarySortChoice{Column::bpm, false}));
    EXPECT_EQ(SampleListClicks::sortAfterClick({Column::bpm, false}, Column::bpm), (LibrarySortChoice{Column::bpm, true}));
    // Another column starts at true whatever the old direction was; only a click on the sorted
    // column flips it.
    EXPECT_EQ(SampleListClicks::sortAfterClick({Column::bpm, false}, Column::size), (LibrarySortChoice{Column::size, true}));
}

}  // namespace
}  // namespace velk
