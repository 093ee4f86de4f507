// Indexing work, sample statuses, one-sample reads, plays and grabs.

#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"

#include <algorithm>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/StorePaths.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"

namespace velk {

// Pages by id instead of by offset, so rows that leave 'pending' between two calls don't shift the
// next page. With pending ids 3, 7 and 9 and a limit of 2, afterID 0 gives 3 and 7, then afterID 7
// gives 9. A row set back to pending at or below afterID is not met again until a scan starts from
// a lower id.
std::vector<IndexJob> LibrarySamples::pendingJobs(std::int64_t limit, std::int64_t afterID) {
    return readOrEmpty("the pending jobs", [&]() -> std::vector<IndexJob> {
        // Only a size hint for the result: it is capped at 1,000,000 so that a huge limit does not
        // reserve memory up front, while the query still gets the full limit. Below 1 there is no
        // hint, since SQLite reads a negative LIMIT as unlimited.
        const std::optional<std::int64_t> reserve =
            limit >= 1 ? std::optional<std::int64_t>(std::min<std::int64_t>(limit, 1'000'000)) : std::nullopt;
        return db_.query(
            "SELECT s.id, r.path, s.rel_path, s.category_manual, r.transient, s.regular_sample, s.size "
            "FROM samples s JOIN roots r ON r.id = s.root_id\n"
            "WHERE s.status = 'pending' AND s.id > ? ORDER BY s.id LIMIT ?",
            {afterID, limit}, reserve, [](Row& row) {
                // Columns are read by their position in the SELECT, where the size comes last, as
                // number 6. The manual category may be NULL, so that is tested before its text is
                // compared.
                return IndexJob{
                    .id = row.int_(0),
                    .url = std::filesystem::path(StorePaths::joined(row.text(1), row.text(2))),
                    .fileSize = row.int_(6),
                    .isFieldRecording = !row.isNull(3) && row.text(3) == "Field recording",
                    .readsCategoryTag = row.int_(4) != 0,
                    .isRegularSample = row.int_(5) != 0,
                };
            });
    });
}

std::int64_t LibrarySamples::pendingCount() {
    return readOrEmpty("the pending count", [&]() -> std::int64_t {
        return db_.scalarInt("SELECT COUNT(*) FROM samples WHERE status = 'pending'").value_or(0);
    });
}

std::int64_t LibrarySamples::failedCount() {
    return readOrEmpty("the failed count", [&]() -> std::int64_t {
        return db_.scalarInt("SELECT COUNT(*) FROM samples WHERE status = 'failed'").value_or(0);
    });
}

std::int64_t LibrarySamples::markStale(std::string_view currentModelVersion) {
    // Counted before the update, because the updated rows are no longer 'ok' and would not match
    // afterwards. Both statements need the same condition for the returned number to fit. COALESCE
    // matters because NULL != 'x' is NULL in SQL, which would leave out rows without a model
    // version.
    const std::int64_t stale =
        db_.scalarInt("SELECT COUNT(*) FROM samples WHERE status = 'ok' AND COALESCE(model_version, '') != ?",
                       {currentModelVersion})
            .value_or(0);
    if (stale > 0) {
        db_.run("UPDATE samples SET status = 'pending' WHERE status = 'ok' AND COALESCE(model_version, '') != ?",
                 {currentModelVersion});
    }
    return stale;
}

std::optional<SampleRecord> LibrarySamples::sample(std::int64_t id) {
    return readOrEmpty("a sample", [&]() -> std::optional<SampleRecord> {
        auto records = sampleQuery_.querySamples({.includeMissing = true, .sampleID = id}, std::vector<std::int64_t>{id}, std::nullopt, db_);
        if (records.empty()) return std::nullopt;
        return std::move(records.front());
    });
}

void LibrarySamples::updateFileAttributes(std::int64_t sampleID, std::int64_t size, double mtime,
                                        const std::optional<std::string>& fingerprint) {
    // Taken while the row still holds its old facts and handed on once the new ones are stored, so
    // these three steps must stay in this order.
    const auto snapshot = joinedFiles_.joinedFingerprintForWrite(sampleID, fingerprint);
    db_.run("UPDATE samples SET size = ?, mtime = ?, fingerprint = COALESCE(?, fingerprint) WHERE id = ?",
             {size, mtime, fingerprint, sampleID});
    joinedFiles_.updateJoinedFingerprint(sampleID, snapshot);
}

void LibrarySamples::recordGrab(std::int64_t sampleID, double at) {
    // Adds one row per grab, which usage() counts later: grabs at 100 and 250 give a count of 2
    // and a last time of 250.
    db_.run("INSERT INTO usage_events(sample_id, ts) VALUES(?, ?)", {sampleID, at});
}

LibrarySamples::Usage LibrarySamples::usage(std::int64_t sampleID) {
    return readOrEmpty("a sample's usage", [&]() -> Usage {
        // An aggregate without GROUP BY gives one row even when no event matches, with a count of
        // 0 and a NULL maximum, hence the optional read.
        auto rows = db_.query("SELECT COUNT(*), MAX(ts) FROM usage_events WHERE sample_id = ?", {sampleID},
                               [](Row& row) { return Usage{row.int_(0), row.optDouble(1)}; });
        return rows.empty() ? Usage{} : rows.front();
    });
}

void LibrarySamples::recordPlay(std::int64_t sampleID, double at) {
    // NULL + 1 stays NULL in SQL, so the first play of a row without a count needs COALESCE to
    // reach 1. Unlike usage(), which takes the latest time, last_played becomes whatever time was
    // passed last.
    db_.run("UPDATE samples SET play_count = COALESCE(play_count, 0) + 1, last_played = ? WHERE id = ?",
             {at, sampleID});
}

}  // namespace velk
