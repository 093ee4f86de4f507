// The roots table: adding, finding again, forgetting; sample ids that are
// never handed out twice.

#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"

#include <algorithm>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRemoval.hpp"
#include "VelkCore/Storage/Store/StoreMeta.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

// rootFrom reads these columns by position, so a change of order here must be made there too.
constexpr const char* rootColumns = "SELECT id, path, transient, volume_id, relative_path FROM roots";

RootRecord rootFrom(Row& row) {
    RootRecord root{row.int_(0), row.text(1), row.int_(2) != 0, std::nullopt, std::nullopt};
    // NULL stays apart from empty text: reconnectRoots picks its branch by whether a volume id is
    // present.
    if (!row.isNull(3)) root.volumeID = row.text(3);
    if (!row.isNull(4)) root.relativePath = row.text(4);
    return root;
}

std::vector<SQLValue> values(const std::vector<std::int64_t>& ints) {
    std::vector<SQLValue> out;
    out.reserve(ints.size());
    for (auto value : ints) out.emplace_back(value);
    return out;
}

}  // namespace

// forgetSamples runs the same DELETE on each name, so a table listed here must have a sample_id
// column. A new table of this kind has to be added and the array size raised with it, or its rows
// outlive their sample.
const std::array<const char*, 17> StoreSQL::sampleOwnedTables = {
    "sample_coords",    "cue_points",   "cue_outbox",           "usage_events",   "collection_items",
    "sample_tags",      "sample_moods", "sample_trims",         "sample_device_values", "sample_segments",
    "segment_sounds",   "recording_species", "file_meta",       "sound_tags",     "dismissed_sound_spans",
    "dismissed_species_spans", "derivations"};

std::vector<RootRecord> LibraryRoots::allRoots() {
    return readOrEmpty("the roots", [&]() -> std::vector<RootRecord> {
        // Appended, not "+": g++ 12 warns wrongly about the temporary (array-bounds).
        std::string sql(rootColumns);
        sql += " ORDER BY id";
        return db_.query(sql, rootFrom);
    });
}

std::vector<RootRecord> LibraryRoots::roots() {
    auto all = allRoots();
    std::erase_if(all, [](const RootRecord& root) { return root.isTransient; });
    return all;
}

std::vector<RootRecord> LibraryRoots::transientRoots() {
    auto all = allRoots();
    std::erase_if(all, [](const RootRecord& root) { return !root.isTransient; });
    return all;
}

std::optional<RootRecord> LibraryRoots::root(std::int64_t id) {
    std::string sql(rootColumns);
    sql += " WHERE id = ?";
    // Not wrapped in readOrEmpty, so a database error reaches the caller and is not mistaken for
    // an unknown id.
    auto rows = db_.query(sql, {id}, rootFrom);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

RootRecord LibraryRoots::addRoot(const std::string& path, bool transient, const VolumeLocator& locator) {
    const auto identity = locator.identify ? locator.identify(path) : std::nullopt;
    db_.run("INSERT OR IGNORE INTO roots(path, transient, volume_id, relative_path) VALUES(?, ?, ?, ?)",
             {path, transient ? 1 : 0, identity ? SQLValue(identity->volumeID) : SQLValue(),
              identity ? SQLValue(identity->relativePath) : SQLValue()});
    // Looked up by path because an ignored insert leaves no new row id to ask for.
    const std::int64_t id = db_.scalarInt("SELECT id FROM roots WHERE path = ?", {path}).value_or(0);
    if (identity) {
        // COALESCE keeps a value already stored and fills only a NULL, for each column on its own.
        db_.run("UPDATE roots SET volume_id = COALESCE(volume_id, ?), relative_path = COALESCE(relative_path, ?) "
                 "WHERE id = ?",
                 {identity->volumeID, identity->relativePath, id});
    }
    // Read back so that a path added earlier returns its stored flag, not the one passed in.
    if (auto found = root(id)) return std::move(*found);
    return RootRecord{id, path, transient, std::nullopt, std::nullopt};
}

RootReconnection LibraryRoots::reconnectRoots(const VolumeLocator& locator) {
    RootReconnection result;
    for (auto& stored : allRoots()) {
        if (stored.volumeID) {
            auto mount = locator.mountPoint ? locator.mountPoint(*stored.volumeID) : std::nullopt;
            // The drive is not connected, or cannot be looked up; the root keeps its last known
            // path.
            if (!mount) continue;
            std::string candidate = *mount;
            // A mount at "/Volumes/Field" with the relative path "Takes" gives
            // "/Volumes/Field/Takes"; an empty relative path means the mount point itself.
            if (stored.relativePath && !stored.relativePath->empty()) candidate += "/" + *stored.relativePath;
            candidate = normalisedFolderPath(candidate);
            if (candidate == stored.path) continue;
            // Another root already has this path, so this one stays where it was and is not
            // reported as moved.
            if (db_.scalarInt("SELECT id FROM roots WHERE path = ? AND id != ?", {candidate, stored.id})) continue;
            db_.run("UPDATE roots SET path = ? WHERE id = ?", {candidate, stored.id});
            result.moved.push_back(RootRecord{stored.id, candidate, stored.isTransient, stored.volumeID,
                                              stored.relativePath});
        } else {
            auto identity = locator.identify ? locator.identify(stored.path) : std::nullopt;
            if (!identity) continue;
            // Nothing new to store: a write here would wait for the file's check at every opening.
            if (!identity->volumeID && stored.relativePath == identity->relativePath) continue;
            db_.run("UPDATE roots SET volume_id = ?, relative_path = ? WHERE id = ?",
                     {identity->volumeID, identity->relativePath, stored.id});
            // A relative path stored without a volume id is not reported, as the root still cannot
            // be followed to another mount.
            if (identity->volumeID) {
                result.adoptedIdentity.push_back(RootRecord{stored.id, stored.path, stored.isTransient,
                                                            identity->volumeID, identity->relativePath});
            }
        }
    }
    return result;
}

std::int64_t LibraryRoots::nextSampleID() {
    std::int64_t stored = 1;
    // A missing or unreadable value leaves the start at 1.
    auto text = db_.query("SELECT value FROM meta WHERE key = 'next_sample_id'", [](Row& row) { return row.text(0); });
    if (!text.empty()) {
        if (auto value = NumberText::parseInt(text.front())) stored = *value;
    }
    const std::int64_t highest = db_.scalarInt("SELECT MAX(id) FROM samples").value_or(0);
    // The larger one wins. With 120 stored and 95 the highest id left after forgetting, the next
    // is 120; with 40 stored it is 96; in an empty library with nothing stored it is 1.
    return std::max(stored, highest + 1);
}

// Has to run before samples are deleted: once the highest ids are gone, MAX(id) no longer shows
// that they were used.
void LibraryRoots::rememberNextSampleID() {
    db_.run("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {"next_sample_id", NumberText::integer(nextSampleID())});
}

std::int64_t LibraryRoots::forgetSamples(std::string_view condition, const std::vector<std::int64_t>& params) {
    const auto bound = values(params);
    for (const char* table : StoreSQL::sampleOwnedTables) {
        // Owned rows go first, because the subquery finds them through the samples rows that the
        // last DELETE removes. The condition is pasted in as SQL, so values belong in the
        // parameters.
        db_.run(std::string("DELETE FROM ") + table + " WHERE sample_id IN (SELECT id FROM samples WHERE " +
                     std::string(condition) + ")",
                 bound);
    }
    db_.run("DELETE FROM samples WHERE " + std::string(condition), bound);
    // Taken before the meta delete below, which would replace the count.
    const std::int64_t deleted = db_.changes();
    // Once the last embedding of the recorded model version is gone, the version is dropped with
    // it.
    if (auto version = meta_.meta("model_version"); version && embeddings_.embeddedCount(*version) == 0) {
        db_.run("DELETE FROM meta WHERE key = 'model_version'");
    }
    return deleted;
}

void LibraryRoots::removeRoot(std::int64_t id) {
    db_.transaction([&] {
        rememberNextSampleID();
        // The root's row is deleted after its samples, which are selected by its id.
        forgetSamples("root_id = ?", {id});
        db_.run("DELETE FROM roots WHERE id = ?", {id});
    });
}

void LibraryRoots::purgeTransientRoots() {
    // The loop runs over a list read beforehand, so deleting roots does not disturb it.
    for (const auto& root : transientRoots()) removeRoot(root.id);
}

}  // namespace velk
