// Small reads that need no whole record: one sample's file facts, row counts
// and the candidates of duplicate finding.

#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"

#include <algorithm>
#include <climits>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"

namespace velk {

std::optional<SampleFile> LibrarySamples::sampleFile(std::int64_t id) {
    return readOrEmpty("a sample's file facts", [&]() -> std::optional<SampleFile> {
        auto files = db_.query(
            "SELECT r.path, s.rel_path, s.ext, s.size, s.mtime FROM samples s JOIN roots r ON r.id = s.root_id "
            "WHERE s.id = ? AND s.status IN ('ok', 'pending')",
            {id}, [&](Row& row) {
                // Built only so that url() can join the root and the relative path; the other
                // fields are fillers, and the status here is not the row's own. The real
                // extension, size and time go straight from the row into the SampleFile.
                SampleRecord located{.id = id, .rootID = 0, .rootPath = row.text(0), .relPath = row.text(1),
                                     .name = "", .ext = "", .duration = 0, .sampleRate = 0, .channels = 0,
                                     .size = 0, .mtime = 0, .status = SampleStatus::ok, .useCount = 0,
                                     .cueCount = 0};
                return SampleFile(id, located.url(), row.text(2), row.int_(3), row.double_(4));
            });
        if (files.empty()) return std::nullopt;
        return std::move(files.front());
    });
}

std::int64_t LibrarySamples::sampleCount(SQLiteDB* in) { return sampleQuery_.count("", false, in); }

std::int64_t LibrarySamples::transientSampleCount(SQLiteDB* in) { return sampleQuery_.count("", true, in); }

std::int64_t LibrarySamples::unmeasuredSampleCount() {
    // The text starts with AND because it extends the conditions of the shared count query. An
    // 'ok' row with duration 2.5 and a loudness is left out; with a NULL loudness or a duration of
    // 0 it counts. Without COALESCE, a NULL duration beside a stored loudness would make the whole
    // NOT expression NULL and drop the row.
    return sampleQuery_.count(
        "AND s.status != 'missing' AND NOT (s.status = 'ok' AND COALESCE(s.duration, 0) > 0 AND s.loudness IS NOT "
        "NULL)",
        false, nullptr);
}

std::vector<DuplicateCandidate> LibrarySamples::duplicateCandidates() {
    const auto reader = connections_.readDB();
    // Limits the value before narrowing it: 3,000,000,000 becomes 2,147,483,647, where a bare cast
    // would wrap to -1,294,967,296.
    auto clamp32 = [](std::int64_t value) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    };
    return readOrEmpty("the duplicate candidates", [&]() -> std::vector<DuplicateCandidate> {
        // Events are counted in a subquery, so a sample with many events still gives one row and a
        // sample with none keeps its row with 0. Rows without a fingerprint are filtered out here,
        // so the text read of column 2 never meets a NULL.
        return reader->query(
            "SELECT s.id, s.root_id, s.fingerprint, (SELECT COUNT(*) FROM usage_events u WHERE u.sample_id = s.id), "
            "s.favorite, COALESCE(s.sample_rate, 0), COALESCE(s.size, 0), length(s.rel_path) "
            "FROM samples s JOIN roots r ON r.id = s.root_id "
            "WHERE r.transient = 0 AND s.status = 'ok' AND s.hidden = 0 AND s.fingerprint IS NOT NULL",
            [&](Row& row) {
                return DuplicateCandidate{
                    .id = row.int_(0),
                    .rootID = row.int_(1),
                    .fingerprint = row.text(2),
                    .useCount = clamp32(row.int_(3)),
                    .favorite = row.int_(4) != 0,
                    .sampleRate = row.double_(5),
                    .size = row.int_(6),
                    .pathLength = clamp32(row.int_(7)),
                };
            });
    });
}

}  // namespace velk
