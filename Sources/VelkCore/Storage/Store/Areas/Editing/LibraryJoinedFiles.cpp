// Which files the program joined are still the files it recorded.

#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"

#include <cmath>

#include "VelkCore/Features/Library/Scanning/DiskSyncFileReader.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/StorePaths.hpp"

namespace velk {

// Keeps the rows of joined_files in step with the files on disk. A row is found by the file's
// standardized path and holds a fingerprint, which may be null, and a verified flag. After a
// rewrite, joinedFingerprintForWrite takes a snapshot and updateJoinedFingerprint stores it; a
// scan goes through applyJoinedUpdate, which adopts, unverifies or deletes the row. Both ways
// check the file's identity again, so a digest counts as verified only while the file is still the
// one it was taken from. This short form lists verified rows only.
LibraryJoinedFiles::JoinedPathsByRoot LibraryJoinedFiles::joinedRelativePathsByRoot(SQLiteDB* in) {
    return joinedRelativePathsByRoot(false, in);
}

// Tries every directory above a joined file as a root, so a file below nested roots is listed
// under each of them. With roots /a (id 1) and /a/b (id 2), the file /a/b/c.wav gives b/c.wav for
// 1 and c.wav for 2.
LibraryJoinedFiles::JoinedPathsByRoot LibraryJoinedFiles::joinedRelativePathsByRoot(bool includeUnverified, SQLiteDB* in) {
    SQLiteDB& db = in ? *in : db_;
    return readOrEmpty("the joined files", [&]() -> JoinedPathsByRoot {
        JoinedPathsByRoot result;
        auto joined = db.query(includeUnverified ? "SELECT path FROM joined_files"
                                                 : "SELECT path FROM joined_files WHERE verified = 1",
                               [](Row& row) { return row.text(0); });
        if (joined.empty()) return result;
        // Holds a list per path because two root rows may standardize to the same path; each of
        // them then gets the file.
        std::unordered_map<std::string, std::vector<std::int64_t>> rootsByPath;
        db.forEach("SELECT id, path FROM roots", [&](Row& row) {
            rootsByPath[StorePaths::standardized(row.text(1))].push_back(row.int_(0));
        });
        for (const auto& path : joined) {
            for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
                // At the leading slash the prefix would be an empty string, while a root at the
                // top of the file system has the path "/".
                const auto found = rootsByPath.find(slash == 0 ? std::string("/") : path.substr(0, slash));
                if (found == rootsByPath.end()) continue;
                for (auto id : found->second) result[id].insert(path.substr(slash + 1));
            }
        }
        return result;
    });
}

std::optional<LibraryJoinedFiles::JoinedIdentity> LibraryJoinedFiles::joinedIdentity(const std::filesystem::path& url) {
    auto rows = db_.query("SELECT fingerprint, verified FROM joined_files WHERE path = ?",
                           {StorePaths::standardized(url.native())}, [](Row& row) {
                               JoinedIdentity identity;
                               // A row without a fingerprint is valid; applyJoinedUpdate then goes
                               // by the `previous` and `cheap` values of the scan.
                               if (!row.isNull(0)) identity.fingerprint = row.text(0);
                               identity.verificationState = static_cast<int>(row.int_(1));
                               return identity;
                           });
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::optional<std::filesystem::path> LibraryJoinedFiles::joinedSampleURL(std::int64_t sampleID) {
    auto rows = db_.query("SELECT r.path, s.rel_path FROM samples s JOIN roots r ON r.id = s.root_id WHERE s.id = ?",
                           {sampleID}, [](Row& row) { return StorePaths::joined(row.text(0), row.text(1)); });
    if (rows.empty()) return std::nullopt;
    return std::filesystem::path(rows.front());
}

std::optional<JoinedFileFingerprint::Snapshot> LibraryJoinedFiles::joinedFingerprintForWrite(
    std::int64_t sampleID, const std::optional<std::string>& fingerprint) {
    // Only the presence of the fingerprint matters here, not its text. The checks run from cheap
    // to costly, so the file is read only when the sample really has a joined_files row.
    if (!fingerprint) return std::nullopt;
    auto url = joinedSampleURL(sampleID);
    if (!url || !joinedIdentity(*url)) return std::nullopt;
    return DiskSyncFileReader().joinedSnapshot(*url, {});
}

void LibraryJoinedFiles::updateJoinedFingerprint(std::int64_t sampleID,
                                           const std::optional<JoinedFileFingerprint::Snapshot>& snapshot) {
    auto url = joinedSampleURL(sampleID);
    if (!url || !joinedIdentity(*url)) return;
    const auto key = StorePaths::standardized(url->native());
    if (!snapshot) {
        // The old fingerprint stays in the row. The file merely stops counting as verified, and a
        // later scan that finds the same digest can verify it again.
        db_.run("UPDATE joined_files SET verified = 0 WHERE path = ?", {key});
        return;
    }
    // The digest is stored in either case, but if the file was replaced after the snapshot was
    // taken, the row is left unverified.
    const bool same = DiskSyncFileReader().identity(*url) == snapshot->identity;
    db_.run("UPDATE joined_files SET fingerprint = ?, verified = ? WHERE path = ?",
             {snapshot->digest, same ? 1 : 0, key});
}

namespace {

// A snapshot speaks for the scanned file only when the file is still the one
// it read and the scan saw the same size and time.
bool snapshotDescribes(const std::filesystem::path& url, const JoinedFileFingerprint::Snapshot& snapshot,
                       const ScannedFile& scanned, SyncFileReader& reader) {
    if (reader.identity(url) != snapshot.identity) return false;
    if (snapshot.identity.size != scanned.size) return false;
    const double seconds = static_cast<double>(snapshot.identity.modifiedSeconds) +
                           static_cast<double>(snapshot.identity.modifiedNanoseconds) / 1'000'000'000.0;
    // Both times are seconds held in doubles, where rounding can make equal times differ slightly,
    // so a gap below one microsecond counts as equal. 100 s and 500,000,000 ns match a scanned
    // 100.5, but not 100.500002.
    return std::fabs(seconds - scanned.mtime) < 0.000001;
}

}  // namespace

void LibraryJoinedFiles::verifyJoinedFile(const std::filesystem::path& url,
                                    const std::optional<JoinedFileFingerprint::Snapshot>& snapshot,
                                    const ScannedFile& scanned, const std::optional<std::string>& previous,
                                    const std::optional<std::string>& legacyCurrent) {
    // An unchanged file settles exactly as a changed one does.
    DiskSyncFileReader reader;
    // The kind makes a difference in one case only: when there is a previous fingerprint but no
    // current one to compare, `changed` keeps the row as unverified where `moved` would delete it.
    applyJoinedUpdate(url, snapshot, scanned, previous, legacyCurrent, JoinedUpdate::changed, reader);
}

void LibraryJoinedFiles::applyJoinedUpdate(const std::filesystem::path& url,
                                     const std::optional<JoinedFileFingerprint::Snapshot>& snapshot,
                                     const ScannedFile& scanned, const std::optional<std::string>& previous,
                                     const std::optional<std::string>& cheap, JoinedUpdate kind,
                                     SyncFileReader& reader) {
    const auto record = joinedIdentity(url);
    // A file without a row is not a joined file, and nothing is written for it.
    if (!record) return;
    const auto key = StorePaths::standardized(url.native());
    auto unverify = [&] { db_.run("UPDATE joined_files SET verified = 0 WHERE path = ?", {key}); };
    // Dereferences the snapshot, so it may be called only after the check below has shown that
    // there is one.
    auto adopt = [&] {
        db_.run("UPDATE joined_files SET fingerprint = ?, verified = 1 WHERE path = ?", {snapshot->digest, key});
    };
    auto forget = [&] { db_.run("DELETE FROM joined_files WHERE path = ?", {key}); };
    // A missing or outdated snapshot proves nothing about the content, so the row is kept but no
    // longer trusted as verified.
    if (!snapshot || !snapshotDescribes(url, *snapshot, scanned, reader)) return unverify();
    // A recorded digest decides alone: the same digest verifies the row again, a different one
    // means other content at this path, and the row goes.
    if (record->fingerprint) return *record->fingerprint == snapshot->digest ? adopt() : forget();
    // With neither a recorded digest nor an earlier fingerprint, nothing speaks against the file,
    // so its present content becomes the recorded identity.
    if (!previous) return adopt();
    if (!cheap) return kind == JoinedUpdate::changed ? unverify() : forget();
    // Equal fingerprints from before and now let the row take its first digest; from then on the
    // digest comparison above decides.
    return *previous == *cheap ? adopt() : forget();
}

}  // namespace velk
