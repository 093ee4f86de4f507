#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/LibraryStoreError.hpp"

namespace velk {

class SQLiteDB;
class StoreConnections;
class LibraryCategories;
class LibraryCollections;
class LibraryContribution;
class LibraryCues;
class LibraryDerivations;
class LibraryDeviceValues;
class LibraryEmbeddings;
class LibraryFileMeta;
class LibraryIndexResults;
class LibraryJoinedFiles;
class LibraryJoins;
class LibraryMoods;
class LibraryPlaces;
class LibraryRelocation;
class LibraryRemoval;
class LibraryRoots;
class LibrarySampleQuery;
class LibrarySamples;
class LibrarySegmentSounds;
class LibrarySegments;
class LibrarySnapshotReads;
class LibrarySoundMap;
class LibrarySoundTags;
class LibrarySync;
class LibraryTags;
class LibraryTrims;
class LibrarySpecies;

// The single owner of the library database: its connections, schema and
// migrations, the write freeze and the meta table. Every data area is a
// class of its own (Areas/), reached from here and built on the write
// connection with the areas it needs; a caller includes the headers of the
// areas it uses.
class LibraryStore {
public:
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

    const std::filesystem::path& path() const noexcept;

    // The read-only connection, opened on first use. When it cannot be opened
    // the write connection is returned and the next call tries again.
    std::shared_ptr<SQLiteDB> readDB();
    // Forgets the read-only connection; it closes when its last user lets go.
    void dropReadConnection();
    // The write connection itself: for the backup, which replaces the file
    // under it, and for tests and benchmarks that seed rows.
    SQLiteDB& writeConnection();
    StoreConnections& connections();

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

    // ---- Data areas ---------------------------------------------------------
    LibraryTags& tags();
    LibraryRoots& rootFolders();
    LibraryRemoval& removal();
    LibrarySync& folderSync();
    LibraryJoinedFiles& joinedFiles();
    LibrarySamples& samples();
    LibrarySampleQuery& sampleQuery();
    LibraryDerivations& derivations();
    LibraryEmbeddings& embeddings();
    LibrarySegments& segments();
    LibrarySegmentSounds& segmentSounds();
    LibrarySoundTags& soundTags();
    LibraryRelocation& relocation();
    LibraryIndexResults& indexResults();
    LibraryCues& cues();
    LibraryFileMeta& fileMeta();
    LibrarySnapshotReads& snapshotReads();
    LibraryCategories& categories();
    LibraryMoods& moods();
    LibrarySoundMap& soundMap();
    LibraryJoins& joins();
    LibraryPlaces& places();
    LibraryTrims& trimEdits();
    LibraryCollections& collections();
    LibraryDeviceValues& deviceValues();
    LibraryContribution& contribution();
    LibrarySpecies& species();

private:
    // The connections, the meta table and every area, in the order they are
    // built (an area comes after the areas it takes).
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace velk
