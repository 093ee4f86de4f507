// The samples whose place and tags still have to be read from their files:
// the file-information pass's backlog and its pages of jobs.

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/LibraryStoreInternals.hpp"

namespace velk {

namespace {

// At most this many jobs are reserved up front, whatever the limit asks.
constexpr std::int64_t maxReservedJobs = 1'000'000;

LibraryStoreInternals::BoundCondition locationStale() {
    return LibraryStoreInternals::derivationIsStaleSQL(
        LibraryStore::Derivation::Location{LibraryStoreInternals::fileInfoVersion}, "d");
}

// Ok samples of added folders (never a drive's) whose reading is stale.
std::string locationFrom(const LibraryStoreInternals::BoundCondition& stale) {
    return "FROM samples s JOIN roots r ON r.id = s.root_id\nLEFT JOIN derivations d ON d.sample_id = s.id\n"
           "WHERE s.status = 'ok' AND r.transient = 0 AND (" +
           stale.sql + ")";
}

}  // namespace

std::int64_t LibraryStore::locationBacklog() {
    return readOrEmpty("the place backlog", [&]() -> std::int64_t {
        const LibraryStoreInternals::BoundCondition stale = locationStale();
        return db_->scalarInt("SELECT COUNT(*) " + locationFrom(stale), stale.values).value_or(0);
    });
}

std::vector<IndexJob> LibraryStore::locationJobs(std::int64_t limit, std::int64_t afterID) {
    return readOrEmpty("the place jobs", [&]() -> std::vector<IndexJob> {
        const LibraryStoreInternals::BoundCondition stale = locationStale();
        return LibraryStoreInternals::passJobs(*db_, locationFrom(stale), stale, limit, afterID, maxReservedJobs);
    });
}

}  // namespace velk
