/*
 * Runs filter requests over small in-memory libraries and compares the resulting rows, search rows
 * and total with hand-worked values. A request starts from the library's rows; the hidden split
 * fixes the total, text and sound scores choose the search rows, and folder, tag, collection,
 * descriptor and smart list narrow them further. The order then comes from the smart list, the
 * scores, a shuffle seed or a stored order. Rows are positions and scores and collections use ids,
 * so most libraries here give each record an id different from its row. The final tests cover the
 * shuffle key and the narrowing to places.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/List/Filtering/PlaceFilter.hpp"

using namespace velk;
using velk::test::browsingRecord;
using velk::test::BrowsingSnapshot;
using Rows = std::vector<std::int32_t>;

namespace {

// A fixed current time keeps the time-based lists the same on every run.
LibraryFilterRequest request(LibrarySmartFilter smart = LibrarySmartFilter::all) {
    LibraryFilterRequest made;
    made.smart = smart;
    made.now = 100'000'000;
    return made;
}

// With ordered false the rows come back in ascending row order instead of the smart list's own.
// The order pointer is only borrowed and may be null, which means there is no stored order.
LibraryFilterResult run(const BrowsingSnapshot& snapshot, const LibraryFilterRequest& request, bool ordered = true,
                        const Rows* order = nullptr) {
    return LibraryFilter::run(request, snapshot.columns, snapshot.table, LibraryFilter::libraryRows(snapshot.columns),
                              ordered, order);
}

// Rows 0-5, ids 1-6: kick 1 (hidden), Kick 2, snare 3 (hidden), snare 4, hat 5, hat 6.
std::vector<SampleRecord> smallRecords() {
    std::vector<SampleRecord> records;
    const char* names[] = {"kick 1", "Kick 2", "snare 3", "snare 4", "hat 5", "hat 6"};
    for (std::int64_t row = 0; row < 6; ++row) records.push_back(browsingRecord(row + 1, names[row]));
    records[0].hidden = true;
    records[2].hidden = true;
    return records;
}

BrowsingSnapshot smallLibrary() { return BrowsingSnapshot(smallRecords()); }

}  // namespace

// Two of the six rows are hidden, so the total is 4 for every list except the hidden one, where it
// is 2. Query, tag and favorites change the rows but never the total.
TEST(LibraryFilter, TotalIsTheHiddenSplitWhateverTheOtherFilters) {
    const auto library = smallLibrary();
    struct Case {
        LibrarySmartFilter smart;
        std::string query;
        std::optional<std::string> tag;
        std::int64_t total;
        Rows rows;
    };
    const Case cases[] = {
        {LibrarySmartFilter::all, "", std::nullopt, 4, {1, 3, 4, 5}},
        {LibrarySmartFilter::hidden, "", std::nullopt, 2, {0, 2}},
        {LibrarySmartFilter::all, "kick", std::nullopt, 4, {1}},
        {LibrarySmartFilter::hidden, "kick", std::nullopt, 2, {0}},
        {LibrarySmartFilter::hidden, "nothing like it", std::nullopt, 2, {}},
        {LibrarySmartFilter::favorites, "", std::nullopt, 4, {}},
        {LibrarySmartFilter::all, "", "no such tag", 4, {}},
    };
    for (const auto& c : cases) {
        auto made = request(c.smart);
        made.query = c.query;
        made.tag = c.tag;
        const auto result = run(library, made);
        EXPECT_EQ(result.total, c.total) << toString(c.smart) << " " << c.query;
        EXPECT_EQ(result.rows, c.rows) << toString(c.smart) << " " << c.query;
    }

    // The total is counted within the given candidates, not the whole library: with none, the
    // result equals a default one.
    const BitSet empty(library.columns.count(), false);
    const auto none = LibraryFilter::run(request(), library.columns, library.table, empty, true, nullptr);
    EXPECT_EQ(none, LibraryFilterResult{});
}

TEST(LibraryFilter, QueryMatchesFoldedTextAndAQueryFoldingToNothingMatchesNothing) {
    const auto library = smallLibrary();
    auto made = request();
    made.query = "KICK";
    const auto result = run(library, made);
    // Row 0 also contains "kick" but is hidden, so it is missing from the search rows as well, not
    // just from the final rows.
    EXPECT_EQ(result.searchRows, (Rows{1}));
    made.query = "SNARE";
    EXPECT_EQ(run(library, made).rows, (Rows{3}));

    // Two zero bytes fold to an empty text. Such a query still counts as a search and finds
    // nothing; treating it as no query would list all four visible rows.
    made.query = std::string(2, '\0');
    const auto nothing = run(library, made);
    EXPECT_TRUE(nothing.rows.empty());
    EXPECT_TRUE(nothing.searchRows.empty());
    EXPECT_EQ(nothing.total, 4);
}

TEST(LibraryFilter, SoundRankingChoosesItsRowsBeforeTheFolderScope) {
    // Rows 0-149 in folder A, 150-299 in folder B; the score rises with the row,
    // so the 200 sound-ranked rows are 299 down to 100, and only 50 lie in A.
    std::vector<SampleRecord> records;
    std::vector<std::int64_t> ids;
    std::vector<float> scores;
    for (std::int64_t row = 0; row < 300; ++row) {
        // The row number doubles as the score and decides the folder, so the best scores all lie
        // in B.
        records.push_back(browsingRecord(row + 1, "tone", (row < 150 ? "A/t" : "B/t") + std::to_string(row) + ".wav"));
        ids.push_back(row + 1);
        scores.push_back(static_cast<float>(row));
    }
    const BrowsingSnapshot library(std::move(records));
    auto made = request();
    made.query = "warm";  // no text match: sound scores alone
    made.soundScores = RowScores(ids, scores);
    // The ranking must pick its 200 rows before this folder applies. Narrowing first would let all
    // 150 rows of A through instead of 50.
    made.folder = LibraryFolderScope{1, "A/"};
    const auto result = run(library, made);
    EXPECT_EQ(result.searchRows.size(), 200u);
    Rows expected(50);
    // Filling from the back with rising numbers gives 149 down to 100, the best score first.
    std::iota(expected.rbegin(), expected.rend(), 100);
    EXPECT_EQ(result.rows, expected);

    // Another root keeps nothing; the whole root keeps every ranked row.
    made.folder = LibraryFolderScope{2, ""};
    EXPECT_TRUE(run(library, made).rows.empty());
    made.folder = LibraryFolderScope{1, ""};
    EXPECT_EQ(run(library, made).rows, result.searchRows);
}

TEST(LibraryFilter, TextMatchesRankFirstBySoundScore) {
    const auto library = smallLibrary();
    auto made = request();
    made.query = "hat";
    // Ids 4, 5 and 6 are rows 3, 4 and 5. Row 3 doesn't contain "hat", but its score of 0.1 still
    // earns it a place after the text matches.
    made.soundScores = RowScores({4, 5, 6}, {0.1f, 0.9f, 0.5f});
    const auto result = run(library, made);
    // hat 5 then hat 6 (text matches by score), then snare 4 by score alone.
    EXPECT_EQ(result.searchRows, (Rows{4, 5, 3}));
    EXPECT_EQ(result.rows, (Rows{4, 5, 3}));
}

TEST(LibraryFilter, TagsMatchIgnoringCaseAndSeeEdits) {
    auto copy = smallRecords();
    copy[1].tags = {"Punchy"};
    copy[3].tags = {"dusty"};
    BrowsingSnapshot library(std::move(copy));
    auto made = request();
    made.tag = "punchy";
    EXPECT_EQ(run(library, made).rows, (Rows{1}));

    // Id 6 is row 5 and id 2 is row 1. One gains the tag in another spelling and the other loses
    // it, so the filter must follow the edits in both directions.
    library.edit(6, [](SampleRecord& record) { record.tags = {"PUNCHY"}; });
    library.edit(2, [](SampleRecord& record) { record.tags = {}; });
    EXPECT_EQ(run(library, made).rows, (Rows{5}));
    made.tag = "Hard";  // a tag only an edit could have made, and none did
    EXPECT_TRUE(run(library, made).rows.empty());
}

TEST(LibraryFilter, ExampleScoresDecideMembershipAndOrder) {
    const auto library = smallLibrary();
    auto made = request();
    // Example scores act as a filter: a row without a score is left out. Id 99 belongs to no
    // record and has no effect, and the total stays 4.
    made.exampleScores = std::unordered_map<std::int64_t, float>{{6, 0.5f}, {4, 0.5f}, {2, 0.9f}, {99, 1.0f}};
    const auto result = run(library, made);
    EXPECT_EQ(result.total, 4);
    // Equal scores: lower row first; hat 5 has no score and is left out.
    EXPECT_EQ(result.rows, (Rows{1, 3, 5}));

    made.query = "at";  // hat 5, hat 6
    const auto searched = run(library, made);
    EXPECT_EQ(searched.total, 4);
    // The search rows are recorded before the example scores apply. Both hats match the text, but
    // only hat 6 has a score and remains in the final rows.
    EXPECT_EQ(searched.searchRows, (Rows{4, 5}));
    EXPECT_EQ(searched.rows, (Rows{5}));
}

TEST(LibraryFilter, NotHeardInNinetyDaysKeepsTheCutOffAndOrdersLongestUnheardFirst) {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 5; ++id) records.push_back(browsingRecord(id));
    // Ninety days are 7,776,000 seconds, so the cut-off is 100,000,000 - 7,776,000 = 92,224,000.
    // Rows 0 and 4 lie exactly on it and still belong, row 1 is one second too recent, and row 2
    // was never played and belongs to another list.
    const std::optional<double> played[] = {92'224'000, 92'224'001, std::nullopt, 5'000, 92'224'000};
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].lastPlayed = played[i];
        records[i].playCount = played[i] ? 1 : 0;
    }
    const BrowsingSnapshot library(std::move(records));
    // Row 3, played at 5,000, has been unheard longest. Rows 0 and 4 tie and keep row order.
    EXPECT_EQ(run(library, request(LibrarySmartFilter::notPlayedRecently)).rows, (Rows{3, 0, 4}));
    EXPECT_EQ(run(library, request(LibrarySmartFilter::notPlayedRecently), false).rows, (Rows{0, 3, 4}));
    EXPECT_EQ(run(library, request(LibrarySmartFilter::neverPlayed)).rows, (Rows{2}));
}

TEST(LibraryFilter, UsageListsAndTheirOrders) {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 5; ++id) records.push_back(browsingRecord(id));
    records[0].useCount = 2;
    records[1].useCount = 5;
    records[3].useCount = 2;
    records[0].lastUsed = 1'000;          // years ago
    records[2].lastUsed = 99'000'000;     // grabbed, never counted as a use
    records[3].lastUsed = 99'500'000;
    records[4].favorite = true;
    const BrowsingSnapshot library(std::move(records));
    // Rows 0 and 3 tie at two uses. The lower row comes first although row 3 was used more
    // recently, so the last use doesn't break the tie.
    EXPECT_EQ(run(library, request(LibrarySmartFilter::mostUsed)).rows, (Rows{1, 0, 3}));
    EXPECT_EQ(run(library, request(LibrarySmartFilter::mostUsed), false).rows, (Rows{0, 1, 3}));
    // Row 2 has a last-used time but no counted use, so it still belongs to the never-used list.
    EXPECT_EQ(run(library, request(LibrarySmartFilter::neverUsed)).rows, (Rows{2, 4}));
    // Any last-used time qualifies, however old: row 0 from long ago is listed, only last.
    EXPECT_EQ(run(library, request(LibrarySmartFilter::recentlyGrabbed)).rows, (Rows{3, 2, 0}));
    EXPECT_EQ(run(library, request(LibrarySmartFilter::favorites)).rows, (Rows{4}));
}

TEST(LibraryFilter, CollectionFolderAndDescriptorNarrow) {
    std::vector<SampleRecord> records{browsingRecord(10, "a", "Drums/a.wav"), browsingRecord(20, "b", "Drums/Kicks/b.wav"),
                                      browsingRecord(30, "c", "Drumset/c.wav"), browsingRecord(40, "d", "d.wav")};
    records[1].isLoop = true;
    records[2].isLoop = true;
    records[3].rootID = 2;
    const BrowsingSnapshot library(std::move(records));

    auto made = request();
    // Includes subfolders, so row 1 in Drums/Kicks/ stays, while the similarly named Drumset/ is
    // left out.
    made.folder = LibraryFolderScope{1, "Drums/"};
    EXPECT_EQ(run(library, made).rows, (Rows{0, 1}));
    // An empty path takes the whole root, and row 3 is the only record in root 2.
    made.folder = LibraryFolderScope{2, ""};
    EXPECT_EQ(run(library, made).rows, (Rows{3}));

    made = request();
    IDSet members(100);
    members.insert(20);
    members.insert(40);
    // No record has id 77. A member without a row must be passed over.
    members.insert(77);
    made.collectionMembers = members;
    EXPECT_EQ(run(library, made).rows, (Rows{1, 3}));
    // Rows 1 and 2 are loops and rows 1 and 3 are members, so only row 1 passes both filters.
    made.descriptor.setKind(DescriptorFilter::Kind::loop);
    EXPECT_EQ(run(library, made).rows, (Rows{1}));
}

TEST(LibraryFilter, ShuffleAndStoredOrder) {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 40; ++id) records.push_back(browsingRecord(id * 7));
    const BrowsingSnapshot library(std::move(records));
    auto made = request();
    // Zero is a seed like any other and does not turn shuffling off.
    made.shuffleSeed = 0;
    const auto shuffled = run(library, made).rows;
    ASSERT_EQ(shuffled.size(), 40u);
    for (std::size_t i = 1; i < shuffled.size(); ++i) {
        // Shuffled rows are ordered by ascending key of id and seed. This makes the order
        // repeatable, as the next check confirms, and different for seed 1.
        EXPECT_LT(SeededShuffle::key(library.columns.id(shuffled[i - 1]), 0), SeededShuffle::key(library.columns.id(shuffled[i]), 0));
    }
    EXPECT_EQ(run(library, made).rows, shuffled);
    made.shuffleSeed = 1;
    EXPECT_NE(run(library, made).rows, shuffled);

    // The stored order is kept, minus the rows filtered out.
    Rows order(40);
    // Fills the stored order with rows 39 down to 0. Ids 7, 14 and 280 are rows 0, 1 and 39, so
    // the result must read 39, 1, 0.
    std::iota(order.rbegin(), order.rend(), 0);
    made = request();
    IDSet members(1000);
    for (std::int64_t id : {7, 14, 280}) members.insert(id);
    made.collectionMembers = members;
    EXPECT_EQ(run(library, made, true, &order).rows, (Rows{39, 1, 0}));
}

TEST(LibraryFilter, SmartCounts) {
    const auto empty = LibraryFilter::smartCounts({}, smallLibrary().columns, 0);
    // Every list has an entry even when its count is 0, so a caller can look up a list that has no
    // rows. The hidden list is the one left out.
    EXPECT_EQ(empty.size(), 7u);
    EXPECT_FALSE(empty.contains(SmartFilter::hidden));
    for (const auto& [smart, count] : empty) EXPECT_EQ(count, 0) << toString(smart);

    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 4; ++id) records.push_back(browsingRecord(id));
    records[0].useCount = 1;
    records[0].lastUsed = 5;
    records[1].playCount = 1;
    records[1].lastPlayed = 10;
    records[2].favorite = true;
    const BrowsingSnapshot library(std::move(records));
    // Only the rows given are counted: row 3 exists but isn't asked for, and 99 and -1 lie outside
    // the library and are skipped. This is why all is 3 and neverUsed is 2 (rows 1 and 2).
    const auto counts = LibraryFilter::smartCounts({0, 1, 2, 99, -1}, library.columns, 100'000'000);
    const std::map<SmartFilter, std::int64_t> expected{
        {SmartFilter::all, 3},         {SmartFilter::mostUsed, 1},          {SmartFilter::neverUsed, 2},
        {SmartFilter::recentlyGrabbed, 1}, {SmartFilter::neverPlayed, 2}, {SmartFilter::notPlayedRecently, 1},
        {SmartFilter::favorites, 1},
    };
    EXPECT_EQ(counts, expected);
}

TEST(LibraryFilter, LibraryRowsLeaveDriveRowsOut) {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 70; ++id) records.push_back(browsingRecord(id));
    const BrowsingSnapshot library(std::move(records), 66);
    const BitSet rows = LibraryFilter::libraryRows(library.columns);
    // The set covers all 70 rows, with the drive rows present but cleared, so it has the same
    // length as other row sets over these columns. Row 66 is the first one outside the library.
    EXPECT_EQ(rows.count, 70);
    EXPECT_EQ(rows.populationCount(), 66);
    EXPECT_FALSE(rows[66]);
}

TEST(SeededShuffle, KeyIsSplitMix64OfTheSeededID) {
    // With id 0, the seeds 1, 2 and 3 give the first three outputs of a SplitMix64 generator
    // started at 0. Fixed values matter because any change to the mixing would reorder every
    // shuffle made with a known seed.
    EXPECT_EQ(SeededShuffle::key(0, 1), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(SeededShuffle::key(0, 2), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(SeededShuffle::key(0, 3), 0x06C45D188009454Full);
    EXPECT_EQ(SeededShuffle::key(-1, 0), 0xB4D055FCF2CBBD7Bull);

    // Equal ids keep their input order; the order depends on ids alone.
    const std::vector<std::pair<std::int64_t, char>> items{{5, 'a'}, {9, 'b'}, {5, 'c'}, {1, 'd'}};
    const auto sorted = SeededShuffle::order(items, 42, [](const auto& item) { return item.first; });
    std::vector<char> fives;
    for (const auto& item : sorted) {
        if (item.first == 5) fives.push_back(item.second);
    }
    EXPECT_EQ(fives, (std::vector<char>{'a', 'c'}));
    // Removing the items with id 5 must not change how 9 and 1 stand to each other. A shuffle that
    // drew its numbers by position could not promise this.
    std::vector<std::pair<std::int64_t, char>> fewer{items[1], items[3]};
    const auto sortedFewer = SeededShuffle::order(fewer, 42, [](const auto& item) { return item.first; });
    std::vector<std::pair<std::int64_t, char>> expected;
    std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(expected), [](const auto& item) { return item.first != 5; });
    EXPECT_EQ(sortedFewer, expected);
}

TEST(PlaceFilter, NarrowsToLocatedOrPinnedRows) {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 5; ++id) records.push_back(browsingRecord(id * 10));
    const SampleTable table(std::move(records));
    // Id 999 is not in the table and sets no bit. Ids 20 and 40 are rows 1 and 3.
    const BitSet located = PlaceFilter::locatedRows({20, 40, 999}, table);
    EXPECT_EQ(located.count, 5);
    EXPECT_EQ(located.populationCount(), 2);
    // The rows keep the order in which they were given. Row 0 is not located, and 7 and -1 are
    // outside the table, so they drop out without an error.
    EXPECT_EQ(PlaceFilter::narrow({3, 0, 1, 7, -1}, table, located, std::nullopt), (Rows{3, 1}));
    // A pin takes the place of the located set instead of narrowing it further: row 0 has the
    // pinned id 10 and is kept although it isn't located.
    EXPECT_EQ(PlaceFilter::narrow({3, 0, 1}, table, located, std::vector<std::int64_t>{10}), (Rows{0}));
    // A located set smaller than the rows drops those beyond it.
    EXPECT_EQ(PlaceFilter::narrow({1, 3, 4}, table, BitSet(2, true), std::nullopt), (Rows{1}));

    // Pins are compared as sets, so neither the order nor a repeated id makes them different.
    EXPECT_TRUE(PlaceFilter::samePin({1, 2, 2}, {2, 1}));
    EXPECT_FALSE(PlaceFilter::samePin({1, 2}, {1, 3}));

    DescriptorFilter filter;
    filter.setBPM(90, 120);
    filter.setTonic("C");
    filter.setLength(1, 10);
    // The scope sets the kind to field recordings and clears tempo and tonic, while the length
    // limits carry over unchanged.
    const auto scoped = PlaceFilter::fieldRecordingScope(filter);
    EXPECT_TRUE(scoped.isKind(DescriptorFilter::Kind::fieldRecording));
    EXPECT_FALSE(scoped.currentBPMMin() || scoped.currentTonic());
    EXPECT_EQ(scoped.currentLengthMax(), 10);
}
