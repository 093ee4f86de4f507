/*
 * Writes real files below a root folder, syncs them into a database and checks both the returned
 * counts and the rows that result. The usual path is write, sync, change the folder, sync again,
 * then ask which row id now holds which path. Some tests hand a scan they built or altered to the
 * store's sync directly, which also takes a cancel callback and a volume locator. The locator
 * decides how a renamed file finds its old row: by file number where the volume is identified,
 * otherwise by a content fingerprint stored earlier.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "StoreTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {
namespace {

using test::asSpan;
using test::StoreFixture;

class FolderSync : public StoreFixture {};

TEST_F(FolderSync, FirstSyncInsertsPendingRowsAndARescanChangesNothing) {
    write("Drums/Kick 01.WAV", "kick");
    write("b.wav", "bee");
    // Fields left out of the initializer are zero, so comparing the whole result also proves that
    // nothing was counted as moved, changed or missing.
    EXPECT_EQ(sync(), (SyncResult{.added = 2}));
    auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    // The name drops both folder and extension but keeps its case, while the extension is stored
    // in lower case: "WAV" becomes "wav".
    EXPECT_EQ(stored.at("Drums/Kick 01.WAV").name, "Kick 01");
    EXPECT_EQ(stored.at("Drums/Kick 01.WAV").ext, "wav");
    EXPECT_EQ(stored.at("b.wav").status, "pending");
    // Nothing vanished, so new files are left for indexing to fingerprint.
    EXPECT_EQ(stored.at("b.wav").fingerprint, std::nullopt);
    // File numbers have to be stored on the very first sync, because a later rename can be
    // recognised by number only if the old row holds one.
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM samples WHERE file_id IS NULL"), 0);
    // A NULL or absent time becomes 0 here and so fails the comparison instead of passing
    // unnoticed.
    EXPECT_GT(db().scalarInt("SELECT last_scan FROM roots WHERE id = ?", {rootID}).value_or(0), 0);

    EXPECT_EQ(sync(), (SyncResult{.unchanged = 2}));
    EXPECT_EQ(rows(), stored);
}

// New rows are written many to a statement; every count around a batch's
// size lands whole, in scan order, with consecutive ids, also where new files
// come between rows that were there.
TEST_F(FolderSync, EveryNewFileLandsWithItsOwnValuesWhateverTheCount) {
    // Builds a scan in memory, with no files on disk, where each value depends on n so that
    // mixed-up rows show. For n = 3 it gives "Kit 0/Hit 3.aif", size 103, time 1.7e9 + 3 and file
    // number 5003.
    const auto scanOf = [](int count, int offset) {
        std::vector<ScannedFile> files;
        for (int i = 0; i < count; ++i) {
            const int n = offset + i;
            files.push_back({"Kit " + std::to_string(n % 3) + "/Hit " + std::to_string(n) + (n % 2 ? ".aif" : ".wav"),
                             100 + n, 1.7e9 + n, 5000 + n});
        }
        return files;
    };
    std::int64_t lastID = 0;
    // 63, 64 and 65 lie just below, at and just above 64; 130 is twice 64 with two left over, so a
    // partly filled last batch follows full ones.
    for (const int count : {1, 63, 64, 65, 130}) {
        SCOPED_TRACE(count);
        const auto folder = dir / ("Root " + std::to_string(count));
        std::filesystem::create_directories(folder);
        const auto root = store->rootFolders().addRoot(folder.native(), false, noVolume).id;
        // The second scan keeps the first's files and adds as many again,
        // each new one after an unchanged one.
        std::vector<ScannedFile> first = scanOf(count, 0), second;
        // The size of second grows by two each round, so half of it is the index of the next old
        // file. With count 2 the order becomes old 0, new 2, old 1, new 3.
        for (const auto& added : scanOf(count, count)) {
            second.push_back(first[second.size() / 2]);
            second.push_back(added);
        }
        EXPECT_EQ(store->folderSync().sync(root, first, {}, noVolume).added, count);
        EXPECT_EQ(store->folderSync().sync(root, second, {}, noVolume), (SyncResult{.added = count, .unchanged = count}));

        // Unchanged rows keep their lower ids, so in id order the first scan comes first and then
        // the new files, which sit at the odd positions of the second scan.
        std::vector<ScannedFile> expected = first;
        for (std::size_t i = 1; i < second.size(); i += 2) expected.push_back(second[i]);
        const auto stored = db().query(
            "SELECT id, rel_path, name, ext, size, mtime, file_id, status FROM samples WHERE root_id = ? ORDER BY id",
            {root}, [](Row& row) {
                return std::tuple(row.int_(0), row.text(1), row.text(2), row.text(3), row.int_(4), row.double_(5),
                                  row.int_(6), row.text(7));
            });
        ASSERT_EQ(stored.size(), expected.size());
        // Ids go on from the last root's, whichever the first is.
        if (lastID == 0) lastID = std::get<0>(stored.front()) - 1;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const auto& file = expected[i];
            const auto [id, relPath, name, ext, size, mtime, fileID, status] = stored[i];
            // Ids must run on without a gap within a root and from one root to the next, since the
            // roots share one samples table.
            EXPECT_EQ(id, lastID + 1) << relPath;
            lastID = id;
            EXPECT_EQ(relPath, file.relPath);
            // For "Kit 0/Hit 3.aif" the slash is at 5 and the last dot at 11, so five characters
            // from index 6 are taken: "Hit 3".
            const auto slash = file.relPath.find('/');
            EXPECT_EQ(name, file.relPath.substr(slash + 1, file.relPath.rfind('.') - slash - 1));
            EXPECT_EQ(ext, file.relPath.ends_with(".aif") ? "aif" : "wav");
            EXPECT_EQ(size, file.size);
            // Exact comparison works because the times are whole numbers that a double holds
            // without rounding.
            EXPECT_EQ(mtime, file.mtime);
            // The number is stored even though these roots were synced without a volume identity.
            EXPECT_EQ(fileID, *file.fileID);
            EXPECT_EQ(status, "pending");
        }
    }
}

TEST_F(FolderSync, EmptyScanMarksEveryRowMissingAndReturnedRowsAreRestored) {
    write("a.wav", "aaa");
    write("b.wav", "bbbb");
    write("c.wav", "cc");
    sync();
    // Gives the three rows different pasts: one indexed, one failed with an error text, one
    // already missing that was never indexed.
    markIndexed(idOf("a.wav"));
    db().run("UPDATE samples SET status = 'failed', error = 'bad' WHERE id = ?", {idOf("b.wav")});
    setStatus(idOf("c.wav"), "missing");

    EXPECT_EQ(store->folderSync().sync(rootID, {}, {}, locator), (SyncResult{.missing = 3}));  // already missing counts too
    for (const auto& [path, row] : rows()) EXPECT_EQ(row.status, "missing") << path;

    // Marking rows missing overwrote their status, so the value each returns to has to be worked
    // out from what else is stored. Returned files count as unchanged, not as added.
    EXPECT_EQ(sync(), (SyncResult{.unchanged = 3}));
    EXPECT_EQ(statusOf("a.wav"), "ok");
    EXPECT_EQ(statusOf("b.wav"), "failed");
    EXPECT_EQ(statusOf("c.wav"), "pending");
}

TEST_F(FolderSync, RenameKeepsTheRowByFileNumberOrByContent) {
    struct Case {
        const char* label;
        // Whether the first sync stores content fingerprints; without one on the old row there is
        // no content to match a renamed file against.
        bool fingerprinted;
        // Whether the second sync gets a locator that identifies the volume, which is what makes
        // file numbers count.
        bool identifiedVolume;
        bool kept;
    };
    const Case cases[] = {
        {"file number on the root's volume", false, true, true},
        {"content on a volume without identity", true, false, true},
        {"neither: missing row and a new one", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        db().run("DELETE FROM samples");
        std::filesystem::remove_all(rootPath);
        write("a.wav", "some sound");
        write("other.wav", "another sound");
        c.fingerprinted ? syncFingerprinting() : sync();
        const auto id = idOf("a.wav");
        // Indexing the row first makes a kept row tell itself apart: it stays "ok", while a newly
        // inserted one would be "pending".
        markIndexed(id);
        rename("a.wav", "Sub/renamed.wav");
        const auto result = sync(c.identifiedVolume ? &locator : &noVolume);
        if (c.kept) {
            // The one unchanged file is other.wav, which must not be drawn into the match.
            EXPECT_EQ(result, (SyncResult{.moved = 1, .unchanged = 1}));
            EXPECT_EQ(idOf("Sub/renamed.wav"), id);
            EXPECT_EQ(statusOf("Sub/renamed.wav"), "ok");
            // A move has to derive the name again from the new path, not just replace the path.
            EXPECT_EQ(rows().at("Sub/renamed.wav").name, "renamed");
            EXPECT_FALSE(rows().contains("a.wav"));
        } else {
            EXPECT_EQ(result, (SyncResult{.added = 1, .missing = 1, .unchanged = 1}));
            EXPECT_EQ(statusOf("a.wav"), "missing");
            // The missing row stays in the table, so the renamed file gets a higher id of its own.
            EXPECT_GT(idOf("Sub/renamed.wav"), id);
        }
    }
}

TEST_F(FolderSync, SwappedNamesTradePathsOnlyWhenFileNumbersCount) {
    for (const bool identified : {true, false}) {
        SCOPED_TRACE(identified ? "identified volume" : "no volume identity");
        db().run("DELETE FROM samples");
        std::filesystem::remove_all(rootPath);
        write("x.wav", "short");
        write("y.wav", "a longer one");
        sync();
        const auto x = idOf("x.wav");
        const auto y = idOf("y.wav");
        // The swap goes through a third name, because renaming straight onto an existing file
        // would replace it.
        rename("x.wav", "tmp");
        rename("y.wav", "x.wav");
        rename("tmp", "y.wav");
        if (identified) {
            // Each row's new path is still held by the other row when the move begins, so the two
            // paths cannot be treated as free.
            EXPECT_EQ(sync(&locator), (SyncResult{.moved = 2}));
            EXPECT_EQ(idOf("x.wav"), y);
            EXPECT_EQ(idOf("y.wav"), x);
        } else {
            // Without numbers a path keeps its row, and the contents behind it differ in size, 5
            // bytes against 12, so both rows count as changed.
            EXPECT_EQ(sync(&noVolume), (SyncResult{.changed = 2}));
            EXPECT_EQ(idOf("x.wav"), x);
            EXPECT_EQ(idOf("y.wav"), y);
        }
    }
}

TEST_F(FolderSync, RenamedFileLeavesItsOldPathToTheFileSavedThere) {
    // Renaming kick.wav and saving a new kick.wav in its place: the row follows
    // the renamed file by number, and the new file is a new row, in either
    // scan order.
    for (const char* renamed : {"kick old.wav", "z.wav"}) {
        SCOPED_TRACE(renamed);
        db().run("DELETE FROM samples");
        std::filesystem::remove_all(rootPath);
        write("kick.wav", "the first kick");
        sync();
        const auto id = idOf("kick.wav");
        markIndexed(id);
        auto facts = [&] {
            return db().query("SELECT size, mtime, file_id FROM samples WHERE id = ?", {id},
                              [](Row& row) { return std::tuple(row.int_(0), row.double_(1), row.int_(2)); });
        };
        const auto before = facts();
        rename("kick.wav", renamed);
        write("kick.wav", "a new, longer kick");
        EXPECT_EQ(sync(), (SyncResult{.added = 1, .moved = 1}));
        EXPECT_EQ(idOf(renamed), id);
        EXPECT_EQ(statusOf(renamed), "ok");
        // The moved row must keep the first kick's size, time and number and take none from the
        // new file now at its old path.
        EXPECT_EQ(facts(), before);
        ASSERT_TRUE(rows().contains("kick.wav"));
        EXPECT_GT(idOf("kick.wav"), id);
        // A further sync finds nothing to do, which shows that both rows were left matching their
        // files.
        EXPECT_EQ(sync(), (SyncResult{.unchanged = 2}));
    }
}

TEST_F(FolderSync, TimesWithinAThousandthOfASecondAreUnchanged) {
    write("a.wav", "abc");
    sync();
    db().run("UPDATE samples SET mtime = 0.5");
    auto scanned = test::scanFolder(rootPath);
    // Against a stored 0.5, a scan time of 0.5009 is 0.0009 away and passes as unchanged; 0.501 is
    // a full thousandth away and already counts as changed.
    const std::pair<double, SyncResult> cases[] = {
        {0.5009, SyncResult{.unchanged = 1}},
        {0.501, SyncResult{.changed = 1}},
    };
    for (const auto& [mtime, expected] : cases) {
        SCOPED_TRACE(mtime);
        scanned[0].mtime = mtime;
        markIndexed(idOf("a.wav"));
        // Sets the stored time back for each case, since a sync may have written the scanned one.
        db().run("UPDATE samples SET mtime = 0.5");
        EXPECT_EQ(store->folderSync().sync(rootID, scanned, {}, locator), expected);
        EXPECT_EQ(statusOf("a.wav"), expected.changed ? "pending" : "ok");
    }
}

TEST_F(FolderSync, UnknownRootGivesZerosAndWritesNothing) {
    write("a.wav", "abc");
    const auto before = test::contentsOf(db());
    // No root has this id, so the scan must be dropped although it holds a file that is not stored
    // yet.
    EXPECT_EQ(store->folderSync().sync(rootID + 100, test::scanFolder(rootPath), {}, locator), SyncResult{});
    EXPECT_EQ(test::contentsOf(db()), before);
}

TEST_F(FolderSync, CancellingAnywhereLeavesTheLibraryUnchanged) {
    write("a.wav", "aaa");
    write("b.wav", "bbb");
    // The fingerprints let the rename be matched by content below, so cancelling is tried on a
    // sync that moves, adds and keeps rows.
    syncFingerprinting();
    rename("a.wav", "moved.wav");
    write("new.wav", "nnn");
    const auto scanned = test::scanFolder(rootPath);
    const auto before = test::contentsOf(db());
    // Cancel at the n-th check, for every n until the sync gets through.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        std::atomic<int> calls{0};
        try {
            // The callback answers true from its n-th call on, and the counter starts again at
            // zero for each run.
            auto result = store->folderSync().sync(rootID, scanned, [&] { return ++calls >= n; }, noVolume);
            EXPECT_EQ(result, (SyncResult{.added = 1, .moved = 1, .unchanged = 1}));
            // A sync that gets through in round n made n - 1 checks, so this demands at least
            // three; with fewer the loop would have tested little.
            EXPECT_GT(n, 3);
            break;
        } catch (const CancellationError&) {
            // Asserting ends the test here, because the next round relies on the library still
            // being in its starting state.
            ASSERT_EQ(test::contentsOf(db()), before);
        }
        // Stops the loop if the sync never gets through.
        ASSERT_LT(n, 200);
    }
}

TEST_F(FolderSync, ReusedFileNumberIsNoMoveButContentStillPairs) {
    write("a.wav", "first sound");
    sync();
    const auto a = idOf("a.wav");
    const auto number = db().scalarInt("SELECT file_id FROM samples WHERE id = ?", {a});
    markIndexed(a);

    // a.wav is deleted and an unrelated file is given its number.
    std::filesystem::remove(rootPath / "a.wav");
    write("c.wav", "an unrelated, longer sound");
    auto scanned = test::scanFolder(rootPath);
    // The number is put into the scan by hand, as a test cannot make the file system reuse one.
    scanned[0].fileID = number;
    // The number matches but size does not, so it is refused, and a.wav has no fingerprint yet
    // that could pair by content.
    EXPECT_EQ(store->folderSync().sync(rootID, scanned, {}, locator), (SyncResult{.added = 1, .missing = 1}));
    EXPECT_EQ(statusOf("a.wav"), "missing");
    EXPECT_NE(idOf("c.wav"), a);

    // The same number on a copy of a's content with another time: refused
    // by number, then paired by content.
    db().run("DELETE FROM samples WHERE rel_path = 'c.wav'");
    db().run("UPDATE samples SET fingerprint = ?, status = 'ok' WHERE id = ?",
             {FileFingerprint::compute(asSpan("first sound")), a});
    std::filesystem::remove(rootPath / "c.wav");
    write("copy.wav", "first sound");
    scanned = test::scanFolder(rootPath);
    scanned[0].fileID = number;
    scanned[0].mtime += 10;
    EXPECT_EQ(store->folderSync().sync(rootID, scanned, {}, locator), (SyncResult{.moved = 1}));
    EXPECT_EQ(idOf("copy.wav"), a);
}

TEST_F(FolderSync, MovedRowKeepsItsStatusUnlessItWasMissing) {
    const std::pair<const char*, const char*> cases[] = {
        {"pending", "pending"}, {"failed", "failed"}, {"ok", "ok"}, {"missing", "ok"}};
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        db().run("DELETE FROM samples");
        std::filesystem::remove_all(rootPath);
        write("a.wav", "a sound");
        syncFingerprinting();
        const auto id = idOf("a.wav");
        // Must come before setStatus: marking a row indexed sets it to "ok" and would wipe out the
        // status under test. It also explains the last case, where a missing row comes back as
        // "ok".
        markIndexed(id);  // an old embedding
        setStatus(id, before);
        rename("a.wav", "b.wav");
        EXPECT_EQ(sync(), (SyncResult{.moved = 1}));
        EXPECT_EQ(idOf("b.wav"), id);
        EXPECT_EQ(statusOf("b.wav"), after);
    }
}

TEST_F(FolderSync, NewFilesAreFingerprintedWhenSomethingMayHaveMoved) {
    write("a.wav", "aaa");
    syncFingerprinting();
    std::filesystem::remove(rootPath / "a.wav");
    write("n.wav", "nnn");
    // The two contents are both three bytes long, so size alone cannot rule out a move; the
    // fingerprint is computed, does not match, and is kept on the new row.
    EXPECT_EQ(sync(&noVolume), (SyncResult{.added = 1, .missing = 1}));
    EXPECT_EQ(rows().at("n.wav").fingerprint, FileFingerprint::compute(asSpan("nnn")));
}

}  // namespace
}  // namespace velk
