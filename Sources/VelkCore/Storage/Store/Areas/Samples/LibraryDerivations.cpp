// The one staleness test of the later passes, the records they leave, and
// the descriptor pass's backlog, jobs and saves.

#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"

#include <algorithm>
#include <type_traits>

#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/StorePaths.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

// A sample without an indexing time counts as 0, both when a record is written and when it is
// tested. A plain NULL would make the comparison NULL, which a WHERE clause treats as false.
constexpr std::string_view indexedAt = "COALESCE(s.indexed_at, 0)";
// The LEFT JOIN keeps samples that have no derivations row; the staleness test finds them by the
// NULL sample_id.
constexpr std::string_view derivationJoin = "LEFT JOIN derivations d ON d.sample_id = s.id";

// The place a species detection used: the sample's own coordinates, else the
// library's default place, else NULL.
constexpr std::string_view placeExpression =
    "CASE WHEN s.latitude IS NOT NULL AND s.longitude IS NOT NULL THEN s.latitude || ',' || s.longitude\n"
    "     ELSE NULLIF((SELECT value FROM meta WHERE key = 'bird_default_location'), '') END";

std::string str(std::string_view text) { return std::string(text); }

// The descriptor pass's staleness test under alias "d".
StoreSQL::BoundCondition descriptorStale() {
    return LibraryDerivations::derivationIsStaleSQL(LibraryDerivations::Derivation::Descriptor{SoundDescriptors::version}, "d");
}

// The staleness test is a chain of ORs, so it needs the parentheses: AND binds tighter, and
// without them a stale row would pass whatever its status. Field recordings are left out of the
// descriptor pass here, for the backlog count and the jobs alike.
std::string descriptorWhere(const StoreSQL::BoundCondition& stale) {
    return "\nWHERE s.status = 'ok' AND NOT " + FieldRecording::sqlIs("s") + "\n  AND (" + stale.sql + ")";
}

}  // namespace

StoreSQL::BoundCondition LibraryDerivations::derivationIsStaleSQL(
    const LibraryDerivations::DerivationKind& kind, std::string_view row) {
    using Derivation = LibraryDerivations::Derivation;
    const std::string r(row);
    StoreSQL::BoundCondition out;
    // These two tests apply to every kind; each branch below adds its own. Values are appended in
    // the order of their placeholders, because the caller binds them by position.
    out.sql = r + ".sample_id IS NULL OR " + r + ".indexed_at != " + str(indexedAt);
    std::visit(
        [&](const auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, Derivation::Descriptor>) {
                // A NULL version becomes -1 so that the comparison gives true instead of NULL.
                // This works as long as no real version is -1.
                out.sql += " OR COALESCE(" + r + ".descriptor, -1) != ?";
                out.values.emplace_back(value.version);
            } else if constexpr (std::is_same_v<Kind, Derivation::Location>) {
                out.sql += " OR COALESCE(" + r + ".location, -1) != ?";
                out.values.emplace_back(value.version);
            } else if constexpr (std::is_same_v<Kind, Derivation::Category>) {
                out.sql += " OR " + r + ".category IS NULL OR " + r + ".category != ?";
                out.values.emplace_back(value.tag);
            } else if constexpr (std::is_same_v<Kind, Derivation::Species>) {
                // IS NOT compares NULL like a value: a stored place against no place is stale, but
                // NULL against NULL is not. With != both cases would give NULL and a changed place
                // would go unnoticed.
                out.sql += " OR " + r + ".species IS NULL OR " + r + ".species != ? OR " + r +
                           ".species_place IS NOT " + str(placeExpression);
                out.values.emplace_back(value.tag);
            } else {
                // The last branch serves Segment. The regular flag counts as well as the version,
                // so a sample that starts or stops counting as a field recording becomes stale
                // under the same version. A kind added to the variant needs its own branch here
                // and in record.
                out.sql += " OR COALESCE(" + r + ".segment, -1) != ? OR COALESCE(" + r + ".segment_regular, -1) != ?";
                out.values.emplace_back(value.version);
                out.values.emplace_back(value.regular ? 1 : 0);
            }
        },
        kind);
    return out;
}

// The column name is joined into the SQL because SQLite cannot bind names, so it must be a fixed
// column name, as in record, and not outside text. On a conflict only this column is updated,
// which keeps the other passes' values.
void LibraryDerivations::recordColumn(std::string_view column, const SQLValue& value, std::int64_t sampleID) {
    const std::string c(column);
    db_.run("INSERT INTO derivations(sample_id, indexed_at, " + c + ")\nVALUES(?, (SELECT " + str(indexedAt) +
                 " FROM samples s WHERE s.id = ?), ?)\nON CONFLICT(sample_id) DO UPDATE SET " + c + " = excluded." + c,
             {sampleID, sampleID, value});
}

void LibraryDerivations::record(const DerivationKind& kind, std::int64_t sampleID) {
    std::visit(
        [&](const auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, Derivation::Descriptor>) {
                recordColumn("descriptor", value.version, sampleID);
            } else if constexpr (std::is_same_v<Kind, Derivation::Category>) {
                recordColumn("category", value.tag, sampleID);
            } else if constexpr (std::is_same_v<Kind, Derivation::Location>) {
                recordColumn("location", value.version, sampleID);
            } else if constexpr (std::is_same_v<Kind, Derivation::Species>) {
                // The place is computed by the same expression as in the staleness test and stored
                // with the tag, so a later change of coordinates or default place shows up as a
                // difference. The sample id is bound three times: as key, for the indexing time
                // and for the place.
                db_.run("INSERT INTO derivations(sample_id, indexed_at, species, species_place)\nVALUES(?, (SELECT " +
                             str(indexedAt) + " FROM samples s WHERE s.id = ?), ?,\n       (SELECT " +
                             str(placeExpression) +
                             " FROM samples s WHERE s.id = ?))\nON CONFLICT(sample_id) DO UPDATE SET species = "
                             "excluded.species, species_place = excluded.species_place",
                         {sampleID, sampleID, value.tag, sampleID});
            } else {
                // Both columns are written in one statement because the staleness test compares
                // both.
                db_.run("INSERT INTO derivations(sample_id, indexed_at, segment, segment_regular)\nVALUES(?, (SELECT " +
                             str(indexedAt) +
                             " FROM samples s WHERE s.id = ?), ?, ?)\nON CONFLICT(sample_id) DO UPDATE SET segment = "
                             "excluded.segment, segment_regular = excluded.segment_regular",
                         {sampleID, sampleID, value.version, value.regular ? 1 : 0});
            }
        },
        kind);
}

// Counts with the same join and condition as descriptorJobs, so the number and the job list
// describe the same samples.
std::int64_t LibraryDerivations::descriptorBacklog() {
    return readOrEmpty("the descriptor backlog", [&]() -> std::int64_t {
        const StoreSQL::BoundCondition stale = descriptorStale();
        return db_.scalarInt("SELECT COUNT(*) FROM samples s " + str(derivationJoin) + descriptorWhere(stale),
                              stale.values)
            .value_or(0);
    });
}

// The text in from must already contain a WHERE clause, since another AND is appended, and must
// name samples "s" and roots "r".
std::vector<IndexJob> StoreSQL::passJobs(SQLiteDB& db, const std::string& from,
                                                     const StoreSQL::BoundCondition& condition, std::int64_t limit,
                                                     std::int64_t afterID, std::int64_t reserveCap) {
    // The order follows the SQL text: the condition's placeholders stand in from, then come
    // afterID and the limit.
    std::vector<SQLValue> values = condition.values;
    values.emplace_back(afterID);
    values.emplace_back(limit);
    // The limit is a request, not a count of rows: a limit of 5,000,000 with a cap of 100,000
    // reserves 100,000. Below 1 nothing is reserved, as SQLite reads a negative LIMIT as no limit.
    const std::optional<std::int64_t> reserve =
        limit >= 1 ? std::optional<std::int64_t>(std::min(limit, reserveCap)) : std::nullopt;
    // Pages by id instead of by offset, so samples that leave the backlog between two calls do not
    // shift the next page. The caller passes the last id it received as afterID.
    return db.query("SELECT s.id, r.path, s.rel_path " + from + " AND s.id > ?\nORDER BY s.id LIMIT ?", values,
                    reserve, [](Row& row) {
                        return IndexJob{.id = row.int_(0),
                                        .url = std::filesystem::path(StorePaths::joined(row.text(1), row.text(2)))};
                    });
}

std::vector<IndexJob> LibraryDerivations::descriptorJobs(std::int64_t limit, std::int64_t afterID) {
    return readOrEmpty("the descriptor jobs", [&]() -> std::vector<IndexJob> {
        const StoreSQL::BoundCondition stale = descriptorStale();
        return StoreSQL::passJobs(
            db_, "FROM samples s JOIN roots r ON r.id = s.root_id\n" + str(derivationJoin) + descriptorWhere(stale),
            stale, limit, afterID, 100'000);
    });
}

void LibraryDerivations::saveDescriptors(const std::vector<DescriptorSave>& saves) {
    // The measured values and the record of the pass are stored together, so a failure cannot
    // leave a sample marked as measured without its values.
    db_.transaction([&] {
        for (const DescriptorSave& save : saves) {
            if (const auto& d = save.descriptors) {
                // Built value by value: GCC 12 misreads a braced list of mixed
                // NULL and set values as uninitialised.
                std::vector<SQLValue> values;
                // Nine values in the order of the SET list, then the id for the WHERE clause.
                values.reserve(10);
                values.emplace_back(d->loudnessDB);
                values.emplace_back(d->peakDB);
                values.emplace_back(d->crestDB);
                values.emplace_back(d->centroidHz);
                values.emplace_back(d->isLoop ? 1 : 0);
                values.emplace_back(d->bpm);
                values.emplace_back(d->bpmConfidence);
                values.emplace_back(d->pitchHz);
                values.emplace_back(d->keyName);
                values.emplace_back(save.id);
                db_.run("UPDATE samples SET loudness = ?, peak = ?, crest = ?, centroid = ?, is_loop = ?, bpm = ?, "
                         "bpm_conf = ?,\n    pitch_hz = ?, key_name = ? WHERE id = ?",
                         values);
            }
            // Runs for absent descriptors too; otherwise such a sample would stay stale and
            // descriptorJobs would return it again.
            record(Derivation::Descriptor{SoundDescriptors::version}, save.id);
        }
    });
}

// Writes bpm_manual, which is separate from the measured bpm column, so saveDescriptors does not
// overwrite the user's tempo.
void LibraryDerivations::setManualBPM(std::int64_t sampleID, std::optional<double> bpm) {
    std::vector<SQLValue> values;
    values.emplace_back(bpm);
    values.emplace_back(sampleID);
    db_.run("UPDATE samples SET bpm_manual = ? WHERE id = ?", values);
}

void LibraryDerivations::setManualBPMs(const std::vector<ManualBPM>& values) {
    // One transaction for the whole list: if one update fails, none of them is kept.
    db_.transaction([&] {
        for (const ManualBPM& value : values) setManualBPM(value.id, value.bpm);
    });
}

}  // namespace velk
