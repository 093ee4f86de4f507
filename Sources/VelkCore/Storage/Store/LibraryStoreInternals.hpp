#pragma once

// The store's implementation helpers: shared by its own .cpp files, by the
// backup (which replaces the file under the open connection) and by tests and
// benchmarks that seed rows. Nothing else includes this header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {

struct LibraryStoreInternals {
    // The write connection the store keeps to itself.
    static SQLiteDB& writeConnection(LibraryStore& store) { return *store.db_; }

    // How a scan settles the record of a joined file whose size and time did
    // not change (LibraryStoreJoined.cpp). Throws DBError.
    static void verifyJoinedFile(LibraryStore& store, const std::filesystem::path& url,
                                 const std::optional<JoinedFileFingerprint::Snapshot>& snapshot,
                                 const ScannedFile& scanned, const std::optional<std::string>& previous,
                                 const std::optional<std::string>& legacyCurrent) {
        store.verifyJoinedFile(url, snapshot, scanned, previous, legacyCurrent);
    }

    // ---- Removal (LibraryStoreRemoval.cpp, LibraryStoreRoots.cpp) ----------

    static constexpr std::size_t idChunkSize = 500;
    // The ids in order, cut into chunks of at most 500 for SQL IN lists.
    static std::vector<std::vector<std::int64_t>> chunkedIDs(const std::vector<std::int64_t>& ids);
    // The 17 tables whose rows belong to one sample, cleared before the
    // sample rows themselves.
    static const std::array<const char*, 17> sampleOwnedTables;

    // ---- File metadata (LibraryStoreFileMeta.cpp, LibraryStoreIndexSave.cpp) --

    // The version of the reading of a file's place and tags.
    static constexpr std::int64_t fileInfoVersion = 2;
    static constexpr std::string_view fileMetaInsertSQL =
        "INSERT OR REPLACE INTO file_meta(sample_id, title, description, keywords, category, subcategory, ucs_id, "
        "creator, source, originator, date)\nVALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

    // ---- Segments (LibraryStoreSegments.cpp) ---------------------------------

    // The rows of the segments in order, idx from 0; the caller removed the
    // old ones. Throws DBError.
    static void insertSegmentRows(SQLiteDB& db, std::int64_t sampleID, const std::vector<SegmentEmbedding>& segments);

    // ---- Derived-label states (LibraryStoreSegmentSounds.cpp) --------------

    // `tag`, "/", the row count and "/", the latest indexing time as an
    // integer, read by `countSQL` (one "?" for the embedding version); both
    // numbers 0 after a failed read, which is logged as `what`.
    static std::string labelState(SQLiteDB& db, std::string_view what, std::string_view tag,
                                  std::string_view countSQL);

    // ---- Conditions ---------------------------------------------------------

    // The samples whose embeddings count for a model (bound as its one "?"):
    // ok, made by that model, embedded, and in an added folder. The search
    // index, the classifiers and the sound map all read exactly these.
    static constexpr std::string_view embeddedSampleCondition =
        "status = 'ok' AND model_version = ? AND embedding IS NOT NULL AND root_id IN (SELECT id FROM roots WHERE "
        "transient = 0)";

    // An SQL condition with the values its "?" take, in order.
    struct BoundCondition {
        std::string sql;
        std::vector<SQLValue> values;
    };

    // "AND ..." for a query that joins samples as "s" and roots as "r"
    // (LibraryStoreQuery.cpp); the statuses go in separately.
    static BoundCondition sampleFilterSQL(const LibraryStore::SampleFilter& filter);
    // The quoted statuses the filter admits, for an IN list.
    static std::string_view statusList(const LibraryStore::SampleFilter& filter);

    // True when `kind` is stale for the row: no row, the sample indexed again
    // since, or another version. The query must join samples as "s" and
    // derivations with a LEFT JOIN as `row`, put the condition in
    // parentheses and bind its values where it stands
    // (LibraryStoreDerivations.cpp).
    static BoundCondition derivationIsStaleSQL(const LibraryStore::DerivationKind& kind, std::string_view row);
    // One keyset page of a later pass: "SELECT s.id, r.path, s.rel_path " +
    // `from` (joining samples as "s" and roots as "r", ending in a WHERE
    // whose values are `condition`) for ids above `afterID`, in id order, at
    // most `limit`; jobs carry the id and the file only. Throws DBError.
    static std::vector<IndexJob> passJobs(SQLiteDB& db, const std::string& from, const BoundCondition& condition,
                                          std::int64_t limit, std::int64_t afterID, std::int64_t reserveCap);

    // ---- Bulk and sharded reads (LibraryStoreBulk.cpp) ----------------------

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
    static std::vector<IDRange> shardPlan(std::int64_t lo, std::int64_t hi, int processors);
    // Base columns only, in keyset pages of id order. Throws DBError.
    static std::vector<SampleRecord> querySamplesBulkRange(const LibraryStore::SampleFilter& filter,
                                                           std::optional<IDRange> idRange,
                                                           const LibraryStore::JoinedPathsByRoot& joinedPaths,
                                                           bool hasJoined, std::optional<std::int64_t> reserve,
                                                           SQLiteDB& db);
    // Completes `records` with one read per auxiliary table. Throws DBError.
    static void attachAuxiliaryTables(std::vector<SampleRecord>& records, std::optional<IDRange> idRange,
                                      const AuxiliaryPresence& flags, const TagVocabulary* tagVocab, SQLiteDB& db);
    static AuxiliaryPresence probeAuxiliaryTables(SQLiteDB& db);
    static TagVocabulary loadTagVocabulary(SQLiteDB& db);

    // ---- Categories (LibraryStoreQuery.cpp) ---------------------------------

    // The category read from the record's folder (remembered per folder in
    // `folderCategories`, "" for none) or else from its name.
    static void assignResolvedCategory(SampleRecord& record,
                                       std::unordered_map<std::string, std::string>& folderCategories);
};

}  // namespace velk
