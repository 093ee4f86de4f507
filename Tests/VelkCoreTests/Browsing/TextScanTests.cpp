/*
 * Holds the text search and text building of LibraryColumns against plain reference versions.
 * Seeded random records are folded field by field and searched one at a time, and the rows found
 * must equal those from rowsWithText. Another test plants matches at the edges of the ranges that
 * workers would scan. The last one rebuilds the joined text and the row starts in a simple loop
 * and expects identical results for several row counts.
 */
#include <gtest/gtest.h>

#include <random>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"

using namespace velk;
using velk::test::browsingRecord;

namespace {

// Few letters, so needles hit often and at every offset; some fold to
// several bytes or to plain letters.
const std::vector<std::string> pieces{"a", "b", "B", "é", "É", "ß", " ", "_", "1", "ж"};

// Joins whole pieces, so a multi-byte letter is never cut here. The result may be empty, since
// zero pieces is a valid draw.
std::string randomText(std::mt19937& random, int maxPieces) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(0, maxPieces)(random);
    for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    return text;
}

std::vector<SampleRecord> randomRecords(std::mt19937& random, std::int64_t count, LibraryColumns::Metadata& metadata) {
    std::vector<SampleRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::int64_t id = 0; id < count; ++id) {
        // The name is used again inside the path, so one needle often hits two fields of a row
        // that must still be reported once.
        const std::string name = randomText(random, 8);
        records.push_back(browsingRecord(id, name, randomText(random, 3) + "/" + name + ".wav"));
        // Every third row gets a metadata text, so rows with two and with three fields are mixed.
        if (id % 3 == 0) metadata[id] = randomText(random, 6);
    }
    return records;
}

// Each row's fields folded on their own.
std::vector<std::vector<std::string>> foldedFields(const std::vector<SampleRecord>& records,
                                                  const LibraryColumns::Metadata& metadata) {
    // Keeping the fields apart means a match can never run from the end of one into the start of
    // the next.
    std::vector<std::vector<std::string>> rows;
    for (const auto& record : records) {
        rows.push_back({LibraryColumns::fold(record.name), LibraryColumns::fold(record.relPath)});
        if (auto found = metadata.find(record.id); found != metadata.end()) {
            rows.back().push_back(LibraryColumns::fold(found->second));
        }
    }
    return rows;
}

// The obvious answer: each field searched on its own.
std::vector<std::int64_t> naiveRows(const std::vector<std::vector<std::string>>& fields, const std::string& needle) {
    std::vector<std::int64_t> rows;
    for (std::size_t r = 0; r < fields.size(); ++r) {
        for (const auto& field : fields[r]) {
            if (field.find(needle) != std::string::npos) {
                rows.push_back(static_cast<std::int64_t>(r));
                // One hit settles the row; going on would list it twice.
                break;
            }
        }
    }
    return rows;
}

std::vector<std::int64_t> rowsOf(const BitSet& set) {
    std::vector<std::int64_t> rows;
    for (const auto row : set.setBits()) rows.push_back(row);
    return rows;
}

}  // namespace

TEST(TextScan, AgreesWithANaiveSearch) {
    // The fixed seed repeats the same records and needles on each run with the same standard
    // library.
    std::mt19937 random(34);
    // Below and above the row count where scans split over workers.
    for (const std::int64_t count : {std::int64_t{300}, std::int64_t{20'000}}) {
        LibraryColumns::Metadata metadata;
        const auto records = randomRecords(random, count, metadata);
        const LibraryColumns columns(records, count, metadata, 0);
        const auto fields = foldedFields(records, metadata);
        for (int trial = 0; trial < 120; ++trial) {
            // Needles cut from the text itself, 1 to 6 bytes, or folded pieces.
            const auto& text = columns.text();
            const auto length = std::uniform_int_distribution<std::size_t>(1, 6)(random);
            // The upper bound is unsigned and would wrap if the text were shorter than the needle.
            // Hundreds of rows, each with a path ending in .wav, rule that out.
            const auto at = std::uniform_int_distribution<std::size_t>(0, text.size() - length)(random);
            // The cut is made by bytes and may split a letter. Both searches compare bytes, so
            // they still have to agree.
            std::string needle = text.substr(at, length);
            // A zero byte ends a field in the joined text, so such a needle would span fields and
            // the field-by-field search could not find it.
            if (needle.find('\0') != std::string::npos) needle = LibraryColumns::fold(randomText(random, 3));
            // The replacement may be empty, and find reports an empty needle in every field.
            if (needle.empty()) continue;
            ASSERT_EQ(rowsOf(columns.rowsWithText(needle)), naiveRows(fields, needle))
                << "count " << count << " needle \"" << needle << "\"";
        }
    }
}

TEST(TextScan, MatchesAtTheEndOfEveryShare) {
    // Rows whose only match ends the scanned range: the last row, and the last
    // row of each worker's share; and a match right at the start of the row
    // after a matched row.
    const std::int64_t count = 40'000;
    // One word covers 64 rows, rounded up: 40,000 rows make 625 words.
    const std::int64_t words = (count + 63) / 64;
    const std::int64_t workers =
        std::max<std::int64_t>(1, std::min<std::int64_t>(BoundedConcurrency::activeProcessorCount(),
                                                          (words + LibraryColumns::wordsPerScanWorker - 1) /
                                                              LibraryColumns::wordsPerScanWorker));
    // Words per worker rounded up, then turned back into rows. With four workers, 625 words give
    // shares of 157 words or 10,048 rows, which end at rows 10047, 20095 and 30143. The fourth end
    // would lie past the last row, which is why that row is added separately.
    const std::int64_t share = (words + workers - 1) / workers * 64;
    std::vector<std::int64_t> expected;
    for (std::int64_t end = share - 1; end < count; end += share) expected.push_back(end);
    expected.push_back(count - 1);
    expected.push_back(1000);
    expected.push_back(1001);
    std::sort(expected.begin(), expected.end());
    // With a single worker the share ends on the last row, which is then in the list twice. The
    // result names a row once, so repeats must go.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    // Needles of one to six bytes that repeat themselves. Neither q nor z occurs in the other
    // rows, so just the planted ones may match.
    for (const std::string needle : {"q", "qz", "qzq", "qzqz", "qzqzq", "qzqzqz"}) {
        std::vector<SampleRecord> records;
        for (std::int64_t id = 0; id < count; ++id) records.push_back(browsingRecord(id, "n", "n"));
        for (const auto row : expected) {
            // At the very end of the row's text, or at its very start.
            auto& record = records[static_cast<std::size_t>(row)];
            // Without metadata the path is the row's last field and the name its first, so rows
            // 1000 and 1001 place two matches on both sides of one row boundary.
            if (row == 1001) record.name = needle + "n";
            else record.relPath = "n" + needle;
        }
        const LibraryColumns columns(records, count, {}, 0);
        EXPECT_EQ(rowsOf(columns.rowsWithText(needle)), expected) << needle;
    }
}

TEST(TextScan, SerialAndParallelBuildsGiveTheSameText) {
    std::mt19937 random(7);
    LibraryColumns::Metadata metadata;
    const auto all = randomRecords(random, 16'384, metadata);
    for (const std::int64_t count : {8191, 8192, 16383, 16384}) {
        // Takes a prefix of one record set while the metadata still covers all ids, so entries for
        // rows beyond the count must have no effect.
        const std::vector<SampleRecord> records(all.begin(), all.begin() + count);
        std::string text;
        std::vector<std::int64_t> starts;
        for (const auto& record : records) {
            starts.push_back(static_cast<std::int64_t>(text.size()));
            for (const auto& field : {record.name, record.relPath}) {
                LibraryColumns::appendFolded(field, text);
                text.push_back('\0');
            }
            if (auto found = metadata.find(record.id); found != metadata.end()) {
                LibraryColumns::appendFolded(found->second, text);
                text.push_back('\0');
            }
        }
        // The closing entry is the end of the text, so row r spans starts[r] to starts[r + 1]. A
        // row with name ab and path /ab.wav takes 3 + 8 bytes, zero bytes included, and the next
        // one starts 11 later.
        starts.push_back(static_cast<std::int64_t>(text.size()));
        const LibraryColumns columns(records, count, metadata, 0);
        EXPECT_EQ(columns.text(), text) << count;
        EXPECT_EQ(columns.textStart(), starts) << count;
    }
}
