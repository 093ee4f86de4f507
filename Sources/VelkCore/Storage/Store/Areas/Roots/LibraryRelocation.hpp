#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Library/Relocation/RelocationRecords.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {

class LibraryRoots;
class SQLiteDB;
class StoreConnections;

// Folder relocation and duplicate files.
class LibraryRelocation {
public:
    LibraryRelocation(SQLiteDB& db, StoreConnections& connections, LibraryRoots& rootFolders)
        : db_(db), connections_(connections), rootFolders_(rootFolders) {}
    LibraryRelocation(const LibraryRelocation&) = delete;
    LibraryRelocation& operator=(const LibraryRelocation&) = delete;

    // Relocation only rewrites rows: no file on disk is touched. Refusals are
    // RelocationProblem, raised before any write; database failures DBError,
    // after which the library is as it was.

    // Samples of the root under the folder prefix ("" for the whole root).
    std::int64_t folderSampleCount(std::int64_t rootID, const std::string& prefix);
    // Every sample whose fingerprint is in the list, asked 500 at a time.
    std::vector<StoredFingerprintMatch> samplesByFingerprints(const std::vector<std::string>& fingerprints);
    // Added folders that are gone (a disconnected drive is not gone), by
    // name in the file browser's order.
    std::vector<MissingFolder> missingAddedFolders(const VolumeLocator& locator);
    // The whole root now lives at `to`; it keeps its id and its samples.
    RelocationResult relocateRoot(std::int64_t id, const std::string& to, std::int64_t matchedCount,
                                  const VolumeLocator& locator);
    // The rows under `prefix` now live at `to`, as a new root; an empty
    // prefix moves the whole root.
    RelocationResult relocateFolder(std::int64_t rootID, const std::string& prefix, const std::string& to,
                                    std::int64_t matchedCount, const VolumeLocator& locator);
    // The files of the given samples (root path joined with the relative
    // path), read on the read-only connection; ids without a row are left
    // out, and a failed read is logged and gives nothing.
    std::unordered_map<std::int64_t, std::filesystem::path> sampleURLs(const std::vector<std::int64_t>& ids);

private:
    SQLiteDB& db_;
    StoreConnections& connections_;
    LibraryRoots& rootFolders_;
};

}  // namespace velk
