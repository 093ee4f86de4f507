#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/SyncFileReader.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {

class SQLiteDB;

// The identity of joined files the program wrote, kept in step with scans and rewrites.
class LibraryJoinedFiles {
public:
    explicit LibraryJoinedFiles(SQLiteDB& db)
        : db_(db) {}
    LibraryJoinedFiles(const LibraryJoinedFiles&) = delete;
    LibraryJoinedFiles& operator=(const LibraryJoinedFiles&) = delete;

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

    struct JoinedIdentity {
        std::optional<std::string> fingerprint;
        int verificationState = 0;  // 1 verified, 0 not
    };
    std::optional<JoinedIdentity> joinedIdentity(const std::filesystem::path& url);
    std::optional<std::filesystem::path> joinedSampleURL(std::int64_t sampleID);
    // During a scan: settles the record of a joined file whose size and time
    // did not change. Throws DBError.
    void verifyJoinedFile(const std::filesystem::path& url,
                          const std::optional<JoinedFileFingerprint::Snapshot>& snapshot,
                          const ScannedFile& scanned, const std::optional<std::string>& previous,
                          const std::optional<std::string>& legacyCurrent);
    // How a scan settles the record of a joined file that is present.
    enum class JoinedUpdate { changed, moved };
    void applyJoinedUpdate(const std::filesystem::path& url, const std::optional<JoinedFileFingerprint::Snapshot>& snapshot,
                           const ScannedFile& scanned, const std::optional<std::string>& previous,
                           const std::optional<std::string>& cheap, JoinedUpdate kind, SyncFileReader& reader);

private:
    SQLiteDB& db_;
};

}  // namespace velk
