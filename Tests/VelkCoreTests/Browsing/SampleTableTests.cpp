/*
 * Covers a table of sample records addressed both by row and by id, along with small helpers
 * around it. Row order is the order given at construction, and a write may not change the id held
 * in a row. Copies share storage in chunks until one is written, which the tests observe by
 * comparing record addresses. Other cases match dropped files to samples, tell whether a sample
 * can be found, and format count lines.
 */
#include <gtest/gtest.h>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"

using namespace velk;
using velk::test::browsingRecord;

namespace {

std::vector<std::int64_t> idsOf(const std::vector<SampleRecord>& records) {
    std::vector<std::int64_t> ids;
    for (const auto& record : records) ids.push_back(record.id);
    return ids;
}

}  // namespace

TEST(SampleTable, LookupsByRowAndID) {
    const SampleTable empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.maxID(), 0);
    EXPECT_EQ(empty.recordAt(0), nullptr);
    EXPECT_EQ(empty[0], nullptr);

    // Ids are not in sorted order, so the two lookups differ: table[5] finds id 5 in row 0, and
    // recordAt(2) finds id 9.
    const SampleTable table({browsingRecord(5), browsingRecord(3), browsingRecord(9)});
    EXPECT_EQ(table.maxID(), 9);
    EXPECT_EQ(table.rowForID(3), 1);
    EXPECT_EQ(table.rowForID(4), std::nullopt);
    EXPECT_EQ(table.recordAt(-1), nullptr);
    EXPECT_EQ(table.recordAt(table.count()), nullptr);
    EXPECT_EQ(table.recordAt(2)->id, 9);
    ASSERT_NE(table[5], nullptr);
    EXPECT_EQ(table[5]->id, 5);
    EXPECT_EQ(table.withRecords([](const SampleTable::Records& records) { return records.size(); }), 3);
}

TEST(SampleTable, WritesKeepEveryIDAtItsRow) {
    SampleTable table({browsingRecord(5, "a"), browsingRecord(3, "b"), browsingRecord(9, "c")});
    // The dereference copies the record, so the rename reaches the table only through set.
    auto edited = *table[3];
    edited.name = "renamed";
    EXPECT_TRUE(table.set(3, edited));
    EXPECT_EQ(table[3]->name, "renamed");

    // Unknown id, no record, and a record carrying another id all change nothing.
    const SampleTable before = table;
    EXPECT_FALSE(table.set(4, browsingRecord(4)));
    EXPECT_FALSE(table.set(3, std::nullopt));
    EXPECT_FALSE(table.set(3, browsingRecord(9, "intruder")));
    // The callback changes the id, so modify must report false and leave the row as it was;
    // otherwise looking up 5 would lead to a record with id 77.
    EXPECT_FALSE(table.modify(5, [](SampleRecord& record) { record.id = 77; }));
    for (std::int64_t row = 0; row < table.count(); ++row) EXPECT_EQ(*table.recordAt(row), *before.recordAt(row));
    EXPECT_EQ(table.rowForID(9), 2);
    EXPECT_EQ(table[77], nullptr);

    EXPECT_TRUE(table.modify(9, [](SampleRecord& record) { record.favorite = true; }));
    EXPECT_TRUE(table[9]->favorite);
}

TEST(SampleTable, CopiesShareChunksUntilWritten) {
    std::vector<SampleRecord> records;
    // Three full chunks, with id n in row n - 1.
    for (std::int64_t id = 1; id <= 3 * SampleTable::chunkSize; ++id) records.push_back(browsingRecord(id));
    const SampleTable original(records);
    SampleTable copy = original;
    EXPECT_EQ(copy.recordAt(0), original.recordAt(0));

    auto edited = *copy[1];
    edited.name = "changed";
    // Writing id 1 touches row 0, but row 1 gets a new address too because the chunk is copied
    // whole. Row chunkSize is the first of the next chunk and stays shared.
    ASSERT_TRUE(copy.set(1, edited));
    EXPECT_EQ(original[1]->name, "s");
    EXPECT_EQ(copy[1]->name, "changed");
    // Only the written chunk was copied.
    EXPECT_NE(copy.recordAt(1), original.recordAt(1));
    EXPECT_EQ(copy.recordAt(SampleTable::chunkSize), original.recordAt(SampleTable::chunkSize));
    // A second write into an unshared chunk stays in place.
    const SampleRecord* before = copy.recordAt(2);
    // Id 3 is row 2, in the chunk the first write already copied.
    ASSERT_TRUE(copy.modify(3, [](SampleRecord& record) { record.hidden = true; }));
    EXPECT_EQ(copy.recordAt(2), before);
}

TEST(SampleTable, RowListReadsTheTableRows) {
    const SampleTable table({browsingRecord(5), browsingRecord(3), browsingRecord(9)});
    // The list holds table rows in display order: position 0 reads row 2, and row 1 is absent.
    const SampleRowList list({2, 0}, table);
    EXPECT_EQ(list.endIndex(), 2);
    EXPECT_EQ(list[0].id, 9);
    EXPECT_EQ(list[1].id, 5);
    EXPECT_EQ(list.rowAt(0), 2);
}

TEST(SampleTable, DropMatching) {
    // Rows: 4 and 7 in Drums, 8 shares 4's path (a later row), 12 and 13 are
    // two samples named like an outside file.
    const SampleTable table({browsingRecord(4, "Kick", "Drums/Kick.wav"), browsingRecord(7, "Snare", "Drums/Snare.wav"),
                             browsingRecord(8, "Kick", "Drums/Kick.wav"), browsingRecord(12, "Hat", "A/Hat.wav"),
                             browsingRecord(13, "Hat", "B/Hat.wav")});
    // With files, results follow file order, not row order. A path outside the library is matched
    // by file name among the dragged ids, and the later one wins: 13 over 12. Without files only
    // the last dragged id is tried, so 4, 70 gives nothing and does not step back to 4.
    struct Case {
        const char* what;
        std::vector<std::filesystem::path> files;
        std::vector<std::int64_t> dragged;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"no files, nothing dragged", {}, {}, {}},
        {"no files: the last dragged alone", {}, {4, 7}, {7}},
        {"no files: an absent last id gives nothing", {}, {4, 70}, {}},
        {"a library file", {"/lib/Drums/Snare.wav"}, {}, {7}},
        {"two paths of one file count once", {"/lib/Drums/Snare.wav", "/lib/Drums/./Snare.wav"}, {}, {7}},
        {"dot segments resolve", {"/lib/Other/../Drums/Snare.wav"}, {}, {7}},
        {"a trailing slash matches", {"/lib/Drums/Snare.wav/"}, {}, {7}},
        {"the lower row wins a shared path", {"/lib/Drums/Kick.wav"}, {}, {4}},
        {"order of the files", {"/lib/Drums/Snare.wav", "/lib/Drums/Kick.wav"}, {}, {7, 4}},
        {"an outside file takes the later dragged namesake", {"/tmp/out/Hat.wav"}, {12, 13}, {13}},
        {"an outside file without a dragged namesake", {"/tmp/out/Hat.wav"}, {7}, {}},
        {"dragged ids not in the table are skipped", {"/tmp/out/Hat.wav"}, {12, 99}, {12}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(table.samplesAtDroppedFiles(c.files, c.dragged)), c.expected) << c.what;
    }
}

TEST(SampleAvailability, MissingOrOnAnAbsentRoot) {
    auto record = browsingRecord(1);
    EXPECT_FALSE(SampleAvailability::isNotFound(record, {}));
    // Either reason is enough: the status is still unchanged here, and the absent root alone
    // decides.
    EXPECT_TRUE(SampleAvailability::isNotFound(record, {1}));
    record.status = SampleStatus::missing;
    EXPECT_TRUE(SampleAvailability::isNotFound(record, {}));
}

TEST(SampleCount, Lines) {
    // Equal numbers collapse into one; otherwise both appear. The noun follows the total, so 1 of
    // 2 takes samples and 2,000 of 1 takes sample. Zero is plural, and the locale decides the
    // digit grouping.
    const std::tuple<std::int64_t, std::int64_t, const char*> cases[] = {
        {5, 5, "5 samples"}, {1, 1, "1 sample"}, {0, 0, "0 samples"}, {3, 1234, "3 of 1,234 samples"},
        {1234, 1234, "1,234 samples"}, {1, 2, "1 of 2 samples"}, {2000, 1, "2,000 of 1 sample"},
    };
    for (const auto& [shown, total, line] : cases) EXPECT_EQ(SampleCount::summary(shown, total, "en_US"), line);
}
