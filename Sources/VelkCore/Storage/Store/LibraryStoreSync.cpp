// Folder sync: reconciles a scanned file list with one root's rows.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "VelkCore/Features/Library/Scanning/MovePairing.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/StorePaths.hpp"

namespace velk {

namespace {

// Sizes and times closer than this are the same file.
constexpr double mtimeTolerance = 0.001;

// One samples row as it stood before the sync began. The maps built in syncImpl point at these
// objects and borrow their paths, and later writes do not update them, so status and relPath here
// mean the state before the sync.
struct Existing {
    std::int64_t id;
    std::string relPath;
    std::int64_t size;
    double mtime;
    std::optional<std::string> fingerprint;
    std::string status;
    std::optional<std::int64_t> fileID;
};

// What was read from one file before the transaction. An absent cheap means the batch returned
// nothing for the file, and an absent joined means no snapshot was asked for or none could be
// made.
struct Prepared {
    std::optional<std::string> cheap;
    std::optional<JoinedFileFingerprint::Snapshot> joined;
};

// The size must match exactly and only the time has slack: with equal sizes, times of 10.0 and
// 10.0005 count as the same, while 10.0 and 10.002 do not.
bool sameFacts(const Existing& row, const ScannedFile& file) {
    return row.size == file.size && std::fabs(row.mtime - file.mtime) < mtimeTolerance;
}

// A parking name no scanned path can have: U+0001, "move-" and a random UUID.
std::string parkingPath() {
    // Each thread seeds its own generator once, so calls on different threads share no state and
    // need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::uint64_t high = random();
    const std::uint64_t low = random();
    char text[64];
    // The hex escape ends at "m", which is no hex digit. The text is 42 characters long, 6 of
    // prefix and 36 of UUID, so it fits the buffer with its terminator. The literal 4 and the
    // 0x8000 bit set the UUID's version and variant.
    std::snprintf(text, sizeof text, "\x01move-%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0x0FFF),
                  static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Marking a row missing overwrites its earlier status, so a returning row gets one worked out from
// the columns that were left alone. The embedding is tested first: a row with one becomes ok, a
// row with only an error becomes failed, and a row with neither becomes pending.
constexpr const char* restoreStatement =
    "UPDATE samples SET status = CASE\n    WHEN embedding IS NOT NULL THEN 'ok'\n"
    "    WHEN error IS NOT NULL THEN 'failed' ELSE 'pending' END\nWHERE id = ?";

}  // namespace

// Fingerprints in batches and lets syncImpl put off new files: one that cannot be a move and is
// not joined is added without a fingerprint, which keeps a first scan from reading every file.
SyncResult LibraryStore::sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                              const std::function<bool()>& isCanceled, const VolumeLocator& locator) {
    return syncImpl(rootID, scanned, isCanceled, locator, true,
                    [&](const std::string& rootPath, const std::vector<std::string>& relPaths) {
                        return FileFingerprint::computeBatch(rootPath, relPaths, isCanceled);
                    });
}

// Fingerprints one file at a time through the caller's function and puts nothing off, so every new
// file is passed to it unless the sync is canceled.
SyncResult LibraryStore::sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                              const std::function<bool()>& isCanceled, const VolumeLocator& locator,
                              const FingerprintFunction& fingerprint) {
    return syncImpl(rootID, scanned, isCanceled, locator, false,
                    [&](const std::string&, const std::vector<std::string>& relPaths) {
                        std::vector<std::optional<std::string>> out;
                        for (const auto& relPath : relPaths) {
                            // Stopping early returns a list shorter than the request. That is
                            // harmless because syncImpl checks for cancellation right after the
                            // batch, before it uses the list.
                            if (isCanceled && isCanceled()) break;
                            out.push_back(fingerprint(relPath));
                        }
                        return out;
                    });
}

// Works in two halves. The first reads the rows, pairs moved files and does the slow file reading
// without writing any samples row; the second applies the decisions in one transaction. A path in
// the scan ends up as a kept row, a moved row or an added row, and rows left over become missing.
// Cancellation leaves by exception, so a returned result belongs to a sync that ran to its end, or
// to a root that does not exist.
SyncResult LibraryStore::syncImpl(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                                  const std::function<bool()>& isCanceled, const VolumeLocator& locator,
                                  bool deferNewFingerprints, const FingerprintBatch& fingerprintBatch) {
    // An empty isCanceled means the sync cannot be canceled, so it is tested before the call.
    auto checkCancel = [&] {
        if (isCanceled && isCanceled()) throw CancellationError();
    };
    SyncResult result;

    // 1-2. The root and its rows.
    checkCancel();
    // An unknown root gives an untouched result and writes nothing.
    if (!db_->scalarInt("SELECT 1 FROM roots WHERE id = ?", {rootID})) return result;
    auto existing = db_->query("SELECT id, rel_path, size, mtime, fingerprint, status, file_id FROM samples WHERE root_id = ?",
                               {rootID}, [](Row& row) {
                                   Existing e{row.int_(0), row.text(1), row.int_(2), row.double_(3), std::nullopt,
                                              row.text(5), std::nullopt};
                                   if (!row.isNull(4)) e.fingerprint = row.text(4);
                                   if (!row.isNull(6)) e.fileID = row.int_(6);
                                   return e;
                               });
    // The keys are views into the strings of existing and scanned, and the values point into
    // existing. Neither vector may grow, shrink or be reordered from here on, or these would
    // dangle.
    std::unordered_map<std::string_view, const Existing*> rowsByPath;
    rowsByPath.reserve(existing.size());
    for (const auto& row : existing) rowsByPath.emplace(row.relPath, &row);
    std::unordered_set<std::string_view> scannedPaths;
    scannedPaths.reserve(scanned.size());
    for (const auto& file : scanned) scannedPaths.insert(file.relPath);
    auto rowAt = [&](std::string_view path) -> const Existing* {
        auto found = rowsByPath.find(path);
        return found == rowsByPath.end() ? nullptr : found->second;
    };

    std::string rootPath;  // standardised, no trailing "/"; empty when the root gave none
    std::optional<std::string> storedVolumeID;
    db_->forEach("SELECT path, volume_id FROM roots WHERE id = ?", {rootID}, [&](Row& row) {
        rootPath = row.text(0).empty() ? std::string() : StorePaths::standardized(row.text(0));
        if (!row.isNull(1)) storedVolumeID = row.text(1);
    });
    const bool hasRootURL = !rootPath.empty();
    const auto joinedPathsByRoot = joinedRelativePathsByRoot(true);
    // The reference below needs an object that outlives the expression, so a root without joined
    // files refers to this shared empty set.
    static const std::unordered_set<std::string> noJoinedPaths;
    const auto joinedFound = joinedPathsByRoot.find(rootID);
    const auto& joinedPaths = joinedFound == joinedPathsByRoot.end() ? noJoinedPaths : joinedFound->second;
    // Gives a full path only for files listed as joined under a root whose path is known; the
    // later steps use an empty answer to skip all joined-file work.
    auto joinedURL = [&](const std::string& relPath) -> std::optional<std::filesystem::path> {
        if (!hasRootURL || !joinedPaths.contains(relPath)) return std::nullopt;
        return std::filesystem::path(StorePaths::joined(rootPath, relPath));
    };

    // 3. File numbers mean something only on the volume the root was added on.
    bool trustFileNumbers = false;
    // Needs a stored volume and a locator that reports the same one now. On another disk the same
    // number can belong to an unrelated file, so without this match moves are found by content
    // alone.
    if (!existing.empty() && hasRootURL && storedVolumeID && locator.identify) {
        auto identity = locator.identify(rootPath);
        trustFileNumbers = identity && identity->volumeID == storedVolumeID;
    }

    // 4. File-number moves.
    std::unordered_map<std::string_view, const Existing*> numberMoves;  // new path -> row
    std::unordered_set<std::int64_t> pairedNumbers;
    std::unordered_set<std::string_view> occupiedTargets;
    if (trustFileNumbers) {
        // Paths where row and file both have a number and the two differ. Such a path counts twice
        // below: its row may have gone elsewhere and its file may have come from elsewhere. If
        // a.wav was number 10 and is now 11, row 10 can still be found at b.wav.
        std::unordered_set<std::string_view> replaced;
        for (const auto& file : scanned) {
            const Existing* row = rowAt(file.relPath);
            if (row && row->fileID && file.fileID && *row->fileID != *file.fileID) replaced.insert(file.relPath);
        }
        std::unordered_map<std::int64_t, std::vector<const Existing*>> vanishedByNumber;
        for (const auto& row : existing) {
            // Rows already marked missing are left out, as their numbers may have been given to
            // other files since. They can still come back through pairing by content, which does
            // not look at the status.
            if (row.status == "missing" || !row.fileID) continue;
            if (!scannedPaths.contains(row.relPath) || replaced.contains(row.relPath))
                vanishedByNumber[*row.fileID].push_back(&row);
        }
        std::unordered_map<std::int64_t, std::vector<const ScannedFile*>> newByNumber;
        for (const auto& file : scanned) {
            if (!file.fileID) continue;
            if (!rowAt(file.relPath) || replaced.contains(file.relPath)) newByNumber[*file.fileID].push_back(&file);
        }
        for (const auto& [number, files] : newByNumber) {
            auto vanished = vanishedByNumber.find(number);
            // Only a one-to-one match is taken. Two hard links share one number, for example, and
            // nothing here could tell which of them continues the row.
            if (files.size() != 1 || vanished == vanishedByNumber.end() || vanished->second.size() != 1) continue;
            // File numbers are handed out again soon after a file is deleted:
            // only a file with the row's size and time is the same file. A
            // refused pair stays open to pairing by content.
            if (!sameFacts(*vanished->second.front(), *files.front())) continue;
            numberMoves.emplace(files.front()->relPath, vanished->second.front());
            pairedNumbers.insert(number);
        }
        // A file moved onto the path of a row that stays is no move.
        for (bool dropped = true; dropped;) {
            dropped = false;
            // Dropping one move can make another impossible, so the passes repeat until one drops
            // nothing. Take a to b and b to c, where the row at c stays: the first pass drops b to
            // c, then the row at b stays too and the second pass drops a to b. A swap of a and b
            // survives, since both rows move.
            std::unordered_set<std::int64_t> movingIDs;
            for (const auto& [path, row] : numberMoves) movingIDs.insert(row->id);
            for (auto it = numberMoves.begin(); it != numberMoves.end();) {
                const Existing* sitting = rowAt(it->first);
                if (sitting && !movingIDs.contains(sitting->id)) {
                    it = numberMoves.erase(it);
                    dropped = true;
                } else {
                    ++it;
                }
            }
        }
        // A path whose row moves away holds a file of its own: it is new, not
        // that row. That is a target whose row moves on, and also the path a
        // file was renamed from when another file was saved under the old name.
        for (const auto& [path, row] : numberMoves) {
            // Example: a.wav is renamed to b.wav and a new file is saved as a.wav. The old row
            // moves to b.wav, and a.wav is marked here so that its file gets a row of its own
            // instead of being compared with the departed one.
            if (rowAt(path)) occupiedTargets.insert(path);
            if (auto scannedPath = scannedPaths.find(row->relPath); scannedPath != scannedPaths.end())
                occupiedTargets.insert(*scannedPath);
        }
    }

    // 5. Rows that may continue under another path by content.
    MovePairing::PathGroups vanishedByContent;
    // A row qualifies when it has a fingerprint, its path is gone or was given up to another file,
    // and its number has not already been paired. Several rows may share a fingerprint, so each
    // group is a list.
    for (const auto& row : existing) {
        if (!row.fingerprint) continue;
        if (scannedPaths.contains(row.relPath) && !occupiedTargets.contains(row.relPath)) continue;
        if (row.fileID && pairedNumbers.contains(*row.fileID)) continue;
        vanishedByContent[*row.fingerprint].push_back(row.relPath);
    }

    // 6. What to fingerprint before the transaction.
    struct Listed {
        const ScannedFile* file;
        bool isNew;
        bool needsJoinedCheck;
    };
    std::vector<Listed> listed;
    for (const auto& file : scanned) {
        checkCancel();
        const Existing* row = rowAt(file.relPath);
        const bool isNew = !row || occupiedTargets.contains(file.relPath);
        const auto url = joinedURL(file.relPath);
        if (isNew) {
            // A new file is worth reading when it is joined, when putting off is not allowed, or
            // when some vanished row could match it. On the first scan of a folder there are no
            // rows, so with putting off allowed only joined files are read.
            if (url || !deferNewFingerprints || !vanishedByContent.empty()) listed.push_back({&file, true, url.has_value()});
            continue;
        }
        if (!url) continue;
        const auto record = joinedIdentity(*url);
        if (!record) continue;
        const bool settled = record->verificationState == 1 && record->fingerprint;
        // A file that has its row is read again only if it is joined and either its size or time
        // changed, or its record is not yet verified with a fingerprint.
        if (!sameFacts(*row, file) || !settled) listed.push_back({&file, false, true});
    }

    // 7. Fingerprints and joined snapshots, outside any lock.
    std::unordered_map<std::string_view, Prepared> prepared;
    if (!listed.empty()) {
        std::vector<std::string> relPaths;
        relPaths.reserve(listed.size());
        for (const auto& entry : listed) relPaths.push_back(entry.file->relPath);
        // Results are matched to listed by position, so the batch must keep the order of relPaths.
        // It may be shorter, and entries past its end simply have no fingerprint.
        const auto cheap = fingerprintBatch(rootPath, relPaths);
        checkCancel();
        // Tells whether a fingerprint belongs to a vanished row that sat at a joined path. A new
        // file with that content may turn out to be the joined file under another name, and its
        // record then needs a snapshot, which has to be taken now because the transaction reads no
        // files.
        auto atJoinedPath = [&](const std::string& fingerprint) {
            auto group = vanishedByContent.find(fingerprint);
            if (group == vanishedByContent.end()) return false;
            for (const auto& path : group->second) {
                if (joinedPaths.contains(path)) return true;
            }
            return false;
        };
        for (std::size_t i = 0; i < listed.size(); ++i) {
            checkCancel();
            Prepared entry;
            if (i < cheap.size()) entry.cheap = cheap[i];
            const bool snapshot = listed[i].needsJoinedCheck || (listed[i].isNew && entry.cheap && atJoinedPath(*entry.cheap));
            if (snapshot && hasRootURL) {
                entry.joined = JoinedFileFingerprint::snapshot(StorePaths::joined(rootPath, listed[i].file->relPath),
                                                               isCanceled);
            }
            checkCancel();
            prepared.emplace(listed[i].file->relPath, std::move(entry));
        }
    }
    auto preparedFor = [&](const std::string& relPath) -> const Prepared* {
        auto found = prepared.find(relPath);
        return found == prepared.end() ? nullptr : &found->second;
    };

    // 8. Moves by content, for files with no row at their path.
    MovePairing::PathGroups newByContent;
    for (const auto& file : scanned) {
        // Files at a path that already has a row are not offered as targets, even when that row is
        // moving away; unless a file number pairs them, they are added as new.
        if (rowAt(file.relPath) || numberMoves.contains(file.relPath)) continue;
        const Prepared* entry = preparedFor(file.relPath);
        if (entry && entry->cheap && vanishedByContent.contains(*entry->cheap))
            newByContent[*entry->cheap].push_back(file.relPath);
    }
    std::unordered_map<std::string, const Existing*> moves;
    // Number moves go in first, and emplace never replaces an entry, so they win over pairing by
    // content.
    for (const auto& [path, row] : numberMoves) moves.emplace(std::string(path), row);
    for (const auto& [newPath, oldPath] : MovePairing::pair(vanishedByContent, newByContent)) {
        if (const Existing* row = rowAt(oldPath)) moves.emplace(newPath, row);
    }

    // 9-10. One transaction for every write.
    return db_->transaction([&] {
        // Moving rows first give up their paths. In a swap of a.wav and b.wav, writing b.wav to
        // the first row directly would leave two rows with one path until the second is written.
        // Content moves need no parking, because their targets have no row.
        for (const auto& [path, row] : numberMoves) {
            db_->run("UPDATE samples SET rel_path = ? WHERE id = ?", {parkingPath(), row->id});
        }
        // Ids of rows that found a new path. Their old paths are usually absent from the scan, so
        // without this set the last loop would mark them missing.
        std::unordered_set<std::int64_t> handled;
        std::optional<std::int64_t> lastInsertedID;
        db_->withPrepared(
            "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, fingerprint, file_id, status)\n"
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')",
            [&](PreparedStatement& insert) {
        for (const auto& file : scanned) {
            checkCancel();
            const Existing* row = rowAt(file.relPath);
            const bool occupied = occupiedTargets.contains(file.relPath);
            const auto url = joinedURL(file.relPath);
            const Prepared* entry = preparedFor(file.relPath);
            const std::optional<std::string> cheap = entry ? entry->cheap : std::nullopt;
            const std::optional<JoinedFileFingerprint::Snapshot> snapshot =
                entry ? entry->joined : std::optional<JoinedFileFingerprint::Snapshot>();

            // The row stays at its path. When the path is occupied, the row found here belongs to
            // another file, and the code below moves or adds instead.
            if (row && !occupied) {
                if (sameFacts(*row, file)) {
                    if (url) {
                        auto record = joinedIdentity(*url);
                        if (record && !(record->verificationState == 1 && record->fingerprint))
                            verifyJoinedFile(*url, snapshot, file, row->fingerprint, cheap);
                    }
                    if (row->status == "missing") db_->run(restoreStatement, {row->id});
                    // Updated even when size and time agree, for example when a file was replaced
                    // by an identical copy, so that the next sync compares against the current
                    // number.
                    if (row->fileID != file.fileID) {
                        db_->withPrepared("UPDATE samples SET file_id = ? WHERE id = ?", [&](PreparedStatement& update) {
                            update.bindInt(1, file.fileID);
                            update.bindInt(2, row->id);
                            update.stepAndReset();
                        });
                    }
                    ++result.unchanged;
                } else {
                    if (url) applyJoinedUpdate(*url, snapshot, file, row->fingerprint, cheap, JoinedUpdate::changed);
                    // Sets pending whatever the status was, so a missing row that returns with
                    // other content needs no separate restore.
                    db_->withPrepared(
                        "UPDATE samples SET size = ?, mtime = ?, file_id = ?, status = 'pending', error = NULL WHERE id = ?",
                        [&](PreparedStatement& update) {
                            update.bindInt(1, file.size);
                            update.bindDouble(2, file.mtime);
                            update.bindInt(3, file.fileID);
                            update.bindInt(4, row->id);
                            update.stepAndReset();
                        });
                    ++result.changed;
                }
                continue;
            }

            // A joined file at a new path: its snapshot settles its record
            // (no earlier fingerprint to compare with).
            if (url) applyJoinedUpdate(*url, snapshot, file, std::nullopt, cheap, JoinedUpdate::changed);

            auto move = moves.find(file.relPath);
            if (move != moves.end()) {
                const Existing& moved = *move->second;
                handled.insert(moved.id);
                if (hasRootURL) {
                    const std::filesystem::path oldURL(StorePaths::joined(rootPath, moved.relPath));
                    if (joinedIdentity(oldURL)) {
                        const std::filesystem::path newURL(StorePaths::joined(rootPath, file.relPath));
                        const auto newKey = StorePaths::standardized(newURL.native());
                        // The row at the new path goes first, including one that applyJoinedUpdate
                        // may have just written, so that the old record can take over that key.
                        // Both keys are standardised paths, and the update that follows works on
                        // the renamed record.
                        db_->run("DELETE FROM joined_files WHERE path = ?", {newKey});
                        db_->run("UPDATE joined_files SET path = ? WHERE path = ?",
                                 {newKey, StorePaths::standardized(oldURL.native())});
                        applyJoinedUpdate(newURL, snapshot, file, moved.fingerprint, cheap, JoinedUpdate::moved);
                    }
                }
                // The row keeps its id, and with it whatever refers to the sample. Size and time
                // are written too, since a match by content does not require them to agree.
                db_->run("UPDATE samples SET rel_path = ?, name = ?, ext = ?, size = ?, mtime = ?, file_id = ? WHERE id = ?",
                         {file.relPath, baseName(file.relPath), ext(file.relPath), file.size, file.mtime, file.fileID,
                          moved.id});
                // A renamed file keeps its state: a row still waiting for
                // indexing must not become ok with its old embedding.
                if (moved.status == "missing") db_->run(restoreStatement, {moved.id});
                ++result.moved;
                continue;
            }

            // The next free id is looked up once and then counted on: if the first is 41, the
            // following files get 42 and 43. This relies on nothing else adding samples during the
            // loop.
            const std::int64_t id = lastInsertedID ? *lastInsertedID + 1 : nextSampleID();
            insert.bindInt(1, id);
            insert.bindInt(2, rootID);
            insert.bindText(3, file.relPath);
            insert.bindText(4, baseName(file.relPath));
            insert.bindText(5, ext(file.relPath));
            insert.bindInt(6, file.size);
            insert.bindDouble(7, file.mtime);
            insert.bindText(8, cheap);
            insert.bindInt(9, file.fileID);
            insert.stepAndReset();
            lastInsertedID = id;
            ++result.added;
        }
            });

        // What remains are rows whose path is gone, or was taken by another file, and that no move
        // claimed. Rows that were missing before are counted again but not written again, so
        // result.missing is the total now missing and not the number newly lost.
        for (const auto& row : existing) {
            if ((scannedPaths.contains(row.relPath) && !occupiedTargets.contains(row.relPath)) ||
                handled.contains(row.id))
                continue;
            checkCancel();
            if (row.status != "missing") db_->run("UPDATE samples SET status = 'missing' WHERE id = ?", {row.id});
            ++result.missing;
        }
        // Written even when no file changed. A canceled sync throws before this point and does not
        // reach it.
        db_->run("UPDATE roots SET last_scan = ? WHERE id = ?", {secondsSince1970(), rootID});
        return result;
    });
}

}  // namespace velk
