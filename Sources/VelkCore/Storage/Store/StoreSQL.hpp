#pragma once

// SQL pieces and small steps that several store areas share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

namespace velk::StoreSQL {

inline constexpr std::size_t idChunkSize = 500;
// The ids in order, cut into chunks of at most 500 for SQL IN lists.
std::vector<std::vector<std::int64_t>> chunkedIDs(const std::vector<std::int64_t>& ids);
// The 17 tables whose rows belong to one sample, cleared before the
// sample rows themselves.
extern const std::array<const char*, 17> sampleOwnedTables;

// `tag`, "/", the row count and "/", the latest indexing time as an
// integer, read by `countSQL` (one "?" for the `embedding` version); both
// numbers 0 after a failed read, which is logged as `what`.
std::string labelState(SQLiteDB& db, std::string_view what, std::string_view embedding, std::string_view tag,
                       std::string_view countSQL);

// The samples whose embeddings count for a model (bound as its one "?"):
// ok, made by that model, embedded, and in an added folder. The search
// index, the classifiers and the sound map all read exactly these.
inline constexpr std::string_view embeddedSampleCondition =
    "status = 'ok' AND model_version = ? AND embedding IS NOT NULL AND root_id IN (SELECT id FROM roots WHERE "
    "transient = 0)";

// The samples measured as silent (their stored peak at or below the level
// the listening model's preparation leaves alone); empty after a failed
// read, which is logged.
std::unordered_set<std::int64_t> silentSampleIDs(SQLiteDB& db);

// An SQL condition with the values its "?" take, in order.
struct BoundCondition {
    std::string sql;
    std::vector<SQLValue> values;
};

// One keyset page of a later pass: "SELECT s.id, r.path, s.rel_path " +
// `from` (joining samples as "s" and roots as "r", ending in a WHERE
// whose values are `condition`) for ids above `afterID`, in id order, at
// most `limit`; jobs carry the id and the file only. Throws DBError.
std::vector<IndexJob> passJobs(SQLiteDB& db, const std::string& from, const BoundCondition& condition,
                               std::int64_t limit, std::int64_t afterID, std::int64_t reserveCap);

}  // namespace velk::StoreSQL
