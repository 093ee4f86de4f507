// What label sharing reads of the library: the samples that may be shared,
// their label columns and their embeddings.

#include "VelkCore/Storage/Store/Areas/Tags/LibraryContribution.hpp"

#include <algorithm>

#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/SQLPlaceholders.hpp"

namespace velk {

namespace {

// The fragment ends in an open WHERE, so a condition has to follow it directly. The inner join
// fixes the aliases "s" and "r" that the condition uses, and leaves out samples without a matching
// root row.
constexpr std::string_view fromSamplesAndRoots = "FROM samples s JOIN roots r ON r.id = s.root_id\nWHERE ";

std::optional<std::string> optionalColumnText(const Row& row, int column) {
    if (row.isNull(column)) return std::nullopt;
    return row.text(column);
}

}  // namespace

// The version tag is bound ahead of any value whose "?" a caller adds after this text. In SQL the
// NOT of NULL is NULL, so a sample for which the field recording test gives NULL is left out too.
const std::string& LibraryContribution::eligibleCondition() {
    static const std::string condition =
        "s.status = 'ok' AND s.model_version = ? AND s.embedding IS NOT NULL\nAND r.transient = 0 AND NOT " +
        FieldRecording::sqlIs("s");
    return condition;
}

void LibraryContribution::forEachEligible(std::string_view versionTag,
                                          const std::function<void(const ContributionLabelColumns&)>& body,
                                          SQLiteDB* in) {
    static const std::string sql = "SELECT s.rel_path, s.name, s.category_manual, s.moods_manual\n" +
                                   std::string(fromSamplesAndRoots) + eligibleCondition();
    SQLiteDB& db = in ? *in : db_;
    // Both strings are declared outside the callback because the columns handed to `body` only
    // view them. The next row overwrites them, so `body` must copy what it wants to keep.
    std::string relPath;
    std::string name;
    db.forEach(sql, {versionTag}, [&](Row& row) {
        relPath = row.text(0);
        name = row.text(1);
        body(ContributionLabelColumns{relPath, name, !row.isNull(2), !row.isNull(3)});
    });
}

std::int64_t LibraryContribution::forEachEligibleAfter(std::string_view versionTag, std::int64_t afterID,
                                                       std::int64_t limit,
                                                       const std::function<bool(const ContributionMetadataRow&)>& body,
                                                       SQLiteDB* in) {
    static const std::string sql =
        "SELECT s.id, s.rel_path, s.name, s.category_manual, s.moods_manual, s.category, s.category_conf\n" +
        std::string(fromSamplesAndRoots) + eligibleCondition() + " AND s.id > ? ORDER BY s.id LIMIT ?";
    SQLiteDB& db = in ? *in : db_;
    // Leaves the statement, which goes back to its cache on the way out.
    struct Enough {};
    std::int64_t read = 0;
    ContributionMetadataRow columns;
    try {
        db.forEach(sql, {versionTag, afterID, limit}, [&](Row& row) {
            // Counted before `body` runs, so the row that `body` refuses is included: with a limit
            // of 100 and a refusal on the third row the result is 3. A result below `limit` can
            // therefore mean an early stop as well as the last page.
            ++read;
            columns = ContributionMetadataRow{row.int_(0),          row.text(1),           row.text(2),
                                              optionalColumnText(row, 3), optionalColumnText(row, 4),
                                              optionalColumnText(row, 5), row.optDouble(6)};
            // `Enough` is local to this method, so the catch below takes this stop alone; a
            // DBError or an exception thrown by `body` still reaches the caller.
            if (!body(columns)) throw Enough{};
        });
    } catch (const Enough&) {
    }
    return read;
}

std::unordered_map<std::int64_t, std::vector<std::uint8_t>> LibraryContribution::embeddings(
    std::span<const std::int64_t> ids, SQLiteDB* in) {
    SQLiteDB& db = in ? *in : db_;
    std::unordered_map<std::int64_t, std::vector<std::uint8_t>> found;
    found.reserve(ids.size());
    // 2000 ids run as statements of 900, 900 and 200; an empty span runs none. Each chunk is its
    // own statement, so outside a transaction a write made between two chunks can show in the
    // later one.
    for (std::size_t start = 0; start < ids.size(); start += idsPerStatement) {
        const auto chunk = ids.subspan(start, std::min(idsPerStatement, ids.size() - start));
        std::vector<SQLValue> values(chunk.begin(), chunk.end());
        // Ids that are gone or have no embedding are simply missing from the map, and an id given
        // twice yields one entry.
        db.forEach("SELECT id, embedding FROM samples WHERE id IN (" + sqlPlaceholders(chunk.size()) +
                       ") AND embedding IS NOT NULL",
                   values, [&](Row& row) { found[row.int_(0)] = row.blob(1); });
    }
    return found;
}

}  // namespace velk
