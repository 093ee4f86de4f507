#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryCounts.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/List/Sidebar/FolderNode.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkCore/Support/Concurrency/CoalescedRun.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"

namespace velk {

class LibraryStore;
class SQLiteDB;

using SampleTrims = std::unordered_map<std::int64_t, SampleTrim>;
// Sample id to device id to that device's settings of the sample.
using SampleDeviceValues = std::unordered_map<std::int64_t, std::unordered_map<std::string, SampleParameterValues>>;
using SampleLocations = std::unordered_map<std::int64_t, GeoPoint>;

// Where a snapshot reads from, one connection for all. Every read throws
// its database error: a snapshot that silently lost its trims would have
// the next sound edit overwrite them.
struct LibrarySnapshotSources {
    std::function<std::vector<SampleRecord>(SQLiteDB*)> samples;
    std::function<std::vector<SampleRecord>(SQLiteDB*)> transientSamples;
    std::function<SampleTrims(SQLiteDB*)> trims;
    std::function<SampleDeviceValues(SQLiteDB*)> deviceValues;
    std::function<SampleLocations(SQLiteDB*)> locations;
    std::function<LibraryColumns::Metadata(SQLiteDB*)> fileMetadataSearchText;

    static LibrarySnapshotSources of(LibraryStore& store);
};

// Everything filtering, sorting and counting need from the database, read
// in one go off the main thread and handed over as one value.
struct LibrarySnapshot {
    std::vector<SampleRecord> usbSamples;  // rows of connected drives, the tail of `table`
    SampleTrims trims;
    SampleDeviceValues deviceValues;
    SampleLocations locations;
    SampleTable table;
    LibraryColumns columns;
    BitSet libraryRows;
    BitSet locatedRows;
    std::unordered_set<std::int64_t> unavailableRootIDs;
    std::vector<FolderNode> folderTree;
    LibraryCounts counts;
    std::vector<std::int32_t> order;  // every row, in the sort the snapshot was built with

    // Blocks until every part is ready; throws the first read's DBError.
    static LibrarySnapshot build(LibraryStore& store, const std::vector<RootRecord>& roots, bool includeDevices,
                                 const LibrarySortChoice& sort, std::int64_t metadataRevision);
    static LibrarySnapshot build(SQLiteDB* connection, const LibrarySnapshotSources& sources,
                                 const std::vector<RootRecord>& roots, bool includeDevices,
                                 const LibrarySortChoice& sort, std::int64_t metadataRevision);
    // Ids of the roots whose path is not an existing folder.
    static std::unordered_set<std::int64_t> rootsNotOnDisk(const std::vector<RootRecord>& roots);
};

// Numbers snapshot requests so that at most one build runs, only the newest
// waiting request is built next, and a stale result is never applied.
class LibrarySnapshotRequests {
public:
    enum class Acceptance { apply, superseded, restart };

    std::optional<std::int64_t> request();
    std::optional<std::int64_t> finish();
    bool isRunning() const { return run_.isRunning(); }
    bool isCurrent(std::int64_t generation) const { return generation == issued_ && generation == newest_; }
    Acceptance accept(std::int64_t generation, std::int64_t builtFor, std::int64_t current) const;

private:
    CoalescedRun<std::int64_t> run_;
    std::int64_t newest_ = 0;
    std::int64_t issued_ = 0;
};

}  // namespace velk
