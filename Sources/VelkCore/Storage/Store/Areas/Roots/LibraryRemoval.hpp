#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Storage/Store/FolderRemovalSummary.hpp"

namespace velk {

class LibraryRoots;
class SQLiteDB;

// Forgetting samples and what it would lose. Forgetting never touches audio files.
class LibraryRemoval {
public:
    LibraryRemoval(SQLiteDB& db, LibraryRoots& rootFolders)
        : db_(db), rootFolders_(rootFolders) {}
    LibraryRemoval(const LibraryRemoval&) = delete;
    LibraryRemoval& operator=(const LibraryRemoval&) = delete;

    // Forgetting never touches audio files.

    // Forgets the samples with everything stored about them, in one
    // transaction; returns the sample rows deleted. Throws DBError.
    std::int64_t forgetSamples(const std::vector<std::int64_t>& ids);
    // What removing the root or forgetting the samples would lose; nothing
    // when the library cannot be read.
    std::optional<FolderRemovalSummary> removalSummary(std::int64_t rootID);
    std::optional<FolderRemovalSummary> removalSummary(const std::vector<std::int64_t>& ids);
    // Gives freed pages back to the file system, as a write: it waits for the
    // file's check and does nothing while writes are frozen. A failure is
    // only logged.
    void reclaimFreedPages();

    // The value under `key`: NULL reads as ""; nothing when there is no row or
    // the read fails.
    std::optional<std::string> meta(std::string_view key) const;
    // Inserts or replaces; throws DBError (readOnly while frozen).
    void setMeta(std::string_view key, std::string_view value);

private:
    SQLiteDB& db_;
    LibraryRoots& rootFolders_;
};

}  // namespace velk
