/*
 * Counts tags, categories, moods and hidden sounds in two ways, from the columns and from the
 * records, and requires both to agree. Two helpers run both forms and return the columnar result,
 * one for a given list of rows and one for the whole library, so each test that uses them also
 * checks the agreement. Small libraries pin the merging, ordering and replacement rules; random
 * ones with edits then compare the two forms on inputs nobody listed by hand. The remaining tests
 * cover adding chosen names to finished counts and keeping counts per revision.
 */
#include <gtest/gtest.h>

#include <random>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryCounts.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"

using namespace velk;
using velk::test::browsingRecord;
using velk::test::BrowsingSnapshot;
using Counts = std::vector<LibraryCount>;

namespace {

// Both forms over the same rows; they must agree.
LibraryCounts countsOver(const BrowsingSnapshot& snapshot, const std::vector<std::int32_t>& rows, std::int64_t hidden) {
    // The hidden number is passed through, not counted from the rows. Only the library-wide form
    // below counts hidden rows itself.
    const auto columnar = LibraryCounts::build(snapshot.table, snapshot.columns, rows, hidden);
    // A mismatch is recorded without stopping the test, and the caller still gets the columnar
    // counts to check further.
    EXPECT_EQ(columnar, LibraryCounts::build(snapshot.table, rows, hidden));
    return columnar;
}

LibraryCounts libraryWide(const BrowsingSnapshot& snapshot) {
    const auto columnar = LibraryCounts::build(snapshot.table, snapshot.columns);
    EXPECT_EQ(columnar, LibraryCounts::build(snapshot.table, snapshot.columns.libraryCount()));
    return columnar;
}

}  // namespace

TEST(LibraryCounts, EmptyRowsGiveEmptyListsAndTheGivenHiddenCount) {
    const BrowsingSnapshot snapshot({browsingRecord(1)});
    EXPECT_EQ(countsOver(snapshot, {}, 5), (LibraryCounts{{}, {}, {}, 5}));
    EXPECT_EQ(BrowsingSnapshot({}).columns.count(), 0);
    EXPECT_EQ(libraryWide(BrowsingSnapshot({})), LibraryCounts{});
}

TEST(LibraryCounts, TagsMergeIgnoringCaseWrittenAsFirstSeen) {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 6; ++id) records.push_back(browsingRecord(id));
    // More rows than tag names, and rows with three, none, one and two tags.
    records[0].tags = {"Kick", "dusty", "Zap"};
    records[2].tags = {"kick"};
    records[3].tags = {"KICK", "Dusty"};
    records[5].tags = {"zap"};
    const BrowsingSnapshot snapshot(std::move(records));
    // Tags are ordered ignoring case, so "dusty" stands before "Kick"; a plain byte comparison
    // would put the capital first. Kick counts rows 0, 2 and 3 and is spelled as in row 0.
    const Counts expected{{"dusty", 2}, {"Kick", 3}, {"Zap", 2}};
    EXPECT_EQ(libraryWide(snapshot).tagCounts, expected);
    // Row order decides the written form.
    EXPECT_EQ(countsOver(snapshot, {3, 2, 0}, 0).tagCounts, (Counts{{"Dusty", 2}, {"KICK", 3}, {"Zap", 1}}));
    EXPECT_EQ(countsOver(snapshot, {1, 4}, 0).tagCounts, Counts{});
}

TEST(LibraryCounts, CategoriesAndMoods) {
    const auto& order = SoundCategories::displayOrder();
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 5; ++id) records.push_back(browsingRecord(id));
    records[0].categoryManual = "Kick";
    records[0].setSounds({"Kick", "Snare"});   // its category again: once
    records[1].category = "Kick";
    records[1].resolvedCategory = "Snare";     // the resolved name wins over the classifier's
    records[2].category = "Not a category";    // counted by name, never listed
    records[2].setSounds({"Also not one", "Kick"});
    records[3].setMoodsAuto({"Dark", "Happy"});
    // Manual moods replace the automatic ones entirely, so Dark and Happy are not counted for this
    // row. The single Dark below comes from the last record.
    records[3].setMoodsManual(std::vector<std::string>{"Epic"});
    records[4].setMoodsAuto({"Dark", "Unknown mood"});
    records[4].hidden = true;  // still counted
    const BrowsingSnapshot snapshot(std::move(records));
    const auto counts = libraryWide(snapshot);
    // Kick counts rows 0 and 2, Snare rows 0 and 1. A row counts once for its category and once
    // for each further sound, and unknown names never reach the list.
    EXPECT_EQ(counts.categoryCounts, (Counts{{"Kick", 2}, {"Snare", 2}}));
    // Epic before Dark shows that moods follow the vocabulary's order, not the alphabet.
    EXPECT_EQ(counts.moodCounts, (Counts{{"Epic", 1}, {"Dark", 1}}));
    EXPECT_EQ(counts.hiddenCount, 1);
    // The expected category list above relies on Kick preceding Snare in the display order. If
    // that order changes, this check points to the cause.
    ASSERT_LT(std::find(order.begin(), order.end(), "Kick"), std::find(order.begin(), order.end(), "Snare"));
}

TEST(LibraryCounts, LibraryWideCountsLeaveDriveRowsOut) {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 4; ++id) {
        records.push_back(browsingRecord(id));
        records.back().tags = {"t"};
        records.back().hidden = id != 2;
        records.back().category = "Kick";
    }
    // Only the first three rows belong to the library. The fourth is hidden, tagged and
    // categorized as well, so including it would raise each count: hidden rows 1 and 3 give 2, not
    // 3.
    const BrowsingSnapshot snapshot(std::move(records), 3);
    const auto counts = libraryWide(snapshot);
    EXPECT_EQ(counts.hiddenCount, 2);
    EXPECT_EQ(counts.tagCounts, (Counts{{"t", 3}}));
    EXPECT_EQ(counts.categoryCounts, (Counts{{"Kick", 3}}));
}

TEST(LibraryCounts, KeepingChosenNames) {
    const LibraryCounts counts{{{"Kick", 3}, {"snare", 1}},
                               {{"Kick", 3}},
                               {{"Dark", 2}},
                               4};
    // Chosen names that are missing from a list are added with a count of 0, in the list's own
    // order, so a selection without results stays visible. Tag spelling is compared exactly, so
    // "kick" gets its own entry beside "Kick"; a mood outside the vocabulary is dropped.
    const auto kept = counts.keeping("Snare", {"Epic", "Dark", "Not a mood"}, "kick");
    EXPECT_EQ(kept.tagCounts, (Counts{{"Kick", 3}, {"kick", 0}, {"snare", 1}}));
    EXPECT_EQ(kept.categoryCounts, (Counts{{"Kick", 3}, {"Snare", 0}}));
    EXPECT_EQ(kept.moodCounts, (Counts{{"Epic", 0}, {"Dark", 2}}));
    EXPECT_EQ(kept.hiddenCount, 4);
    // Nothing changes here: the category is unknown and "Kick" is already listed in that spelling.
    EXPECT_EQ(counts.keeping("Not a category", {}, "Kick"), counts);
    EXPECT_EQ(counts.keeping(std::nullopt, {}, "Abc").tagCounts, (Counts{{"Abc", 0}, {"Kick", 3}, {"snare", 1}}));

    EXPECT_TRUE(counts.hasTag("KICK"));
    EXPECT_TRUE(counts.hasTag("Snare"));
    // Case is ignored, but the whole name must match; a beginning is not enough.
    EXPECT_FALSE(counts.hasTag("Kic"));
    EXPECT_EQ(counts.numberOfTags(), 2);
}

TEST(LibraryCountsMemo, BuildsOncePerRevision) {
    LibraryCountsMemo memo;
    int builds = 0;
    // Stores the number of the build in hiddenCount, so each result tells which build it came
    // from.
    const auto build = [&] {
        ++builds;
        return LibraryCounts{{}, {}, {}, builds};
    };
    EXPECT_EQ(memo.counts(std::numeric_limits<std::int64_t>::min() + 1, build).hiddenCount, 1);
    EXPECT_EQ(memo.counts(std::numeric_limits<std::int64_t>::min() + 1, build).hiddenCount, 1);
    EXPECT_EQ(builds, 1);
    // Accepted counts are kept for revision 7 as if they had been built for it, so the next
    // request for 7 returns 40 without a build.
    memo.accept(LibraryCounts{{}, {}, {}, 40}, 7);
    EXPECT_EQ(memo.counts(7, build).hiddenCount, 40);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(memo.counts(8, build).hiddenCount, 2);

    // The first use always builds, whatever revision it asks for.
    LibraryCountsMemo fresh;
    EXPECT_EQ(fresh.counts(0, build).hiddenCount, 3);
}

// Random libraries with in-memory edits: the columnar counts (tag ids per row,
// edit overlay, bits and extra names) equal the record-by-record counts.
TEST(LibraryCounts, ColumnarAndRecordFormsAgree) {
    const std::vector<std::string> tags{"Kick", "kick", "KICK", "Dusty", "dusty", "Über", "über", "Lo-fi", "zap"};
    const std::vector<std::string> categories{"Kick", "Snare", "Field recording", "Pad", "Odd one", "Other odd"};
    const std::vector<std::string> moods{"Dark", "Happy", "Epic", "Weird mood"};
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        const auto pick = [&](const auto& list) { return list[random() % list.size()]; };
        // Draws from 0 to most names, with repeats allowed, so a record may carry the same tag,
        // sound or mood twice.
        const auto someOf = [&](const auto& list, unsigned most) {
            std::vector<std::string> chosen;
            for (unsigned n = random() % (most + 1); n > 0; --n) chosen.push_back(pick(list));
            return chosen;
        };
        const auto randomize = [&](SampleRecord& record) {
            record.tags = someOf(tags, 4);
            // The same function edits records that already have values. Without the resets an edit
            // could never remove a category, only replace it.
            record.category.reset();
            record.categoryManual.reset();
            if (random() % 3 != 0) record.category = pick(categories);
            if (random() % 4 == 0) record.categoryManual = pick(categories);
            record.setSounds(someOf(categories, 3));
            record.setMoodsAuto(someOf(moods, 2));
            if (random() % 4 == 0) record.setMoodsManual(someOf(moods, 2));
            record.hidden = random() % 5 == 0;
        };
        std::vector<SampleRecord> records;
        for (std::int64_t id = 1; id <= 300; ++id) {
            records.push_back(browsingRecord(id));
            randomize(records.back());
        }
        // The last 50 of the 300 rows lie outside the library. Edits reach them too, and the
        // library-wide counts must still leave them out.
        BrowsingSnapshot snapshot(std::move(records), 250);
        for (int edit = 0; edit < 60; ++edit) {
            snapshot.edit(static_cast<std::int64_t>(random() % 300 + 1), randomize);
        }
        // Makes sure the seed really produced tag edits; without them the comparison would not
        // touch the edited-tag path.
        EXPECT_TRUE(snapshot.columns.hasTagEdits());
        libraryWide(snapshot);
        std::vector<std::int32_t> rows;
        // Values run from -10 to 309 and can repeat, so the list contains rows before the first
        // and after the last. Both forms must treat such rows and duplicates alike.
        for (int n = 0; n < 200; ++n) rows.push_back(static_cast<std::int32_t>(random() % 320) - 10);
        countsOver(snapshot, rows, 9);
    }
}
