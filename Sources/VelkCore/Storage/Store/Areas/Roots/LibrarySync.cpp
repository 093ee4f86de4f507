// Folder sync: reconciles a scanned file list with one root's rows. The
// decisions are the planner's; this file reads what it needs, asks the
// reader for fingerprints and snapshots, and writes the plan in one
// transaction.

#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/Scanning/DiskSyncFileReader.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/StorePaths.hpp"
#include "VelkCore/Storage/Store/SyncPlan.hpp"
#include "VelkCore/Support/DebugAssert.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleNames.hpp"

namespace velk {

namespace {

// A parking name no scanned path can have: U+0001, "move-" and a random UUID.
std::string parkingPath() {
    // One generator for each thread, seeded on that thread's first call, so concurrent calls share
    // no state and need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::uint64_t high = random();
    const std::uint64_t low = random();
    char text[64];
    // The hex escape stops at the "m", which is no hex digit, so the first byte is U+0001. The
    // text is 42 characters (6 for the prefix, 36 for the UUID) and fits the buffer with its
    // terminator. The fixed 4 is the UUID's version digit, and 0x8000 with 14 random bits gives a
    // fourth group between 8000 and BFFF.
    std::snprintf(text, sizeof text, "\x01move-%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0x0FFF),
                  static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Works out the status of a row whose file is back from what the row still holds, since 'missing'
// replaced the earlier status. The order of the tests matters: a row with both an embedding and an
// error becomes 'ok'.
constexpr const char* restoreStatement =
    "UPDATE samples SET status = CASE\n    WHEN embedding IS NOT NULL THEN 'ok'\n"
    "    WHEN error IS NOT NULL THEN 'failed' ELSE 'pending' END\nWHERE id = ?";

// Fingerprints from the caller's function, one file at a time; joined files
// are read from disk.
class FunctionSyncFileReader : public DiskSyncFileReader {
public:
    explicit FunctionSyncFileReader(const LibrarySync::FingerprintFunction& fingerprint)
        : DiskSyncFileReader(true), fingerprint_(fingerprint) {}

    // Results match relPaths by position. A cancel ends the loop early and returns a shorter list,
    // which readSyncFiles has to expect. The root path goes unused because the function takes
    // relative paths.
    std::vector<std::optional<std::string>> fingerprints(const std::string&, const std::vector<std::string>& relPaths,
                                                         const std::function<bool()>& isCanceled) override {
        std::vector<std::optional<std::string>> out;
        for (const auto& relPath : relPaths) {
            if (isCanceled && isCanceled()) break;
            out.push_back(fingerprint_(relPath));
        }
        return out;
    }

private:
    // A reference, not a copy: the reader must not outlive the function it was given. In sync both
    // live until the call returns.
    const LibrarySync::FingerprintFunction& fingerprint_;
};

// New rows go in a batch at a time: a statement of many rows pays SQLite's
// work for each statement (starting it, the statement journal the status
// trigger's abort needs, ending it) once a batch, which was most of a first
// sync's time. Rows are written in the order they were added, with the ids
// given.
class SampleInserts {
public:
    // With 9 parameters a row, a full batch binds 576; a larger batch or more columns must stay
    // within SQLite's limit on parameters in one statement.
    static constexpr std::size_t batchRows = 64;

    SampleInserts(SQLiteDB& db, std::int64_t rootID) : db_(db), rootID_(rootID) { rows_.reserve(batchRows); }

    // Keeps a pointer to the file, so the scanned list must stay in place until the row is
    // written. A full buffer is written at once, so rows_ does not grow past batchRows.
    void add(std::int64_t id, const ScannedFile& file, std::optional<std::string> fingerprint) {
        rows_.push_back({id, &file, std::move(fingerprint)});
        if (rows_.size() == batchRows) write(batchSQL(), batchRows);
    }
    // The rows of a last, short batch, one statement each.
    void finish() {
        // For 130 added rows, add has already written two batches of 64 and this writes the last
        // two singly. Without this call those two would be lost.
        if (!rows_.empty()) write(rowSQL, 1);
    }

private:
    struct Row {
        std::int64_t id;
        const ScannedFile* file;
        std::optional<std::string> fingerprint;
    };
    // Nine placeholders for ten columns, because the status is a literal. The text ends right
    // after its VALUES row so that batchSQL can append more rows to it.
    static constexpr const char* rowSQL =
        "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, fingerprint, file_id, status)\n"
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')";
    static constexpr int columns = 9;

    // Built once, on first use: rowSQL supplies the first row and the loop appends the other 63.
    static const std::string& batchSQL() {
        static const std::string sql = [] {
            std::string text = rowSQL;
            for (std::size_t row = 1; row < batchRows; ++row) text += ",\n(?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')";
            return text;
        }();
        return sql;
    }

    // The number of waiting rows must be a multiple of perStatement, or the inner loop would read
    // past the end of rows_. Both callers keep to this: 64 rows with 64 a statement, or any number
    // with 1.
    void write(std::string_view sql, std::size_t perStatement) {
        db_.withPrepared(sql, [&](PreparedStatement& insert) {
            for (std::size_t first = 0; first < rows_.size(); first += perStatement) {
                for (std::size_t k = 0; k < perStatement; ++k) {
                    const Row& row = rows_[first + k];
                    // SQLite numbers parameters from 1 across the whole statement, so the third
                    // row (k = 2) starts at offset 18 and binds 19 to 27. The order of the binds
                    // must follow the column list in rowSQL.
                    const int at = static_cast<int>(k) * columns;
                    insert.bindInt(at + 1, row.id);
                    insert.bindInt(at + 2, rootID_);
                    insert.bindText(at + 3, row.file->relPath);
                    insert.bindText(at + 4, SampleNames::baseName(row.file->relPath));
                    insert.bindText(at + 5, SampleNames::ext(row.file->relPath));
                    insert.bindInt(at + 6, row.file->size);
                    insert.bindDouble(at + 7, row.file->mtime);
                    insert.bindText(at + 8, row.fingerprint);
                    insert.bindInt(at + 9, row.file->fileID);
                }
                insert.stepAndReset();
            }
        });
        rows_.clear();
    }

    SQLiteDB& db_;
    std::int64_t rootID_;
    std::vector<Row> rows_;
};

}  // namespace

// What one sync has read and prepared before it writes.
struct LibrarySync::SyncRun {
    std::int64_t rootID;
    std::string rootPath;  // standardised, no trailing "/"; empty when the root gave none
    const std::function<bool()>& isCanceled;
    SyncFileReader& reader;
    // Empty until planSync ends; joinedURL and the later steps dereference it, so they must not
    // run before that.
    std::optional<SyncPlanner> planner;
    SyncPlanner::Fingerprints fingerprints;
    SyncPlanner::Plan plan;
    // Keyed by relative path, like fingerprints. A path that was not read has no entry, a failed
    // read may have an empty one, and snapshotOf returns nullopt for both.
    std::unordered_map<std::string, std::optional<JoinedFileFingerprint::Snapshot>> snapshots;

    // An empty function means the sync cannot be canceled. Thrown inside applySync, the exception
    // leaves through the transaction and undoes what was written.
    void checkCancel() const {
        if (isCanceled && isCanceled()) throw CancellationError();
    }
    std::optional<std::filesystem::path> joinedURL(const std::string& relPath) const {
        // joinedPaths is filled only when the root has a path, so rootPath is not empty once this
        // test passes.
        if (!planner->input().joinedPaths.contains(relPath)) return std::nullopt;
        return std::filesystem::path(StorePaths::joined(rootPath, relPath));
    }
    std::optional<std::string> fingerprintOf(const std::string& relPath) const {
        auto found = fingerprints.find(relPath);
        return found == fingerprints.end() ? std::nullopt : found->second;
    }
    std::optional<JoinedFileFingerprint::Snapshot> snapshotOf(const std::string& relPath) const {
        auto found = snapshots.find(relPath);
        return found == snapshots.end() ? std::nullopt : found->second;
    }
};

SyncResult LibrarySync::sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                              const std::function<bool()>& isCanceled, const VolumeLocator& locator) {
    DiskSyncFileReader reader;
    return sync(rootID, scanned, isCanceled, locator, reader);
}

SyncResult LibrarySync::sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                              const std::function<bool()>& isCanceled, const VolumeLocator& locator,
                              const FingerprintFunction& fingerprint) {
    FunctionSyncFileReader reader(fingerprint);
    return sync(rootID, scanned, isCanceled, locator, reader);
}

// The other two overloads end here. Rows are read first, then files, then the plan is made from
// both; the transaction opens only for applySync, so slow file reading does not hold it open.
SyncResult LibrarySync::sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                              const std::function<bool()>& isCanceled, const VolumeLocator& locator,
                              SyncFileReader& reader) {
    SyncRun run{rootID, {}, isCanceled, reader, std::nullopt, {}, {}, {}};
    run.checkCancel();
    // An unknown root gives a default result instead of an error, before any file is read.
    if (!db_.scalarInt("SELECT 1 FROM roots WHERE id = ?", {rootID})) return {};
    planSync(run, scanned, locator);
    readSyncFiles(run);
    run.plan = run.planner->plan(run.fingerprints);
    return db_.transaction([&] { return applySync(run); });
}

void LibrarySync::planSync(SyncRun& run, const std::vector<ScannedFile>& scanned, const VolumeLocator& locator) {
    SyncPlanner::Input input;
    input.scanned = scanned;
    input.fingerprintEveryNewFile = run.reader.fingerprintsEveryNewFile();
    // No filter on status: rows already marked missing are read too, so that the planner can match
    // them with files that have come back.
    input.rows = db_.query(
        "SELECT id, rel_path, size, mtime, fingerprint, status, file_id FROM samples WHERE root_id = ?", {run.rootID},
        [](Row& row) {
            SyncPlanner::Row out{row.int_(0), row.text(1), row.int_(2), row.double_(3), std::nullopt,
                                 SampleStatus::pending, std::nullopt};
            if (!row.isNull(4)) out.fingerprint = row.text(4);
            // A NULL status, or one that sampleStatusFrom does not know, counts as pending.
            if (!row.isNull(5)) out.status = sampleStatusFrom(row.text(5)).value_or(SampleStatus::pending);
            if (!row.isNull(6)) out.fileID = row.int_(6);
            return out;
        });

    std::optional<std::string> storedVolumeID;
    db_.forEach("SELECT path, volume_id FROM roots WHERE id = ?", {run.rootID}, [&](Row& row) {
        // An empty path is kept empty instead of being standardised, because emptiness is the
        // later test for a root without a path.
        run.rootPath = row.text(0).empty() ? std::string() : StorePaths::standardized(row.text(0));
        if (!row.isNull(1)) storedVolumeID = row.text(1);
    });
    const bool hasRootURL = !run.rootPath.empty();

    // Joined files matter only where the root has a path to find them by.
    if (hasRootURL) {
        auto joined = joinedFiles_.joinedRelativePathsByRoot(true);
        if (auto found = joined.find(run.rootID); found != joined.end()) input.joinedPaths = std::move(found->second);
        for (const auto& relPath : input.joinedPaths) {
            // Settled means a record in verification state 1 that also holds a fingerprint. For an
            // unchanged file, applySync skips the joined update when its path is in this set.
            const auto record = joinedFiles_.joinedIdentity(StorePaths::joined(run.rootPath, relPath));
            if (record && record->verificationState == 1 && record->fingerprint)
                input.settledJoinedPaths.insert(relPath);
        }
    }

    // File numbers identify a file only within one volume, so they are trusted only if the folder
    // is on the volume stored for the root. If there are no rows to compare with, no root path, no
    // stored volume or no locator, the setting keeps its default.
    if (!input.rows.empty() && hasRootURL && storedVolumeID && locator.identify) {
        auto identity = locator.identify(run.rootPath);
        input.trustFileNumbers = identity && identity->volumeID == storedVolumeID;
    }
    run.checkCancel();
    // Hands rows and scanned files over to the planner. Plan steps refer to them by index, so
    // later code must use the planner's lists, in their order.
    run.planner.emplace(std::move(input));
}

void LibrarySync::readSyncFiles(SyncRun& run) {
    // Outside any lock: reading files may take long.
    const auto& reads = run.planner->reads();
    if (reads.empty()) return;
    const auto& scanned = run.planner->input().scanned;
    std::vector<std::string> relPaths;
    relPaths.reserve(reads.size());
    // relPaths, cheap and reads run in parallel: the same index means the same file in all three.
    for (const auto& read : reads) relPaths.push_back(scanned[read.file].relPath);
    auto cheap = run.reader.fingerprints(run.rootPath, relPaths, run.isCanceled);
    // Must come before the resize: a canceled reader may return a short list, and its gaps would
    // otherwise pass for files without a fingerprint.
    run.checkCancel();
    // Gives each read an entry even if the reader returned fewer: with 5 reads and 3 results, the
    // last two become nullopt.
    cheap.resize(reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        run.checkCancel();
        const std::string& relPath = relPaths[i];
        // Tests the cheap fingerprint before it is moved into the map below; swapping the two
        // would test a moved-from value.
        if (run.planner->needsSnapshot(reads[i], cheap[i]) && !run.rootPath.empty())
            run.snapshots.emplace(relPath, run.reader.joinedSnapshot(StorePaths::joined(run.rootPath, relPath),
                                                                     run.isCanceled));
        run.fingerprints.emplace(relPath, std::move(cheap[i]));
    }
    run.checkCancel();
}

// Runs inside the transaction opened by sync. Parking comes first, then the steps, then the
// buffered inserts, the missing rows and the scan time.
SyncResult LibrarySync::applySync(SyncRun& run) {
    const SyncPlanner::Plan& plan = run.plan;
    const auto& rows = run.planner->input().rows;
    const auto& scanned = run.planner->input().scanned;
    // Moves these rows off their paths before any step writes a new one. When two files swap
    // names, each path is then free by the time the other row takes it.
    for (auto row : plan.parked) db_.run("UPDATE samples SET rel_path = ? WHERE id = ?", {parkingPath(), rows[row].id});

    // The store is asked for an id only at the first insert, and later ids count up from it (41,
    // 42, 43). Inserted rows may still wait in the batch, where a new query of the table would not
    // see them.
    std::optional<std::int64_t> lastInsertedID;
    std::int64_t highestRowID = 0;
    for (const auto& row : rows) highestRowID = std::max(highestRowID, row.id);
    SampleInserts inserts(db_, run.rootID);
    for (const auto& step : plan.steps) {
        run.checkCancel();
        const ScannedFile& file = scanned[step.file];
        const auto url = run.joinedURL(file.relPath);
        const auto cheap = run.fingerprintOf(file.relPath);
        const auto snapshot = run.snapshotOf(file.relPath);
        switch (step.kind) {
            case SyncPlanner::Kind::unchanged: {
                // Unchanged, changed and moved steps must carry a row index, which is dereferenced
                // without a test; an inserted step's is not used.
                const auto& row = rows[*step.row];
                if (url && !run.planner->input().settledJoinedPaths.contains(file.relPath))
                    joinedFiles_.applyJoinedUpdate(*url, snapshot, file, row.fingerprint, cheap, LibraryJoinedFiles::JoinedUpdate::changed,
                                      run.reader);
                if (step.returned) db_.run(restoreStatement, {row.id});
                // Writes only when the number differs, so an unchanged file with the same number
                // costs no update here.
                if (row.fileID != file.fileID) {
                    db_.withPrepared("UPDATE samples SET file_id = ? WHERE id = ?",
                                      [&](PreparedStatement& update) {
                                          update.bindInt(1, file.fileID);
                                          update.bindInt(2, row.id);
                                          update.stepAndReset();
                                      });
                }
                break;
            }
            case SyncPlanner::Kind::changed: {
                const auto& row = rows[*step.row];
                if (url)
                    joinedFiles_.applyJoinedUpdate(*url, snapshot, file, row.fingerprint, cheap, LibraryJoinedFiles::JoinedUpdate::changed,
                                      run.reader);
                // Back to pending with the old error cleared, so the new content is indexed again.
                // The row keeps its id, and the stored fingerprint is not part of this update.
                db_.withPrepared(
                    "UPDATE samples SET size = ?, mtime = ?, file_id = ?, status = 'pending', error = NULL "
                    "WHERE id = ?",
                    [&](PreparedStatement& update) {
                        update.bindInt(1, file.size);
                        update.bindDouble(2, file.mtime);
                        update.bindInt(3, file.fileID);
                        update.bindInt(4, row.id);
                        update.stepAndReset();
                    });
                break;
            }
            case SyncPlanner::Kind::moved:
                // A joined file at a new path: its snapshot settles its
                // record (no earlier fingerprint to compare with).
                if (url)
                    joinedFiles_.applyJoinedUpdate(*url, snapshot, file, std::nullopt, cheap, LibraryJoinedFiles::JoinedUpdate::changed,
                                      run.reader);
                applyMove(run, step);
                break;
            case SyncPlanner::Kind::inserted: {
                if (url)
                    joinedFiles_.applyJoinedUpdate(*url, snapshot, file, std::nullopt, cheap, LibraryJoinedFiles::JoinedUpdate::changed,
                                      run.reader);
                const std::int64_t id = lastInsertedID ? *lastInsertedID + 1 : rootFolders_.nextSampleID();
                // Ids of rows that ever existed never return.
                VELK_DEBUG_ASSERT(id > highestRowID);
                inserts.add(id, file, cheap);
                lastInsertedID = id;
                break;
            }
        }
    }
    // Has to run before the transaction's function returns, or the rows of a short last batch
    // would not be stored with the rest.
    inserts.finish();

    for (auto index : plan.missing) {
        run.checkCancel();
        // In a build where the assertion does not stop the program, an index outside the rows is
        // skipped instead of read.
        VELK_VERIFY_OR_DEBUG_ASSERT(index < rows.size()) { continue; }
        const auto& row = rows[index];
        // Rows are marked, not deleted, so a file that returns finds its id and stored results
        // again. Rows that were missing when the sync began are not written a second time.
        if (row.status != SampleStatus::missing)
            db_.run("UPDATE samples SET status = 'missing' WHERE id = ?", {row.id});
    }
    // Part of the same transaction, so a canceled or failed sync leaves the earlier scan time in
    // place.
    db_.run("UPDATE roots SET last_scan = ? WHERE id = ?", {secondsSince1970(), run.rootID});
    return plan.result();
}

// Points the existing row at the new path, so the sample keeps its id and whatever else is stored
// under it. A joined file's record, which is keyed by absolute path, has to follow separately.
void LibrarySync::applyMove(SyncRun& run, const SyncPlanner::Step& step) {
    const SyncPlanner::Row& moved = run.planner->input().rows[*step.row];
    const ScannedFile& file = run.planner->input().scanned[step.file];
    if (!run.rootPath.empty()) {
        const std::filesystem::path oldURL(StorePaths::joined(run.rootPath, moved.relPath));
        if (joinedFiles_.joinedIdentity(oldURL)) {
            const std::filesystem::path newURL(StorePaths::joined(run.rootPath, file.relPath));
            // The record's key is the standardised path; old and new go through the same function
            // so that they match stored keys.
            const auto newKey = StorePaths::standardized(newURL.native());
            // Clears a record left at the destination first, so that after the rename one record
            // holds that path.
            db_.run("DELETE FROM joined_files WHERE path = ?", {newKey});
            db_.run("UPDATE joined_files SET path = ? WHERE path = ?", {newKey, StorePaths::standardized(oldURL.native())});
            // Runs after the rename, when the record is already under its new key. Unlike the call
            // in applySync, it passes the row's earlier fingerprint, so the content can be
            // compared across the move.
            joinedFiles_.applyJoinedUpdate(newURL, run.snapshotOf(file.relPath), file, moved.fingerprint, run.fingerprintOf(file.relPath),
                              LibraryJoinedFiles::JoinedUpdate::moved, run.reader);
        }
    }
    // Name and extension are derived from the path just as for inserted rows. Status and error are
    // left out on purpose, as the next comment explains.
    db_.run("UPDATE samples SET rel_path = ?, name = ?, ext = ?, size = ?, mtime = ?, file_id = ? WHERE id = ?",
             {file.relPath, SampleNames::baseName(file.relPath), SampleNames::ext(file.relPath), file.size, file.mtime, file.fileID, moved.id});
    // A renamed file keeps its state: a row still waiting for indexing must
    // not become ok with its old embedding.
    if (step.returned) db_.run(restoreStatement, {moved.id});
}

}  // namespace velk
