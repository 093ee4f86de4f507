// Writing one batch of indexing results: every row of the batch in one
// transaction, so a failure leaves the whole batch pending for the next run.

#include "VelkCore/Storage/Store/Areas/Samples/LibraryIndexResults.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/SQLPlaceholders.hpp"
#include "VelkCore/Storage/Store/SampleWrite.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

using IDSet = std::unordered_set<std::int64_t>;

// Takes placeholders 1 to 16. A null fingerprint keeps the stored one, while the other values are
// overwritten even with null. Setting the status and clearing the error brings a row that failed
// earlier back to normal. Columns the user sets by hand, such as bpm_manual and category_manual,
// are not named here and so survive indexing again.
constexpr std::string_view updateColumns =
    "UPDATE samples SET duration = ?, sample_rate = ?, channels = ?, fingerprint = COALESCE(?, fingerprint),\n"
    "    status = 'ok', embedding = ?, model_version = ?, indexed_at = ?, error = NULL,\n"
    "    loudness = ?, peak = ?, crest = ?, centroid = ?, is_loop = ?, bpm = ?, bpm_conf = ?,\n"
    "    pitch_hz = ?, key_name = ?";
// Both place expressions see the row's old latitude: a stored place (the
// user's or an earlier one) is never replaced, and the two change together.
constexpr std::string_view placeColumns =
    ",\n    latitude = COALESCE(latitude, ?),\n    longitude = CASE WHEN latitude IS NULL THEN ? ELSE longitude END";
// REPLACE drops the sample's old row, so a column that is not listed here would fall back to its
// default. Each of the marks has to be given anew.
constexpr std::string_view derivationColumns =
    "INSERT OR REPLACE INTO derivations(sample_id, indexed_at, descriptor, location, segment, segment_regular)\n";
constexpr std::string_view cueInsertSQL = "INSERT INTO cue_points(sample_id, position_frames, label) VALUES(?, ?, ?)";

// Built once on first use and returned by reference, so no text is put together per sample. The id
// is placeholder 17.
const std::string& updateSQL() {
    static const std::string sql = std::string(updateColumns) + "\nWHERE id = ?";
    return sql;
}
// The place takes placeholders 17 and 18, which moves the id to 19.
const std::string& updateWithPlaceSQL() {
    static const std::string sql = std::string(updateColumns) + std::string(placeColumns) + "\nWHERE id = ?";
    return sql;
}
// Here the sixth placeholder is the value of segment_regular itself.
const std::string& derivationDirectSQL() {
    static const std::string sql = std::string(derivationColumns) + "VALUES(?, ?, ?, ?, ?, ?)";
    return sql;
}
// The row counts as a field recording by the stored rule, seen after its update.
const std::string& derivationLookupSQL() {
    // Here the sixth placeholder is the sample's id inside the subselect, not the flag, so the
    // caller has to bind a different value than for the direct form.
    static const std::string sql = std::string(derivationColumns) + "VALUES(?, ?, ?, ?, ?, (SELECT CASE WHEN " +
                                   FieldRecording::sqlIs("s") + " THEN 1 ELSE 0 END FROM samples s WHERE s.id = ?))";
    return sql;
}

// What the batch needs to know about the stored rows before it changes them. It is filled at the
// start of the transaction and then only read while samples are written, apart from modelWidths,
// which grows as models turn up.
struct BatchSaveState {
    // One time for the whole batch, in seconds since 1970. It goes into both samples.indexed_at
    // and derivations.indexed_at, so the two are equal for a freshly indexed sample.
    double now = 0;
    bool hasManualField = false;
    // False means that previousFingerprints was never loaded. An empty map alone would look as if
    // each file had changed.
    bool needFingerprints = false;
    // Ids from this batch that had rows in the table in question before the batch wrote anything.
    IDSet existingSegments, existingSegmentSounds, existingSpecies, existingCuePoints, existingCueOutbox,
        existingFileMeta;
    std::unordered_map<std::int64_t, std::string> previousFingerprints;
    std::unordered_map<std::string, std::int64_t> modelWidths;  // for this batch only
};

// A table name cannot be bound as a parameter, so it is pasted into the statement. Pass fixed
// names only, as the callers here do.
bool tableHasRows(SQLiteDB& db, std::string_view table) {
    return db.scalarInt("SELECT 1 FROM " + std::string(table) + " LIMIT 1").has_value();
}

// A sample can have many rows in such a table, so DISTINCT brings back one row per sample within a
// chunk. An empty id list gives an empty set.
IDSet existingSampleIDs(SQLiteDB& db, std::string_view table, const std::vector<std::int64_t>& ids) {
    IDSet out;
    for (const auto& chunk : StoreSQL::chunkedIDs(ids)) {
        db.forEach("SELECT DISTINCT sample_id FROM " + std::string(table) + " WHERE sample_id IN (" +
                       sqlPlaceholders(chunk.size()) + ")",
                   std::vector<SQLValue>(chunk.begin(), chunk.end()), [&](Row& row) { out.insert(row.int_(0)); });
    }
    return out;
}

// Probed once per batch: a library without such rows pays nothing per sample.
IDSet existingIn(SQLiteDB& db, std::string_view table, const std::vector<std::int64_t>& ids) {
    return tableHasRows(db, table) ? existingSampleIDs(db, table, ids) : IDSet{};
}

// Samples without a stored fingerprint are missing from the map, which saveIndexedSample treats
// like a changed file.
std::unordered_map<std::int64_t, std::string> storedFingerprints(SQLiteDB& db, const std::vector<std::int64_t>& ids) {
    std::unordered_map<std::int64_t, std::string> out;
    for (const auto& chunk : StoreSQL::chunkedIDs(ids)) {
        db.forEach("SELECT id, fingerprint FROM samples WHERE fingerprint IS NOT NULL AND id IN (" +
                       sqlPlaceholders(chunk.size()) + ")",
                   std::vector<SQLValue>(chunk.begin(), chunk.end()),
                   [&](Row& row) { out.insert_or_assign(row.int_(0), row.text(1)); });
    }
    return out;
}

// Only the first result of a model in this batch goes to the database; later ones are compared
// with the cached width. If a model came first with 512 values, a later result with 256 throws,
// and the exception undoes the whole batch.
void verifyModelWidth(SQLiteDB& db, const std::string& modelVersion, std::int64_t width, BatchSaveState& state) {
    if (const auto cached = state.modelWidths.find(modelVersion); cached != state.modelWidths.end()) {
        if (cached->second != width) throw SampleWriteError::width(modelVersion, cached->second, width);
        return;
    }
    rememberModelWidth(db, modelVersion, width);
    // Cached only once rememberModelWidth has returned, so a width it refuses by throwing never
    // becomes the one later samples are measured against.
    state.modelWidths.emplace(modelVersion, width);
}

// True when the row was there to update.
bool updateIndexedSample(SQLiteDB& db, const IndexedSample& sample, double indexedAt) {
    const auto blob = VectorCodec::encodeFloat16(sample.embedding);
    const bool withPlace = sample.location.has_value();
    // The choice of statement must agree with withPlace below, because it decides whether the id
    // is placeholder 17 or 19.
    return db.withPrepared(withPlace ? updateWithPlaceSQL() : updateSQL(), [&](PreparedStatement& statement) {
        statement.bindDouble(1, sample.duration);
        statement.bindDouble(2, sample.sampleRate);
        statement.bindInt(3, std::int64_t{sample.channels});
        statement.bindText(4, sample.fingerprint);
        statement.bindBlob(5, blob);
        statement.bindText(6, sample.modelVersion);
        statement.bindDouble(7, indexedAt);
        const std::optional<SoundDescriptors>& d = sample.descriptors;
        // Without descriptors, positions 8 to 16 are all bound to null. This clears the measures
        // of an earlier run, which would otherwise stand beside the new embedding.
        statement.bindDouble(8, d ? std::optional(d->loudnessDB) : std::nullopt);
        statement.bindDouble(9, d ? std::optional(d->peakDB) : std::nullopt);
        statement.bindDouble(10, d ? std::optional(d->crestDB) : std::nullopt);
        statement.bindDouble(11, d ? std::optional(d->centroidHz) : std::nullopt);
        statement.bindInt(12, d ? std::optional<std::int64_t>(d->isLoop ? 1 : 0) : std::nullopt);
        // bpm, pitchHz and keyName can be missing even when there are descriptors, so their own
        // optional is passed on as it is.
        statement.bindDouble(13, d ? d->bpm : std::nullopt);
        statement.bindDouble(14, d ? std::optional(d->bpmConfidence) : std::nullopt);
        statement.bindDouble(15, d ? d->pitchHz : std::nullopt);
        statement.bindText(16, d ? d->keyName : std::nullopt);
        int next = 17;
        if (withPlace) {
            statement.bindDouble(next++, sample.location->latitude());
            statement.bindDouble(next++, sample.location->longitude());
        }
        statement.bindInt(next, sample.id);
        statement.stepAndReset();
        // SQLite counts the rows an UPDATE matched, even when the values are the same as before,
        // so 0 means that the sample is gone.
        return db.changes() > 0;
    });
}

// Of several equal cues only the first is stored.
void insertFreshCues(SQLiteDB& db, std::int64_t sampleID, const std::vector<FileCue>& cues) {
    // Lives for one call and knows nothing of rows already stored. Nothing is deleted here either,
    // so this is meant for samples without cue rows.
    std::unordered_set<FileCue> inserted;
    db.withPrepared(cueInsertSQL, [&](PreparedStatement& statement) {
        for (const FileCue& cue : cues) {
            if (!inserted.insert(cue).second) continue;
            statement.bindInt(1, sampleID);
            statement.bindInt(2, cue.frame);
            statement.bindText(3, cue.label);
            statement.stepAndReset();
        }
    });
}

void writeDerivation(SQLiteDB& db, const IndexedSample& sample, const BatchSaveState& state) {
    // Null when this run did not read the file's place and tags, so that no version is recorded
    // for a reading that never took place.
    const std::optional<std::int64_t> location =
        sample.hasFileInfo ? std::optional(LibraryFileMeta::fileInfoVersion) : std::nullopt;
    const std::int64_t segment = sample.segments.empty() ? 0 : 1;
    // Short samples in a library where nobody marked a field recording cannot
    // count as one: no lookup needed.
    const bool direct = sample.duration < FieldRecording::minimumSeconds && !state.hasManualField;
    db.withPrepared(direct ? derivationDirectSQL() : derivationLookupSQL(), [&](PreparedStatement& statement) {
        statement.bindInt(1, sample.id);
        statement.bindDouble(2, state.now);
        statement.bindInt(3, std::int64_t{SoundDescriptors::version});
        statement.bindInt(4, location);
        statement.bindInt(5, segment);
        // The direct form takes the flag itself, 0 for not a field recording. The lookup form
        // takes the id of the row to judge.
        statement.bindInt(6, direct ? std::int64_t{0} : sample.id);
        statement.stepAndReset();
    });
}

// The row is updated first, because its result tells whether the sample still exists and because
// writeDerivation may read the new values back. The throwing width check has to happen before this
// call.
void saveIndexedSample(LibraryCues& cues, SQLiteDB& db, const IndexedSample& sample, const BatchSaveState& state) {
    // A sample removed meanwhile gets nothing written.
    if (!updateIndexedSample(db, sample, state.now)) return;
    const std::int64_t id = sample.id;
    // Rows drawn from the earlier analysis have to go before insertSegmentRows runs; deleting
    // afterwards would take the new segments with them. The sets spare the statements for samples
    // that had no such rows.
    if (state.existingSegments.contains(id)) db.run("DELETE FROM sample_segments WHERE sample_id = ?", {id});
    if (state.existingSegmentSounds.contains(id)) db.run("DELETE FROM segment_sounds WHERE sample_id = ?", {id});
    if (state.existingSpecies.contains(id)) db.run("DELETE FROM recording_species WHERE sample_id = ?", {id});
    LibrarySegments::insertSegmentRows(db, id, sample.segments);
    writeDerivation(db, sample, state);

    // A row in cue_outbox counts as well, so a sample with no cue point left but something still
    // queued is not handled as a fresh one.
    const bool hadCues = state.existingCuePoints.contains(id) || state.existingCueOutbox.contains(id);
    // Without a new fingerprint there is no telling whether the file changed, so the stored cues
    // are left alone. A sample with no cues in the file and none stored needs no work.
    if (state.needFingerprints && sample.fingerprint && (!sample.cues.empty() || hadCues)) {
        const auto previous = state.previousFingerprints.find(id);
        // If "a1" is stored and "a1" was computed again, nothing is touched. With "b2", or with
        // nothing stored before, the file's cues are taken over.
        if (previous != state.previousFingerprints.end() && previous->second == *sample.fingerprint) {
            // The file did not change: stored cues (perhaps edited) stay.
        } else if (hadCues) {
            // Also reached with an empty cue list, when a changed file no longer holds the cues
            // the library knows.
            cues.importFileCues(id, sample.cues, true);
        } else {
            insertFreshCues(db, id, sample.cues);
        }
    }

    // Tags that were not read differ from tags that were read and found empty: the first leaves
    // the stored row as it is, the second deletes it.
    if (sample.hasFileInfo && sample.fileMetadata) {
        if (!sample.fileMetadata->isEmpty()) {
            db.withPrepared(LibraryFileMeta::fileMetaInsertSQL, [&](PreparedStatement& statement) {
                LibraryFileMeta::bindFileMetadata(statement, id, *sample.fileMetadata);
                statement.stepAndReset();
            });
        } else if (state.existingFileMeta.contains(id)) {
            db.run("DELETE FROM file_meta WHERE sample_id = ?", {id});
        }
    }
}

}  // namespace

void LibraryIndexResults::save(const std::vector<IndexResult>& results) {
    if (results.empty()) return;
    // A success carries its id inside the sample, the other alternative carries it directly, so
    // the type is told apart at compile time.
    auto idOf = [](const IndexResult& result) {
        return std::visit(
            [](const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, IndexSuccess>) return value.sample.id;
                else return value.id;
            },
            result);
    };
    // Pointers into the caller's list are sorted, so embeddings and texts are not copied.
    std::vector<const IndexResult*> sorted;
    sorted.reserve(results.size());
    for (const IndexResult& result : results) sorted.push_back(&result);
    // Rows are written in rising id order. The sort is stable, so two results for one sample keep
    // the order they were given in and the later one is written last: ids 7, 3, 7 become 3, 7, 7.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const IndexResult* a, const IndexResult* b) { return idOf(*a) < idOf(*b); });

    BatchSaveState state;
    state.now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    SQLiteDB& db = db_;
    db.transaction([&] {
        // Successes only: a failure replaces no segments, cues or tags, so nothing has to be
        // looked up for it.
        std::vector<std::int64_t> ids;
        bool anyCues = false;
        for (const IndexResult* result : sorted) {
            if (const auto* success = std::get_if<IndexSuccess>(result)) {
                ids.push_back(success->sample.id);
                anyCues = anyCues || !success->sample.cues.empty();
            }
        }
        // Asks about the whole library, not just this batch. Indexing never writes
        // category_manual, so the answer holds for the full loop.
        state.hasManualField =
            db.scalarInt("SELECT 1 FROM samples WHERE category_manual = ? LIMIT 1", {FieldRecording::categoryName})
                .has_value();
        state.existingSegments = existingIn(db, "sample_segments", ids);
        state.existingSegmentSounds = existingIn(db, "segment_sounds", ids);
        state.existingSpecies = existingIn(db, "recording_species", ids);
        state.existingCuePoints = existingIn(db, "cue_points", ids);
        state.existingCueOutbox = existingIn(db, "cue_outbox", ids);
        state.existingFileMeta = existingIn(db, "file_meta", ids);
        // Has to happen before the loop, since each update overwrites the stored fingerprint it
        // would be compared with. It is skipped when no sample in the batch has cues, old or new,
        // because the fingerprints serve no other purpose here.
        if (anyCues || !state.existingCuePoints.empty() || !state.existingCueOutbox.empty()) {
            state.previousFingerprints = storedFingerprints(db, ids);
            state.needFingerprints = true;
        }
        for (const IndexResult* result : sorted) {
            if (const auto* success = std::get_if<IndexSuccess>(result)) {
                // Checked against the number of values in the embedding, before it is encoded, and
                // before anything of this sample is written.
                verifyModelWidth(db, success->sample.modelVersion,
                                 static_cast<std::int64_t>(success->sample.embedding.size()), state);
                saveIndexedSample(cues_, db, success->sample, state);
            } else {
                // The variant holds one of two types, so what is not a success is a failure here.
                // It gets the batch's time like the successes.
                const auto& failure = std::get<IndexFailure>(*result);
                SampleWrite{failure.id, SampleWrite::Failed{failure.message, state.now}}.apply(db);
            }
        }
    });
}

}  // namespace velk
