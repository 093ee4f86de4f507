#pragma once

// The bulk and sharded readers of sample records, shared by the sample query
// area and the tests and benchmarks that drive them piece by piece.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk::SampleBulkReads {

// "AND ..." for a query that joins samples as "s" and roots as "r"
// (LibrarySampleQuery.cpp); the statuses go in separately.
StoreSQL::BoundCondition sampleFilterSQL(const LibrarySampleQuery::SampleFilter& filter);
// The quoted statuses the filter admits, for an IN list.
std::string_view statusList(const LibrarySampleQuery::SampleFilter& filter);

// Which auxiliary tables hold rows.
struct AuxiliaryPresence {
    bool tags = false;
    bool usage = false;
    bool cues = false;
    bool moods = false;
    bool sounds = false;
    bool any() const { return tags || usage || cues || moods || sounds; }
    bool operator==(const AuxiliaryPresence&) const = default;
};

// Every tag ranked by name (case-insensitive, then id).
struct TagVocabulary {
    std::int64_t maxTagID = 0;
    bool dense = true;
    std::vector<std::int32_t> rankByID;
    std::unordered_map<std::int64_t, std::int32_t> sparseRank;
    std::vector<std::string> nameByRank;
    std::vector<std::vector<std::string>> singleByRank;
    int pairCacheSize = 0;
    std::vector<std::vector<std::string>> pairByRanks;

    // The rank of a tag id, or -1 when it has none.
    std::int32_t rank(std::int64_t tagID) const;
    // The two names, lower rank first.
    std::vector<std::string> pairArray(std::int32_t a, std::int32_t b) const;
};

using IDRange = std::pair<std::int64_t, std::int64_t>;  // inclusive

// The id ranges a sharded read of ids lo..hi cuts on `processors`
// processors; empty when the library is not to be sharded.
std::vector<IDRange> shardPlan(std::int64_t lo, std::int64_t hi, int processors);
// Base columns only, in keyset pages of id order. Throws DBError.
std::vector<SampleRecord> querySamplesBulkRange(const LibrarySampleQuery::SampleFilter& filter,
                                                std::optional<IDRange> idRange,
                                                const LibraryJoinedFiles::JoinedPathsByRoot& joinedPaths,
                                                bool hasJoined, std::optional<std::int64_t> reserve, SQLiteDB& db);
// Completes `records` with one read per auxiliary table. Throws DBError.
void attachAuxiliaryTables(std::vector<SampleRecord>& records, std::optional<IDRange> idRange,
                           const AuxiliaryPresence& flags, const TagVocabulary* tagVocab, SQLiteDB& db);
AuxiliaryPresence probeAuxiliaryTables(SQLiteDB& db);
TagVocabulary loadTagVocabulary(SQLiteDB& db);

// The category read from the record's folder (remembered per folder in
// `folderCategories`, "" for none) or else from its name.
void assignResolvedCategory(SampleRecord& record, std::unordered_map<std::string, std::string>& folderCategories);

}  // namespace velk::SampleBulkReads
