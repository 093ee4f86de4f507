/*
 * Checks LibraryBackup against real folders and a real SQLite library: making a backup, inspecting
 * it, restoring it, and clearing up what a killed run left behind. The fixture seeds one store in
 * a temporary folder, and the tests compare counts and file contents with that seed. Failures
 * enter through FileSystemCalls, which create and restore take as their last argument: one
 * subclass fails a chosen call, another stops a forked child at its manifest. The clean-up tests
 * then call removeUnfinished in the parent and check both what went and what stayed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "SchemaTestSupport.hpp"
#include "SeedRows.hpp"
#include "TestSupport/HoldingChild.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"
#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Files/Locks/ProcessHolds.hpp"

using namespace velk;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr double may1st = 1714572180;  // 2024-05-01 14:03:00 UTC

// Real calls; the call numbered `failAt` (counting every call) fails.
struct FailAt : FileSystemCalls {
    // Calls are numbered from 1, so the default of 0 fails none of them.
    int failAt = 0;
    int calls = 0;
    // The count rises before the comparison and goes on rising after the hit, so clean-up calls
    // are counted too. Afterwards, calls below failAt means that the chosen call was never
    // reached.
    bool hit() { return ++calls == failAt; }
    void syncFile(const fs::path& file) override {
        // The failure is raised before the real call is made, so a failed call has had no effect
        // on the disk.
        if (hit()) throw PosixError("fsync", EIO);
        FileSystemCalls::syncFile(file);
    }
    void syncDirectory(const fs::path& folder) override {
        if (hit()) throw PosixError("fsync", EIO);
        FileSystemCalls::syncDirectory(folder);
    }
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        // A rename reports failure by returning the errno value, not by throwing, so the code
        // under test has to handle both ways of failing.
        if (hit()) return EIO;
        return FileSystemCalls::renameAt(from, to, flags);
    }
    void step(std::string_view name) override {
        if (hit()) throw std::runtime_error("injected failure at " + std::string(name));
    }
};

// Looks only at the direct entries of `folder`, in whatever order the directory gives them. A
// missing folder makes directory_iterator throw, so the callers pass folders that exist.
std::vector<std::string> partials(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().ends_with(".partial")) names.push_back(entry.path().filename().string());
    }
    return names;
}

class Backup : public ::testing::Test {
protected:
    // Leaves 7 sample rows in the table, 5 under an ordinary root and 2 under a transient one.
    // Summaries therefore report 5 samples and 1 folder, while a plain COUNT(*) gives 7.
    Backup() {
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "data");
        store = std::make_unique<LibraryStore>(dir / "data" / "library.sqlite", Schema::steps(test::noVolumes()));
        std::int64_t root = test::rootWithoutVolume(*store, "/music/Samples");
        test::insertSamples(db(), root, 1, 5);
        db().run("INSERT INTO roots(path, transient) VALUES('/media/card', 1)");
        test::insertSamples(db(), db().lastInsertRowID(), 100, 2);  // a drive's samples are not counted
        // This content is 12 bytes long, a size that the manifest checks below rely on.
        test::writeFile(dir / "data" / "drums.json", R"({"tempo":98})");
    }
    SQLiteDB& db() { return store->writeConnection(); }
    fs::path data() { return dir / "data"; }

    // Returns the error so that a test can check both its kind and its text. An exception of any
    // other type is not caught here and fails the test by itself.
    LibraryBackupError inspectError(const fs::path& folder) {
        try {
            LibraryBackup::inspect(folder);
        } catch (const LibraryBackupError& error) {
            return error;
        }
        ADD_FAILURE() << "the backup passed";
        // ADD_FAILURE does not leave the function, so some error must still be returned. The test
        // has already failed by then.
        return LibraryBackupError::notABackup();
    }
    // Rewrites the manifest's recorded sizes to match the files now.
    static void resize(const fs::path& folder) {
        json manifest = json::parse(test::readFile(folder / "backup.json"));
        // The binding refers into the manifest, so assigning to `size` changes the JSON itself.
        // Names are neither added nor dropped, and a listed file that is missing would make
        // file_size throw.
        for (auto& [name, size] : manifest["files"].items()) size = fs::file_size(folder / name);
        test::writeFile(folder / "backup.json", manifest.dump(2));
    }

    // Declared before the store, so it is destroyed after it: the database is closed while its
    // folder still exists.
    test::TempDir dir;
    std::unique_ptr<LibraryStore> store;
};

}  // namespace

TEST_F(Backup, CreateWritesTheFolderAndItsManifest) {
    // Neither "nested" nor the folder below it exists yet, so create has to make the missing
    // parents.
    const fs::path at = dir / "out" / "nested" / "My Backup";
    auto summary = LibraryBackup::create(*store, data(), at, "1.4.0", may1st + 0.7);
    // The 0.7 seconds passed in are gone, as the manifest keeps whole seconds. The summary
    // returned by create must equal the one inspect reads back from disk.
    EXPECT_EQ(summary, (LibraryBackupSummary{may1st, "1.4.0", 5, 1}));
    EXPECT_EQ(LibraryBackup::inspect(at), summary);

    json manifest = json::parse(test::readFile(at / "backup.json"));
    EXPECT_EQ(manifest["created"], "2024-05-01T14:03:00Z");
    EXPECT_EQ(manifest["format"], 1);
    EXPECT_EQ(manifest["schemaVersion"], 29);
    // The comparison is exact, so the manifest may list nothing else, not even itself. The library
    // has no melody.json, and a missing document is left out, not listed with size 0.
    EXPECT_EQ(manifest["files"], (json{{"drums.json", 12}, {"library.sqlite", fs::file_size(at / "library.sqlite")}}));
    EXPECT_FALSE(fs::exists(at / "melody.json"));
    EXPECT_FALSE(fs::exists(at / "library.sqlite-wal"));
    EXPECT_TRUE(partials(at.parent_path()).empty());
    // nlohmann's default object keeps its keys sorted, which puts "appVersion" first, and the two
    // spaces come from an indented dump.
    EXPECT_TRUE(test::readFile(at / "backup.json").starts_with("{\n  \"appVersion\""));  // sorted, indented

    EXPECT_EQ(LibraryBackup::timestamp(may1st, "UTC"), "2024-05-01 14.03");
    // Kolkata is 5 hours 30 minutes ahead of UTC, so 14.03 becomes 19.33.
    EXPECT_EQ(LibraryBackup::timestamp(may1st, "Asia/Kolkata"), "2024-05-01 19.33");
    // No zone is passed here, so the day may follow the machine's own. From UTC-12 to UTC+14 this
    // moment falls on 1 or 2 May, which is why the expected text stops before the last digit.
    EXPECT_TRUE(LibraryBackup::suggestedName(may1st).starts_with("Tessmere Library 2024-05-0"));
}

TEST_F(Backup, AFailureAtAnyStepLeavesNoPartialFolderAndTheEarlierBackup) {
    const fs::path at = dir / "out" / "Backup";
    LibraryBackup::create(*store, data(), at, "1.0", may1st);
    // The reference copy lies outside "out", so the checks below can require that folder to hold
    // the destination alone.
    fs::copy(at, dir / "earlier", fs::copy_options::recursive);
    test::insertSamples(db(), 1, 50, 10);  // the new backup would hold 15

    int failures = 0;
    // Each round fails one call later than the round before. If a clean run makes 12 calls, round
    // 13 finds nothing to fail and ends the loop, and 40 is only an upper limit.
    for (int failAt = 1; failAt < 40; ++failAt) {
        SCOPED_TRACE(failAt);
        // Every round starts from the same earlier backup, because a round that succeeds would
        // leave the new one in its place.
        fs::remove_all(at);
        fs::copy(dir / "earlier", at, fs::copy_options::recursive);
        FailAt calls;
        calls.failAt = failAt;
        bool made = true;
        try {
            LibraryBackup::create(*store, data(), at, "2.0", may1st + 60, calls);
        } catch (const std::exception&) {
            made = false;
            ++failures;
        }
        EXPECT_TRUE(partials(dir / "out").empty());
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
        // The destination must agree with what the caller was told: 5 + 10 = 15 samples if create
        // returned, the old 5 if it threw. An error thrown after the new folder had stayed in
        // place would fail here.
        EXPECT_EQ(LibraryBackup::inspect(at).samples, made ? 15 : 5);
        if (calls.calls < failAt) break;  // no call was left to fail
    }
    // Without this the loop could pass with no failure injected, for instance if create stopped
    // using the calls it is given.
    EXPECT_GE(failures, 6);
}

TEST_F(Backup, OnlyAnEarlierBackupOrAnEmptyFolderIsReplaced) {
    const fs::path at = dir / "out" / "Target";
    test::writeFile(at / "thesis.txt", "years of work");
    try {
        LibraryBackup::create(*store, data(), at, "1.0", may1st);
        // FAIL leaves the test at once, since everything after it assumes that the folder was
        // refused.
        FAIL() << "replaced";
    } catch (const LibraryBackupError& error) {
        EXPECT_EQ(error.kind(), LibraryBackupError::Kind::destinationInUse);
        EXPECT_STREQ(error.what(),
                     "\u201CTarget\u201D is not a Tessmere library backup, so it was left as it is. Choose another "
                     "name or folder.");
    }
    EXPECT_EQ(test::readFile(at / "thesis.txt"), "years of work");
    // A plain file at the destination is refused as well, and it keeps its content.
    test::writeFile(dir / "out" / "file", "x");
    EXPECT_THROW(LibraryBackup::create(*store, data(), dir / "out" / "file", "1.0", may1st), LibraryBackupError);
    EXPECT_EQ(test::readFile(dir / "out" / "file"), "x");
    EXPECT_TRUE(partials(dir / "out").empty());

    fs::create_directories(dir / "out" / "Empty");
    LibraryBackup::create(*store, data(), dir / "out" / "Empty", "1.0", may1st);
    EXPECT_EQ(LibraryBackup::inspect(dir / "out" / "Empty").samples, 5);

    // Twice to one place: the second replaces the first whole.
    fs::remove(data() / "drums.json");
    LibraryBackup::create(*store, data(), dir / "out" / "Empty", "1.1", may1st);
    // The first backup here held drums.json and the library no longer does. Finding the file now
    // would mean that the new backup had been merged into the old folder.
    EXPECT_FALSE(fs::exists(dir / "out" / "Empty" / "drums.json"));
    EXPECT_EQ(LibraryBackup::inspect(dir / "out" / "Empty").appVersion, "1.1");

    // An earlier backup a user put a file or a folder in is not replaced whole.
    for (const fs::path& added : {fs::path("notes.txt"), fs::path("Takes") / "take 1.wav"}) {
        SCOPED_TRACE(added.string());
        const fs::path earlier = dir / "out" / ("Earlier " + added.filename().string());
        LibraryBackup::create(*store, data(), earlier, "1.0", may1st);
        test::writeFile(earlier / added, "the user's");
        try {
            LibraryBackup::create(*store, data(), earlier, "1.1", may1st);
            ADD_FAILURE() << "replaced";
        } catch (const LibraryBackupError& error) {
            EXPECT_EQ(error.kind(), LibraryBackupError::Kind::destinationInUse);
        }
        EXPECT_EQ(test::readFile(earlier / added), "the user's");
        // The refusal must leave the earlier backup complete and readable, not just spare the
        // added file.
        EXPECT_EQ(LibraryBackup::inspect(earlier).appVersion, "1.0");
    }

    // A folder path written with a trailing "/" names the same folder.
    LibraryBackup::create(*store, data(), dir / "out" / "Slash/", "1.2", may1st);
    EXPECT_EQ(LibraryBackup::inspect(dir / "out" / "Slash").appVersion, "1.2");
    LibraryBackup::create(*store, data(), dir / "out" / "Slash/", "1.3", may1st);
    EXPECT_EQ(LibraryBackup::inspect(dir / "out" / "Slash").appVersion, "1.3");
    EXPECT_TRUE(partials(dir / "out").empty());
    EXPECT_TRUE(partials(dir / "out" / "Slash").empty());
}

TEST_F(Backup, InspectionErrors) {
    const fs::path good = dir / "good";
    LibraryBackup::create(*store, data(), good, "1.0", may1st);
    using Kind = LibraryBackupError::Kind;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        Kind kind;
        // Left empty when the wording is not checked, as for the corrupted page, where only the
        // kind counts.
        std::string sentence;
    };
    const std::string notABackup = "This folder is not a Tessmere library backup.";
    const std::string failedCheck = "This backup is damaged and cannot be restored (the library did not pass its check).";
    // Builds a spoil function out of a change to the JSON. The returned lambda keeps its own copy
    // of `edit`, so it stays valid after this call and can be stored in the table.
    auto editManifest = [](std::function<void(json&)> edit) {
        return [edit](const fs::path& folder) {
            json manifest = json::parse(test::readFile(folder / "backup.json"));
            edit(manifest);
            test::writeFile(folder / "backup.json", manifest.dump());
        };
    };
    // Each row damages a fresh copy of one good backup and names the error expected. The size
    // case, for example, writes 11 bytes where the manifest records 12. The newer-schema case sets
    // 30, one above the current 29.
    const std::vector<Case> cases = {
        {"no manifest", [](const fs::path& f) { fs::remove(f / "backup.json"); }, Kind::notABackup, notABackup},
        {"manifest is not JSON", [](const fs::path& f) { test::writeFile(f / "backup.json", "{"); }, Kind::notABackup,
         notABackup},
        {"a key missing", editManifest([](json& m) { m.erase("appVersion"); }), Kind::notABackup, notABackup},
        {"date not ISO 8601", editManifest([](json& m) { m["created"] = "May 1st"; }), Kind::notABackup, notABackup},
        {"no database listed", editManifest([](json& m) { m["files"].erase("library.sqlite"); }), Kind::notABackup,
         notABackup},
        {"a name that leaves the folder", editManifest([](json& m) { m["files"]["../data/drums.json"] = 12; }),
         Kind::notABackup, notABackup},
        {"a missing file", [](const fs::path& f) { fs::remove(f / "drums.json"); }, Kind::damaged,
         "This backup is damaged and cannot be restored (drums.json is missing or has the wrong size)."},
        {"a size off by one", [](const fs::path& f) { test::writeFile(f / "drums.json", R"({"tempo":9})"); },
         Kind::damaged, "This backup is damaged and cannot be restored (drums.json is missing or has the wrong size)."},
        {"a corrupted page",
         [](const fs::path& f) {
             // Every b-tree page header after the first page (the schema) overwritten.
             const auto size = static_cast<std::streamoff>(fs::file_size(f / "library.sqlite"));
             // Opening with both in and out keeps the existing bytes, where out alone would empty
             // the file.
             std::fstream file(f / "library.sqlite", std::ios::in | std::ios::out | std::ios::binary);
             // Starts at 4096 to leave the first page readable. The writes stay within the file,
             // so its size still matches the manifest and the damage has to be found in the
             // content.
             for (std::streamoff page = 4096; page < size; page += 4096) {
                 file.seekp(page);
                 file.write("\x5A\x5A\x5A\x5A\x5A\x5A\x5A\x5A", 8);
             }
         },
         Kind::damaged, ""},
        {"a newer schema",
         [](const fs::path& f) { SQLiteDB(f / "library.sqlite").exec("PRAGMA user_version = 30"); },
         Kind::newerVersion, "This backup was made by a newer version of Tessmere. Update the app, then restore it."},
        {"an unexpected trigger",
         [](const fs::path& f) {
             // The temporary connection closes at the end of this statement, before the file is
             // measured.
             SQLiteDB(f / "library.sqlite")
                 .exec("CREATE TRIGGER spy AFTER INSERT ON tags BEGIN DELETE FROM samples; END");
             // Brings the recorded size into line with the changed database. Otherwise a grown
             // file could be rejected for its size, and the check of the schema would never be
             // reached.
             resize(f);
         },
         Kind::damaged, failedCheck},
        {"an unexpected view",
         [](const fs::path& f) {
             SQLiteDB(f / "library.sqlite").exec("CREATE VIEW everything AS SELECT * FROM samples");
             resize(f);
         },
         Kind::damaged, failedCheck},
        {"a changed trigger",
         [](const fs::path& f) {
             SQLiteDB db(f / "library.sqlite");
             // The trigger keeps the name of one that the schema has, so comparing names alone
             // would let it through. Its definition has to be compared as well.
             db.exec("DROP TRIGGER samples_status_insert; CREATE TRIGGER samples_status_insert BEFORE INSERT ON "
                     "samples BEGIN DELETE FROM roots; END");
             resize(f);
         },
         Kind::damaged, failedCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One folder name serves every case, so the damage of the case before must be removed
        // first.
        const fs::path folder = dir / "case";
        fs::remove_all(folder);
        fs::copy(good, folder, fs::copy_options::recursive);
        c.spoil(folder);
        LibraryBackupError error = inspectError(folder);
        EXPECT_EQ(error.kind(), c.kind) << error.what();
        if (!c.sentence.empty()) {
            EXPECT_EQ(error.what(), c.sentence);
        }
    }

    // Tolerated: any format number, a leftover "…_new" table.
    const fs::path folder = dir / "tolerated";
    fs::copy(good, folder, fs::copy_options::recursive);
    SQLiteDB(folder / "library.sqlite").exec("CREATE TABLE cue_points_new(x)");
    resize(folder);
    // editManifest only returns the function that does the edit, hence the second pair of
    // parentheses that runs it on this folder.
    editManifest([](json& m) { m["format"] = 7; })(folder);
    EXPECT_EQ(LibraryBackup::inspect(folder).folders, 1);
}

TEST_F(Backup, RestoreWritesASafetyCopyThenReplacesEverything) {
    const fs::path saved = dir / "saved";
    LibraryBackup::create(*store, data(), saved, "1.0", may1st);

    // Later changes the restore must undo.
    std::int64_t root2 = test::rootWithoutVolume(*store, "/music/More");
    test::insertSamples(db(), root2, 200, 3);
    test::writeFile(data() / "drums.json", R"({"tempo":140})");
    test::writeFile(data() / "melody.json", R"({"notes":[]})");

    const fs::path backups = data() / "Backups";
    const fs::path safety = LibraryBackup::restore(saved, *store, data(), backups, "1.1", may1st + 5);
    EXPECT_EQ(safety.parent_path(), backups);
    EXPECT_TRUE(safety.filename().string().starts_with("Before restore 2024-05-01 "));
    // 5 seeded samples and the 3 added since make 8. The 2 on the transient root are left out
    // again.
    EXPECT_EQ(LibraryBackup::inspect(safety).samples, 8);  // the state before the restore
    EXPECT_TRUE(fs::exists(safety / "melody.json"));

    // Counts every row, so this is 5 + 2. The backup does carry the transient root's samples,
    // although its summary leaves them out.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM samples"), 7);
    EXPECT_EQ(test::readFile(data() / "drums.json"), R"({"tempo":98})");
    EXPECT_FALSE(fs::exists(data() / "melody.json"));  // the restored library had none

    const fs::path second = LibraryBackup::restore(saved, *store, data(), backups, "1.1", may1st + 20);
    // The two restores are 15 seconds apart, at 14:03:05 and 14:03:20. The name goes only to the
    // minute, so the second copy needs a number to keep it from replacing the first.
    EXPECT_EQ(second.filename().string(), safety.filename().string() + " 2");

    // A backup that fails inspection changes nothing and writes no safety copy.
    fs::remove(saved / "backup.json");
    EXPECT_THROW(LibraryBackup::restore(saved, *store, data(), backups, "1.1", may1st), LibraryBackupError);
    EXPECT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 2);

    // A document that links elsewhere is refused before anything changes.
    fs::remove_all(saved);
    // Made anew because the manifest was deleted above. The library has no melody.json at this
    // point, so the manifest does not list the link added next, and the restore must refuse it all
    // the same.
    LibraryBackup::create(*store, data(), saved, "1.0", may1st);
    test::writeFile(dir / "secret", "private");
    fs::create_symlink(dir / "secret", saved / "melody.json");
    try {
        LibraryBackup::restore(saved, *store, data(), backups, "1.1", may1st);
        ADD_FAILURE() << "restored";
    } catch (const LibraryBackupError& error) {
        EXPECT_STREQ(error.what(), "This backup is damaged and cannot be restored (melody.json is a link, not a file).");
    }
    EXPECT_FALSE(fs::exists(data() / "melody.json"));
    // Still the two copies from the successful restores, so the refusal came before a safety copy
    // was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 2);
}

TEST_F(Backup, RestoreMigratesAnOlderBackup) {
    const fs::path old = dir / "old";
    fs::create_directories(old);
    {
        // The inner scope closes the old database before its size is taken for the manifest.
        auto db12 = test::libraryAt(old / "library.sqlite", 12);
        db12->run("INSERT INTO roots(path) VALUES('/old/Samples')");
        db12->run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime) VALUES(1, 'a.wav', 'a', 'wav', 1, 0)");
    }
    json manifest = {{"appVersion", "0.9"},
                     {"created", "2023-01-02T03:04:05+01:00"},
                     {"files", {{"library.sqlite", fs::file_size(old / "library.sqlite")}}},
                     {"format", 1},
                     {"schemaVersion", 12}};
    test::writeFile(old / "backup.json", manifest.dump());
    // The manifest's time has an offset: 03:04:05 at +01:00 is 02:04:05 UTC, which is 1672625045.
    // A reader that ignored the offset would be an hour out.
    EXPECT_EQ(LibraryBackup::inspect(old), (LibraryBackupSummary{1672625045, "0.9", 1, 1}));

    LibraryBackup::restore(old, *store, data(), data() / "Backups", "1.1", may1st);
    // The backup was at version 12, so the restore brought the library up to the current schema,
    // and the store's own connection already sees it.
    EXPECT_EQ(test::userVersion(db()), 29);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM samples"), 1);
    EXPECT_FALSE(fs::exists(data() / "drums.json"));
    // Writes through the same store object, which must go on working after its database has been
    // replaced.
    EXPECT_EQ(store->tags().addTag("after", {1}), "after");  // the coordinator freezes later, not the restore
}

namespace {

// Stops the backup at its manifest: tells the parent through `ready`, then
// waits on `go` (a live maker) or kills itself (a maker killed mid-backup).
struct StopAtManifest : FileSystemCalls {
    int ready = -1;
    int go = -1;
    bool die = false;
    void step(std::string_view name) override {
        // Only this one step is held up. All other calls keep their real behaviour, so the staging
        // folder on disk is a real one.
        if (name != "write manifest") return;
        char byte = 1;
        (void)!::write(ready, &byte, 1);
        // SIGKILL cannot be caught and runs no destructors, so no clean-up code gets a chance to
        // remove the staging folder. The byte is sent first, so the parent still learns that the
        // manifest was reached.
        if (die) ::raise(SIGKILL);
        (void)!::read(go, &byte, 1);
    }
};

// A child that backs the store up to `at` and stops as StopAtManifest says;
// returns its pid once it has reached the manifest.
pid_t backUpInChild(LibraryStore& store, const fs::path& data, const fs::path& at, bool die, int& goWrite) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        StopAtManifest calls;
        calls.ready = ready[1];
        calls.go = go[0];
        calls.die = die;
        // No exception may travel up into the child's copy of the test runner. For the same reason
        // the child leaves by _exit, which skips destructors, among them that of the temporary
        // folder it shares with the parent.
        try {
            LibraryBackup::create(store, data, at, "1.0", may1st, calls);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    // Gives 1 once the byte arrives, or 0 if the child ended without sending it. The 0 can come
    // only because the parent closed its own write end first.
    const bool reached = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    goWrite = go[1];
    return reached ? child : -1;
}

}  // namespace

// A backup killed in the middle leaves its staging folder (a whole database
// copy) beside the destination; the next start removes it, and never the
// staging folder of a backup another process is still making.
TEST_F(Backup, AStartRemovesTheStagingOfAKilledBackupButNotOfALiveOne) {
    int go = -1;
    const pid_t killed = backUpInChild(*store, data(), dir / "out" / "Killed", true, go);
    ASSERT_GT(killed, 0);
    int status = 0;
    // Waiting makes sure that the maker is really gone before the clean-up looks at its folder.
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    // Tells a killed child from one that ran to its end, which would have left no staging folder
    // to test with.
    ASSERT_TRUE(WIFSIGNALED(status));
    ::close(go);
    ASSERT_EQ(partials(dir / "out").size(), 1u) << "the kill left the staging folder";

    const pid_t live = backUpInChild(*store, data(), dir / "out" / "Live", false, go);
    ASSERT_GT(live, 0);
    ASSERT_EQ(partials(dir / "out").size(), 2u);

    EXPECT_EQ(LibraryBackup::removeUnfinished(data()), 1);
    const auto left = partials(dir / "out");
    ASSERT_EQ(left.size(), 1u);
    // A staging folder's name is a dot, the destination's name and a further part, ending in
    // ".partial".
    EXPECT_TRUE(left[0].starts_with(".Live.")) << left[0];

    // The live backup goes on to its end.
    char byte = 1;
    ASSERT_EQ(::write(go, &byte, 1), 1);
    ::close(go);
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    // The child exits with 0 even if create threw, so this shows only that it was not killed. The
    // inspection below is what shows that the backup was finished.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(partials(dir / "out").empty());
    EXPECT_NO_THROW(LibraryBackup::inspect(dir / "out" / "Live"));
    EXPECT_EQ(LibraryBackup::removeUnfinished(data()), 0);
    for (const auto& entry : fs::directory_iterator(data() / ".backup-staging"))
        EXPECT_EQ(entry.path().filename(), "places") << "no claim outlives its backup";
}

// A restore killed while it makes its safety copy leaves ".Before restore
// ….partial" in Backups; the next start removes it too.
TEST_F(Backup, AStartRemovesTheSafetyCopyStagingOfAKilledRestore) {
    const fs::path saved = dir / "saved";
    LibraryBackup::create(*store, data(), saved, "1.0", may1st);
    const fs::path backups = data() / "Backups";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StopAtManifest calls;
        calls.ready = ready[1];
        // `go` can stay at -1, because the child dies before it would read from it.
        calls.die = true;
        try {
            // The manifest reached first is that of the safety copy, so the child dies before the
            // library itself has been replaced.
            LibraryBackup::restore(saved, *store, data(), backups, "1.1", may1st, calls);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    // A restore that never reached the manifest step would exit normally and be caught here.
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto left = partials(backups);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".Before restore ")) << left[0];
    EXPECT_EQ(LibraryBackup::removeUnfinished(data()), 1);
    EXPECT_TRUE(partials(backups).empty());
}

namespace {

// Sets the times of `folder` and what it holds an hour back, as those of a
// folder an earlier run left.
void backdate(const fs::path& folder) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The first entry is the access time and the second the modification time.
    const struct timespec times[2] = {{now.tv_sec - 3600, 0}, {now.tv_sec - 3600, 0}};
    for (const auto& entry : fs::directory_iterator(folder))
        ASSERT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

// Builds before the claims left their staging folders unclaimed. A start
// looks for them in Backups and beside the backups this library wrote, and
// removes those no process holds, older than itself, that hold only what a
// backup holds; another library's backup still being made in the same place
// is kept.
TEST_F(Backup, AStartRemovesTheUnclaimedStagingOfEarlierBuilds) {
    // This backup is what makes "out" a place the clean-up searches. No backup goes to
    // "elsewhere", so the row there has to stay.
    LibraryBackup::create(*store, data(), dir / "out" / "Earlier", "1.0", may1st);
    const fs::path backups = data() / "Backups";
    const std::string uuid = "0F8B6C2A-3D4E-4F51-8A6B-7C8D9E0F1A2B";
    const std::vector<std::string> backupFiles = {"library.sqlite", "library.sqlite-journal", "drums.json",
                                                  "backup.json"};
    struct Row {
        std::string name;
        fs::path folder;
        std::vector<std::string> files;
        // Whether the folder is backdated. If not, its times are later than the start of this
        // process.
        bool old;
        bool removed;
    };
    // The first two rows meet every condition and must go. Each of the others breaks just one: a
    // foreign file, a recent change, a name without a UUID, or a place that is not searched.
    const std::vector<Row> rows = {
        {"a backup's, beside a backup this library wrote",
         dir / "out" / (".Tessmere Library 2024-05-01 14.03." + uuid + ".partial"), backupFiles, true, true},
        {"a restore's safety copy, in Backups", backups / (".Before restore 2024-05-01 14.03." + uuid + ".partial"),
         {"library.sqlite"}, true, true},
        {"one holding a file no backup holds", dir / "out" / (".Notes." + uuid + ".partial"),
         {"library.sqlite", "notes.txt"}, true, false},
        {"one changed since this process started", dir / "out" / (".Fresh." + uuid + ".partial"), backupFiles, false,
         false},
        {"one without a UUID", dir / "out" / ".Mine.partial", backupFiles, true, false},
        {"one where no backup of this library went", dir / "elsewhere" / (".Tessmere Library." + uuid + ".partial"),
         backupFiles, true, false},
    };
    for (const auto& row : rows) {
        fs::create_directories(row.folder);
        // The contents are not a real database or manifest, so the first two rows can go only if
        // the decision rests on the file names.
        for (const auto& file : row.files) test::writeFile(row.folder / file, "bytes of " + file);
        if (row.old) backdate(row.folder);
    }
    // A link named like a staging folder, to a folder that looks like one.
    const fs::path target = dir / "elsewhere" / "Kept";
    fs::create_directories(target);
    test::writeFile(target / "library.sqlite", "the user's");
    // Backdated like the rows, so that its age cannot be the reason why the link is spared.
    backdate(target);
    fs::create_symlink(target, dir / "out" / (".Linked." + uuid + ".partial"));

    // Another library's backup into the same folder, stopped half-way: its
    // claim is in that library's data folder, its staging folder is locked.
    fs::create_directories(dir / "other");
    int go = -1;
    const pid_t live = backUpInChild(*store, dir / "other", dir / "out" / "Other", false, go);
    ASSERT_GT(live, 0);
    auto liveStaging = partials(dir / "out");
    // The rows above have put staging folders of their own into "out", so the live one is picked
    // out by its destination's name.
    std::erase_if(liveStaging, [](const std::string& name) { return !name.starts_with(".Other."); });
    ASSERT_EQ(liveStaging.size(), 1u);
    // Makes the live folder look old too, which leaves its lock as the thing that has to save it.
    backdate(dir / "out" / liveStaging[0]);

    EXPECT_EQ(LibraryBackup::removeUnfinished(data()), 2);
    for (const auto& row : rows) EXPECT_EQ(fs::exists(row.folder), !row.removed) << row.name;
    EXPECT_TRUE(fs::is_symlink(dir / "out" / (".Linked." + uuid + ".partial")));
    EXPECT_EQ(test::readFile(target / "library.sqlite"), "the user's");
    EXPECT_TRUE(fs::is_directory(dir / "out" / liveStaging[0])) << "the live backup's staging folder";

    char byte = 1;
    ASSERT_EQ(::write(go, &byte, 1), 1);
    ::close(go);
    int status = 0;
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NO_THROW(LibraryBackup::inspect(dir / "out" / "Other"));
    EXPECT_EQ(LibraryBackup::removeUnfinished(data()), 0);
}

namespace {

// Every file under `folder` (links as their target's name), with its bytes.
std::map<fs::path, std::string> filesUnder(const fs::path& folder) {
    std::map<fs::path, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // symlink_status looks at the link itself. With status, a link to a file would count as a
        // regular file and be recorded with its target's bytes.
        if (fs::is_symlink(it->symlink_status()))
            files[it->path()] = "link to " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(it->symlink_status()))
            files[it->path()] = test::readFile(it->path());
    }
    return files;
}

}  // namespace

// Claims as a killed backup leaves them (their entries unlocked), on folders
// named as staging folders: a start removes one only when it holds nothing but
// the files a backup writes and its maker is gone; a folder with anything a
// user put in it, or that a live process holds, stays with all it holds.
TEST_F(Backup, AStartRemovesAClaimedFolderOnlyWhenItHoldsABackupsFilesAndItsMakerIsGone) {
    using Hold = test::HoldingChild::Hold;
    const std::vector<std::string> own = {"library.sqlite", "library.sqlite-journal", "drums.json", "backup.json"};
    // Says whose process stamp the claim carries: none, that of the child running for the row,
    // that of a child already ended, or a running child's with its first part changed.
    enum class Stamp { none, ofHolder, ofEnded, ofEarlierBoot };
    struct Row {
        std::string name;
        std::vector<std::string> extra;  // beside a backup's own files
        Hold hold = Hold::nothing;
        std::string held;  // what the holder holds, inside the folder; "" is the folder
        Stamp stamp = Stamp::none;
        bool removed = false;
    };
    // Three rows are to be removed, two hold a user's file, and five are kept only because of a
    // live process. The second clean-up below depends on that split.
    const std::vector<Row> rows = {
        {"a killed backup's, no stamp", {}, Hold::nothing, "", Stamp::none, true},
        {"a killed backup's, its maker ended", {}, Hold::nothing, "", Stamp::ofEnded, true},
        {"a stamp of an earlier boot", {}, Hold::nothing, "", Stamp::ofEarlierBoot, true},
        {"one holding a user's file", {"notes.txt"}, Hold::nothing, "", Stamp::none, false},
        {"one holding a subfolder with a file", {"Takes/take 1.wav"}, Hold::nothing, "", Stamp::none, false},
        {"one a live process works in", {}, Hold::workingFolder, "", Stamp::none, false},
        {"one with a file a live process holds open", {}, Hold::open, "library.sqlite", Stamp::none, false},
        {"one a live process holds locked", {}, Hold::locked, "", Stamp::none, false},
        {"one whose maker runs, its entry's lock lost", {}, Hold::nothing, "", Stamp::ofHolder, false},
        {"one whose maker runs, working in it", {}, Hold::workingFolder, "", Stamp::ofHolder, false},
    };
    std::string ended;
    {
        // The child ends with this scope, so the stamp taken from it names a process that no
        // longer runs.
        const test::HoldingChild gone(Hold::nothing, "/");
        ASSERT_GT(gone.pid(), 0);
        ended = ProcessHolds::stampOf(gone.pid());
        ASSERT_FALSE(ended.empty());
    }
    const fs::path ledger = data() / ".backup-staging";
    fs::create_directories(ledger);
    // Writes a claim as "process", the stamp and a line break, followed by the folder's path, or
    // the path alone when there is no stamp. Nothing locks the file.
    auto claim = [&](const std::string& uuid, const fs::path& folder, const std::string& stamp) {
        test::writeFile(ledger / (uuid + ".claim"), (stamp.empty() ? "" : "process " + stamp + "\n") + folder.string());
    };
    // Keeps the children running until the vector is cleared, which is what makes the claims with
    // a holder's stamp count as live.
    std::vector<std::unique_ptr<test::HoldingChild>> holders;
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        char uuid[40];
        // The row number fills the last two hex digits, so row 9 ends in "09". The text is 36
        // characters plus its terminator, which fits the 40 bytes.
        std::snprintf(uuid, sizeof uuid, "0F8B6C2A-3D4E-4F51-8A6B-7C8D9E0F1A%02X", unsigned(i));
        const fs::path folder = dir / "out" / (".Row " + std::to_string(i) + "." + uuid + ".partial");
        folders.push_back(folder);
        for (const auto& file : own) test::writeFile(folder / file, "bytes of " + file);
        for (const auto& file : row.extra) test::writeFile(folder / file, "the user's " + file);
        // Started after the files exist, since the child has to open, lock or work in them. An
        // empty `held` joins to the folder itself with a trailing slash.
        holders.push_back(std::make_unique<test::HoldingChild>(row.hold, folder / row.held));
        ASSERT_GT(holders.back()->pid(), 0) << row.name;
        std::string stamp;
        if (row.stamp == Stamp::ofHolder) stamp = ProcessHolds::stampOf(holders.back()->pid());
        if (row.stamp == Stamp::ofEnded) stamp = ended;
        if (row.stamp == Stamp::ofEarlierBoot) {
            const std::string live = ProcessHolds::stampOf(holders.back()->pid());
            // Keeps everything from the first space on and replaces what stands before it. The
            // rest still matches a running child, so the changed first part alone must make the
            // stamp count as ended.
            stamp = "00000000-0000-0000-0000-000000000000" + live.substr(live.find(' '));
        }
        claim(uuid, folder, stamp);
    }
    // Names a link to a user's folder that looks like a staging folder, and
    // a staging folder whose database is a link to a user's file.
    const fs::path users = dir / "users";
    for (const auto& file : own) test::writeFile(users / "Kept" / file, "the user's " + file);
    test::writeFile(users / "library.sqlite", "the user's library");
    const fs::path linked = dir / "out" / ".Linked.0F8B6C2A-3D4E-4F51-8A6B-7C8D9E0F1AF0.partial";
    // The link's target holds exactly a backup's files, so following the link would make it look
    // removable and cost the user that folder.
    fs::create_symlink(users / "Kept", linked);
    claim("0F8B6C2A-3D4E-4F51-8A6B-7C8D9E0F1AF0", linked, "");
    const fs::path linking = dir / "out" / ".Linking.0F8B6C2A-3D4E-4F51-8A6B-7C8D9E0F1AF1.partial";
    test::writeFile(linking / "backup.json", "bytes of backup.json");
    fs::create_symlink(users / "library.sqlite", linking / "library.sqlite");
    claim("0F8B6C2A-3D4E-4F51-8A6B-7C8D9E0F1AF1", linking, "");

    // Taken after the last claim and link are in place, so any later difference is the clean-up's
    // doing.
    const auto before = filesUnder(dir.path());
    // Gives 3. The two link folders are not in the table, so removing either would also upset this
    // number.
    const int expected = static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.removed; }));
    EXPECT_EQ(LibraryBackup::removeUnfinished(data()), expected);

    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(fs::exists(folders[i]), !rows[i].removed) << rows[i].name;
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_TRUE(fs::is_symlink(linking / "library.sqlite"));
    // Nothing but a removed folder's own files went; everything else is as it was.
    const auto after = filesUnder(dir.path());
    for (const auto& [path, bytes] : before) {
        const bool ownOfRemoved = std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
            // any_of passes the vector's own elements, so the distance from data() is the row's
            // index, which is also its index in `folders`.
            return r.removed && path.parent_path() == folders[std::size_t(&r - rows.data())];
        });
        // Files in the ledger are skipped too, as the clean-up may drop the claims it has dealt
        // with.
        if (ownOfRemoved || path.parent_path() == ledger) continue;
        const auto found = after.find(path);
        if (found == after.end()) {
            ADD_FAILURE() << path << " was removed";
            continue;
        }
        EXPECT_EQ(found->second, bytes) << path;
    }

    // Once the holders are gone, the folders they held go at the next start;
    // what a user put in stays.
    holders.clear();
    // These are the five rows that only a live process protected. The first clean-up must
    // therefore not have lost track of the folders it left alone.
    EXPECT_EQ(LibraryBackup::removeUnfinished(data()), 5);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(fs::exists(folders[i]), !rows[i].extra.empty()) << rows[i].name << ", its holder gone";
    for (const auto& extra : {"notes.txt", "Takes/take 1.wav"}) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return !r.extra.empty() && r.extra[0] == extra; });
        const fs::path file = folders[std::size_t(row - rows.begin())] / extra;
        EXPECT_EQ(test::readFile(file), std::string("the user's ") + extra);
    }
    // Comparing the whole map shows that nothing was removed, altered or added behind the two
    // links, even after the second clean-up.
    EXPECT_EQ(filesUnder(users), (std::map<fs::path, std::string>{
                                         {users / "Kept" / "library.sqlite", "the user's library.sqlite"},
                                         {users / "Kept" / "library.sqlite-journal", "the user's library.sqlite-journal"},
                                         {users / "Kept" / "drums.json", "the user's drums.json"},
                                         {users / "Kept" / "backup.json", "the user's backup.json"},
                                         {users / "library.sqlite", "the user's library"}}));
}
