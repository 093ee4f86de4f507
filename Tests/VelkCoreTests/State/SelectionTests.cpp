/*
 * Checks how a library selection is held, pruned and described. The state keeps a set of ids plus
 * a focused id, and a revision that rises when the cached detail may no longer fit. The detail is
 * built on request by looking up the ids in a table or through a function, and it carries a
 * summary of the records found. The cases fix what counts as a change, since a needless one
 * rebuilds the detail and a missed one leaves it stale.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SelectionSummary.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"

using namespace velk;

namespace {

// The records differ in id and tags alone. Each lasts 1.5 seconds, so three of them add up to the
// 4.5 expected below.
SampleRecord selectionRecord(std::int64_t id, std::vector<std::string> tags = {}) {
    return SampleRecord{.id = id, .rootID = 1, .rootPath = "/lib", .relPath = "s.wav", .name = "s", .ext = "wav",
                        .duration = 1.5, .sampleRate = 48000, .channels = 2, .size = 1, .mtime = 0,
                        .status = SampleStatus::ok, .useCount = 0, .cueCount = 0, .tags = std::move(tags)};
}

}  // namespace

TEST(SelectionSummaryTest, NoRecords) {
    const SelectionSummary summary(std::vector<SampleRecord>{});
    EXPECT_TRUE(summary.isEmpty());
    // With no records the two questions differ: all are favorites, since none is an exception, yet
    // no mood counts as held by every record.
    EXPECT_TRUE(summary.allFavorite);
    EXPECT_FALSE(summary.hasEvery("calm"));
    EXPECT_FALSE(summary.hasPartialTags());
    EXPECT_EQ(summary.totalDuration, 0);
}

TEST(SelectionSummaryTest, MoodsTagsAndFlags) {
    auto a = selectionRecord(1, {"Kick", "loop"}), b = selectionRecord(2, {"loop"}), c = selectionRecord(3, {"Kick", "loop"});
    a.favorite = true;
    a.setMoodsAuto({"calm"});
    b.setMoodsAuto({"calm"});
    c.setMoodsAuto({"calm"});
    c.setMoodsManual(std::vector<std::string>{"dark"});  // manual moods replace the detected ones
    c.categoryManual = "Kick";
    const SelectionSummary summary({a, b, c});

    EXPECT_EQ(summary.count, 3);
    EXPECT_DOUBLE_EQ(summary.totalDuration, 4.5);
    EXPECT_FALSE(summary.allFavorite);
    // Record c was detected as calm, but its manual mood hides that, leaving a and b: 2 of 3, so
    // hasEvery is false.
    EXPECT_EQ(summary.moodCount("calm"), 2);
    EXPECT_EQ(summary.moodCount("dark"), 1);
    EXPECT_FALSE(summary.hasEvery("calm"));
    EXPECT_TRUE(summary.hasManualCategory);
    EXPECT_TRUE(summary.hasManualMoods);
    // Case-insensitive order: Kick before loop.
    EXPECT_EQ(summary.tagCounts,
              (std::vector<SelectionSummary::TagCount>{{"Kick", 2}, {"loop", 3}}));
    // Counts distinct tags, not the five uses. Kick is on 2 of the 3 records, which makes it a
    // partial tag.
    EXPECT_EQ(summary.numberOfTags(), 2);
    EXPECT_TRUE(summary.hasPartialTags());
    EXPECT_TRUE(SelectionSummary({b, b}).hasEvery("calm"));
}

TEST(SelectionPruningTest, Table) {
    struct Case {
        std::vector<std::int64_t> ids;
        // No value means that nothing has to change, so the caller can skip the write. An empty
        // list is a real result: every selected id has gone.
        std::optional<std::vector<std::int64_t>> expected;
    };
    const auto shown = [](std::int64_t id) { return id != 2; };
    for (const Case& c : std::vector<Case>{
             {{1, 3}, std::nullopt},
             {{}, std::nullopt},
             {{1, 2, 3}, std::vector<std::int64_t>{1, 3}},
             {{2}, std::vector<std::int64_t>{}},
         }) {
        EXPECT_EQ(SelectionPruning::pruned(c.ids, shown), c.expected) << c.ids.size();
    }
}

TEST(SelectionStateTest, CreationAndRevisions) {
    // An empty start has revision 0, while a start with ids already counts as one change.
    EXPECT_EQ(SelectionState({}, std::nullopt).revision(), 0);
    SelectionState state({3}, 3);
    EXPECT_EQ(state.revision(), 1);
    EXPECT_EQ(state.selectedID(), 3);

    NotificationRecorder notified(state.observables());
    state.setIDs({3});  // equal: nothing
    EXPECT_TRUE(notified.take().empty());
    state.keepOnly({1, 3, 5});  // superset: the set is told, the revision stays
    EXPECT_EQ(notified.take(), (std::vector<std::string>{"ids"}));
    EXPECT_EQ(state.revision(), 1);
    // Removing an id that is not selected changes nothing, so a detail built before stays valid.
    state.remove({9});
    EXPECT_EQ(state.revision(), 1);
    state.remove({3});
    EXPECT_EQ(state.revision(), 2);
    EXPECT_TRUE(state.isEmpty());
    state.invalidateDetail();  // also on an empty selection
    EXPECT_EQ(state.revision(), 3);
}

TEST(SelectionStateTest, SelectReplacesSelectionAndFocus) {
    SelectionState state({1, 2}, 1);
    state.select(9);
    EXPECT_EQ(state.ids(), SelectionState::IDs{9});
    EXPECT_EQ(state.selectedID(), 9);
    state.select(std::nullopt);
    EXPECT_TRUE(state.isEmpty());
    EXPECT_EQ(state.selectedID(), std::nullopt);
}

TEST(SelectionStateTest, ActionTargets) {
    struct Case {
        SelectionState::IDs ids;
        std::optional<std::int64_t> focused;
        std::vector<std::int64_t> expected;
    };
    // Two or more selected ids win over the focus. With one or none selected the focus decides:
    // {5} with focus 8 gives 8, and {5} without a focus gives no target at all.
    for (const Case& c : std::vector<Case>{
             {{5}, 8, {8}},
             {{5}, std::nullopt, {}},
             {{}, 8, {8}},
             {{1, 2}, 8, {1, 2}},
         }) {
        SelectionState state(c.ids, c.focused);
        EXPECT_EQ(state.actionTargets(), c.expected);
    }
}

// Select All of a large library must not copy its records: the detail's
// records are the table's own.
TEST(SelectionStateTest, TheDetailOfATableSharesItsRecords) {
    const SampleTable table({selectionRecord(3), selectionRecord(1), selectionRecord(2)});
    SelectionState state({9, 3, 1}, std::nullopt);
    // Taken by reference because the addresses of its records are compared below. Id 9 is not in
    // the table and is left out, and the others come in id order although the table lists 3 before
    // 1.
    const auto& detail = state.detail(table);
    EXPECT_EQ(detail.selectedIDs(), (std::vector<std::int64_t>{1, 3}));
    ASSERT_EQ(detail.records.size(), 2);
    EXPECT_EQ(&detail.records[0], table[1]);
    EXPECT_EQ(&detail.records[1], table[3]);
    EXPECT_EQ(detail.summary.count, 2);
    // Built from copies given in the order 3, 1, and still equal to the detail that shares the
    // table's records.
    EXPECT_EQ(detail, SelectionState::Detail({*table[3], *table[1]})) << "records of its own compare by value";
}

TEST(SelectionStateTest, DetailIsBuiltOncePerChange) {
    SelectionState state({4, 2, 7}, std::nullopt);
    int lookups = 0;
    // Counts the lookups to show when the detail is rebuilt. A build asks for each of the three
    // ids, including 7, which has no record.
    const auto resolve = [&](std::int64_t id) -> std::optional<SampleRecord> {
        ++lookups;
        if (id == 7) return std::nullopt;  // no longer in the table
        return selectionRecord(id);
    };
    const auto detail = state.detail(resolve);
    EXPECT_EQ(detail.selectedIDs(), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(detail.summary.count, 2);
    EXPECT_EQ(lookups, 3);
    // The second request must come from the cache, so the count stays at 3. Only after
    // invalidateDetail does it rise to 6.
    EXPECT_EQ(state.detail(resolve), detail);
    EXPECT_EQ(lookups, 3);

    state.invalidateDetail();
    (void)state.detail(resolve);
    EXPECT_EQ(lookups, 6);
    state.setIDs({4, 2, 7});  // equal: the cache stays
    (void)state.detail(resolve);
    EXPECT_EQ(lookups, 6);
}
