// Opening the store, its two connections, the write freeze, the meta table
// and the areas built on them.

#include "VelkCore/Storage/Store/LibraryStore.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryFileCheck.hpp"
#include "VelkCore/Storage/Store/LibraryFileProbe.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryContribution.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryDeviceValues.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryIndexResults.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRemoval.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegmentSounds.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryTrims.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"
#include "VelkCore/Storage/Store/StoreMeta.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"

namespace velk {

namespace {

// Incremental auto-vacuum lets removals give freed pages back; the cache is
// 32,000 KiB; temporary tables live in memory.
constexpr const char* writePragmas =
    "PRAGMA auto_vacuum = INCREMENTAL; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
    "PRAGMA foreign_keys = ON; PRAGMA cache_size = -32000; PRAGMA temp_store = MEMORY;";

// A library already in WAL mode at the newest step needs only these; setting
// auto-vacuum, even to the mode it has, rewrites the file's header.
constexpr const char* connectionPragmas =
    "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; PRAGMA cache_size = -32000; PRAGMA temp_store = MEMORY;";

// A file made by a newer program is only read: its pragmas would rewrite its
// header and its tables hold what this program does not know.
constexpr const char* readOnlyPragmas = "PRAGMA foreign_keys = ON; PRAGMA cache_size = -32000; PRAGMA temp_store = MEMORY;";

struct OpenedWriter {
    std::shared_ptr<SQLiteDB> db;
    std::optional<std::int64_t> newerVersion;
    // The file's check is still to come (on a thread of its own, writes held).
    bool checkAfterOpening = false;
};

std::string journalModeOf(SQLiteDB& db) {
    const auto modes = db.query("PRAGMA journal_mode", [](Row& row) { return row.text(0); });
    return modes.empty() ? std::string() : modes.front();
}

// The write connection with its pragmas set and the schema brought up to
// date, writing nothing to a file not known to be sound and not newer than
// the steps. The version is read on the write connection itself (one page);
// the check of every page is left to a thread of its own when the opening
// writes nothing: a library already at the newest step and in WAL mode
// (its connection pragmas and an empty migration change no byte). A migration or a
// change of journal mode writes, so those wait for the check here.
OpenedWriter openWriter(const std::filesystem::path& path, const std::vector<Schema::Step>& steps) {
    const bool existing = LibraryFileProbe::holdsContents(path);
    const std::int64_t newest = steps.empty() ? 0 : steps.back().version;
    auto db = std::make_shared<SQLiteDB>(path, false);
    bool checkAfterOpening = false;
    if (existing) {
        const std::int64_t stored = db->scalarInt("PRAGMA user_version").value_or(0);
        if (stored > newest) {
            db.reset();
            db = std::make_shared<SQLiteDB>(path, true);
            db->exec(readOnlyPragmas);
            db->freezeWrites();
            return {std::move(db), stored, true};
        }
        checkAfterOpening = stored == newest && journalModeOf(*db) == "wal";
        if (!checkAfterOpening) LibraryFileProbe::check(*db);
    }
    db->exec(checkAfterOpening ? connectionPragmas : writePragmas);
    Schema::migrate(*db, steps);
    // SQLite opens a file it cannot write read-only without a word; taking
    // the write lock (and giving it back, writing nothing) says so at the
    // opening rather than at the first edit.
    db->exec("BEGIN IMMEDIATE; ROLLBACK;");
    return {std::move(db), std::nullopt, checkAfterOpening};
}

}  // namespace

struct LibraryStore::Parts {
    Parts(std::shared_ptr<SQLiteDB> writer, const std::filesystem::path& path)
        : connections(std::move(writer), path),
          db(connections.write()),
          meta(db),
          embeddings(db),
          joinedFiles(db),
          soundTags(db),
          sampleQuery(db, connections, joinedFiles),
          samples(db, connections, joinedFiles, sampleQuery),
          rootFolders(db, meta, embeddings),
          removal(db, rootFolders),
          folderSync(db, rootFolders, joinedFiles, sampleQuery),
          tags(db, samples),
          derivations(db),
          segments(db, derivations),
          segmentSounds(db, meta, segments, soundTags),
          relocation(db, connections, rootFolders),
          cues(db, samples),
          indexResults(db, cues),
          snapshotReads(db),
          fileMeta(db, samples, snapshotReads),
          categories(db, derivations, embeddings),
          moods(db, meta),
          soundMap(db),
          joins(db),
          places(db, meta, derivations),
          trimEdits(db, samples),
          collections(db, samples),
          deviceValues(db, samples),
          contribution(db),
          species(db, derivations, soundTags) {}

    StoreConnections connections;
    SQLiteDB& db;
    StoreMeta meta;
    LibraryEmbeddings embeddings;
    LibraryJoinedFiles joinedFiles;
    LibrarySoundTags soundTags;
    LibrarySampleQuery sampleQuery;
    LibrarySamples samples;
    LibraryRoots rootFolders;
    LibraryRemoval removal;
    LibrarySync folderSync;
    LibraryTags tags;
    LibraryDerivations derivations;
    LibrarySegments segments;
    LibrarySegmentSounds segmentSounds;
    LibraryRelocation relocation;
    LibraryCues cues;
    LibraryIndexResults indexResults;
    LibrarySnapshotReads snapshotReads;
    LibraryFileMeta fileMeta;
    LibraryCategories categories;
    LibraryMoods moods;
    LibrarySoundMap soundMap;
    LibraryJoins joins;
    LibraryPlaces places;
    LibraryTrims trimEdits;
    LibraryCollections collections;
    LibraryDeviceValues deviceValues;
    LibraryContribution contribution;
    LibrarySpecies species;
    // Last, so it stops before anything it reports to goes.
    std::unique_ptr<LibraryFileCheck> check;
};

std::filesystem::path LibraryStore::defaultURL() { return LibraryLocation::databaseURL(); }

LibraryStore::LibraryStore(const std::filesystem::path& path) : LibraryStore(path, Schema::steps()) {}

LibraryStore::LibraryStore(const std::filesystem::path& path, const std::vector<Schema::Step>& steps) {
    OpenedWriter opened = openWriter(path, steps);
    std::shared_ptr<SQLiteDB> writer = opened.db;
    parts_ = std::make_unique<Parts>(std::move(opened.db), path);
    if (opened.newerVersion) parts_->connections.openedReadOnlyForNewerVersion(*opened.newerVersion);
    if (opened.checkAfterOpening)
        parts_->check = std::make_unique<LibraryFileCheck>(
            path, std::move(writer), [&connections = parts_->connections](const DBError& error) {
                connections.checkFailed(error);
            });
}

LibraryStore::~LibraryStore() = default;

const std::filesystem::path& LibraryStore::path() const noexcept { return parts_->connections.path(); }

std::shared_ptr<SQLiteDB> LibraryStore::readDB() { return parts_->connections.readDB(); }

void LibraryStore::dropReadConnection() { parts_->connections.dropReadConnection(); }

SQLiteDB& LibraryStore::writeConnection() { return parts_->db; }

StoreConnections& LibraryStore::connections() { return parts_->connections; }

void LibraryStore::freezeWrites() { parts_->db.freezeWrites(); }

bool LibraryStore::isReadOnly() const { return parts_->db.isFrozenForWrites(); }

std::optional<std::string> LibraryStore::meta(std::string_view key) const { return parts_->meta.meta(key); }

void LibraryStore::setMeta(std::string_view key, std::string_view value) { parts_->meta.setMeta(key, value); }

LibraryTags& LibraryStore::tags() { return parts_->tags; }
LibraryRoots& LibraryStore::rootFolders() { return parts_->rootFolders; }
LibraryRemoval& LibraryStore::removal() { return parts_->removal; }
LibrarySync& LibraryStore::folderSync() { return parts_->folderSync; }
LibraryJoinedFiles& LibraryStore::joinedFiles() { return parts_->joinedFiles; }
LibrarySamples& LibraryStore::samples() { return parts_->samples; }
LibrarySampleQuery& LibraryStore::sampleQuery() { return parts_->sampleQuery; }
LibraryDerivations& LibraryStore::derivations() { return parts_->derivations; }
LibraryEmbeddings& LibraryStore::embeddings() { return parts_->embeddings; }
LibrarySegments& LibraryStore::segments() { return parts_->segments; }
LibrarySegmentSounds& LibraryStore::segmentSounds() { return parts_->segmentSounds; }
LibrarySoundTags& LibraryStore::soundTags() { return parts_->soundTags; }
LibraryRelocation& LibraryStore::relocation() { return parts_->relocation; }
LibraryIndexResults& LibraryStore::indexResults() { return parts_->indexResults; }
LibraryCues& LibraryStore::cues() { return parts_->cues; }
LibraryFileMeta& LibraryStore::fileMeta() { return parts_->fileMeta; }
LibrarySnapshotReads& LibraryStore::snapshotReads() { return parts_->snapshotReads; }
LibraryCategories& LibraryStore::categories() { return parts_->categories; }
LibraryMoods& LibraryStore::moods() { return parts_->moods; }
LibrarySoundMap& LibraryStore::soundMap() { return parts_->soundMap; }
LibraryJoins& LibraryStore::joins() { return parts_->joins; }
LibraryPlaces& LibraryStore::places() { return parts_->places; }
LibraryTrims& LibraryStore::trimEdits() { return parts_->trimEdits; }
LibraryCollections& LibraryStore::collections() { return parts_->collections; }
LibraryDeviceValues& LibraryStore::deviceValues() { return parts_->deviceValues; }
LibraryContribution& LibraryStore::contribution() { return parts_->contribution; }
LibrarySpecies& LibraryStore::species() { return parts_->species; }

}  // namespace velk
