// Writing the rows of sample_trims: one sample, or many in one transaction.

#include "VelkCore/Storage/Store/Areas/Editing/LibraryTrims.hpp"

#include <string_view>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"

namespace velk {

namespace {

// Keeps at most one trim row per sample: no trim deletes the row, and a trim inserts it or
// overwrites every value in it. Both public methods first ask which samples still exist and pass
// only those to writeTrim, which does not check for itself.
constexpr std::string_view deleteSQL = "DELETE FROM sample_trims WHERE sample_id = ?";
// On a conflict, excluded holds the values that were to be inserted. A column added to the insert
// but not to the update list would keep its old value for samples that already have a row.
constexpr std::string_view upsertSQL =
    "INSERT INTO sample_trims(sample_id, start_seconds, end_seconds, fade_out, reverse, gain_db, speed, low_pass, "
    "high_pass, noise_reduction) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(sample_id) DO UPDATE SET "
    "start_seconds = excluded.start_seconds, end_seconds = excluded.end_seconds, fade_out = excluded.fade_out, "
    "reverse = excluded.reverse, gain_db = excluded.gain_db, speed = excluded.speed, low_pass = excluded.low_pass, "
    "high_pass = excluded.high_pass, noise_reduction = excluded.noise_reduction";

// One row, without asking whether the sample still exists.
void writeTrim(SQLiteDB& db, const std::optional<SampleTrim>& trim, std::int64_t sampleID) {
    if (!trim) return db.run(deleteSQL, {sampleID});
    const SampleEdit& edit = trim->edit;
    db.withPrepared(upsertSQL, [&](PreparedStatement& upsert) {
        // Indexes start at 1 and follow the column list of upsertSQL, so the two must change
        // together.
        upsert.bindInt(1, sampleID);
        upsert.bindDouble(2, trim->start);
        upsert.bindDouble(3, trim->end);
        upsert.bindDouble(4, trim->fadeOut);
        upsert.bindInt(5, edit.reverse ? 1 : 0);
        upsert.bindDouble(6, edit.gainDB);
        upsert.bindDouble(7, edit.speedSemitones);
        upsert.bindDouble(8, edit.lowPassHz);
        upsert.bindDouble(9, edit.highPassHz);
        upsert.bindDouble(10, edit.noiseReduction);
        upsert.stepAndReset();
    });
}

}  // namespace

void LibraryTrims::setTrim(const std::optional<SampleTrim>& trim, std::int64_t sampleID) {
    if (samples_.existingSampleIDs({sampleID}).contains(sampleID)) writeTrim(db_, trim, sampleID);
}

void LibraryTrims::setTrims(const TrimChanges& changes) {
    db_.transaction([&] {
        std::vector<std::int64_t> ids;
        ids.reserve(changes.size());
        for (const auto& change : changes) ids.push_back(change.first);
        // Asked once for all ids, inside the transaction that writes them. Pairs are applied in
        // order, so for a repeated id the last one stands.
        const SampleIDSet existing = samples_.existingSampleIDs(ids);
        for (const auto& [id, trim] : changes)
            if (existing.contains(id)) writeTrim(db_, trim, id);
    });
}

}  // namespace velk
