#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/SampleFacts.hpp"
#include "VelkCore/Storage/Store/SavedSoundPruning.hpp"

namespace velk {

class LibraryJoinedFiles;
class LibrarySampleQuery;
class SQLiteDB;
class StoreConnections;

// Indexing work, sample state and usage, sample facts and counts.
class LibrarySamples {
public:
    LibrarySamples(SQLiteDB& db, StoreConnections& connections, LibraryJoinedFiles& joinedFiles, LibrarySampleQuery& sampleQuery)
        : db_(db), connections_(connections), joinedFiles_(joinedFiles), sampleQuery_(sampleQuery) {}
    LibrarySamples(const LibrarySamples&) = delete;
    LibrarySamples& operator=(const LibrarySamples&) = delete;

    // One page of pending work in id order, after `afterID`; pass the last id
    // of a page to get the next. Empty on a database error.
    std::vector<IndexJob> pendingJobs(std::int64_t limit, std::int64_t afterID);
    // 0 on a database error.
    std::int64_t pendingCount();
    std::int64_t failedCount();
    // Sets indexed rows made with another model (or none) back to pending;
    // returns how many. Throws DBError.
    std::int64_t markStale(std::string_view currentModelVersion);
    // One sample with everything the library list shows, missing ones
    // included; nothing when there is no such row or the read fails.
    std::optional<SampleRecord> sample(std::int64_t id);
    // New file facts of one sample; a missing fingerprint keeps the stored
    // one. Keeps a joined file's record in step. Throws DBError.
    void updateFileAttributes(std::int64_t sampleID, std::int64_t size, double mtime,
                              const std::optional<std::string>& fingerprint);
    // Times are seconds since 1970. Both throw DBError.
    void recordGrab(std::int64_t sampleID, double at);
    void recordPlay(std::int64_t sampleID, double at);

    struct Usage {
        std::int64_t count = 0;
        std::optional<double> last{};
        bool operator==(const Usage&) const = default;
    };
    // How often the sample was grabbed and when last; (0, nothing) on an error.
    Usage usage(std::int64_t sampleID);

    // One grab of each sample at `at` (seconds since 1970), in one
    // transaction: all or, after an error, none. Throws DBError.
    void recordGrabs(const std::vector<std::int64_t>& sampleIDs, double at);

    // The given ids that still have a sample row, asked 900 at a time.
    // Throws DBError; nothing partial is returned.
    SampleIDSet existingSampleIDs(const std::vector<std::int64_t>& ids);

    // Facts of an ok or pending sample; nothing otherwise or on an error.
    std::optional<SampleFile> sampleFile(std::int64_t id);
    // Rows (ok, pending, missing) of added folders / of connected drives;
    // 0 on an error.
    std::int64_t sampleCount(SQLiteDB* in = nullptr);
    std::int64_t transientSampleCount(SQLiteDB* in = nullptr);
    // Added-folder rows still to measure: pending, or indexed without a
    // positive duration or a loudness.
    std::int64_t unmeasuredSampleCount();
    // On the read-only connection; empty on an error.
    std::vector<DuplicateCandidate> duplicateCandidates();


private:
    SQLiteDB& db_;
    StoreConnections& connections_;
    LibraryJoinedFiles& joinedFiles_;
    LibrarySampleQuery& sampleQuery_;
};

}  // namespace velk
