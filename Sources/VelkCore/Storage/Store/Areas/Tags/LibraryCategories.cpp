// Automatic categories from the stored embeddings, and the categories the
// user (or a file written by this program) sets by hand. Manual categories
// never touch the automatic category or its derivation record.

#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"

#include <unordered_set>

#include "VelkCore/Features/Audio/FrontEnd/SamplePreprocessor.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

constexpr std::string_view setManualSQL = "UPDATE samples SET category_manual = ? WHERE id = ?";
constexpr std::string_view setAutomaticSQL = "UPDATE samples SET category = ?, category_conf = ? WHERE id = ?";
constexpr std::string_view fieldRecordingIDsSQL = "SELECT id FROM samples WHERE duration >= ? AND regular_sample = 0";
// Recordings at least this long that are not regular samples are field recordings.
constexpr double fieldRecordingSeconds = 300.0;
constexpr float fieldRecordingConfidence = 1.0f;
constexpr std::int64_t categorizeChunk = 4096;

// The backlog's tail after "SELECT ... FROM samples s ", with its values.
StoreSQL::BoundCondition backlogTail(const CategoryVersion& version) {
    const StoreSQL::BoundCondition stale =
        LibraryDerivations::derivationIsStaleSQL(LibraryDerivations::Derivation::Category{version.tag}, "d");
    StoreSQL::BoundCondition out;
    out.sql = "LEFT JOIN derivations d ON d.sample_id = s.id"
              "\nWHERE s.status = 'ok' AND s.embedding IS NOT NULL AND s.model_version = ?\n  AND (" +
              stale.sql + ")";
    out.values.emplace_back(version.embedding);
    out.values.insert(out.values.end(), stale.values.begin(), stale.values.end());
    return out;
}

constexpr std::string_view silentIDsSQL = "SELECT id FROM samples WHERE peak IS NOT NULL AND peak <= ?";

struct PendingCategory {
    std::int64_t id;
    std::optional<std::string> category;
    float confidence;
};

}  // namespace

std::unordered_set<std::int64_t> StoreSQL::silentSampleIDs(SQLiteDB& db) {
    return readOrEmpty("the silent samples", [&] {
        std::unordered_set<std::int64_t> out;
        db.forEach(silentIDsSQL, {SamplePreprocessor::silentPeakDB}, [&](Row& row) { out.insert(row.int_(0)); });
        return out;
    });
}

std::int64_t LibraryCategories::categoryBacklog(const CategoryVersion& version) {
    return readOrEmpty("the category backlog", [&]() -> std::int64_t {
        const StoreSQL::BoundCondition tail = backlogTail(version);
        return db_.scalarInt("SELECT COUNT(*) FROM samples s " + tail.sql, tail.values).value_or(0);
    });
}

std::int64_t LibraryCategories::categorize(const CategoryVersion& version, const Classify& classify) {
    std::unordered_set<std::int64_t> fieldRecordings;
    db_.forEach(fieldRecordingIDsSQL, {fieldRecordingSeconds},
                 [&](Row& row) { fieldRecordings.insert(row.int_(0)); });
    // A silent sound's embedding says nothing about it: it gets no category,
    // and the derivation is still recorded so it is not asked again.
    const std::unordered_set<std::int64_t> silent = StoreSQL::silentSampleIDs(db_);
    std::unordered_set<std::int64_t> candidates;
    const StoreSQL::BoundCondition tail = backlogTail(version);
    db_.forEach("SELECT s.id FROM samples s " + tail.sql, tail.values,
                 [&](Row& row) { candidates.insert(row.int_(0)); });

    std::vector<PendingCategory> pending;
    embeddings_.forEachEmbeddingChunk(version.embedding, categorizeChunk, false,
                          [&](std::span<const std::int64_t> ids, std::span<const float> flat, std::int64_t count) {
                              const std::vector<AutomaticCategory> results = classify(flat, count);
                              for (std::size_t i = 0; i < ids.size() && i < results.size(); ++i) {
                                  if (!candidates.contains(ids[i])) continue;
                                  PendingCategory entry{ids[i], results[i].category, results[i].confidence};
                                  if (silent.contains(ids[i])) {
                                      entry.category = std::nullopt;
                                      entry.confidence = 0;
                                  } else if (fieldRecordings.contains(ids[i])) {
                                      entry.category = std::string(SoundCategories::fieldRecording);
                                      entry.confidence = fieldRecordingConfidence;
                                  }
                                  pending.push_back(std::move(entry));
                              }
                          });

    // A sample removed while the pass classified has no row to update; its
    // derivation would carry no indexing time, so it is skipped rather than
    // letting it roll back the whole pass.
    const std::string& tag = version.tag;
    std::int64_t written = 0;
    db_.transaction([&] {
        for (const PendingCategory& entry : pending) {
            db_.run(setAutomaticSQL, {entry.category, entry.confidence, entry.id});
            if (db_.changes() == 0) continue;
            derivations_.recordColumn("category", tag, entry.id);
            ++written;
        }
    });
    return written;
}

void LibraryCategories::setManualCategories(const std::vector<ManualCategory>& items) {
    db_.transaction([&] {
        for (const ManualCategory& item : items) setManualCategory(item.id, item.category);
    });
}

void LibraryCategories::setManualCategory(std::int64_t sampleID, const std::optional<std::string>& category) {
    db_.run(setManualSQL, {category, sampleID});
}

}  // namespace velk
