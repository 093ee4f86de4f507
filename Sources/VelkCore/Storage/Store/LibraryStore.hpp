#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/RootReconnection.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {

class SQLiteDB;

// The store's own error: the sample an operation writes for has no row any more.
class LibraryStoreError : public Error {
public:
    enum class Kind { sampleGone };

    static LibraryStoreError sampleGone() { return LibraryStoreError(Kind::sampleGone); }
    Kind kind() const noexcept { return kind_; }
    // All values are equal: there is only one case.
    bool operator==(const LibraryStoreError&) const noexcept { return true; }

private:
    explicit LibraryStoreError(Kind kind) : Error("That sample is no longer in the library."), kind_(kind) {}
    Kind kind_;
};

// The single owner of the library database. Every part of the program reaches
// the library through it: one write connection carries all writes and the
// reads that have no reason to go elsewhere; a read-only connection, opened on
// first use, serves long reads so they do not wait behind writes.
//
// The class spans many areas; each has its own group here and its own
// LibraryStore<Area>.cpp.
class LibraryStore {
public:
    // ---- Opening, connections and meta (LibraryStore.cpp) ----------------

    // The data folder's "library.sqlite".
    static std::filesystem::path defaultURL();

    // Opens (creating) the file, sets the connection's pragmas and brings the
    // schema up to date. Throws DBError; no store exists after a failure.
    explicit LibraryStore(const std::filesystem::path& path);
    // The same with a given step list (tests pass one with a fixed volume table).
    LibraryStore(const std::filesystem::path& path, const std::vector<Schema::Step>& steps);
    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

    // The write connection.
    SQLiteDB& queryDatabase() const noexcept { return *db_; }
    // The read-only connection, opened on first use. When it cannot be opened
    // the write connection is returned and the next call tries again.
    std::shared_ptr<SQLiteDB> readDB();
    // Forgets the read-only connection; it closes when its last user lets go.
    void dropReadConnection();

    // Every later write through the write connection fails with
    // DBError::readOnly; reads go on. There is no way back: the coordinator
    // freezes the store once a restore has replaced and migrated the file
    // (the migration needs writes), then opens a new store.
    void freezeWrites();
    bool isReadOnly() const;

    // The value under `key`: NULL reads as ""; nothing when there is no row or
    // the read fails.
    std::optional<std::string> meta(std::string_view key) const;
    // Inserts or replaces; throws DBError (readOnly while frozen).
    void setMeta(std::string_view key, std::string_view value);

    // ---- Roots (LibraryStoreRoots.cpp) ---------------------------------

    // The 17 tables whose rows belong to one sample, cleared before the
    // sample rows themselves.
    static const std::array<const char*, 17> sampleOwnedTables;

    // Added (not transient) folders in id order; empty on a database error.
    std::vector<RootRecord> roots();
    // Folders of connected drives in id order; empty on a database error.
    std::vector<RootRecord> transientRoots();
    // Throws DBError.
    std::optional<RootRecord> root(std::int64_t id);
    // Adds a folder (a path already added keeps its row and flag, and gains
    // a volume identity only when it had none). Throws DBError.
    RootRecord addRoot(const std::string& path, bool transient, const VolumeLocator& locator);
    // Moves roots whose volume is mounted elsewhere now and fills in missing
    // identities; statement by statement, so updates before an error stay.
    RootReconnection reconnectRoots(const VolumeLocator& locator);
    // Forgets a root and everything stored about its samples, in one
    // transaction; the audio files are not touched.
    void removeRoot(std::int64_t id);
    // Every transient root, each in its own transaction; the first failure stops.
    void purgeTransientRoots();
    // The id for the next new sample: ids of forgotten samples never return.
    std::int64_t nextSampleID();
    void rememberNextSampleID();

    // ---- Folder sync (LibraryStoreSync.cpp) ----------------------------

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

    // ---- Joined-file identity (LibraryStoreJoined.cpp) -----------------

    using JoinedPathsByRoot = std::unordered_map<std::int64_t, std::unordered_set<std::string>>;

    // Root id to the relative paths of its (verified) joined files; `in` is
    // the connection to read on (the write connection when null). Empty on
    // a database error.
    JoinedPathsByRoot joinedRelativePathsByRoot(SQLiteDB* in = nullptr);
    JoinedPathsByRoot joinedRelativePathsByRoot(bool includeUnverified, SQLiteDB* in = nullptr);
    // After the program rewrote a sample's file: the snapshot to record for
    // it when it is a joined file. Throws DBError.
    std::optional<JoinedFileFingerprint::Snapshot> joinedFingerprintForWrite(
        std::int64_t sampleID, const std::optional<std::string>& fingerprint);
    // Records that snapshot (or its absence) for the sample's joined file.
    void updateJoinedFingerprint(std::int64_t sampleID,
                                 const std::optional<JoinedFileFingerprint::Snapshot>& snapshot);
    // During a scan: settles the record of a joined file whose size and time
    // did not change. Throws DBError.
    void verifyJoinedFile(const std::filesystem::path& url,
                          const std::optional<JoinedFileFingerprint::Snapshot>& snapshot,
                          const ScannedFile& scanned, const std::optional<std::string>& previous,
                          const std::optional<std::string>& legacyCurrent);

    // ---- Sample names (LibraryStoreSampleNames.cpp) --------------------

    // The name and lower-case extension of a relative path, as stored in
    // samples.name and samples.ext.
    static std::string baseName(std::string_view relPath);
    static std::string ext(std::string_view relPath);

    // ---- Embedded count (LibraryStoreEmbedded.cpp) ---------------------

    // Samples of added folders indexed with that model and holding an
    // embedding; 0 on an error.
    std::int64_t embeddedCount(std::string_view modelVersion);

private:
    std::shared_ptr<SQLiteDB> db_;  // shared so readDB can hand it out as the fallback
    std::filesystem::path path_;
    mutable std::mutex readerLock_;
    std::shared_ptr<SQLiteDB> reader_;

    // ---- Roots, private (LibraryStoreRoots.cpp) -------------------------
    std::vector<RootRecord> allRoots();
    // Deletes the samples a fixed condition selects, with their owned rows,
    // inside the caller's transaction; returns the sample rows deleted.
    std::int64_t forgetSamples(std::string_view condition, const std::vector<std::int64_t>& params);

    // ---- Folder sync, private (LibraryStoreSync.cpp) --------------------
    using FingerprintBatch = std::function<std::vector<std::optional<std::string>>(
        const std::string& rootPath, const std::vector<std::string>& relPaths)>;
    SyncResult syncImpl(std::int64_t rootID, const std::vector<ScannedFile>& scanned,
                        const std::function<bool()>& isCanceled, const VolumeLocator& locator,
                        bool deferNewFingerprints, const FingerprintBatch& fingerprintBatch);

    // ---- Joined-file identity, private (LibraryStoreJoined.cpp) ---------
    struct JoinedIdentity {
        std::optional<std::string> fingerprint;
        int verificationState = 0;  // 1 verified, 0 not
    };
    std::optional<JoinedIdentity> joinedIdentity(const std::filesystem::path& url);
    std::optional<std::filesystem::path> joinedSampleURL(std::int64_t sampleID);
    // How a scan settles the record of a joined file that is present.
    enum class JoinedUpdate { changed, moved };
    void applyJoinedUpdate(const std::filesystem::path& url, const std::optional<JoinedFileFingerprint::Snapshot>& snapshot,
                           const ScannedFile& scanned, const std::optional<std::string>& previous,
                           const std::optional<std::string>& cheap, JoinedUpdate kind);
};

}  // namespace velk
