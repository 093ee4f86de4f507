/*
 * Holds the SQL of the library's schema as constant text and runs nothing itself; the migration
 * code hands the texts to SQLite. The early steps create tables and add columns, and later texts
 * build on what those leave, so the order of the steps matters. Where a table needs constraints
 * that ALTER TABLE cannot add, the text creates a copy with the suffix _new, fills it with
 * repaired rows, drops the old table and renames the copy. Other rules are kept by triggers, which
 * are dropped before they are created so that the text can run again.
 */
#pragma once

// The statements of the library's migration steps. Each text is fixed once its
// step has shipped: a library migrated by an older program must end up with the
// same schema as one migrated now, so these are never edited, only appended to.

namespace velk::SchemaSQL {

// IF NOT EXISTS looks at the name only: a table that is already there is left as it is, whatever
// its columns. UNIQUE(root_id, rel_path) allows one row per file of a root, and CHECK(id = 1)
// keeps projection to a single row. usage_events and cue_points hold a sample_id without a foreign
// key, so deleting a sample does not touch their rows; step 21 clears such leftovers.
inline constexpr const char* step1 = R"SQL(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS roots(id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, last_scan REAL);
CREATE TABLE IF NOT EXISTS samples(
  id INTEGER PRIMARY KEY,
  root_id INTEGER NOT NULL REFERENCES roots(id),
  rel_path TEXT NOT NULL,
  name TEXT NOT NULL,
  ext TEXT NOT NULL,
  duration REAL,
  sample_rate REAL,
  channels INTEGER,
  size INTEGER NOT NULL,
  mtime REAL NOT NULL,
  fingerprint TEXT,
  status TEXT NOT NULL DEFAULT 'pending',
  error TEXT,
  indexed_at REAL,
  model_version TEXT,
  embedding BLOB,
  cues_dirty INTEGER NOT NULL DEFAULT 0,
  UNIQUE(root_id, rel_path)
);
CREATE INDEX IF NOT EXISTS samples_fp ON samples(fingerprint);
CREATE INDEX IF NOT EXISTS samples_status ON samples(status);
CREATE TABLE IF NOT EXISTS projection(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  model_version TEXT NOT NULL,
  dim INTEGER NOT NULL,
  k INTEGER NOT NULL,
  mean BLOB NOT NULL,
  components BLOB NOT NULL,
  sample_count INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS centroids(cluster INTEGER PRIMARY KEY, vec BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS sample_coords(
  sample_id INTEGER PRIMARY KEY REFERENCES samples(id),
  pca BLOB NOT NULL,
  cluster INTEGER NOT NULL,
  x REAL NOT NULL,
  y REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS usage_events(id INTEGER PRIMARY KEY, sample_id INTEGER NOT NULL, ts REAL NOT NULL);
CREATE INDEX IF NOT EXISTS usage_sample ON usage_events(sample_id);
CREATE TABLE IF NOT EXISTS cue_points(
  id INTEGER PRIMARY KEY,
  sample_id INTEGER NOT NULL,
  position_frames INTEGER NOT NULL,
  label TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL,
  file_synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS cue_sample ON cue_points(sample_id);
)SQL";

// One statement per column, in table order.
inline constexpr const char* step2[] = {
    "ALTER TABLE samples ADD COLUMN loudness REAL;",
    "ALTER TABLE samples ADD COLUMN peak REAL;",
    "ALTER TABLE samples ADD COLUMN crest REAL;",
    "ALTER TABLE samples ADD COLUMN centroid REAL;",
    "ALTER TABLE samples ADD COLUMN is_loop INTEGER;",
    "ALTER TABLE samples ADD COLUMN bpm REAL;",
    "ALTER TABLE samples ADD COLUMN bpm_conf REAL;",
    "ALTER TABLE samples ADD COLUMN bpm_manual REAL;",
    "ALTER TABLE samples ADD COLUMN pitch_hz REAL;",
    "ALTER TABLE samples ADD COLUMN key_name TEXT;",
    "ALTER TABLE samples ADD COLUMN desc_version INTEGER NOT NULL DEFAULT 0;",
    "ALTER TABLE samples ADD COLUMN category TEXT;",
    "ALTER TABLE samples ADD COLUMN category_conf REAL;",
    "ALTER TABLE samples ADD COLUMN category_manual TEXT;",
    "ALTER TABLE samples ADD COLUMN category_version TEXT;",
    "ALTER TABLE samples ADD COLUMN favorite INTEGER NOT NULL DEFAULT 0;",
    "ALTER TABLE samples ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;",
    R"SQL(
CREATE TABLE IF NOT EXISTS collections(id INTEGER PRIMARY KEY, name TEXT NOT NULL, created REAL NOT NULL);
CREATE TABLE IF NOT EXISTS collection_items(
  collection_id INTEGER NOT NULL,
  sample_id INTEGER NOT NULL,
  added REAL NOT NULL,
  PRIMARY KEY(collection_id, sample_id)
);
CREATE INDEX IF NOT EXISTS collection_items_sample ON collection_items(sample_id);
)SQL",
};

// Tags are still stored as text here, and the column named tag is how rebuildSampleTags recognises
// this layout. NOCASE folds ASCII letters only: "Kick" and "kick" count as the same tag of a
// sample, while "É" and "é" are two.
inline constexpr const char* step3 = R"SQL(
CREATE TABLE IF NOT EXISTS sample_tags(
  sample_id INTEGER NOT NULL,
  tag TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY(sample_id, tag)
);
CREATE INDEX IF NOT EXISTS sample_tags_tag ON sample_tags(tag);
)SQL";

// The primary key allows one trim per sample. The times have no bounds yet; step21Trims rebuilds
// the table with them and clamps the rows stored until then.
inline constexpr const char* step4 = R"SQL(
CREATE TABLE IF NOT EXISTS sample_trims(
  sample_id INTEGER PRIMARY KEY,
  start_seconds REAL NOT NULL,
  end_seconds REAL NOT NULL,
  fade_out REAL NOT NULL DEFAULT 0
);
)SQL";

// A NOT NULL column can be added to a table only with a default that is not NULL, which the
// existing rows then take. A second run would fail on the duplicate column name.
inline constexpr const char* step5 = "ALTER TABLE roots ADD COLUMN transient INTEGER NOT NULL DEFAULT 0;";

// One z value for each mood of a sample. The primary key begins with sample_id, so finding the
// samples of a mood needs the separate index.
inline constexpr const char* step6 = R"SQL(
CREATE TABLE IF NOT EXISTS sample_moods(
  sample_id INTEGER NOT NULL,
  mood TEXT NOT NULL,
  z REAL NOT NULL,
  PRIMARY KEY(sample_id, mood)
);
CREATE INDEX IF NOT EXISTS sample_moods_mood ON sample_moods(mood);
)SQL";

// Existing samples start at segment_version 0. The table itself does not test the length of an
// embedding; segmentEmbeddingTrigger adds that test in step 21.
inline constexpr const char* step7[] = {
    "ALTER TABLE samples ADD COLUMN segment_version INTEGER NOT NULL DEFAULT 0;",
    R"SQL(
CREATE TABLE IF NOT EXISTS sample_segments(
  sample_id INTEGER NOT NULL,
  idx INTEGER NOT NULL,
  start REAL NOT NULL,
  end REAL NOT NULL,
  embedding BLOB NOT NULL,
  PRIMARY KEY(sample_id, idx)
);
)SQL",
};

// The sound is part of the key, so one segment can hold several sounds, each with its own score.
// The pair sample_id and idx matches the key of sample_segments, but no foreign key ties them:
// deleting a segment leaves its sounds unless they are deleted too.
inline constexpr const char* step8 = R"SQL(
CREATE TABLE IF NOT EXISTS segment_sounds(
  sample_id INTEGER NOT NULL,
  idx INTEGER NOT NULL,
  sound TEXT NOT NULL,
  score REAL NOT NULL,
  PRIMARY KEY(sample_id, idx, sound)
);
CREATE INDEX IF NOT EXISTS segment_sounds_sound ON segment_sounds(sound);
)SQL";

// Two species may share a start, but the end is not part of the key: the same species at the same
// start with another end is a conflict. species_version is NULL for existing samples, and step 27
// tests for that NULL to decide whether a place is recorded.
inline constexpr const char* step9[] = {
    "ALTER TABLE samples ADD COLUMN latitude REAL;",
    "ALTER TABLE samples ADD COLUMN longitude REAL;",
    "ALTER TABLE samples ADD COLUMN species_version TEXT;",
    R"SQL(
CREATE TABLE IF NOT EXISTS recording_species(
  sample_id INTEGER NOT NULL,
  start REAL NOT NULL,
  end REAL NOT NULL,
  scientific TEXT NOT NULL,
  common TEXT NOT NULL,
  confidence REAL NOT NULL,
  allowed INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY(sample_id, start, scientific)
);
CREATE INDEX IF NOT EXISTS recording_species_name ON recording_species(scientific);
)SQL",
};

inline constexpr const char* step10 = "ALTER TABLE samples ADD COLUMN moods_manual TEXT;";

inline constexpr const char* step11 = "ALTER TABLE samples ADD COLUMN location_version INTEGER NOT NULL DEFAULT 0;";

// Each text column is NOT NULL and has a default, so an insert that names only the sample_id makes
// a full row and a reader never meets NULL.
inline constexpr const char* step12 = R"SQL(
CREATE TABLE IF NOT EXISTS file_meta(
  sample_id INTEGER PRIMARY KEY,
  title TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  keywords TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT '',
  subcategory TEXT NOT NULL DEFAULT '',
  ucs_id TEXT NOT NULL DEFAULT '',
  creator TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT '',
  originator TEXT NOT NULL DEFAULT '',
  date TEXT NOT NULL DEFAULT ''
);
)SQL";

// The two filter columns may be NULL, which keeps "no value" apart from a number. The other three
// read 0 for trims stored before this step.
inline constexpr const char* step13[] = {
    "ALTER TABLE sample_trims ADD COLUMN reverse INTEGER NOT NULL DEFAULT 0;",
    "ALTER TABLE sample_trims ADD COLUMN gain_db REAL NOT NULL DEFAULT 0;",
    "ALTER TABLE sample_trims ADD COLUMN speed REAL NOT NULL DEFAULT 0;",
    "ALTER TABLE sample_trims ADD COLUMN low_pass REAL;",
    "ALTER TABLE sample_trims ADD COLUMN high_pass REAL;",
};

inline constexpr const char* step14 = "ALTER TABLE samples ADD COLUMN regular_sample INTEGER NOT NULL DEFAULT 0;";

// Plain CREATE TABLE: this step fails when either table is already there.
inline constexpr const char* step15 = R"SQL(
CREATE TABLE joined_files(path TEXT PRIMARY KEY);
CREATE TABLE joined_parts(
  joined_path TEXT NOT NULL REFERENCES joined_files(path) ON UPDATE CASCADE ON DELETE CASCADE,
  ordinal INTEGER NOT NULL,
  source_id INTEGER REFERENCES samples(id) ON DELETE SET NULL,
  source_path TEXT NOT NULL,
  name TEXT NOT NULL,
  source_start INTEGER NOT NULL,
  start_frame INTEGER NOT NULL,
  end_frame INTEGER NOT NULL,
  PRIMARY KEY(joined_path, ordinal)
);
)SQL";

// Existing rows get verified 0 and no fingerprint, a pair that the rule step21Joined later
// enforces accepts.
inline constexpr const char* step16[] = {
    "ALTER TABLE joined_files ADD COLUMN fingerprint TEXT;",
    "ALTER TABLE joined_files ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;",
};

// The column comes before the index that names it. parent_id is a plain number without REFERENCES,
// so SQLite neither checks it nor acts on the children when a parent is deleted. The triggers of
// step 21 check the nesting, and deleteCollection removes the children itself.
inline constexpr const char* step17[] = {
    "ALTER TABLE collections ADD COLUMN parent_id INTEGER;",
    "CREATE INDEX IF NOT EXISTS collections_parent ON collections(parent_id);",
};

inline constexpr const char* step18 = "ALTER TABLE sample_trims ADD COLUMN noise_reduction REAL NOT NULL DEFAULT 0;";

// samples_state starts with status and id and carries the further columns so that a query using
// only these can be answered from the index without reading the wide samples rows. The two indexes
// with a WHERE clause are partial: SQLite uses one only for a query whose own conditions imply
// that clause. samples_cues_dirty depends on the cues_dirty column and must be dropped before it,
// as v29 does.
inline constexpr const char* step19 = R"SQL(
DROP INDEX IF EXISTS samples_status;
CREATE INDEX IF NOT EXISTS samples_state ON samples(status, id, root_id, desc_version, location_version,
  species_version, segment_version, model_version, regular_sample, duration, category_manual, loudness);
CREATE INDEX IF NOT EXISTS samples_embedded ON samples(model_version, root_id, indexed_at, category_version)
  WHERE status = 'ok' AND embedding IS NOT NULL;
CREATE INDEX IF NOT EXISTS samples_cues_dirty ON samples(status, id) WHERE cues_dirty = 1;
CREATE INDEX IF NOT EXISTS joined_parts_source ON joined_parts(source_id);
)SQL";

// WITHOUT ROWID stores the rows in the primary key's own tree, so the values of one sample lie
// together and there is no rowid to select or sort by.
inline constexpr const char* step20 = R"SQL(
CREATE TABLE IF NOT EXISTS sample_device_values(
  sample_id INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  settings TEXT NOT NULL,
  PRIMARY KEY(sample_id, device_id)
) WITHOUT ROWID;
)SQL";

// --- step 21: integrity ---------------------------------------------------

// The twelve tables whose rows belong to a sample, in the order they are cleared.
inline constexpr const char* step21SampleTables[] = {
    "sample_coords",  "usage_events",         "cue_points",      "collection_items",
    "sample_tags",    "sample_moods",         "sample_trims",    "sample_device_values",
    "sample_segments", "segment_sounds",      "recording_species", "file_meta",
};

// Covers what the pass over the sample tables leaves: items whose sample exists but whose
// collection does not.
inline constexpr const char* step21OrphanItems =
    "DELETE FROM collection_items WHERE NOT EXISTS (SELECT 1 FROM collections c WHERE c.id = collection_items.collection_id)";

// RAISE runs only if the WHERE clause lets a row through. With collection 1 at the top and 2
// inside it, a new collection under 2 aborts because 2 has a parent; a parent that does not exist
// aborts in the same way. An update needs two more tests: a top-level collection made its own
// parent would pass the parent test, since its stored row still has no parent, and a collection
// with children would take them a level too deep.
inline constexpr const char* collectionsOneLevelTriggers = R"SQL(
DROP TRIGGER IF EXISTS collections_one_level_insert;
CREATE TRIGGER collections_one_level_insert BEFORE INSERT ON collections
WHEN NEW.parent_id IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'a collection nests one level deep')
  WHERE NOT EXISTS (SELECT 1 FROM collections p WHERE p.id = NEW.parent_id AND p.parent_id IS NULL);
END;
DROP TRIGGER IF EXISTS collections_one_level_update;
CREATE TRIGGER collections_one_level_update BEFORE UPDATE OF parent_id ON collections
WHEN NEW.parent_id IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'a collection nests one level deep')
  WHERE NEW.parent_id = OLD.id
     OR NOT EXISTS (SELECT 1 FROM collections p WHERE p.id = NEW.parent_id AND p.parent_id IS NULL)
     OR EXISTS (SELECT 1 FROM collections c WHERE c.parent_id = OLD.id);
END;
)SQL";

// AUTOINCREMENT cannot be added to an existing table, hence the rebuild; with it the id of a
// deleted collection is not given out again. The ids are copied unchanged because collection_items
// refers to them. A parent is kept only if it exists and is itself at the top: with 2 inside 1 and
// 3 inside 2, collection 2 stays where it is and 3 moves to the top. The parent index went with
// the old table and is made again.
inline constexpr const char* step21Collections = R"SQL(
DROP TABLE IF EXISTS collections_new;
CREATE TABLE collections_new(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  created REAL NOT NULL,
  parent_id INTEGER
);
INSERT INTO collections_new(id, name, created, parent_id)
  SELECT c.id, c.name, c.created,
         CASE WHEN EXISTS (SELECT 1 FROM collections p
                           WHERE p.id = c.parent_id AND p.parent_id IS NULL AND p.id != c.id)
              THEN c.parent_id ELSE NULL END
  FROM collections c;
DROP TABLE collections;
ALTER TABLE collections_new RENAME TO collections;
CREATE INDEX IF NOT EXISTS collections_parent ON collections(parent_id);
)SQL";

// The SELECT repairs what the new CHECKs would reject, since one bad row would abort the whole
// copy. MAX with two arguments is SQLite's scalar form, so a position of -5 becomes 0 and 120
// stays 120. A source other than 'file' becomes 'user'.
inline constexpr const char* step21CuePoints = R"SQL(
DROP TABLE IF EXISTS cue_points_new;
CREATE TABLE cue_points_new(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sample_id INTEGER NOT NULL,
  position_frames INTEGER NOT NULL,
  label TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL CHECK(source IN ('file', 'user')),
  file_synced INTEGER NOT NULL DEFAULT 0,
  CHECK(position_frames >= 0)
);
INSERT INTO cue_points_new(id, sample_id, position_frames, label, source, file_synced)
  SELECT id, sample_id, MAX(position_frames, 0), label,
         CASE WHEN source = 'file' THEN 'file' ELSE 'user' END, file_synced
  FROM cue_points;
DROP TABLE cue_points;
ALTER TABLE cue_points_new RENAME TO cue_points;
CREATE INDEX IF NOT EXISTS cue_sample ON cue_points(sample_id);
)SQL";

// The length of a BLOB is its number of bytes: 3 bytes abort and 4 pass. The test for 0 is needed
// as well, because 0 % 2 is 0 and an empty value would pass the odd-length test.
inline constexpr const char* segmentEmbeddingTrigger = R"SQL(
DROP TRIGGER IF EXISTS sample_segments_embedding_shape;
CREATE TRIGGER sample_segments_embedding_shape BEFORE INSERT ON sample_segments
BEGIN
  SELECT RAISE(ABORT, 'a segment embedding holds a whole number of 16-bit values')
  WHERE length(NEW.embedding) = 0 OR length(NEW.embedding) % 2 = 1;
END;
)SQL";

// The width test before the models table existed: compared with one other
// finished sample of the same model version.
inline constexpr const char* step21EmbeddingTrigger = R"SQL(
DROP TRIGGER IF EXISTS samples_embedding_shape;
CREATE TRIGGER samples_embedding_shape BEFORE UPDATE OF embedding ON samples
WHEN NEW.embedding IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'an embedding holds a whole number of 16-bit values')
  WHERE length(NEW.embedding) = 0 OR length(NEW.embedding) % 2 = 1;
  SELECT RAISE(ABORT, 'an embedding has the width of the others of its model version')
  WHERE length(NEW.embedding) != (SELECT length(o.embedding) FROM samples o
                                  WHERE o.id != NEW.id AND o.model_version = NEW.model_version
                                    AND o.status = 'ok' AND o.embedding IS NOT NULL
                                  LIMIT 1);
END;
)SQL";

// Triggers test only later writes, so the stored rows are repaired first, and a status outside the
// four goes back to 'pending'. The four names stand in the UPDATE and in both triggers, and the
// lists must agree. A NULL status makes NOT IN yield NULL and does not fire the triggers; the NOT
// NULL of the column stops it.
inline constexpr const char* step21Statuses = R"SQL(
UPDATE samples SET status = 'pending' WHERE status NOT IN ('pending', 'ok', 'failed', 'missing');
DROP TRIGGER IF EXISTS samples_status_insert;
CREATE TRIGGER samples_status_insert BEFORE INSERT ON samples
WHEN NEW.status NOT IN ('pending', 'ok', 'failed', 'missing')
BEGIN
  SELECT RAISE(ABORT, 'a sample status is pending, ok, failed or missing');
END;
DROP TRIGGER IF EXISTS samples_status_update;
CREATE TRIGGER samples_status_update BEFORE UPDATE OF status ON samples
WHEN NEW.status NOT IN ('pending', 'ok', 'failed', 'missing')
BEGIN
  SELECT RAISE(ABORT, 'a sample status is pending, ok, failed or missing');
END;
)SQL";

// IS NULL gives 0 or 1, so the first test is true when exactly one of the two is missing. With
// both NULL the range tests yield NULL and the trigger does not fire, which lets a place be
// cleared. Latitude 91 with longitude 10 aborts. Going from no place to a place must set both
// columns in one UPDATE, as setting one alone leaves half a place.
inline constexpr const char* step21Place = R"SQL(
DROP TRIGGER IF EXISTS samples_place_update;
CREATE TRIGGER samples_place_update BEFORE UPDATE OF latitude, longitude ON samples
WHEN (NEW.latitude IS NULL) != (NEW.longitude IS NULL)
  OR NEW.latitude NOT BETWEEN -90 AND 90
  OR NEW.longitude NOT BETWEEN -180 AND 180
BEGIN
  SELECT RAISE(ABORT, 'a place has a latitude within 90 degrees and a longitude within 180, or neither');
END;
)SQL";

inline constexpr const char* step21Trims = R"SQL(
DROP TABLE IF EXISTS sample_trims_new;
CREATE TABLE sample_trims_new(
  sample_id INTEGER PRIMARY KEY,
  start_seconds REAL NOT NULL CHECK(start_seconds >= 0),
  end_seconds REAL NOT NULL,
  fade_out REAL NOT NULL DEFAULT 0 CHECK(fade_out >= 0),
  reverse INTEGER NOT NULL DEFAULT 0,
  gain_db REAL NOT NULL DEFAULT 0,
  speed REAL NOT NULL DEFAULT 0,
  low_pass REAL,
  high_pass REAL,
  noise_reduction REAL NOT NULL DEFAULT 0 CHECK(noise_reduction BETWEEN 0 AND 1),
  CHECK(end_seconds >= start_seconds)
);
INSERT INTO sample_trims_new(sample_id, start_seconds, end_seconds, fade_out, reverse, gain_db, speed,
                             low_pass, high_pass, noise_reduction)
  SELECT sample_id, MAX(start_seconds, 0), MAX(end_seconds, start_seconds, 0), MAX(fade_out, 0),
         reverse, gain_db, speed, low_pass, high_pass, MIN(MAX(noise_reduction, 0), 1)
  FROM sample_trims;
DROP TABLE sample_trims;
ALTER TABLE sample_trims_new RENAME TO sample_trims;
)SQL";

// The repair sets verified to 0 for a 1 without a fingerprint and for a value other than 0 or 1,
// even if a fingerprint is there. The update trigger watches both columns: taking the fingerprint
// away from a verified row aborts unless verified becomes 0 in the same statement or before it.
inline constexpr const char* step21Joined = R"SQL(
UPDATE joined_files SET verified = 0 WHERE verified != 0 AND (verified != 1 OR fingerprint IS NULL);
DROP TRIGGER IF EXISTS joined_files_verified_insert;
CREATE TRIGGER joined_files_verified_insert BEFORE INSERT ON joined_files
WHEN NEW.verified NOT IN (0, 1) OR (NEW.verified = 1 AND NEW.fingerprint IS NULL)
BEGIN
  SELECT RAISE(ABORT, 'a joined link is verified (1) only with a fingerprint, otherwise 0');
END;
DROP TRIGGER IF EXISTS joined_files_verified_update;
CREATE TRIGGER joined_files_verified_update BEFORE UPDATE OF verified, fingerprint ON joined_files
WHEN NEW.verified NOT IN (0, 1) OR (NEW.verified = 1 AND NEW.fingerprint IS NULL)
BEGIN
  SELECT RAISE(ABORT, 'a joined link is verified (1) only with a fingerprint, otherwise 0');
END;
)SQL";

// --- step 22: tags by id, root identities --------------------------------

inline constexpr const char* tagsTable = R"SQL(
CREATE TABLE IF NOT EXISTS tags(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  key TEXT NOT NULL UNIQUE
);
)SQL";

// Used when a library has no sample_tags at all. The columns and key must match those of
// sampleTagsNew, so that both ways through rebuildSampleTags end in the same layout.
inline constexpr const char* sampleTagsFinal = R"SQL(
CREATE TABLE IF NOT EXISTS sample_tags(
  sample_id INTEGER NOT NULL,
  tag_id INTEGER NOT NULL,
  PRIMARY KEY(sample_id, tag_id)
);
CREATE INDEX IF NOT EXISTS sample_tags_tag ON sample_tags(tag_id);
)SQL";

// For a table that already has tag_id, where only the index could still be absent.
inline constexpr const char* sampleTagsIndex = "CREATE INDEX IF NOT EXISTS sample_tags_tag ON sample_tags(tag_id);";

// A copy left by an earlier attempt is dropped, so the fill starts from an empty table. The old
// table stays in place until sampleTagsSwap.
inline constexpr const char* sampleTagsNew = R"SQL(
DROP TABLE IF EXISTS sample_tags_new;
CREATE TABLE sample_tags_new(
  sample_id INTEGER NOT NULL,
  tag_id INTEGER NOT NULL,
  PRIMARY KEY(sample_id, tag_id)
);
)SQL";

// The order matters: the index on the old text column has the same name and disappears with its
// table. Were the new index created before the drop, IF NOT EXISTS would find the old name and
// skip it.
inline constexpr const char* sampleTagsSwap =
    "DROP TABLE sample_tags;"
    "ALTER TABLE sample_tags_new RENAME TO sample_tags;"
    "CREATE INDEX IF NOT EXISTS sample_tags_tag ON sample_tags(tag_id);";

// --- steps 23 to 29 ---------------------------------------------------------

inline constexpr const char* step23 = R"SQL(
CREATE TABLE IF NOT EXISTS sound_tags(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sample_id INTEGER NOT NULL,
  sound TEXT NOT NULL,
  start REAL NOT NULL,
  end REAL NOT NULL,
  CHECK(start >= 0 AND end >= start)
);
CREATE TABLE IF NOT EXISTS dismissed_sound_spans(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sample_id INTEGER NOT NULL,
  sound TEXT NOT NULL,
  start REAL NOT NULL,
  end REAL NOT NULL,
  CHECK(start >= 0 AND end >= start)
);
CREATE TABLE IF NOT EXISTS dismissed_species_spans(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sample_id INTEGER NOT NULL,
  scientific TEXT NOT NULL,
  start REAL NOT NULL,
  end REAL NOT NULL,
  CHECK(start >= 0 AND end >= start)
);
CREATE INDEX IF NOT EXISTS sound_tags_sample ON sound_tags(sample_id);
CREATE INDEX IF NOT EXISTS dismissed_sound_spans_sample ON dismissed_sound_spans(sample_id);
CREATE INDEX IF NOT EXISTS dismissed_species_spans_sample ON dismissed_species_spans(sample_id);
)SQL";

// Carries the cues_dirty marks over to the outbox while that column still exists; step 29 removes
// it. Each marked sample starts at generation 1, and a sample already in the outbox keeps its
// generation.
inline constexpr const char* step25 = R"SQL(
CREATE TABLE IF NOT EXISTS cue_outbox(sample_id INTEGER PRIMARY KEY, generation INTEGER NOT NULL DEFAULT 1);
INSERT OR IGNORE INTO cue_outbox(sample_id, generation) SELECT id, 1 FROM samples WHERE cues_dirty = 1;
)SQL";

// A model version whose stored embeddings disagree in width gets no row.
inline constexpr const char* step26 = R"SQL(
CREATE TABLE IF NOT EXISTS models(id TEXT PRIMARY KEY, dim INTEGER NOT NULL) WITHOUT ROWID;
INSERT OR IGNORE INTO models(id, dim)
  SELECT model_version, length(embedding) / 2 FROM samples
  WHERE embedding IS NOT NULL AND model_version IS NOT NULL
  GROUP BY model_version
  HAVING MIN(length(embedding)) = MAX(length(embedding));
DROP TRIGGER IF EXISTS samples_embedding_shape;
CREATE TRIGGER samples_embedding_shape BEFORE UPDATE OF embedding ON samples
WHEN NEW.embedding IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'an embedding holds a whole number of 16-bit values')
  WHERE length(NEW.embedding) = 0 OR length(NEW.embedding) % 2 = 1;
  SELECT RAISE(ABORT, 'an embedding has the width the model makes')
  WHERE EXISTS (SELECT 1 FROM models m WHERE m.id = NEW.model_version AND m.dim * 2 != length(NEW.embedding));
END;
)SQL";

// The old index has to be dropped first, because IF NOT EXISTS compares names only and would keep
// the one from step 19, which has no indexed_at. In derivations only sample_id and indexed_at are
// required; the other columns may be NULL.
inline constexpr const char* step27Index = R"SQL(
DROP INDEX IF EXISTS samples_state;
CREATE INDEX IF NOT EXISTS samples_state ON samples(status, id, root_id, indexed_at, desc_version, location_version,
  species_version, segment_version, model_version, regular_sample, duration, category_manual, loudness);
CREATE TABLE IF NOT EXISTS derivations(
  sample_id INTEGER PRIMARY KEY,
  indexed_at REAL NOT NULL,
  descriptor INTEGER,
  category TEXT,
  location INTEGER,
  species TEXT,
  species_place TEXT,
  segment INTEGER,
  segment_regular INTEGER
) WITHOUT ROWID;
)SQL";

// Split around the field-recording test, which is spliced in for the alias s.
inline constexpr const char* step27FillHead = R"SQL(
INSERT OR IGNORE INTO derivations(sample_id, indexed_at, descriptor, category, location, species,
                                  species_place, segment, segment_regular)
  SELECT s.id, COALESCE(s.indexed_at, 0), s.desc_version, s.category_version, s.location_version,
         s.species_version,
         CASE WHEN s.species_version IS NOT NULL THEN
           CASE WHEN s.latitude IS NOT NULL AND s.longitude IS NOT NULL THEN s.latitude || ',' || s.longitude
                ELSE NULLIF((SELECT value FROM meta WHERE key = 'bird_default_location'), '') END
         ELSE NULL END,
         s.segment_version,
         CASE WHEN )SQL";

// Closes the CASE that the head opens, so the text between them must be a single SQL condition; a
// condition that yields NULL falls to ELSE and stores 0. There is no WHERE clause: each sample
// gets a row unless it already has one, which OR IGNORE keeps.
inline constexpr const char* step27FillTail = R"SQL( THEN 1 ELSE 0 END
  FROM samples s;
)SQL";

// One cover per collection, with picture and thumbnail both required. SQLite acts on the cascade
// only while foreign keys are switched on for the connection; deleteCollection removes the cover
// itself and does not depend on it.
inline constexpr const char* step28Covers = R"SQL(
CREATE TABLE IF NOT EXISTS collection_covers(
  collection_id INTEGER PRIMARY KEY REFERENCES collections(id) ON DELETE CASCADE,
  image BLOB NOT NULL,
  thumbnail BLOB NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  updated REAL NOT NULL
);
)SQL";

}  // namespace velk::SchemaSQL
