// A library file that this program must not write: one made by a newer
// version, one whose pages are damaged before the opening, and one damaged
// while it is open. Each is a real file damaged by the test, and each must
// come out of the opening and of the writes a run makes byte for byte as it
// went in.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "SchemaTestSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"
#include "VelkCore/Storage/Store/LibraryOpenProblem.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {
namespace {

class LibraryFileSafetyTest : public testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path file = dir / "library.sqlite";

    // A closed library with one added folder and `count` samples.
    void makeLibrary(int count) {
        LibraryStore store(file, Schema::steps(test::noVolumes()));
        const auto root = store.rootFolders().addRoot((dir / "Sounds").native(), false, test::noVolumes()).id;
        SQLiteDB& db = store.writeConnection();
        db.transaction([&] {
            for (int i = 0; i < count; ++i) {
                const std::string name = "sound " + std::to_string(i) + ".wav";
                db.run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime) VALUES(?, ?, ?, 'wav', 100, 0)",
                       {root, name, name});
            }
        });
        store.setMeta("cluster_k", "8");
    }

    // What a run of the program writes at and after its opening; each write
    // may be refused.
    static int writeLikeARun(LibraryStore& store, const std::filesystem::path& folder) {
        int refused = 0;
        auto attempt = [&](auto&& write) {
            try {
                write();
            } catch (const DBError&) {
                ++refused;
            }
        };
        attempt([&] { store.rootFolders().purgeTransientRoots(); });
        attempt([&] { (void)store.rootFolders().reconnectRoots(test::noVolumes()); });
        attempt([&] { store.setMeta("cluster_k", "12"); });
        attempt([&] { (void)store.rootFolders().addRoot(folder.native(), false, test::noVolumes()); });
        attempt([&] { store.writeConnection().run("UPDATE roots SET last_scan = 1234"); });
        return refused;
    }

    static void overwrite(const std::filesystem::path& path, off_t offset, std::size_t count, unsigned char byte) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string bytes(count, static_cast<char>(byte));
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
};

TEST_F(LibraryFileSafetyTest, ALibraryFromANewerVersionIsOpenedReadOnlyAndComesOutUnchanged) {
    struct Case {
        int version;
        const char* journal;
    };
    for (const Case c : {Case{30, "WAL"}, Case{999, "WAL"}, Case{30, "DELETE"}}) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.journal);
        std::filesystem::remove(file);
        makeLibrary(20);
        {
            SQLiteDB db(file);
            db.exec(std::string("PRAGMA journal_mode = ") + c.journal + "; PRAGMA user_version = " +
                    std::to_string(c.version));
        }
        const std::string before = test::readFile(file);
        {
            LibraryStore store(file, Schema::steps(test::noVolumes()));
            EXPECT_TRUE(store.isReadOnly());
            EXPECT_EQ(store.connections().newerVersion(), c.version);
            EXPECT_EQ(writeLikeARun(store, dir / "More"), 3);  // the meta value, the new folder and the scan time
            // It still reads.
            EXPECT_EQ(store.meta("cluster_k"), "8");
            EXPECT_EQ(store.rootFolders().roots().size(), 1u);
        }
        EXPECT_TRUE(test::readFile(file) == before) << "the library file changed";
    }
}

// The opening leaves the check of every page to a thread of its own when it
// writes nothing itself; the writes a run makes wait for it. A migration or a
// change of journal mode would write, so those openings check first and refuse.
TEST_F(LibraryFileSafetyTest, ADamagedPageIsNeverWrittenWhateverTheOpeningHasToDo) {
    struct Case {
        const char* name;
        const char* before;  // SQL run on the closed library before the damage
        bool refusedAtOpening;
    };
    for (const Case c : {Case{"current, WAL", nullptr, false},
                         Case{"a step pending", "PRAGMA user_version = 28", true},
                         Case{"rollback journal", "PRAGMA journal_mode = DELETE", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        makeLibrary(300);
        if (c.before) {
            SQLiteDB db(file);
            db.exec(c.before);
        }
        overwrite(file, 8192, 8, 0xFF);
        const std::string before = test::readFile(file);
        try {
            LibraryStore store(file, Schema::steps(test::noVolumes()));
            EXPECT_FALSE(c.refusedAtOpening) << "a damaged library opened before its check";
            EXPECT_GE(writeLikeARun(store, dir / "More"), 3);
            EXPECT_TRUE(store.writeConnection().isDamaged());
            EXPECT_TRUE(store.isReadOnly());
        } catch (const DBError& error) {
            EXPECT_TRUE(c.refusedAtOpening) << error.what();
            EXPECT_TRUE(error.isDamage()) << error.what();
            EXPECT_EQ(LibraryOpenProblem::of(file, error).cause, LibraryOpenProblem::Cause::damaged);
        }
        EXPECT_TRUE(test::readFile(file) == before) << "the library file changed";
    }
}

TEST_F(LibraryFileSafetyTest, TheFirstStatementThatFindsDamageStopsEveryWrite) {
    makeLibrary(300);
    std::string before;
    {
        LibraryStore store(file, Schema::steps(test::noVolumes()));
        SQLiteDB& db = store.writeConnection();
        int told = 0;
        db.setDamageHandler([&](const DBError&) { ++told; });
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        const auto pageSize = db.scalarInt("PRAGMA page_size").value_or(4096);
        const auto rootPage = db.scalarInt("SELECT rootpage FROM sqlite_schema WHERE name = 'samples'").value_or(0);
        ASSERT_GT(rootPage, 1);
        // The damage comes from outside while the library is open: a fresh
        // connection reads it from the disk.
        overwrite(file, (rootPage - 1) * pageSize, 8, 0xFF);
        before = test::readFile(file);
        auto reader = store.readDB();
        EXPECT_THROW(reader->query("SELECT SUM(length(name)) FROM samples", [](Row& row) { return row.int_(0); }),
                     DBError);
        EXPECT_TRUE(store.isReadOnly());
        EXPECT_EQ(told, 1);
        EXPECT_EQ(writeLikeARun(store, dir / "More"), 3);  // the meta value, the new folder and the scan time
    }
    EXPECT_TRUE(test::readFile(file) == before) << "the library file changed";
}

}  // namespace
}  // namespace velk
