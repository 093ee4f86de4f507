#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

class LibraryJoinedFiles;
class SQLiteDB;
class StoreConnections;

// Reading sample records: one statement, the bulk readers and parallel shards.
class LibrarySampleQuery {
public:
    LibrarySampleQuery(SQLiteDB& db, StoreConnections& connections, LibraryJoinedFiles& joinedFiles)
        : db_(db), connections_(connections), joinedFiles_(joinedFiles) {}
    LibrarySampleQuery(const LibrarySampleQuery&) = delete;
    LibrarySampleQuery& operator=(const LibrarySampleQuery&) = delete;

    // Root id to the relative paths of its joined files (as LibraryJoinedFiles reads them).
    using JoinedPathsByRoot = std::unordered_map<std::int64_t, std::unordered_set<std::string>>;

    // Which samples a query reads: those of status ok or pending (and
    // missing when asked) in the roots chosen, or only the one sample.
    struct SampleFilter {
        enum class Roots { all, added, connectedDrives };
        Roots roots = Roots::all;
        bool includeMissing = false;
        std::optional<std::int64_t> sampleID{};
    };
    // With `correctionIDs` (even empty) one statement reads every column;
    // without, the bulk readers do. `reserve` is the expected row count.
    // Throws DBError.
    std::vector<SampleRecord> querySamples(const SampleFilter& filter,
                                           const std::optional<std::vector<std::int64_t>>& correctionIDs,
                                           std::optional<std::int64_t> reserve, SQLiteDB& db);
    // In one transaction; throws DBError and changes nothing then.
    void setHidden(const std::vector<std::int64_t>& ids, bool hidden);
    // Sample id to fingerprint for the added folders; empty on an error.
    std::unordered_map<std::int64_t, std::string> fingerprints();

    // Libraries of this many rows or more load through parallel shards.
    static constexpr std::int64_t shardedLoadThreshold = 50'000;

    // Every sample of the added folders (ok, pending, missing), complete
    // with tags, moods, sounds, usage and corrections; read on `in` or the
    // write connection. Throws DBError.
    std::vector<SampleRecord> loadSamples(SQLiteDB* in = nullptr);
    // The same for connected drives, ok and pending only.
    std::vector<SampleRecord> loadTransientSamples(SQLiteDB* in = nullptr);
    // The same two logging an error and returning nothing instead of throwing.
    std::vector<SampleRecord> loadSamplesOrEmpty(SQLiteDB* in = nullptr);
    std::vector<SampleRecord> loadTransientSamplesOrEmpty(SQLiteDB* in = nullptr);

    // Which reader the last whole-library load took (for tests and tools).
    enum class LoadRoad { none, onePass, sharded };
    LoadRoad lastLoadRoad() const noexcept { return lastLoadRoad_.load(); }

    // Rows (ok, pending, missing) of added folders or of connected drives
    // matching "AND ..." `whereClause`; 0 on an error.
    std::int64_t count(std::string_view whereClause, bool transient, SQLiteDB* in);

private:
    void applyingSoundCorrections(std::vector<SampleRecord>& records,
                                  const std::optional<std::vector<std::int64_t>>& sampleIDs, SQLiteDB& db);

    // Nothing when the library was not read by shards (too small, or a shard
    // failed); throws DBError for reads on `db`.
    std::optional<std::vector<SampleRecord>> querySamplesSharded(const SampleFilter& filter,
                                                                 const JoinedPathsByRoot& joinedPaths, bool hasJoined,
                                                                 std::int64_t reserve, SQLiteDB& db);
    std::vector<SampleRecord> loadAll(SQLiteDB* in, bool transient);
    // The bulk readers' road shared by querySamples and the whole-library
    // loads; `road` tells which reader served.
    std::vector<SampleRecord> readSamples(const SampleFilter& filter, std::optional<std::int64_t> reserve, SQLiteDB& db,
                                          LoadRoad& road);
    std::atomic<LoadRoad> lastLoadRoad_{LoadRoad::none};

    SQLiteDB& db_;
    StoreConnections& connections_;
    LibraryJoinedFiles& joinedFiles_;
};

}  // namespace velk
