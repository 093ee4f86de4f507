// The check that follows a library's opening, held by the test: a check
// the file kept from finishing, and a restore that begins while it runs.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SchemaTestSupport.hpp"
#include "SeedRows.hpp"
#include "TestSupport/HeldFileChecks.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"
#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Storage/Store/LibraryOpenProblem.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

using namespace velk;
namespace fs = std::filesystem;

namespace {

constexpr double backupTime = 1714572180;  // 2024-05-01 14:03:00 UTC

// A query that gives no value counts as -1, which no expected count can equal, so a failed read
// cannot pass for an empty library.
std::int64_t sampleCount(LibraryStore& store) {
    return store.writeConnection().scalarInt("SELECT COUNT(*) FROM samples").value_or(-1);
}

// A library at the newest step in WAL mode (its check runs after the
// opening) with `count` samples, closed.
void makeLibrary(const fs::path& file, std::int64_t count) {
    LibraryStore store(file, Schema::steps(test::noVolumes()));
    test::insertSamples(store.writeConnection(), test::rootWithoutVolume(store, "/music/Samples"), 1, count);
}

// Real calls; the restore's steps are noted, and a test can wait for one.
struct NotedSteps : FileSystemCalls {
    // Guards names: step() runs on the thread that restores, while has() and awaitAny() read the
    // list from the test's thread.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> names;
    void step(std::string_view name) override {
        std::lock_guard guard(lock);
        names.emplace_back(name);
        changed.notify_all();
    }
    bool has(const std::string& name) {
        std::lock_guard guard(lock);
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Waits until one of the wanted steps has been noted. The condition is tested under the lock
    // before the first wait, so a step noted before the call counts as well. After 20 seconds
    // without one the result is false, and a stalled restore fails the test instead of hanging it.
    bool awaitAny(const std::vector<std::string>& wanted) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] {
            for (const auto& name : wanted)
                if (std::find(names.begin(), names.end(), name) != names.end()) return true;
            return false;
        });
    }
};

}  // namespace

TEST(LibraryFileCheck, AFileGoneBeforeItsCheckStaysUnwrittenAndItsSentenceSaysWhere) {
    test::TempDir dir;
    const fs::path file = dir / "library.sqlite";
    makeLibrary(file, 3);
    // Must exist before the store opens, because the opening is what starts the check that it
    // holds.
    test::HeldFileChecks held;
    LibraryStore store(file, Schema::steps(test::noVolumes()));
    // The check is known to be waiting from here on, so the rename falls after the opening and
    // before the check looks for the file.
    ASSERT_TRUE(held.awaitHeld());
    fs::rename(file, dir / "moved.sqlite");
    held.release();
    // Returns once the check has settled. Reading the state earlier could catch the store before
    // the problem was recorded.
    store.writeConnection().awaitWriteAdmission();

    EXPECT_TRUE(store.isReadOnly());
    const auto problem = store.connections().checkProblem();
    ASSERT_TRUE(problem);
    // SQLite may report an extended code, whose low byte is the primary one: 526 & 0xff is 14,
    // which is SQLITE_CANTOPEN.
    EXPECT_EQ(problem->code() & 0xff, SQLITE_CANTOPEN);
    EXPECT_THROW(store.setMeta("cluster_k", "9"), DBError);
    const std::string sentence = LibraryOpenProblem::of(file, *problem).uncheckedSentence();
    for (const std::string& words : std::vector<std::string>{
             "“" + file.string() + "” could not be checked", "nothing you change now is kept",
             "it is no longer in “" + dir.path().string() + "”", "open Tessmere again."})
        EXPECT_NE(sentence.find(words), std::string::npos) << sentence;
}

TEST(LibraryFileCheck, ASoundFileAdmitsWritesAndLeavesNoProblem) {
    test::TempDir dir;
    makeLibrary(dir / "library.sqlite", 2);
    LibraryStore store(dir / "library.sqlite", Schema::steps(test::noVolumes()));
    // With the check settled, the two answers below are its result and not the state of a check
    // still under way.
    store.writeConnection().awaitWriteAdmission();
    EXPECT_FALSE(store.isReadOnly());
    EXPECT_FALSE(store.connections().checkProblem());
    store.setMeta("cluster_k", "9");
    EXPECT_EQ(store.meta("cluster_k"), "9");
}

TEST(LibraryFileCheck, ARestoreBegunDuringTheCheckReplacesTheFileOnlyOnceItReported) {
    test::TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    makeLibrary(data / "library.sqlite", 5);
    {
        LibraryStore store(data / "library.sqlite", Schema::steps(test::noVolumes()));
        LibraryBackup::create(store, data, dir / "saved", "1.0", backupTime);
        // Adds samples 100 to 102 after the backup was made, so the library holds 8 samples and
        // the backup 5. The two counts tell the old contents from the restored ones.
        test::insertSamples(store.writeConnection(), 1, 100, 3);  // undone by the restore
    }
    test::HeldFileChecks held;
    LibraryStore store(data / "library.sqlite", Schema::steps(test::noVolumes()));
    ASSERT_TRUE(held.awaitHeld());
    NotedSteps steps;
    // The restore waits for the held check, and this thread is the one that releases it. Called
    // directly here, the restore would never return.
    std::thread restoring([&] {
        EXPECT_NO_THROW(LibraryBackup::restore(dir / "saved", store, data, data / "Backups", "1.1", backupTime, steps));
    });
    // Either step ends the wait. If the replacement came first, the next expectation reports it at
    // once instead of after a timeout.
    ASSERT_TRUE(steps.awaitAny({"await the file's check", "replace database"}));
    EXPECT_FALSE(steps.has("replace database")) << "the contents were replaced while the check read the file";
    EXPECT_EQ(sampleCount(store), 8);
    held.release();
    restoring.join();
    EXPECT_TRUE(steps.has("replace database"));
    // Back to the 5 samples of the backup; the 3 added after it are gone.
    EXPECT_EQ(sampleCount(store), 5);
    EXPECT_FALSE(store.isReadOnly());
}
