// The samples whose place and tags still have to be read from their files:
// the file-information pass's backlog and its pages of jobs.

#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

// At most this many jobs are reserved up front, whatever the limit asks.
constexpr std::int64_t maxReservedJobs = 1'000'000;

StoreSQL::BoundCondition locationStale() {
    return LibraryDerivations::derivationIsStaleSQL(
        LibraryDerivations::Derivation::Location{LibraryFileMeta::fileInfoVersion}, "d");
}

// Ok samples of added folders (never a drive's) whose reading is stale.
std::string locationFrom(const StoreSQL::BoundCondition& stale) {
    return "FROM samples s JOIN roots r ON r.id = s.root_id\nLEFT JOIN derivations d ON d.sample_id = s.id\n"
           "WHERE s.status = 'ok' AND r.transient = 0 AND (" +
           stale.sql + ")";
}

}  // namespace

std::int64_t LibraryFileMeta::locationBacklog() {
    return readOrEmpty("the place backlog", [&]() -> std::int64_t {
        const StoreSQL::BoundCondition stale = locationStale();
        return db_.scalarInt("SELECT COUNT(*) " + locationFrom(stale), stale.values).value_or(0);
    });
}

std::vector<IndexJob> LibraryFileMeta::locationJobs(std::int64_t limit, std::int64_t afterID) {
    return readOrEmpty("the place jobs", [&]() -> std::vector<IndexJob> {
        const StoreSQL::BoundCondition stale = locationStale();
        return StoreSQL::passJobs(db_, locationFrom(stale), stale, limit, afterID, maxReservedJobs);
    });
}

}  // namespace velk
