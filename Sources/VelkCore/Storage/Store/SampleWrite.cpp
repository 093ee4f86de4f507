// Recording the outcome of indexing one sample.

#include "VelkCore/Storage/Store/SampleWrite.hpp"

#include <string_view>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

namespace velk {

namespace {

std::string widthMessage(std::int64_t expected, std::int64_t found) {
    return "The sound was not indexed: the model makes vectors of " + std::to_string(expected) +
           " values and this one has " + std::to_string(found) + ".";
}

// One write whose changed-row count is read under the same hold of the lock.
template <class Bind>
bool changesRow(SQLiteDB& db, std::string_view sql, Bind&& bind) {
    return db.withPrepared(sql, [&](PreparedStatement& statement) {
        bind(statement);
        statement.stepAndReset();
        // False means that no row has the given id, for example because the sample was removed
        // while it was being indexed.
        return db.changes() > 0;
    });
}

}  // namespace

// The first write for a model version fixes its width, and later ones leave the stored value alone
// and are compared with it. If 512 is stored, a vector of 768 throws with 512 as expected and 768
// as found.
void rememberModelWidth(SQLiteDB& db, const std::string& modelVersion, std::int64_t width) {
    db.run("INSERT INTO models(id, dim) VALUES(?, ?) ON CONFLICT(id) DO NOTHING", {modelVersion, width});
    const std::int64_t stored = db.scalarInt("SELECT dim FROM models WHERE id = ?", {modelVersion}).value_or(0);
    if (stored != width) throw SampleWriteError::width(modelVersion, stored, width);
}

SampleWriteError::SampleWriteError(std::string modelVersion, std::int64_t expected, std::int64_t found)
    : Error(widthMessage(expected, found)),
      modelVersion_(std::move(modelVersion)),
      expected_(expected),
      found_(found) {}

SampleWriteError SampleWriteError::width(std::string modelVersion, std::int64_t expected, std::int64_t found) {
    return SampleWriteError(std::move(modelVersion), expected, found);
}

// An outcome that is neither Indexed nor Failed counts as missing, the same fallback that apply
// uses.
SampleStatus SampleWrite::status() const {
    if (std::holds_alternative<Indexed>(outcome)) return SampleStatus::ok;
    if (std::holds_alternative<Failed>(outcome)) return SampleStatus::failed;
    return SampleStatus::missing;
}

// Returns whether a sample row was changed. For an indexed outcome the width is checked before the
// update, so a vector of the wrong width throws and leaves the sample's row as it was.
bool SampleWrite::apply(SQLiteDB& db) const {
    if (const auto* indexed = std::get_if<Indexed>(&outcome)) {
        // The width is the number of values in the embedding, not the size of the encoded blob.
        rememberModelWidth(db, indexed->modelVersion, static_cast<std::int64_t>(indexed->embedding.size()));
        const auto blob = VectorCodec::encodeFloat16(indexed->embedding);
        return changesRow(db,
                          "UPDATE samples SET status = 'ok', embedding = ?, model_version = ?, indexed_at = ?, "
                          "error = NULL WHERE id = ?",
                          [&](PreparedStatement& statement) {
                              statement.bindBlob(1, blob);
                              statement.bindText(2, indexed->modelVersion);
                              statement.bindDouble(3, indexed->indexedAt);
                              statement.bindInt(4, sampleID);
                          });
    }
    if (const auto* failed = std::get_if<Failed>(&outcome)) {
        // The embedding is not touched, so one from an earlier successful run stays in the row.
        return changesRow(db, "UPDATE samples SET status = 'failed', error = ?, indexed_at = ? WHERE id = ?",
                          [&](PreparedStatement& statement) {
                              statement.bindText(1, failed->message);
                              statement.bindDouble(2, failed->indexedAt);
                              statement.bindInt(3, sampleID);
                          });
    }
    // Only the status changes. The embedding and error stay, and folder sync picks the status from
    // them when the file returns.
    return changesRow(db, "UPDATE samples SET status = 'missing' WHERE id = ?",
                      [&](PreparedStatement& statement) { statement.bindInt(1, sampleID); });
}

}  // namespace velk
