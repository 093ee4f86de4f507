/*
 * Writes libraries as earlier schema versions left them, opens them through LibraryStore and
 * checks what the migration made of their rows and columns. prepare() brings a file to a given
 * version and adds rows that are valid there; open() then runs the remaining steps, and the small
 * query helpers read the result. Some tests stop at a version in between, to see a value that a
 * later step removes or to put a column in place before its step runs. The last test makes a step
 * fail and expects the file to be as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <tuple>

#include "SchemaTestSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

using namespace velk;

namespace {

// The order in a test matters: prepare() first, then open(), since the rows in `legacy` fit the
// tables of the old version and may use columns that the newest one no longer has.
class MigrationTest : public testing::Test {
protected:
    // Leaves the library at `version` with `legacy` rows written by its era's program.
    void prepare(int version, const std::string& legacy) {
        auto db = test::libraryAt(file, version);
        db->exec(legacy);
    }

    // Opens the library as the program does, which migrates it to the newest version.
    std::unique_ptr<LibraryStore> open(const VolumeLocator& locator = test::noVolumes()) {
        // By default the locator knows no volumes, so the result does not depend on the drives of
        // the machine that runs the test.
        return std::make_unique<LibraryStore>(file, Schema::steps(locator));
    }

    // T is named by the caller and F is deduced. The explicit return type converts what `map`
    // gives to T, so the query's result fits the vector.
    template <class T, class F>
    std::vector<T> rows(LibraryStore& store, const std::string& sql, F&& map) {
        return store.writeConnection().query(sql, {}, [&](Row& row) -> T { return map(row); });
    }

    std::vector<std::string> texts(LibraryStore& store, const std::string& sql) {
        // A null becomes the text NULL and so stays distinct from an empty string. It covers the
        // whole column only: joining with || gives null as soon as one part is null, which is why
        // the joined queries below wrap such parts in COALESCE.
        return rows<std::string>(store, sql, [](Row& row) { return row.isNull(0) ? std::string("NULL") : row.text(0); });
    }

    // Must stay above `file`, whose initial value is built from it.
    test::TempDir dir;
    std::filesystem::path file = dir / "library.sqlite";
};

// Root 1 with samples 1 to 4, named a to d. The text ends in a semicolon, so a test can append
// further statements to it.
constexpr const char* oneRootAndSamples =
    "INSERT INTO roots(id, path) VALUES(1, '/r');"
    "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime) VALUES"
    " (1, 1, 'a', 'a', 'wav', 1, 0), (2, 1, 'b', 'b', 'wav', 1, 0), (3, 1, 'c', 'c', 'wav', 1, 0),"
    " (4, 1, 'd', 'd', 'wav', 1, 0);";

}  // namespace

// The old library holds rows while its tables change, and must still end with the same schema
// objects as one created empty.
TEST_F(MigrationTest, AnOldLibraryEndsWithTheSameSchemaAsANewOne) {
    prepare(12, oneRootAndSamples);
    auto migrated = open();
    test::TempDir other;
    LibraryStore fresh(other / "library.sqlite", Schema::steps(test::noVolumes()));
    EXPECT_EQ(Schema::objects(migrated->writeConnection()), Schema::objects(fresh.writeConnection()));
}

TEST_F(MigrationTest, TagFormsBecomeOneTagNamedByTheMostUsedForm) {
    // The old key was ASCII-only NOCASE, so one sample could hold CAFÉ and café.
    prepare(21, std::string(oneRootAndSamples) +
                    "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime) VALUES(5, 1, 'e', 'e', 'wav', 1, 0);"
                    // kick twice (first at row 1), Kick twice (first at row 2), KICK once.
                    "INSERT INTO sample_tags(sample_id, tag) VALUES(1, 'kick'), (2, 'Kick'), (3, 'kick'),"
                    " (4, 'Kick'), (5, 'KICK'), (1, 'b'), (1, 'a'), (3, 'CAFÉ'), (4, 'café'), (4, 'CAFÉ');");
    auto store = open();
    using Tag = std::tuple<std::int64_t, std::string, std::string>;
    // The ids are part of the expectation: they show the order in which the tags were created.
    auto tags = rows<Tag>(*store, "SELECT id, name, key FROM tags ORDER BY id",
                          [](Row& r) { return Tag{r.int_(0), r.text(1), r.text(2)}; });
    // Keys in ascending order, so "a" has the first id; CAFÉ and café are one tag.
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0], (Tag{1, "a", "a"}));
    EXPECT_EQ(tags[1], (Tag{2, "b", "b"}));
    // CAFÉ is on samples 3 and 4 and café on sample 4 alone, so the form used twice gives the
    // name. The key is lower-cased beyond ASCII, É included.
    EXPECT_EQ(tags[2], (Tag{3, "CAFÉ", "café"}));
    // kick and Kick are both used twice. The tie goes to kick, whose first row comes earlier.
    EXPECT_EQ(tags[3], (Tag{4, "kick", "kick"}));

    using Link = std::pair<std::int64_t, std::int64_t>;
    // Ten old rows become nine links. Sample 1 keeps three tags: a, b and kick, with the ids 1, 2
    // and 4.
    auto links = rows<Link>(*store, "SELECT sample_id, tag_id FROM sample_tags ORDER BY sample_id, tag_id",
                            [](Row& r) { return Link{r.int_(0), r.int_(1)}; });
    // Sample 4 had café and CAFÉ: one link.
    EXPECT_EQ(links, (std::vector<Link>{{1, 1}, {1, 2}, {1, 4}, {2, 4}, {3, 3}, {3, 4}, {4, 3}, {4, 4}, {5, 4}}));
    EXPECT_EQ(Schema::columns("sample_tags", store->writeConnection()),
              (std::vector<std::string>{"sample_id", "tag_id"}));
}

TEST_F(MigrationTest, TagStepOnAlreadyMovedTagsChangesNoRows) {
    // The tag has id 7 on purpose: a second rebuild that numbered the tags from 1 would show up in
    // the contents.
    prepare(22, std::string(oneRootAndSamples) +
                    "INSERT INTO tags(id, name, key) VALUES(7, 'Kick', 'kick');"
                    "INSERT INTO sample_tags(sample_id, tag_id) VALUES(1, 7);");
    auto db = test::libraryAt(file, 22);
    // Sets the version back so that the file claims the tag step is still to come although its
    // tables are already in the new form.
    db->exec("PRAGMA user_version = 21");
    // Taken after the version was changed, so the comparison covers just what the step itself
    // does.
    std::string before = test::contentsOf(*db);
    Schema::rebuildSampleTags(*db);
    EXPECT_EQ(test::contentsOf(*db), before);
}

// One library holds a broken row for each repair, next to sound rows that have to survive. Sample
// 99 and collections 9 and 42 do not exist.
TEST_F(MigrationTest, IntegrityStepMendsOldRows) {
    prepare(20, std::string(oneRootAndSamples) +
                    "UPDATE samples SET status = 'done' WHERE id = 3;"
                    // Rows of a sample that is gone, and an item of a collection that is gone.
                    "INSERT INTO sample_moods(sample_id, mood, z) VALUES(1, 'calm', 1), (99, 'calm', 1);"
                    "INSERT INTO file_meta(sample_id, title) VALUES(99, 'gone');"
                    "INSERT INTO collections(id, name, created, parent_id) VALUES"
                    " (1, 'top', 0, NULL), (2, 'child', 0, 1), (3, 'grandchild', 0, 2), (4, 'orphan', 0, 42),"
                    " (5, 'self', 0, 5);"
                    "INSERT INTO collection_items(collection_id, sample_id, added) VALUES(1, 1, 0), (9, 1, 0), (1, 99, 0);"
                    "INSERT INTO cue_points(id, sample_id, position_frames, label, source, file_synced) VALUES"
                    " (1, 1, -40, 'early', 'file', 1), (2, 1, 100, '', 'marker', 0), (3, 99, 5, '', 'user', 0);"
                    "INSERT INTO sample_trims(sample_id, start_seconds, end_seconds, fade_out, noise_reduction) VALUES"
                    " (1, 2.0, 1.0, -1, 1.5), (2, -1.0, -3.0, 0.5, -0.2), (3, 0.5, 4.0, 0.25, 0.3);"
                    "INSERT INTO joined_files(path, fingerprint, verified) VALUES"
                    " ('/a', NULL, 1), ('/b', 'ff', 1), ('/c', 'ff', 7);");
    auto store = open();

    // Sample 3 was 'done' and comes out as 'pending', like the samples that never had another
    // status.
    EXPECT_EQ(texts(*store, "SELECT status FROM samples ORDER BY id"),
              (std::vector<std::string>{"pending", "pending", "pending", "pending"}));
    EXPECT_EQ(texts(*store, "SELECT sample_id || mood FROM sample_moods"), (std::vector<std::string>{"1calm"}));
    EXPECT_TRUE(texts(*store, "SELECT title FROM file_meta").empty());
    // The item in missing collection 9 and the item for missing sample 99 are gone; one valid item
    // is left.
    EXPECT_EQ(texts(*store, "SELECT collection_id || ':' || sample_id FROM collection_items"),
              (std::vector<std::string>{"1:1"}));
    // A child of a child, a missing parent and itself as parent: all top level now.
    EXPECT_EQ(texts(*store, "SELECT name || '<' || COALESCE(parent_id, '-') FROM collections ORDER BY id"),
              (std::vector<std::string>{"top<-", "child<1", "grandchild<-", "orphan<-", "self<-"}));
    // The position -40 is raised to 0 and the cue stays. Cue 3 goes, because its sample 99 does
    // not exist.
    EXPECT_EQ(texts(*store, "SELECT id || ':' || position_frames || ':' || label FROM cue_points ORDER BY id"),
              (std::vector<std::string>{"1:0:early", "2:100:"}));
    using Trim = std::tuple<double, double, double, double>;
    auto trims = rows<Trim>(*store, "SELECT start_seconds, end_seconds, fade_out, noise_reduction FROM sample_trims ORDER BY sample_id",
                            [](Row& r) { return Trim{r.double_(0), r.double_(1), r.double_(2), r.double_(3)}; });
    // Sample 1 ends at 1.0, before its start at 2.0, so the end is raised to 2.0; its fade of -1
    // becomes 0 and its noise reduction of 1.5 becomes 1. Sample 2 has start and end raised from
    // -1.0 and -3.0 to 0, and -0.2 to 0. Sample 3 is within the limits and stays as it was.
    EXPECT_EQ(trims, (std::vector<Trim>{{2.0, 2.0, 0.0, 1.0}, {0.0, 0.0, 0.5, 0.0}, {0.5, 4.0, 0.25, 0.3}}));
    // The mark stays at 1 just for /b, which has a fingerprint and the value 1. /a has no
    // fingerprint and /c holds 7, so both become 0.
    EXPECT_EQ(texts(*store, "SELECT path || verified FROM joined_files ORDER BY path"),
              (std::vector<std::string>{"/a0", "/b1", "/c0"}));
}

TEST_F(MigrationTest, CueSourcesBecomeFileOrUserUntilTheColumnIsDropped) {
    prepare(20, std::string(oneRootAndSamples) +
                    "INSERT INTO cue_points(sample_id, position_frames, source) VALUES(1, 5, 'file'), (1, 6, 'imported');");
    {
        SQLiteDB db(file);
        // Stops at 28, the last version in which the source column can still be read.
        Schema::migrate(db, test::stepsUpTo(28));
        // 'file' is kept and 'imported' turns into 'user'.
        EXPECT_EQ(db.query("SELECT source FROM cue_points ORDER BY id", {}, [](Row& r) { return r.text(0); }),
                  (std::vector<std::string>{"file", "user"}));
    }
    auto store = open();
    EXPECT_EQ(Schema::columns("cue_points", store->writeConnection()),
              (std::vector<std::string>{"id", "sample_id", "position_frames", "label"}));
}

TEST_F(MigrationTest, DirtyCuesGoToTheOutboxAndWidthsToModels) {
    prepare(24, std::string(oneRootAndSamples) +
                    "UPDATE samples SET cues_dirty = 1 WHERE id IN (2, 4);"
                    // m1 agrees on 768 bytes; m2 holds 1,024 and 1,536 bytes; m3 has no embedding.
                    "UPDATE samples SET status = 'ok', model_version = 'm1', embedding = zeroblob(768) WHERE id IN (1, 2);"
                    "UPDATE samples SET status = 'ok', model_version = 'm2', embedding = zeroblob(1024) WHERE id = 3;"
                    "UPDATE samples SET model_version = 'm3' WHERE id = 4;");
    {
        // The step-21 width test compares with another finished sample of the same version.
        SQLiteDB db(file);
        // Sample 1 shares version m1 with sample 2, whose embedding has 768 bytes, so 1,536 bytes
        // are refused.
        EXPECT_EQ(test::sqlErrorOf([&] { db.run("UPDATE samples SET embedding = zeroblob(1536) WHERE id = 1"); }),
                  "an embedding has the width of the others of its model version");
        // With the trigger in place the mixed widths could not be stored, and the step has to cope
        // with a library that holds them.
        db.exec("DROP TRIGGER samples_embedding_shape");
        // Sample 4 moves from m3 to m2, which then has 1,024 bytes in sample 3 and 1,536 in sample
        // 4.
        db.run("UPDATE samples SET model_version = 'm2', embedding = zeroblob(1536) WHERE id = 4");
    }
    auto store = open();
    // The two samples marked dirty each get one outbox row, starting at generation 1.
    EXPECT_EQ(texts(*store, "SELECT sample_id || ':' || generation FROM cue_outbox ORDER BY sample_id"),
              (std::vector<std::string>{"2:1", "4:1"}));
    // 768 bytes give 384 values, two bytes each. m2 gets no row, because its two widths leave no
    // single answer.
    EXPECT_EQ(texts(*store, "SELECT id || ':' || dim FROM models"), (std::vector<std::string>{"m1:384"}));
}

// Each sample covers another mix of stored versions: 1 has them all, 2 has just a species version,
// and 3 and 4 have none and differ in category and duration.
TEST_F(MigrationTest, DerivationRecordsFollowTheStoredVersions) {
    prepare(26, std::string(oneRootAndSamples) +
                    "INSERT INTO meta(key, value) VALUES('bird_default_location', '48.1,11.5');"
                    "UPDATE samples SET indexed_at = 100, desc_version = 3, category_version = 'cat-v19',"
                    "  location_version = 2, species_version = 'sp1', segment_version = 1,"
                    "  latitude = 52.5, longitude = 13.25, duration = 300.0 WHERE id = 1;"
                    "UPDATE samples SET species_version = 'sp1', duration = 600, regular_sample = 1 WHERE id = 2;"
                    "UPDATE samples SET category_manual = 'Field recording', duration = 2 WHERE id = 3;"
                    "UPDATE samples SET duration = 299.99 WHERE id = 4;");
    auto store = open();
    // The place is filled where a species version exists: sample 1 has coordinates of its own,
    // sample 2 takes the default from meta. The last field is 1 at a duration of 300.0 and 0 at
    // 299.99, so 300 itself counts as long. Sample 3 gets 1 at a duration of 2 through its manual
    // category, and sample 2 gets 0 at 600 because regular_sample is set.
    EXPECT_EQ(texts(*store, "SELECT sample_id || '|' || indexed_at || '|' || COALESCE(descriptor, 'N') || '|' ||"
                            " COALESCE(category, 'N') || '|' || COALESCE(location, 'N') || '|' || COALESCE(species, 'N') || '|' ||"
                            " COALESCE(species_place, 'N') || '|' || COALESCE(segment, 'N') || '|' || segment_regular"
                            " FROM derivations ORDER BY sample_id"),
              (std::vector<std::string>{"1|100.0|3|cat-v19|2|sp1|52.5,13.25|1|1", "2|0.0|0|N|0|sp1|48.1,11.5|0|0",
                                        "3|0.0|0|N|0|N|N|0|1", "4|0.0|0|N|0|N|N|0|0"}));
}

TEST_F(MigrationTest, ColumnsAddedOnlyWhereMissing) {
    // A library that already has the columns a later step adds, as some
    // development builds left them.
    {
        auto db = test::libraryAt(file, 21);
        db->exec("ALTER TABLE samples ADD COLUMN play_count INTEGER NOT NULL DEFAULT 0;"
                 "ALTER TABLE roots ADD COLUMN volume_id TEXT;");
        db->exec(oneRootAndSamples);
        // A value other than the default 0, so a column that was made anew would be noticed.
        db->exec("UPDATE samples SET play_count = 7 WHERE id = 1");
        db->exec("UPDATE roots SET volume_id = 'kept' WHERE id = 1");
    }
    {
        auto db = std::make_unique<SQLiteDB>(file);
        // Stops before the step that adds the description column, so that the column can be put
        // there by hand first.
        Schema::migrate(*db, test::stepsUpTo(27));
        db->exec("ALTER TABLE collections ADD COLUMN description TEXT;");
    }
    auto store = open();
    EXPECT_EQ(texts(*store, "SELECT play_count FROM samples WHERE id = 1"), (std::vector<std::string>{"7"}));
    // The identity already stored is kept, even though the locator of this opening knows no
    // volumes.
    EXPECT_EQ(texts(*store, "SELECT volume_id FROM roots"), (std::vector<std::string>{"kept"}));
    // The description column appears once: the step accepted the one it found.
    EXPECT_EQ(Schema::columns("collections", store->writeConnection()),
              (std::vector<std::string>{"id", "name", "created", "parent_id", "description"}));
}

TEST_F(MigrationTest, StepTwentyNineSkipsColumnsAlreadyGone) {
    {
        auto db = test::libraryAt(file, 28);
        // Takes away one of the columns that the last step drops, while the version still says
        // that the step has to run.
        db->exec("ALTER TABLE cue_points DROP COLUMN source");
    }
    auto store = open();
    EXPECT_EQ(test::userVersion(store->writeConnection()), 29);
    EXPECT_EQ(Schema::columns("cue_points", store->writeConnection()),
              (std::vector<std::string>{"id", "sample_id", "position_frames", "label"}));
    // A column that is not there is passed over without an error, which lets the step finish on a
    // library where part of its work is already done.
    EXPECT_NO_THROW(Schema::dropColumn("no_such_column", "samples", store->writeConnection()));
    EXPECT_TRUE(Schema::columns("no_such_table", store->writeConnection()).empty());
}

TEST_F(MigrationTest, RootIdentitiesAreFilledForReachableFolders) {
    // Only Kits is created. Gone would lie on the same drive but does not exist.
    std::filesystem::create_directories(dir / "drive" / "Kits");
    // The stored root paths and the volume's mount path are built from this one normalised text,
    // so the first is a true prefix match for the second.
    std::string drive = normalisedFolderPath((dir / "drive").string());
    prepare(21, "INSERT INTO roots(id, path) VALUES(1, '" + drive + "/Kits'), (2, '" + drive +
                    "/Gone'), (3, '/elsewhere');");
    // Presents an ordinary test directory as a mounted volume, so no real drive is needed.
    auto locator = VolumeLocator::fromVolumes({MountedVolume{drive, "/", "DRIVE-UUID"}});
    auto store = open(locator);
    // Kits is reachable, so it gets the volume's id and its path below the mount point. Gone has
    // the right prefix but no folder, and /elsewhere is on no known volume; both stay null.
    EXPECT_EQ(texts(*store, "SELECT COALESCE(volume_id, 'NULL') || '|' || COALESCE(relative_path, 'NULL') FROM roots ORDER BY id"),
              (std::vector<std::string>{"DRIVE-UUID|Kits", "NULL|NULL", "NULL|NULL"}));
}

TEST_F(MigrationTest, AFailingStepLeavesVersionAndContentsUnchanged) {
    // The trim that ends before it starts and the old text tag are rows that the steps would
    // change, so a partial migration would show in the contents.
    prepare(12, std::string(oneRootAndSamples) + "INSERT INTO sample_trims(sample_id, start_seconds, end_seconds) VALUES(1, 3, 1);"
                                                 "INSERT INTO sample_tags(sample_id, tag) VALUES(1, 'Kick');");
    std::string before;
    {
        SQLiteDB db(file);
        before = test::contentsOf(db);
    }
    auto steps = Schema::steps(test::noVolumes());
    // The table is created before the throw, so there is a change to the schema that has to be
    // undone.
    steps[20].run = [](SQLiteDB& db) {
        db.exec("CREATE TABLE half_done(x)");
        throw DBError::sql("injected");
    };
    try {
        LibraryStore store(file, steps);
        ADD_FAILURE() << "opening should fail";
    } catch (const DBError& error) {
        // The step's own error reaches the caller with its message unchanged.
        EXPECT_EQ(error.message(), "injected");
    }
    SQLiteDB db(file);
    // Still 12, not the number of some step in between: the steps that succeeded before the
    // failing one are undone with it.
    EXPECT_EQ(test::userVersion(db), 12);
    EXPECT_EQ(test::contentsOf(db), before);

    // A real SQL failure inside a later step rolls back the same way.
    steps = Schema::steps(test::noVolumes());
    steps[27].run = [](SQLiteDB& db) { db.exec("ALTER TABLE no_such_table ADD COLUMN x"); };
    EXPECT_THROW(LibraryStore(file, steps), DBError);
    EXPECT_EQ(test::contentsOf(db), before);
}
