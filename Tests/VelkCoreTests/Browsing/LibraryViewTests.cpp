/*
 * Exercises the path from library inputs to a finished view. Inputs yield a normalised request and
 * a comparable key, and building a view applies them to a small snapshot of records. The key and a
 * version number decide whether a memo may hand back an earlier view. Request and key must
 * therefore agree on what counts as the same search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/Features/Library/List/Filtering/PlaceFilter.hpp"

using namespace velk;
using velk::test::browsingRecord;
using velk::test::BrowsingSnapshot;

namespace {

// Members initialise in declaration order, and base and counts read the snapshot, so it has to
// stay first. Neither is recomputed when a test edits or replaces the snapshot; a replacement
// needs the same three rows for base to fit.
struct ViewFixture : ::testing::Test {
    BrowsingSnapshot snapshot{{browsingRecord(1, "kick"), browsingRecord(2, "snare"), browsingRecord(3, "kick deep")}};
    BitSet base = LibraryFilter::libraryRows(snapshot.columns);
    LibraryCounts counts = LibraryCounts::build(snapshot.table, snapshot.columns);

    LibraryView build(const LibraryInputs& inputs, const LibraryPlacesInput* places = nullptr) {
        return LibraryView::build(inputs, snapshot.columns, snapshot.table, base, counts, places, nullptr);
    }
};

LibraryInputs withQuery(std::string query) {
    LibraryInputs inputs;
    inputs.query = std::move(query);
    return inputs;
}

}  // namespace

TEST_F(ViewFixture, OneTrimForRequestKeyAndFilters) {
    const auto blank = build(withQuery(" \t "));
    EXPECT_EQ(blank, build(LibraryInputs{}));
    EXPECT_FALSE(blank.searchRows);
    EXPECT_FALSE(blank.smartCounts);
    EXPECT_FALSE(blank.filtersActive);
    EXPECT_EQ(blank.rows.size(), 3u);

    const auto kick = build(withQuery("  kick "));
    EXPECT_TRUE(kick.filtersActive);
    ASSERT_TRUE(kick.searchRows);
    EXPECT_EQ(kick.rows.size(), 2u);

    // A line break is part of the search, so it must not share a key with "kick".
    EXPECT_EQ(withQuery("kick").key(), withQuery(" kick\t").key());
    EXPECT_NE(withQuery("kick").key(), withQuery("kick\n").key());
    EXPECT_EQ(withQuery("kick\n").request().query, "kick\n");
    // Canonically equivalent texts key alike.
    EXPECT_EQ(withQuery("caf\u00E9").key(), withQuery("cafe\u0301").key());
}

TEST_F(ViewFixture, SoundScoresOnlyForTheirOwnText) {
    auto inputs = withQuery("kic");
    // Scores are used only if the text they were made for equals the trimmed query. For kic the
    // request drops them, though the inputs still hold them.
    inputs.soundScores = RowScores({1}, {0.5f});
    inputs.soundScoresQuery = "kick";
    EXPECT_FALSE(inputs.request().soundScores);
    inputs.query = " kick ";
    EXPECT_TRUE(inputs.request().soundScores);
    EXPECT_EQ(inputs.key().soundCount, 1);
}

TEST_F(ViewFixture, FiltersActiveAndEmptyTypeCounts) {
    LibraryInputs loops;
    loops.descriptor.setKind(DescriptorFilter::Kind::loop);
    const auto view = build(loops);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.filtersActive);
    EXPECT_TRUE(view.emptyTypeCounts.empty());  // no record has a loop flag

    // An explicit false makes the record a one-shot, while an unset flag counts as neither type,
    // so the count appears only after this edit.
    snapshot.edit(2, [](SampleRecord& r) { r.isLoop = false; });
    EXPECT_EQ(build(loops).emptyTypeCounts,
              (std::vector<EmptyListState::TypeCount>{{DescriptorFilter::Kind::oneShot, 1}}));
    // An empty list from a text search alone offers no type counts.
    EXPECT_TRUE(build(withQuery("zzz")).emptyTypeCounts.empty());

    // A hidden record is enough to make filters active, even with default inputs.
    counts.hiddenCount = 1;
    EXPECT_TRUE(build(LibraryInputs{}).filtersActive);
}

TEST_F(ViewFixture, PlacesListPinsEveryLocatedMatch) {
    LibraryInputs inputs;
    inputs.scope = LibraryScope::places;
    // Places scope overrides the descriptor: the request asks for field recordings and drops this
    // BPM range.
    inputs.descriptor.setBPM(100, 120);
    EXPECT_TRUE(inputs.request().descriptor.isKind(DescriptorFilter::Kind::fieldRecording));
    EXPECT_FALSE(inputs.request().descriptor.currentBPMMin());
    std::vector<SampleRecord> records;
    for (auto id : {1, 2, 3}) {
        records.push_back(browsingRecord(id));
        records.back().duration = 3600;  // long enough to be a field recording
    }
    snapshot = BrowsingSnapshot(records);

    EXPECT_EQ(build(inputs).rows.size(), 3u);  // no places input: unnarrowed, no pins
    // Pins are keyed by id and the located set by row: ids 1 and 3 sit in rows 0 and 2.
    LibraryPlacesInput places{{{1, *GeoPoint::make(10, 10)}, {3, *GeoPoint::make(50, 50)}},
                              PlaceFilter::locatedRows({1, 3}, snapshot.table)};
    const auto view = build(inputs, &places);
    EXPECT_EQ(view.rows, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(view.placePins.size(), 2u);
    // No pin has id 99, so the list empties, yet both pins stay: a selection narrows the rows
    // only.
    inputs.selectedPlaceIDs = std::vector<std::int64_t>{99};
    const auto pinned = build(inputs, &places);
    EXPECT_TRUE(pinned.rows.empty());
    EXPECT_EQ(pinned.placePins.size(), 2u);
}

TEST(LibraryViewMemo, BuildsOncePerKeyAndVersion) {
    LibraryViewMemo memo;
    int builds = 0;
    const auto build = [&] {
        ++builds;
        LibraryView view;
        // The total carries the build number, so a returned view shows which build it came from.
        view.total = builds;
        return view;
    };
    LibraryInputs inputs;
    inputs.smart = SmartFilter::notPlayedRecently;
    // Time enters the key in whole hours: 7200 and 10799 both give hour 2, while 10800 gives 3 and
    // forces the second build. A new version forces the third with equal inputs.
    inputs.now = 7200;
    memo.view(0, inputs, build);
    EXPECT_EQ(memo.view(0, inputs, build).total, 1);
    inputs.now = 7200 + 3599;
    memo.view(0, inputs, build);
    EXPECT_EQ(builds, 1);
    inputs.now = 10800;
    memo.view(0, inputs, build);
    EXPECT_EQ(builds, 2);
    memo.view(1, inputs, build);
    EXPECT_EQ(builds, 3);

    inputs.smart = SmartFilter::all;
    memo.view(1, inputs, build);
    inputs.now = 1e9;
    inputs.selectedPlaceIDs = std::vector<std::int64_t>{4};
    inputs.placesRevision = 3;
    memo.view(1, inputs, build);
    EXPECT_EQ(builds, 4);  // the clock and pins leave the main list alone
    // Here the revision counts: the scope change makes build 5 and revision 4 makes build 6.
    inputs.scope = LibraryScope::places;
    memo.view(1, inputs, build);
    inputs.placesRevision = 4;
    memo.view(1, inputs, build);
    EXPECT_EQ(builds, 6);
}

TEST(LibraryInputsKey, HourOfNow) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Casting NaN or an infinity to an integer is undefined in C++, so these need fixed results.
    EXPECT_EQ(LibraryInputsKey::hour(std::nan("")), 0);
    EXPECT_EQ(LibraryInputsKey::hour(inf), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(LibraryInputsKey::hour(-inf), std::numeric_limits<std::int64_t>::min());
    // Truncation goes towards zero: -3599 / 3600 gives 0, where flooring would give -1.
    EXPECT_EQ(LibraryInputsKey::hour(-3599), 0);
    EXPECT_EQ(LibraryInputsKey::hour(7199.9), 1);
}
