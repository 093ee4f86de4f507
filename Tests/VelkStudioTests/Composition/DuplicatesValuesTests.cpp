// The duplicates sheet without widgets: the summary, the shown groups and
// their seeding, the hide button's title and the detail line.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Library/DuplicatesValues.hpp"

namespace velk {
namespace {

SampleRecord copySample(std::int64_t id) {
    SampleRecord record{};
    record.id = id;
    record.name = "copy " + std::to_string(id);
    record.relPath = "a/copy.wav";
    record.duration = 1.5;
    record.sampleRate = 44100;
    record.size = 2'000'000;
    return record;
}

DuplicateSearch found(std::vector<DuplicateGroup> groups) {
    DuplicateSearch search;
    (void)search.begin();
    (void)search.finish(groups);
    return search;
}

class DuplicatesSheetValues : public testing::Test {
protected:
    std::map<std::int64_t, SampleRecord> records;
    DuplicatesSheetState::Lookup lookup = [this](std::int64_t id) -> const SampleRecord* {
        const auto found = records.find(id);
        return found == records.end() ? nullptr : &found->second;
    };
    void have(std::initializer_list<std::int64_t> ids) {
        for (const auto id : ids) records[id] = copySample(id);
    }
};

TEST_F(DuplicatesSheetValues, SummaryAndContentFollowTheSearch) {
    have({1, 2, 3});
    DuplicateSearch searching;
    (void)searching.begin();
    EXPECT_EQ(DuplicatesSheetState::summary(searching, lookup), "Comparing files…");
    EXPECT_EQ(DuplicatesSheetState::content(searching, lookup), DuplicatesSheetState::Content::searching);
    EXPECT_EQ(DuplicatesSheetState::summary(DuplicateSearch(), lookup), "");
    EXPECT_EQ(DuplicatesSheetState::content(DuplicateSearch(), lookup), DuplicatesSheetState::Content::empty);
    EXPECT_EQ(DuplicatesSheetState::summary(found({}), lookup), "No identical files found.");
    const auto one = found({{"x", {1, 2, 3}}});
    EXPECT_EQ(DuplicatesSheetState::summary(one, lookup), "1 group, 2 extra copies");
    EXPECT_EQ(DuplicatesSheetState::content(one, lookup), DuplicatesSheetState::Content::groups);
}

TEST_F(DuplicatesSheetValues, SeedingTicksEveryCopyButTheKeeperOnce) {
    have({1, 2, 3, 4, 5});
    DuplicatesSheetState state;
    const auto result = found({{"x", {1, 2, 3}}, {"y", {4, 5}}});
    EXPECT_FALSE(state.shown(result, lookup));  // a found result needs no search
    EXPECT_EQ(state.toHide(), (std::set<std::int64_t>{2, 3, 5}));
    EXPECT_EQ(DuplicatesSheetState::hideTitle(state.toHide().size()), "Hide 3 Copies");
    state.setTicked(3, false);
    state.setTicked(5, false);
    EXPECT_EQ(DuplicatesSheetState::hideTitle(state.toHide().size()), "Hide 1 Copy");
    // A later change of the result (a hide pruned it) keeps the user's ticks.
    state.resultChanged(found({{"x", {1, 2, 3}}}), lookup);
    EXPECT_EQ(state.toHide(), (std::set<std::int64_t>{2}));
    // "Search Again": the next result is seeded afresh.
    state.searchAgain();
    state.resultChanged(found({{"y", {4, 5}}}), lookup);
    EXPECT_EQ(state.toHide(), (std::set<std::int64_t>{5}));
    EXPECT_EQ(state.takeToHide(), std::vector<std::int64_t>{5});
    EXPECT_TRUE(state.toHide().empty());

    // Shown again with no result: the caller searches, nothing is ticked.
    DuplicatesSheetState fresh;
    EXPECT_TRUE(fresh.shown(DuplicateSearch(), lookup));
    EXPECT_TRUE(fresh.toHide().empty());
    EXPECT_EQ(DuplicatesSheetState::hideTitle(0), "Hide 0 Copies");
}

// A keeper the library forgot since the search must not leave its group with
// every shown copy ticked: the first present id keeps, and a group left with
// one copy is not shown or counted.
TEST_F(DuplicatesSheetValues, IdsMissingFromTheLibraryAreDroppedBeforeSeeding) {
    have({2, 3, 5, 7, 8});
    const auto result = found({{"x", {1, 2, 3}}, {"y", {4, 5}}, {"z", {6, 7, 8}}});
    const auto shown = DuplicatesSheetState::shownGroups(result, lookup);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0].ids, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(shown[1].ids, (std::vector<std::int64_t>{7, 8}));
    EXPECT_EQ(DuplicatesSheetState::summary(result, lookup), "2 groups, 2 extra copies");
    DuplicatesSheetState state;
    state.shown(result, lookup);
    EXPECT_EQ(state.toHide(), (std::set<std::int64_t>{3, 8}));

    records.clear();
    EXPECT_EQ(DuplicatesSheetState::summary(result, lookup), "No identical files found.");
}

TEST_F(DuplicatesSheetValues, DetailLine) {
    SampleRecord record = copySample(1);
    EXPECT_EQ(DuplicatesSheetState::detail(record), "1.50s · 44 kHz · 2 MB");
    record.useCount = 3;
    record.sampleRate = 22050;
    EXPECT_EQ(DuplicatesSheetState::detail(record), "1.50s · 22 kHz · 2 MB · 3×");
    for (const double rate : {std::nan(""), std::numeric_limits<double>::infinity(), -44100.0, 1e300}) {
        record.sampleRate = rate;
        EXPECT_EQ(DuplicatesSheetState::detail(record), "1.50s · – kHz · 2 MB · 3×") << rate;
    }
    EXPECT_EQ(DuplicatesSheetState::folderLine(record), "a");
    record.relPath = "top.wav";
    EXPECT_EQ(DuplicatesSheetState::folderLine(record), "/");
}

}  // namespace
}  // namespace velk
