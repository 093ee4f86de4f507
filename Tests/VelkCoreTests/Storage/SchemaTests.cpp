/*
 * Checks the library schema from three sides: the text of a newly made database against a stored
 * fixture, the numbering of the migration steps, and the behaviour of the triggers that validate
 * rows. Each test that needs a database opens a store on a file in its own temporary folder, which
 * runs the steps, and then works through the store's write connection. The steps are given a
 * locator that knows no volumes, so the result does not depend on the drives of the machine.
 * Another test reopens files at the current or a higher version and expects them unchanged.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SchemaTestSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;
using velk::test::sqlErrorOf;

namespace {

// The fixture beside this source file. __FILE__ may be relative to the build
// folder, which is two levels above the test program's folder.
std::filesystem::path goldenPath() {
    std::filesystem::path source(__FILE__);
    if (source.is_relative()) {
        // Starts from the running program's own path, not the working directory, so the tests can
        // be started from anywhere. A program at /b/t/prog gives /b. This needs the /proc file
        // system of Linux.
        auto buildFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
        source = (buildFolder / source).lexically_normal();
    }
    return source.parent_path() / "LibrarySchema.golden.txt";
}

// Every object in a fixed order, with its columns as SQLite reports them, so a
// change of type, default or order shows in the diff.
std::string schemaDump(SQLiteDB& db) {
    std::ostringstream out;
    out << "user_version " << test::userVersion(db) << "\n";
    auto objects = Schema::objects(db);
    // Tables come first, then indexes, then everything else, by name within each group. The dump
    // therefore does not depend on the order in which the objects were listed.
    std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) {
        auto rank = [](const std::string& type) { return type == "table" ? 0 : type == "index" ? 1 : 2; };
        return std::pair(rank(a.type), a.name) < std::pair(rank(b.type), b.name);
    });
    for (const auto& object : objects) {
        out << "\n" << object.type << " " << object.name << " on " << object.table << "\n";
        if (object.type == "table") {
            db.forEach("PRAGMA table_info(\"" + object.name + "\")", [&](Row& row) {
                // A default of NULL in this listing means that the column declares none, printed
                // as "-". The pk value is the column's place in the primary key counted from 1, or
                // 0 when it is not part of the key.
                out << "  " << row.text(1) << " | " << row.text(2) << " | notnull " << row.int_(3) << " | default "
                    << (row.isNull(4) ? "-" : row.text(4)) << " | pk " << row.int_(5) << "\n";
            });
        }
        // The stored SQL is added because the column listing leaves out such things as CHECK
        // constraints and trigger bodies.
        out << object.sql << "\n";
    }
    return out.str();
}

class SchemaTest : public testing::Test {
protected:
    test::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    std::filesystem::path file = dir / "library.sqlite";
};

}  // namespace

TEST_F(SchemaTest, NewLibraryMatchesTheReviewedSchema) {
    LibraryStore store(file, Schema::steps(test::noVolumes()));
    std::string dump = schemaDump(store.writeConnection());
    if (std::getenv("TESSMERE_WRITE_GOLDEN")) {
        // The temporary stream is closed at the end of this statement, so the comparison below
        // reads the finished file. With the variable set it compares the dump with itself, and the
        // change shows only in the fixture's diff.
        std::ofstream(goldenPath(), std::ios::binary) << dump;
    }
    EXPECT_EQ(dump, test::readFile(goldenPath())) << "run with TESSMERE_WRITE_GOLDEN=1 and review the diff";

    // These counts are kept apart from the fixture, so rewriting the fixture does not hide an
    // object that was added or lost.
    int tables = 0, indexes = 0, triggers = 0;
    for (const auto& object : Schema::objects(store.writeConnection())) {
        tables += object.type == "table";
        indexes += object.type == "index";
        triggers += object.type == "trigger";
    }
    EXPECT_EQ(tables, 28);
    EXPECT_EQ(indexes, 15);
    EXPECT_EQ(triggers, 9);
    // Neither table may have a column with one of these names, whatever the fixture says.
    for (const char* table : {"samples", "cue_points"}) {
        for (const auto& column : Schema::columns(table, store.writeConnection())) {
            EXPECT_NE(column, "cues_dirty");
            EXPECT_NE(column, "source");
            EXPECT_NE(column, "file_synced");
        }
    }
}

// Index 0 must hold version 1 and index 28 version 29. Adding a step means raising the count here
// too.
TEST_F(SchemaTest, StepsAreNumberedOneToTwentyNineWithoutGaps) {
    const auto& steps = Schema::steps();
    ASSERT_EQ(steps.size(), 29u);
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].version, int(i) + 1);
}

TEST_F(SchemaTest, UpToDateOrNewerFileOpensWithoutAnyWrite) {
    // 29 is the version the steps end at; 30 and 41 stand for files left by newer programs.
    for (int version : {29, 30, 41}) {
        SCOPED_TRACE(version);
        // Each round needs a new file, or the table made below would already exist.
        std::filesystem::remove(file);
        {
            LibraryStore store(file, Schema::steps(test::noVolumes()));
            auto& db = store.writeConnection();
            db.exec("PRAGMA user_version = " + std::to_string(version));
            // A newer program's table the runner must leave alone.
            db.exec("CREATE TABLE from_the_future(x)");
        }
        SQLiteDB before(file);
        // Taken as text before the store opens the file again, since it must show the version,
        // schema and rows as they were beforehand.
        std::string contents = test::contentsOf(before);
        LibraryStore store(file, Schema::steps(test::noVolumes()));
        EXPECT_EQ(test::contentsOf(store.writeConnection()), contents);
        EXPECT_EQ(test::userVersion(store.writeConnection()), version);
    }
}

TEST_F(SchemaTest, EachValidatingTriggerAnswersWithItsMessage) {
    LibraryStore store(file, Schema::steps(test::noVolumes()));
    auto& db = store.writeConnection();
    // The rows the cases lean on: sample 1 uses model m1 with 384 values, collection 2 is a child
    // of 1, collection 3 stands alone, and /j.wav has no fingerprint.
    db.exec(
        "INSERT INTO roots(id, path) VALUES(1, '/r');"
        "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, model_version) "
        "  VALUES(1, 1, 'a.wav', 'a', 'wav', 1, 0, 'm1');"
        "INSERT INTO models(id, dim) VALUES('m1', 384);"
        "INSERT INTO collections(id, name, created) VALUES(1, 'top', 0);"
        "INSERT INTO collections(id, name, created, parent_id) VALUES(2, 'child', 0, 1);"
        "INSERT INTO collections(id, name, created) VALUES(3, 'other', 0);"
        "INSERT INTO joined_files(path) VALUES('/j.wav');");

    const std::string status = "a sample status is pending, ok, failed or missing";
    const std::string place = "a place has a latitude within 90 degrees and a longitude within 180, or neither";
    const std::string shape = "an embedding holds a whole number of 16-bit values";
    const std::string width = "an embedding has the width the model makes";
    const std::string segment = "a segment embedding holds a whole number of 16-bit values";
    const std::string nest = "a collection nests one level deep";
    const std::string joined = "a joined link is verified (1) only with a fingerprint, otherwise 0";
    struct Case {
        const char* sql;
        std::string message;
    };
    // Blobs of 3 and 0 bytes fail on shape. One of 1024 bytes has a valid shape but holds 512
    // values where m1 makes 384, so it fails on width. A parent that does not exist, such as 99,
    // gets the nesting message too.
    const Case refused[] = {
        {"INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status) VALUES(1, 'b', 'b', 'wav', 1, 0, 'done')", status},
        {"UPDATE samples SET status = 'done' WHERE id = 1", status},
        {"UPDATE samples SET latitude = 10 WHERE id = 1", place},
        {"UPDATE samples SET longitude = 10 WHERE id = 1", place},
        {"UPDATE samples SET latitude = 90.5, longitude = 0 WHERE id = 1", place},
        {"UPDATE samples SET latitude = 0, longitude = -180.5 WHERE id = 1", place},
        {"UPDATE samples SET embedding = zeroblob(3) WHERE id = 1", shape},
        {"UPDATE samples SET embedding = zeroblob(0) WHERE id = 1", shape},
        {"UPDATE samples SET embedding = zeroblob(1024) WHERE id = 1", width},
        {"INSERT INTO sample_segments(sample_id, idx, start, end, embedding) VALUES(1, 0, 0, 1, zeroblob(5))", segment},
        {"INSERT INTO sample_segments(sample_id, idx, start, end, embedding) VALUES(1, 0, 0, 1, zeroblob(0))", segment},
        {"INSERT INTO collections(name, created, parent_id) VALUES('deep', 0, 2)", nest},
        {"INSERT INTO collections(name, created, parent_id) VALUES('orphan', 0, 99)", nest},
        {"UPDATE collections SET parent_id = 3 WHERE id = 3", nest},
        {"UPDATE collections SET parent_id = 2 WHERE id = 3", nest},
        {"UPDATE collections SET parent_id = 3 WHERE id = 1", nest},  // it has a child
        {"INSERT INTO joined_files(path, verified) VALUES('/k.wav', 1)", joined},
        {"INSERT INTO joined_files(path, fingerprint, verified) VALUES('/k.wav', 'ab', 2)", joined},
        {"UPDATE joined_files SET verified = 1 WHERE path = '/j.wav'", joined},
    };
    for (const auto& c : refused) {
        // Comparing the whole message shows that the intended trigger refused the statement, not
        // some other constraint. A refused statement changes nothing, so later cases still find
        // the rows set up above.
        EXPECT_EQ(sqlErrorOf([&] { db.run(c.sql); }), c.message) << c.sql;
    }

    // These run in order on one database, and the last needs the /k.wav row added just before it.
    // Latitude -90 and longitude 180 show that the limits themselves are allowed. 768 bytes are
    // m1's 384 values of two bytes each, while m2 has no row in models, so no width is enforced
    // for it.
    const char* accepted[] = {
        "UPDATE samples SET status = 'ok' WHERE id = 1",
        "UPDATE samples SET latitude = -90, longitude = 180 WHERE id = 1",
        "UPDATE samples SET latitude = NULL, longitude = NULL WHERE id = 1",
        "UPDATE samples SET embedding = zeroblob(768) WHERE id = 1",
        "UPDATE samples SET embedding = NULL WHERE id = 1",
        // Inserted rows are not measured; only updates of the embedding are.
        "INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, model_version, embedding) "
        "  VALUES(1, 'c', 'c', 'wav', 1, 0, 'm1', zeroblob(3))",
        "UPDATE samples SET model_version = 'm2', embedding = zeroblob(1024) WHERE id = 1",
        "INSERT INTO collections(name, created, parent_id) VALUES('second child', 0, 1)",
        "UPDATE collections SET parent_id = 1 WHERE id = 3",
        "INSERT INTO joined_files(path, fingerprint, verified) VALUES('/k.wav', 'ab', 1)",
        "UPDATE joined_files SET fingerprint = NULL, verified = 0 WHERE path = '/k.wav'",
    };
    for (const char* sql : accepted) {
        EXPECT_NO_THROW(db.run(sql)) << sql;
    }
}
