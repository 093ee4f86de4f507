/*
 * Checks the upkeep of joined file records while the files on disk change. Tests plant records
 * with plain SQL, then rewrite, touch or move the files, and let a sync or a direct store call
 * judge them. The outcome is read from the verified column: 1 means the content was confirmed, 0
 * means the record is kept but unconfirmed, and no value means the record is gone. Paths are
 * stored in full and reported relative to each root.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "StoreTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {
namespace {

using test::StoreFixture;

class JoinedFiles : public StoreFixture {
protected:
    // A joined file as the join feature records it: verified, with its
    // whole-file digest and one part.
    void recordJoined(const std::string& rel, bool verified = true) {
        // The digest is taken from the file as it is at this moment, so write the content it
        // should stand for before calling this.
        const auto path = (rootPath / rel).native();
        db().run("INSERT INTO joined_files(path, fingerprint, verified) VALUES(?, ?, ?)",
                 {path, FileHash::sha256(path), verified ? 1 : 0});
        db().run("INSERT INTO joined_parts(joined_path, ordinal, source_path, name, source_start, start_frame, "
                 "end_frame) VALUES(?, 0, 'src.wav', 'src', 0, 0, 10)",
                 {path});
    }
    // Gives nothing when there is no such record, which the tests keep apart from 0.
    std::optional<std::int64_t> verifiedOf(const std::string& rel) {
        return db().scalarInt("SELECT verified FROM joined_files WHERE path = ?", {(rootPath / rel).native()});
    }
    // Shifts the file's own time instead of setting it from the clock, so the change is exact and
    // the content stays as it was.
    void touch(const std::string& rel, int secondsLater) {
        auto file = rootPath / rel;
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(secondsLater));
    }
};

TEST_F(JoinedFiles, RelativePathsUnderEveryRootThatHoldsThem) {
    EXPECT_TRUE(store->joinedFiles().joinedRelativePathsByRoot().empty());
    write("a/b.wav", "joined");
    write("u.wav", "unverified");
    // The new root lies inside the first one, so a/b.wav belongs to both: as "a/b.wav" under the
    // outer root and as "b.wav" under this one. The stored slash must neither stay in the relative
    // path nor cost it a letter.
    const auto nested = store->rootFolders().addRoot((rootPath / "a").native() + "/", false, locator).id;  // stored with "/"
    recordJoined("a/b.wav");
    recordJoined("u.wav", false);

    LibraryJoinedFiles::JoinedPathsByRoot expected{{rootID, {"a/b.wav"}}, {nested, {"b.wav"}}};
    EXPECT_EQ(store->joinedFiles().joinedRelativePathsByRoot(), expected);
    // Passing true adds unverified records. u.wav lies outside the nested folder, so only the
    // outer root gains it.
    expected[rootID].insert("u.wav");
    EXPECT_EQ(store->joinedFiles().joinedRelativePathsByRoot(true), expected);
    // The same question asked through a separate read connection has to give the same answer.
    auto reader = store->readDB();
    EXPECT_EQ(store->joinedFiles().joinedRelativePathsByRoot(true, reader.get()), expected);
}

TEST_F(JoinedFiles, SyncVerifiesKeepsOrForgetsJoinedFiles) {
    write("same.wav", "joined samples");
    write("changed.wav", "joined samples too");
    write("moved.wav", "joined and moved");
    syncFingerprinting();
    recordJoined("same.wav", false);
    recordJoined("changed.wav");
    recordJoined("moved.wav");

    write("changed.wav", "something else now");  // new content and time
    // The explicit shift makes the time differ even if both writes fell within the file system's
    // time resolution.
    touch("changed.wav", 5);
    rename("moved.wav", "Sub/moved.wav");
    EXPECT_EQ(sync(), (SyncResult{.changed = 1, .moved = 1, .unchanged = 1}));

    EXPECT_EQ(verifiedOf("same.wav"), 1);  // content matches: verified again
    EXPECT_EQ(verifiedOf("changed.wav"), std::nullopt);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM joined_parts WHERE joined_path = ?",
                             {(rootPath / "changed.wav").native()}),
              0);  // the parts went with it
    // Moved by file number, it was not read: its record follows it
    // unverified, and the next scan checks it and verifies it again.
    EXPECT_EQ(verifiedOf("moved.wav"), std::nullopt);
    EXPECT_EQ(verifiedOf("Sub/moved.wav"), 0);
    // Nothing moves this time and all three files count as unchanged, yet this scan is the one
    // that confirms the moved record.
    EXPECT_EQ(sync(), (SyncResult{.unchanged = 3}));
    EXPECT_EQ(verifiedOf("Sub/moved.wav"), 1);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM joined_parts WHERE joined_path = ?",
                             {(rootPath / "Sub/moved.wav").native()}),
              1);
    EXPECT_EQ(store->joinedFiles().joinedRelativePathsByRoot(), (LibraryJoinedFiles::JoinedPathsByRoot{{rootID, {"same.wav", "Sub/moved.wav"}}}));
}

TEST_F(JoinedFiles, TouchedAfterItsSnapshotIsNoLongerVerified) {
    write("j.wav", "joined");
    write("plain.wav", "plain");
    sync();
    recordJoined("j.wav");
    const auto id = idOf("j.wav");

    // A snapshot is made only for a joined file and only when a fingerprint is passed; either one
    // missing gives nothing.
    EXPECT_EQ(store->joinedFiles().joinedFingerprintForWrite(id, std::nullopt), std::nullopt);
    EXPECT_EQ(store->joinedFiles().joinedFingerprintForWrite(idOf("plain.wav"), "fp"), std::nullopt);
    // Changes the content after it was recorded, so the digest in the snapshot has to come from
    // the file and not from the stored record.
    write("j.wav", "rewritten by us");
    auto snapshot = store->joinedFiles().joinedFingerprintForWrite(id, "fp");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->digest, FileHash::sha256(rootPath / "j.wav"));

    store->joinedFiles().updateJoinedFingerprint(id, snapshot);
    EXPECT_EQ(verifiedOf("j.wav"), 1);
    touch("j.wav", 3);
    // The same snapshot as before, but the file's time is now 3 seconds later than the one it saw.
    // The digest is still stored, as the count below shows, only without the verified mark.
    store->joinedFiles().updateJoinedFingerprint(id, snapshot);
    EXPECT_EQ(verifiedOf("j.wav"), 0);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM joined_files WHERE fingerprint = ?", {snapshot->digest}), 1);
    // Without a snapshot the record stays, unverified. It is not deleted, which the final count of
    // 1 confirms.
    store->joinedFiles().updateJoinedFingerprint(id, std::nullopt);
    EXPECT_EQ(verifiedOf("j.wav"), 0);
    store->joinedFiles().updateJoinedFingerprint(idOf("plain.wav"), snapshot);  // not a joined file: nothing
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM joined_files"), 1);
}

TEST_F(JoinedFiles, ScanVerificationOfLegacyRecords) {
    write("j.wav", "joined");
    const auto url = rootPath / "j.wav";
    // Scan entry and snapshot describe the same untouched file, so they agree in each case below
    // and only the two fingerprints decide the outcome.
    const auto scanned = test::scanFolder(rootPath).front();
    const auto snapshot = JoinedFileFingerprint::snapshot(url);
    ASSERT_TRUE(snapshot);
    struct Case {
        const char* label;
        std::optional<std::string> previous;
        std::optional<std::string> current;
        std::optional<std::int64_t> verified;  // nothing: the record is gone
    };
    // Keep the case that forgets the record last: the insert after the loop uses the same path
    // again and needs it to be free.
    const Case cases[] = {
        {"no earlier fingerprint: adopted", std::nullopt, std::nullopt, 1},
        {"earlier but none now: unverified", "p", std::nullopt, 0},
        {"content unchanged: adopted", "p", "p", 1},
        {"content changed: forgotten", "p", "q", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        db().run("DELETE FROM joined_files");
        // Stores the path alone, as a record without a digest, for the check to fill in or reject.
        db().run("INSERT INTO joined_files(path) VALUES(?)", {url.native()});
        store->joinedFiles().verifyJoinedFile(url, snapshot, scanned, c.previous, c.current);
        EXPECT_EQ(verifiedOf("j.wav"), c.verified);
    }
    // A time two microseconds off leaves the record unverified.
    db().run("INSERT INTO joined_files(path, fingerprint) VALUES(?, ?)", {url.native(), snapshot->digest});
    auto off = scanned;
    // The times are in seconds, so this is the two microseconds. The digest in the record matches
    // the snapshot, which leaves the time as the only reason to refuse.
    off.mtime += 0.000002;
    store->joinedFiles().verifyJoinedFile(url, snapshot, off, std::nullopt, std::nullopt);
    EXPECT_EQ(verifiedOf("j.wav"), 0);
}

}  // namespace
}  // namespace velk
