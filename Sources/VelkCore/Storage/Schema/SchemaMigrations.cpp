// The migration steps that read, repair or move rows an older library holds.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Schema/SchemaSQL.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Text/TagName.hpp"

namespace velk {

namespace {

// An exact, case-sensitive comparison, while SQLite treats column names as case-insensitive, so
// callers pass the spelling the schema uses.
bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Table and column names come from our own constants; quoting keeps any other
// text from ever reading as SQL.
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::vector<std::string> Schema::columns(std::string_view table, SQLiteDB& db) {
    return db.query("PRAGMA table_info(" + quoted(table) + ")", {}, [](Row& row) { return row.text(1); });
}

std::vector<std::string> Schema::v24Columns(std::string_view table, SQLiteDB& db) { return columns(table, db); }

// A column that is already gone is no error, so the step can run again. SQLite refuses to drop a
// column that an index still names, so such an index has to go first.
void Schema::dropColumn(std::string_view column, std::string_view table, SQLiteDB& db) {
    if (!contains(columns(table, db), column)) return;
    db.exec("ALTER TABLE " + quoted(table) + " DROP COLUMN " + quoted(column));
}

// --- step 21 ------------------------------------------------------------

void Schema::forgetRowsOfMissingSamples(SQLiteDB& db) {
    for (const char* table : SchemaSQL::step21SampleTables) {
        std::string t(table);
        db.exec("DELETE FROM " + t + " WHERE NOT EXISTS (SELECT 1 FROM samples s WHERE s.id = " + t + ".sample_id)");
    }
    db.exec(SchemaSQL::step21OrphanItems);
}

void Schema::v21(SQLiteDB& db) {
    using namespace SchemaSQL;
    // The clearing comes first, so the table rebuilds below copy only rows whose sample exists.
    forgetRowsOfMissingSamples(db);
    db.exec(step21Collections);
    // Dropping a table drops its triggers too, so these are created only once step21Collections
    // has put the rebuilt table in place.
    db.exec(collectionsOneLevelTriggers);
    db.exec(step21CuePoints);
    db.exec(step21EmbeddingTrigger);
    db.exec(segmentEmbeddingTrigger);
    db.exec(step21Statuses);
    db.exec(step21Place);
    db.exec(step21Trims);
    db.exec(step21Joined);
}

// --- step 22 ------------------------------------------------------------

void Schema::v22(SQLiteDB& db, const VolumeLocator& locator) {
    // ALTER TABLE ADD COLUMN has no IF NOT EXISTS form, so each column is looked up first.
    if (!contains(columns("samples", db), "file_id")) db.exec("ALTER TABLE samples ADD COLUMN file_id INTEGER;");
    if (!contains(columns("roots", db), "volume_id")) db.exec("ALTER TABLE roots ADD COLUMN volume_id TEXT;");
    if (!contains(columns("roots", db), "relative_path")) db.exec("ALTER TABLE roots ADD COLUMN relative_path TEXT;");
    db.exec(SchemaSQL::tagsTable);
    // Needs the tags table from the line above, since it inserts the tag names there.
    rebuildSampleTags(db);
    backfillRootIdentities(db, locator);
}

// Picks its work by the columns it finds: tag_id means the table is already converted and needs
// only its index, neither column means there is no table yet, and tag alone means text rows to
// convert.
void Schema::rebuildSampleTags(SQLiteDB& db) {
    auto existing = columns("sample_tags", db);
    if (contains(existing, "tag_id")) {
        db.exec(SchemaSQL::sampleTagsIndex);
        return;
    }
    if (!contains(existing, "tag")) {
        db.exec(SchemaSQL::sampleTagsFinal);
        return;
    }

    struct OldRow {
        std::int64_t rowID;
        std::int64_t sampleID;
        std::string key;
    };
    struct Form {
        std::int64_t count = 0;
        std::int64_t firstRowID = 0;
    };
    // key → (exact form → how often and where first); keys in ascending order.
    std::map<std::string, std::map<std::string, Form>> forms;
    std::vector<OldRow> rows;
    // Rowid order makes the first sight of a form its lowest rowid, which decides ties below.
    db.forEach("SELECT rowid, sample_id, tag FROM sample_tags ORDER BY rowid", [&](Row& row) {
        std::string tag = row.text(2);
        OldRow old{row.int_(0), row.int_(1), TagName::key(tag)};
        // Suppose "Kick" in row 1 and "kick" in rows 2 and 5 give the same key. The forms then
        // hold counts 1 and 2, and "kick" names the tag although "Kick" came first.
        Form& form = forms[old.key][tag];
        if (form.count++ == 0) form.firstRowID = old.rowID;
        rows.push_back(std::move(old));
    });

    db.exec(SchemaSQL::sampleTagsNew);
    for (const auto& [key, byForm] : forms) {
        // The most used form names the tag; on a tie, the one seen first.
        const std::string* name = nullptr;
        const Form* best = nullptr;
        for (const auto& [text, form] : byForm) {
            if (!best || form.count > best->count || (form.count == best->count && form.firstRowID < best->firstRowID)) {
                best = &form;
                name = &text;
            }
        }
        // A key already in tags keeps its row and its id, so the ids are read back from the table
        // afterwards and not taken from these inserts.
        db.run("INSERT OR IGNORE INTO tags(name, key) VALUES(?, ?)", {*name, key});
    }
    std::unordered_map<std::string, std::int64_t> idByKey;
    db.forEach("SELECT id, key FROM tags", [&](Row& row) { idByKey.emplace(row.text(1), row.int_(0)); });
    for (const OldRow& old : rows) {
        auto found = idByKey.find(old.key);
        if (found == idByKey.end()) continue;  // cannot happen: every key was just inserted
        // Two forms of one tag on the same sample now give the same pair; the primary key lets the
        // first in and the second is ignored.
        db.run("INSERT OR IGNORE INTO sample_tags_new(sample_id, tag_id) VALUES(?, ?)", {old.sampleID, found->second});
    }
    db.exec(SchemaSQL::sampleTagsSwap);
}

void Schema::backfillRootIdentities(SQLiteDB& db, const VolumeLocator& locator) {
    struct RootRow {
        std::int64_t id;
        std::string path;
        bool hasVolume;
    };
    auto roots = db.query("SELECT id, path, volume_id FROM roots ORDER BY id", {}, [](Row& row) {
        return RootRow{row.int_(0), row.text(1), !row.isNull(2)};
    });
    // Without an identify function the roots keep their NULL columns.
    if (!locator.identify) return;
    for (const RootRow& root : roots) {
        // A root that already has a volume_id is left alone, so a repeated run never overwrites
        // it.
        if (root.hasVolume) continue;
        auto identity = locator.identify(root.path);
        if (!identity) continue;  // not reachable now; a later reconnection fills it
        db.run("UPDATE roots SET volume_id = ?, relative_path = ? WHERE id = ?",
               {SQLValue(identity->volumeID), identity->relativePath, root.id});
    }
}

// --- steps 24 to 29 -------------------------------------------------------

void Schema::v24(SQLiteDB& db) {
    if (!contains(v24Columns("samples", db), "play_count"))
        db.exec("ALTER TABLE samples ADD COLUMN play_count INTEGER NOT NULL DEFAULT 0;");
    if (!contains(v24Columns("samples", db), "last_played")) db.exec("ALTER TABLE samples ADD COLUMN last_played REAL;");
}

void Schema::v27(SQLiteDB& db) {
    db.exec(SchemaSQL::step27Index);
    // The head ends inside an open CASE WHEN, the test for alias s fills it, and the tail closes
    // it; the three parts are valid SQL only together.
    db.exec(std::string(SchemaSQL::step27FillHead) + FieldRecording::sqlIs("s") + SchemaSQL::step27FillTail);
}

void Schema::v28(SQLiteDB& db) {
    db.exec(SchemaSQL::step28Covers);
    if (!contains(columns("collections", db), "description"))
        db.exec("ALTER TABLE collections ADD COLUMN description TEXT;");
}

void Schema::v29(SQLiteDB& db) {
    // This partial index names cues_dirty in its WHERE clause, and SQLite would refuse to drop the
    // column while it exists.
    db.exec("DROP INDEX IF EXISTS samples_cues_dirty");
    dropColumn("cues_dirty", "samples", db);
    // The CHECK on source is written on the column itself, so it leaves with the column. A
    // table-level CHECK naming it would block the drop.
    dropColumn("source", "cue_points", db);
    dropColumn("file_synced", "cue_points", db);
}

}  // namespace velk
