// Forgetting samples (never their audio files), the summary shown before,
// and giving freed pages back afterwards.

#include "VelkCore/Storage/Store/Areas/Roots/LibraryRemoval.hpp"

#include <algorithm>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/SQLPlaceholders.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

// The five counts, each query taking `selection` (SQL selecting sample ids
// whose values are `params`) as its IN list. Nothing on any error.
std::optional<FolderRemovalSummary> summaryOf(SQLiteDB& db, const std::string& samplesWhere,
                                              const std::vector<SQLValue>& params) {
    const std::string selection = "SELECT id FROM samples WHERE " + samplesWhere;
    const std::string queries[5] = {
        "SELECT COUNT(*) FROM samples WHERE " + samplesWhere,
        "SELECT COUNT(*) FROM samples WHERE " + samplesWhere + " AND favorite = 1",
        "SELECT COUNT(DISTINCT sample_id) FROM sample_tags WHERE sample_id IN (" + selection + ")",
        "SELECT COUNT(DISTINCT sample_id) FROM collection_items WHERE sample_id IN (" + selection + ")",
        "SELECT COUNT(*) FROM cue_points WHERE sample_id IN (" + selection + ")",
    };
    return readOrEmpty("the removal summary", [&]() -> std::optional<FolderRemovalSummary> {
        std::int64_t counts[5];
        for (int i = 0; i < 5; ++i) {
            auto count = db.scalarInt(queries[i], params);
            if (!count) return std::nullopt;
            counts[i] = *count;
        }
        return FolderRemovalSummary{counts[0], counts[1], counts[2], counts[3], counts[4]};
    });
}

}  // namespace

std::vector<std::vector<std::int64_t>> StoreSQL::chunkedIDs(const std::vector<std::int64_t>& ids) {
    std::vector<std::vector<std::int64_t>> chunks;
    for (std::size_t start = 0; start < ids.size(); start += idChunkSize) {
        const std::size_t end = std::min(ids.size(), start + idChunkSize);
        chunks.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(start),
                            ids.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return chunks;
}

std::int64_t LibraryRemoval::forgetSamples(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return 0;
    return db_.transaction([&] {
        // Stored first, so the ids being forgotten are never handed out again.
        rootFolders_.rememberNextSampleID();
        std::int64_t deleted = 0;
        for (const auto& chunk : StoreSQL::chunkedIDs(ids)) {
            deleted += rootFolders_.forgetSamples("id IN (" + sqlPlaceholders(chunk.size()) + ")", chunk);
        }
        return deleted;
    });
}

std::optional<FolderRemovalSummary> LibraryRemoval::removalSummary(std::int64_t rootID) {
    return summaryOf(db_, "root_id = ?", {rootID});
}

std::optional<FolderRemovalSummary> LibraryRemoval::removalSummary(const std::vector<std::int64_t>& ids) {
    FolderRemovalSummary total;
    for (const auto& chunk : StoreSQL::chunkedIDs(ids)) {
        std::vector<SQLValue> params(chunk.begin(), chunk.end());
        auto part = summaryOf(db_, "id IN (" + sqlPlaceholders(chunk.size()) + ")", params);
        if (!part) return std::nullopt;
        total.samples += part->samples;
        total.favorites += part->favorites;
        total.tagged += part->tagged;
        total.inCollections += part->inCollections;
        total.cuePoints += part->cuePoints;
    }
    return total;
}

void LibraryRemoval::reclaimFreedPages() {
    try {
        // It moves pages and shortens the file, so it is a write like any other.
        db_.execWrite("PRAGMA incremental_vacuum");
    } catch (const DBError& error) {
        // A library no longer written to keeps its freed pages; nothing failed.
        if (error.kind() == DBError::Kind::readOnly || error.kind() == DBError::Kind::checking) return;
        Log::storage().error("Could not give the library's freed pages back: " + technicalDescription(error));
    }
}

}  // namespace velk
