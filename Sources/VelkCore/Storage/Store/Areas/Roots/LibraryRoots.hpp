#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/Files/RootReconnection.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {

class LibraryEmbeddings;
class SQLiteDB;
class StoreMeta;

// The library's folders (roots): added ones and connected drives.
class LibraryRoots {
public:
    LibraryRoots(SQLiteDB& db, StoreMeta& meta, LibraryEmbeddings& embeddings)
        : db_(db), meta_(meta), embeddings_(embeddings) {}
    LibraryRoots(const LibraryRoots&) = delete;
    LibraryRoots& operator=(const LibraryRoots&) = delete;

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

    // The root becomes an added folder: quitting no longer forgets it with
    // its samples. One update; an unknown id changes nothing. Throws DBError.
    void keepRoot(std::int64_t id);

    std::vector<RootRecord> allRoots();
    // Deletes the samples a fixed condition selects, with their owned rows,
    // inside the caller's transaction; returns the sample rows deleted.
    std::int64_t forgetSamples(std::string_view condition, const std::vector<std::int64_t>& params);

private:
    SQLiteDB& db_;
    StoreMeta& meta_;
    LibraryEmbeddings& embeddings_;
};

}  // namespace velk
