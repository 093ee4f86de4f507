/*
 * Checks how library rows are ordered, from comparing two texts up to whole sorted row lists.
 * Small snapshots of records go through one sort helper, and expected values are zero-based row
 * numbers in display order. Ties fall back to the lower row in both directions. Lower-level cases
 * call the key sort directly with hand-made keys, and a larger random case compares it with a
 * serial stable sort.
 */
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryOrder.hpp"

using namespace velk;
using velk::test::browsingRecord;
using velk::test::BrowsingSnapshot;
using Rows = std::vector<std::int32_t>;
using Column = LibrarySortChoice::Column;

namespace {

// Record i gets id i + 1, so row 0 holds id 1. Expected lists name rows, not ids.
BrowsingSnapshot named(const std::vector<std::string>& names) {
    std::vector<SampleRecord> records;
    for (std::size_t i = 0; i < names.size(); ++i) records.push_back(browsingRecord(static_cast<std::int64_t>(i + 1), names[i]));
    return BrowsingSnapshot(std::move(records));
}

Rows sorted(const BrowsingSnapshot& snapshot, Column column, bool ascending = true) {
    return LibraryOrder::make(snapshot.table, snapshot.columns, LibrarySortChoice{column, ascending});
}

}  // namespace

// Runs of digits compare by value, so 2 comes before 10. After equal numbers the comparison goes
// on: x9 and x09b agree up to the 9, then the shorter text is first. Bytes count as unsigned,
// which puts 0xC3 after f.
TEST(LibraryOrder, NaturalComparison) {
    struct Case {
        std::string_view a, b;
        int expected;
    };
    const Case cases[] = {
        {"kick 1", "kick 2", -1}, {"kick 2", "kick 10", -1}, {"take 007", "take 7", 0}, {"0", "00", 0},
        {"a", "ab", -1},          {"ab", "a", 1},            {"", "", 0},                {"", "a", -1},
        {"x9", "x09b", -1},       {"x10", "x9z", 1},         {"b", "a1", 1},             {"a1", "a", 1},
        {"1a", "1b", -1},         {"\xc3\xa9", "f", 1},      {"099", "100", -1},         {"a0b", "a00c", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LibraryOrder::compareNatural(c.a, c.b), c.expected) << c.a << " | " << c.b;
        // The swapped call must give the exact negation, as a sort needs a consistent order.
        EXPECT_EQ(LibraryOrder::compareNatural(c.b, c.a), -c.expected) << c.b << " | " << c.a;
    }
}

// Rows compared through the stored texts (first bytes, then the whole text)
// agree with the plain comparison of the folded texts.
TEST(LibraryOrder, StoredTextsCompareAsTheirFoldedBytes) {
    // Several texts share the eight bytes abcdefgh, so the bytes after them must decide. abc1 and
    // abc01 differ in bytes yet compare equal, so a byte difference alone settles nothing.
    const std::vector<std::string> texts{"", "a", "abcdefgh", "abcdefgh1", "abcdefgh2", "abcdefgh10", "abcdefgi",
                                         "abc1", "abc01", "abc1x", "abcdefg", "Zebra long name", "zebra long", "über",
                                         "ub", "1", "01", "9 lives", "10 lives", "take 007", "take 7", "\xe2\x82\xac"};
    // The constructor gets unfolded texts while the expected value folds both sides itself, so
    // Text has to do its own folding.
    const LibraryOrder::Text text(texts);
    for (std::size_t a = 0; a < texts.size(); ++a) {
        for (std::size_t b = 0; b < texts.size(); ++b) {
            const int expected = LibraryOrder::compareNatural(LibraryColumns::fold(texts[a]), LibraryColumns::fold(texts[b]));
            EXPECT_EQ(text.compare(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)), expected)
                << texts[a] << " | " << texts[b];
        }
    }
}

TEST(LibraryOrder, NamesFoldCaseAndMarksAndTiesKeepRowOrder) {
    const auto library = named({"kick 2", "Kick 10", "kick 1", "take 007", "Élan", "take 7", "elan"});
    EXPECT_EQ(sorted(library, Column::name), (Rows{4, 6, 2, 0, 1, 3, 5}));
    // Equal texts keep the lower row first in descending order too.
    EXPECT_EQ(sorted(library, Column::name, false), (Rows{3, 5, 1, 0, 2, 4, 6}));
}

TEST(LibraryOrder, MissingValuesSortFirstAscendingAndLastDescending) {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 5; ++id) records.push_back(browsingRecord(id));
    records[0].bpm = 120;
    // Row 2 sorts by its manual 90; with 200 it would land after rows 0 and 3.
    records[2].bpmManual = 90;
    records[2].bpm = 200;
    records[3].bpm = 120;
    records[1].loudnessDB = -250;  // quieter than the stand-in for no level
    records[3].loudnessDB = -6;
    records[0].keyName = "C major";
    const BrowsingSnapshot library(std::move(records));
    EXPECT_EQ(sorted(library, Column::bpm), (Rows{1, 4, 2, 0, 3}));
    EXPECT_EQ(sorted(library, Column::bpm, false), (Rows{0, 3, 2, 1, 4}));
    // Row 1 sorts ahead of the rows without a level, so a missing level acts as a number between
    // -250 and -6, not as a separate lowest rank.
    EXPECT_EQ(sorted(library, Column::level), (Rows{1, 0, 2, 4, 3}));
    EXPECT_EQ(sorted(library, Column::key), (Rows{1, 2, 3, 4, 0}));
    EXPECT_EQ(sorted(library, Column::key, false), (Rows{0, 1, 2, 3, 4}));
}

TEST(LibraryOrder, TextColumns) {
    std::vector<SampleRecord> records;
    for (std::int64_t id = 1; id <= 4; ++id) records.push_back(browsingRecord(id));
    // Each of the three category fields can supply the sort value: manual in row 0, plain in row
    // 1, resolved in row 3.
    records[0].categoryManual = "Not in the vocabulary";
    records[1].category = "Kick";
    records[3].resolvedCategory = "Field recording";
    // Tags compare in stored order. If they were sorted first, row 0 would read a, b and land
    // between rows 1 and 2 instead of last.
    records[0].tags = {"b", "a"};
    records[1].tags = {"a"};
    records[2].tags = {"a", "c"};
    records[0].ext = "flac";
    records[1].ext = "WAV";
    records[2].ext = "aiff";
    records[3].ext = "mp3";
    const BrowsingSnapshot library(std::move(records));
    // No category, then the vocabulary in display order, then names outside it.
    EXPECT_EQ(sorted(library, Column::category), (Rows{2, 3, 1, 0}));
    EXPECT_EQ(sorted(library, Column::tags), (Rows{3, 1, 2, 0}));
    // Case is folded here too: by raw bytes the capital W would come before aiff.
    EXPECT_EQ(sorted(library, Column::format), (Rows{2, 0, 3, 1}));
}

TEST(LibraryOrder, FilesDirectlyInARootSortUnderItsName) {
    std::vector<SampleRecord> records{browsingRecord(1, "a", "Zebra/a.wav"), browsingRecord(2, "b", "b.wav"),
                                      browsingRecord(3, "c", "Alpha/c.wav"), browsingRecord(4, "d", "Mid Extra/d.wav"),
                                      browsingRecord(5, "e", "e.wav"), browsingRecord(6, "f", "Lib2/f.wav")};
    // This root path ends in a slash and the one for row 4 doesn't; the last path component is the
    // name in both cases.
    for (auto& record : records) record.rootPath = "/Volumes/Samples/Mid/";
    records[4].rootID = 2;
    records[4].rootPath = "/home/me/Lib1";
    const BrowsingSnapshot library(std::move(records));
    // alpha, lib1 (root of e), lib2, mid (root of b), mid extra, zebra
    EXPECT_EQ(sorted(library, Column::folder), (Rows{2, 4, 5, 1, 3, 0}));
}

TEST(LibraryOrder, SeveralKeysAndEdgeRanges) {
    // The flags mean descending, one per key. With both false, rows 1 and 3 hold 0 and tie on x,
    // so row order settles them; among the 1s, row 2 has a and goes before rows 0 and 4 with b.
    const std::vector<LibraryOrder::Key> keys{LibraryOrder::numberKey({1, 0, 1, 0, 1}),
                                              LibraryOrder::textKey({"b", "x", "a", "x", "b"})};
    EXPECT_EQ(LibraryOrder::make(0, 5, keys, {false, false}), (Rows{1, 3, 2, 0, 4}));
    EXPECT_EQ(LibraryOrder::make(0, 5, keys, {true, false}), (Rows{2, 0, 4, 1, 3}));
    // The range is half open and keys are read by absolute row: rows 1 to 3 hold 0, 1, 0. Counting
    // from the range start would read 1, 0, 1 and put row 2 first.
    EXPECT_EQ(LibraryOrder::make(1, 4, keys, {false, true}), (Rows{1, 3, 2}));
    EXPECT_EQ(LibraryOrder::make(2, 5, {}, {}), (Rows{2, 3, 4}));
    EXPECT_EQ(LibraryOrder::make(3, 3, keys, {false, false}), Rows{});
    EXPECT_EQ(LibraryOrder::make(4, 5, keys, {false, false}), Rows{4});

    // Rows 9 and -1 lie outside the five-row set and are dropped even when all its bits are set.
    // Kept rows follow this order, not the set's.
    const Rows order{4, 2, 0, 3, 1, 9, -1};
    EXPECT_EQ(LibraryOrder::keep(BitSet(5, false), order), Rows{});
    EXPECT_EQ(LibraryOrder::keep(BitSet(5, true), order), (Rows{4, 2, 0, 3, 1}));
    EXPECT_EQ(LibraryOrder::keep(BitSet::withRows(5, {0, 1}), order), (Rows{0, 1}));
}

// Chunked sorts on any number of workers equal one serial stable sort.
TEST(LibraryOrder, ParallelSortEqualsSerialSort) {
    std::mt19937 random(35);
    for (const std::int32_t count : {16'384, 100'000}) {
        std::vector<std::string> names(static_cast<std::size_t>(count));
        std::vector<double> numbers(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Few distinct values, so ties (and the row rule) decide a lot.
            names[i] = std::string(1, static_cast<char>('a' + random() % 3)) + std::to_string(random() % 50);
            // 20 values over 100,000 rows means about 5,000 rows per value.
            numbers[i] = static_cast<double>(random() % 20);
        }
        const LibraryOrder::Key text = LibraryOrder::textKey(names);
        const LibraryOrder::Key number = LibraryOrder::numberKey(numbers);
        // The serial text order uses the key's own comparison, so this half checks the sorting and
        // not the comparison.
        const auto& folded = std::get<LibraryOrder::Text>(text);
        for (const bool down : {false, true}) {
            Rows serial(names.size());
            std::iota(serial.begin(), serial.end(), 0);
            // Descending swaps the comparison instead of reversing the ascending result, which
            // would also flip equal rows.
            std::stable_sort(serial.begin(), serial.end(), [&](std::int32_t a, std::int32_t b) {
                const int c = folded.compare(a, b);
                return down ? c > 0 : c < 0;
            });
            Rows serialNumbers(names.size());
            std::iota(serialNumbers.begin(), serialNumbers.end(), 0);
            std::stable_sort(serialNumbers.begin(), serialNumbers.end(), [&](std::int32_t a, std::int32_t b) {
                return down ? numbers[static_cast<std::size_t>(a)] > numbers[static_cast<std::size_t>(b)]
                            : numbers[static_cast<std::size_t>(a)] < numbers[static_cast<std::size_t>(b)];
            });
            for (const int workers : {2, 8}) {
                // The arena caps concurrency at the worker count, and execute returns only after
                // the lambda has finished, so it can capture by reference.
                tbb::task_arena arena(workers);
                arena.execute([&] {
                    EXPECT_EQ(LibraryOrder::make(0, count, {text}, {down}, workers), serial) << count << " " << workers;
                    EXPECT_EQ(LibraryOrder::make(0, count, {number}, {down}, workers), serialNumbers)
                        << count << " " << workers;
                });
            }
        }
    }
}
