#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/SyncFileReader.hpp"
#include "VelkCore/Storage/Store/SyncPlan.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {

class LibraryJoinedFiles;
class LibraryRoots;
class LibrarySampleQuery;
class SQLiteDB;

// Reconciling a root's rows with a scan of its folder.
class LibrarySync {
public:
    LibrarySync(SQLiteDB& db, LibraryRoots& rootFolders, LibraryJoinedFiles& joinedFiles, LibrarySampleQuery& sampleQuery)
        : db_(db), rootFolders_(rootFolders), joinedFiles_(joinedFiles), sampleQuery_(sampleQuery) {}
    LibrarySync(const LibrarySync&) = delete;
    LibrarySync& operator=(const LibrarySync&) = delete;

    using FingerprintFunction = std::function<std::optional<std::string>(const std::string& relPath)>;

    // Reconciles one root's rows with a scanned file list in one
    // transaction: inserts, changes, moves (keeping the row's id), missing
    // and returned rows. New files are fingerprinted only when they may be
    // moves. `isCanceled` may be called from several threads. Throws DBError
    // or CancellationError (the library is then unchanged).
    SyncResult sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                    const std::function<bool()>& isCanceled, const VolumeLocator& locator);
    // The same with a given fingerprint function, called for every new file.
    SyncResult sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                    const std::function<bool()>& isCanceled, const VolumeLocator& locator,
                    const FingerprintFunction& fingerprint);
    // The same reading files only through `reader` (the two above read them
    // from disk, the second with fingerprints from the function).
    SyncResult sync(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                    const std::function<bool()>& isCanceled, const VolumeLocator& locator, SyncFileReader& reader);

private:
    // One sync's state, defined in LibraryStoreSync.cpp: read the rows and
    // plan, read the files the plan asks for, then write it all.
    struct SyncRun;
    void planSync(SyncRun& run, const std::vector<ScannedFile>& scanned, const VolumeLocator& locator);
    void readSyncFiles(SyncRun& run);
    SyncResult applySync(SyncRun& run);
    void applyMove(SyncRun& run, const SyncPlanner::Step& step);

    SQLiteDB& db_;
    LibraryRoots& rootFolders_;
    LibraryJoinedFiles& joinedFiles_;
    LibrarySampleQuery& sampleQuery_;
};

}  // namespace velk
