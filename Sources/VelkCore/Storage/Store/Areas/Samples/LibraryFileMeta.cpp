// The tags read from audio files, kept in file_meta: written by indexing and
// the file-information pass, read by the inspector, the tag import and the
// search text.

#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"

#include <algorithm>
#include <unordered_set>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/SQLPlaceholders.hpp"
#include "VelkCore/Support/Text/Joined.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

// Keywords are stored as one text joined by the unit separator, which no
// keyword can hold.
constexpr char keywordSeparator = '\x1f';

constexpr std::string_view insertSQL = LibraryFileMeta::fileMetaInsertSQL;
constexpr std::string_view deleteSQL = "DELETE FROM file_meta WHERE sample_id = ?";
// LIMIT 1 ends the probe at the first row, so asking whether the table holds anything costs the
// same however large it is.
constexpr std::string_view anyRowsSQL = "SELECT 1 FROM file_meta LIMIT 1";
// The test on latitude alone guards both columns, so a place is written whole or not at all.
constexpr std::string_view placeSQL =
    "UPDATE samples SET latitude = ?, longitude = ? WHERE id = ? AND latitude IS NULL";
// Writes the mark only while the sample has a row: an item whose sample was
// removed meanwhile is skipped instead of failing the whole batch.
constexpr std::string_view markSQL =
    "INSERT INTO derivations(sample_id, indexed_at, location)\n"
    "SELECT s.id, COALESCE(s.indexed_at, 0), ? FROM samples s WHERE s.id = ?\n"
    "ON CONFLICT(sample_id) DO UPDATE SET location = excluded.location";

// The separator is a single char with no terminating zero, so the view is built with an explicit
// length of 1. The keywords "rain" and "roof" become one text with U+001F between them.
std::string joinedKeywords(const std::vector<std::string>& keywords) {
    return joined(keywords, std::string_view(&keywordSeparator, 1));
}

// The inverse of joinedKeywords, except that empty pieces are dropped: an empty text gives an
// empty list, and two separators in a row add nothing between their neighbours.
std::vector<std::string> splitKeywords(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // After the last separator find returns npos, which min turns into the text's size, so the
        // last keyword runs to the end of the text.
        const std::size_t end = std::min(text.find(keywordSeparator, start), text.size());
        if (end > start) out.emplace_back(text.substr(start, end - start));
        // Steps over the separator. Behind the last piece this passes the size and ends the loop:
        // for "ab" end is 2 and start becomes 3.
        start = end + 1;
    }
    return out;
}

bool hasAnyRow(SQLiteDB& db) { return db.scalarInt(anyRowsSQL).has_value(); }

}  // namespace

// The positions follow the column list of fileMetaInsertSQL, so a column added or moved there has
// to be moved here too. The indexing batch binds through this method as well, which keeps the
// keyword format the same for each writer.
void LibraryFileMeta::bindFileMetadata(PreparedStatement& statement, std::int64_t sampleID, const FileMetadata& meta) {
    statement.bindInt(1, sampleID);
    statement.bindText(2, meta.title);
    statement.bindText(3, meta.description);
    statement.bindText(4, joinedKeywords(meta.keywords));
    statement.bindText(5, meta.category);
    statement.bindText(6, meta.subcategory);
    statement.bindText(7, meta.ucsID);
    statement.bindText(8, meta.creator);
    statement.bindText(9, meta.source);
    statement.bindText(10, meta.originator);
    statement.bindText(11, meta.date);
}

std::int64_t LibraryFileMeta::saveFileInfo(const std::vector<FileInfoItem>& items) {
    if (items.empty()) return 0;
    SQLiteDB& db = db_;
    return db.transaction([&] {
        // Not const on purpose: the first insert below sets it, so a later item in the same batch
        // with empty metadata still deletes a row that was written after this probe.
        bool hasRows = hasAnyRow(db);
        std::int64_t skipped = 0;
        for (const FileInfoItem& item : items) {
            // The mark goes first because its result decides whether the rest of the item is
            // written. For a missing sample the SELECT yields no row and changes() is 0. Writing
            // the same version again still counts as one change, so a sample that is merely read
            // twice is not taken for a missing one.
            const bool marked = db.withPrepared(markSQL, [&](PreparedStatement& statement) {
                statement.bindInt(1, LibraryFileMeta::fileInfoVersion);
                statement.bindInt(2, item.id);
                statement.stepAndReset();
                return db.changes() > 0;
            });
            if (!marked) {
                ++skipped;
                continue;
            }
            if (item.meta.isEmpty()) {
                // In a table without rows there is nothing to delete, which spares one statement
                // for each untagged file of a first pass.
                if (hasRows) db.run(deleteSQL, {item.id});
            } else {
                db.withPrepared(insertSQL, [&](PreparedStatement& statement) {
                    bindFileMetadata(statement, item.id, item.meta);
                    statement.stepAndReset();
                });
                hasRows = true;
            }
            // Runs for items with empty metadata too, since a file can carry a place and no tags.
            if (item.point) db.run(placeSQL, {item.point->latitude(), item.point->longitude(), item.id});
        }
        return skipped;
    });
}

// Unlike saveFileInfo this leaves the mark in derivations and the sample's place alone, so it does
// not change which samples count as read by the file-information pass.
void LibraryFileMeta::saveFileMetadata(const std::vector<FileMetadataItem>& items) {
    SQLiteDB& db = db_;
    db.transaction([&] {
        const bool hasRows = hasAnyRow(db);
        for (const FileMetadataItem& item : items) {
            if (!item.meta.isEmpty()) {
                db.withPrepared(insertSQL, [&](PreparedStatement& statement) {
                    bindFileMetadata(statement, item.id, item.meta);
                    statement.stepAndReset();
                });
            } else if (hasRows) {
                db.run(deleteSQL, {item.id});
            }
        }
    });
}

std::optional<FileMetadata> LibraryFileMeta::fileMetadata(std::int64_t sampleID) {
    auto rows = readOrEmpty("file metadata", [&] {
        // The column order here is the field order of FileMetadata, which is filled by position
        // below. Swapping two text columns would still compile and mix up the tags.
        return db_.query("SELECT title, description, keywords, category, subcategory, ucs_id, creator, source, "
                          "originator, date\nFROM file_meta WHERE sample_id = ?",
                          {sampleID}, [](Row& row) {
                              return FileMetadata{row.text(0), row.text(1), splitKeywords(row.text(2)),
                                                  row.text(3), row.text(4), row.text(5),
                                                  row.text(6), row.text(7), row.text(8),
                                                  row.text(9)};
                          });
    });
    if (rows.empty()) return std::nullopt;
    // front() is a reference into the vector, so without the move the record with all its texts
    // would be copied.
    return std::move(rows.front());
}

std::unordered_map<std::int64_t, std::vector<std::string>> LibraryFileMeta::fileKeywords(
    const std::vector<std::int64_t>& sampleIDs) {
    std::unordered_map<std::int64_t, std::vector<std::string>> out;
    for (const auto& chunk : StoreSQL::chunkedIDs(sampleIDs)) {
        // The test on keywords leaves out rows that were stored for their other tags only.
        const std::string sql = "SELECT sample_id, keywords FROM file_meta WHERE keywords != '' AND sample_id IN (" +
                                sqlPlaceholders(chunk.size()) + ")";
        // One value for each placeholder: both are counted from the same chunk.
        const std::vector<SQLValue> values(chunk.begin(), chunk.end());
        // A failed chunk leaves its samples out; the others still count.
        readOrEmpty("file keywords", [&] {
            db_.forEach(sql, values, [&](Row& row) {
                auto keywords = splitKeywords(row.text(1));
                // A text of separators alone passes the SQL test but splits into nothing, so it is
                // dropped here and the map holds no empty lists. For an id that was asked for
                // twice, try_emplace keeps the first entry.
                if (!keywords.empty()) out.try_emplace(row.int_(0), std::move(keywords));
            });
        });
    }
    return out;
}

std::unordered_map<std::int64_t, std::string> LibraryFileMeta::fileMetadataSearchText(SQLiteDB* in) {
    // Only the handling of errors is added here: the text itself comes from the snapshot reader,
    // and a failure becomes an empty map instead of reaching the caller.
    return readOrEmpty("file metadata search text", [&] { return snapshotReads_.fileMetadataSearchTextReportingError(in); });
}

std::vector<std::string> LibraryFileMeta::keywords(const SampleRecord& sample) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    // The set holds lower-cased names while the list keeps the spelling met first. Tags are taken
    // before moods, so the tag "Rain" and the mood "rain" give just "Rain".
    auto take = [&](const std::string& name) {
        if (seen.insert(UnicodeText::lowercased(name)).second) out.push_back(name);
    };
    for (const std::string& tag : sample.tags) take(tag);
    for (const std::string& mood : sample.moods()) take(mood);
    return out;
}

}  // namespace velk
