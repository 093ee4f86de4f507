/*
 * Reads the library's data over one connection, derives the table, columns, row lists, counts,
 * folder tree and sort order from it, and returns everything as one value. All reading comes
 * first; then counts and tree are computed as tasks beside the sort, and both are waited for
 * before anything is moved into the result. LibrarySnapshotRequests numbers the requests for such
 * builds and judges by those numbers whether a finished one still counts.
 */
#include "VelkCore/State/Library/LibrarySnapshot.hpp"

#include <sys/stat.h>

#include <oneapi/tbb/task_group.h>

#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Library/List/Filtering/PlaceFilter.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryDeviceValues.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

// The functions hold the store by reference, so it must outlive them. They are matched to the
// fields by position, which makes their order matter.
LibrarySnapshotSources LibrarySnapshotSources::of(LibraryStore& store) {
    return {
        [&store](SQLiteDB* db) { return store.sampleQuery().loadSamples(db); },
        [&store](SQLiteDB* db) { return store.sampleQuery().loadTransientSamples(db); },
        [&store](SQLiteDB* db) { return store.snapshotReads().trimsReportingError(db); },
        [&store](SQLiteDB* db) { return store.deviceValues().deviceValuesReportingError(db); },
        [&store](SQLiteDB* db) { return store.snapshotReads().locationsReportingError(db); },
        [&store](SQLiteDB* db) { return store.snapshotReads().fileMetadataSearchTextReportingError(db); },
    };
}

LibrarySnapshot LibrarySnapshot::build(LibraryStore& store, const std::vector<RootRecord>& roots, bool includeDevices,
                                       const LibrarySortChoice& sort, std::int64_t metadataRevision) {
    // Kept in a local so that the connection lasts for the whole build, which receives only the
    // plain pointer.
    const auto connection = store.readDB();
    return build(connection.get(), LibrarySnapshotSources::of(store), roots, includeDevices, sort, metadataRevision);
}

LibrarySnapshot LibrarySnapshot::build(SQLiteDB* connection, const LibrarySnapshotSources& sources,
                                       const std::vector<RootRecord>& roots, bool includeDevices,
                                       const LibrarySortChoice& sort, std::int64_t metadataRevision) {
    auto records = sources.samples(connection);
    // Without devices the read is skipped and the list stays empty.
    auto usb = includeDevices ? sources.transientSamples(connection) : std::vector<SampleRecord>{};
    auto trims = sources.trims(connection);
    auto deviceValues = sources.deviceValues(connection);
    auto locations = sources.locations(connection);
    const auto metadata = sources.fileMetadataSearchText(connection);

    // Counted before the device rows are appended: with 3 library and 2 device samples it is 3,
    // rows 0 to 2 belong to the library, and 3 and 4 to the devices.
    const auto libraryCount = static_cast<std::int64_t>(records.size());
    // Copied rather than moved, because the device samples are also returned on their own.
    records.insert(records.end(), usb.begin(), usb.end());
    // Must come before the table, which takes the records away.
    LibraryColumns columns(records, libraryCount, metadata, metadataRevision);
    SampleTable table(std::move(records));
    auto unavailable = rootsNotOnDisk(roots);
    auto libraryRows = LibraryFilter::libraryRows(columns);
    std::vector<std::int64_t> locatedIDs;
    locatedIDs.reserve(locations.size());
    for (const auto& [id, point] : locations) locatedIDs.push_back(id);
    auto locatedRows = PlaceFilter::locatedRows(locatedIDs, table);

    // Counts and tree beside the sort; each task writes only its own result.
    LibraryCounts counts;
    std::vector<FolderNode> tree;
    // The tasks and the sort only read the table and columns, which must not change or move until
    // the group has been waited for.
    HandOff::Group<tbb::task_group> group;
    group.run([&] { counts = LibraryCounts::build(table, columns); });
    group.run([&] { tree = FolderNode::build(roots, columns, unavailable); });
    std::vector<std::int32_t> order;
    try {
        // Sorts every row by a single key. The last argument is the reverse of ascending: an
        // ascending sort passes false.
        order = LibraryOrder::make(0, static_cast<std::int32_t>(table.count()),
                                   {LibraryOrder::key(table, columns, sort)}, {!sort.ascending});
    } catch (...) {
        // The tasks refer to locals of this function, so the exception may leave only after they
        // have ended.
        group.wait();
        throw;
    }
    // From here counts and tree are complete, and the table and columns they read may be moved.
    group.wait();

    return LibrarySnapshot{std::move(usb),
                           std::move(trims),
                           std::move(deviceValues),
                           std::move(locations),
                           std::move(table),
                           std::move(columns),
                           std::move(libraryRows),
                           std::move(locatedRows),
                           std::move(unavailable),
                           std::move(tree),
                           std::move(counts),
                           std::move(order)};
}

std::unordered_set<std::int64_t> LibrarySnapshot::rootsNotOnDisk(const std::vector<RootRecord>& roots) {
    std::unordered_set<std::int64_t> out;
    for (const auto& root : roots) {
        // A folder that cannot be examined counts as gone.
        struct stat info {};
        // stat follows symbolic links, so a link to an existing directory counts as present, while
        // a plain file at the path counts as gone.
        if (::stat(root.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) out.insert(root.id);
    }
    return out;
}

std::optional<std::int64_t> LibrarySnapshotRequests::request() {
    // Steps even when no build starts now. If build 4 is running, newest_ becomes 5, and accept
    // then answers superseded for 4.
    ++newest_;
    auto started = run_.request(newest_);
    if (started) issued_ = *started;
    return started;
}

std::optional<std::int64_t> LibrarySnapshotRequests::finish() {
    // A generation handed out here is the next build to run and becomes the issued one; with none,
    // issued_ stays as it was.
    auto next = run_.finish();
    if (next) issued_ = *next;
    return next;
}

LibrarySnapshotRequests::Acceptance LibrarySnapshotRequests::accept(std::int64_t generation, std::int64_t builtFor,
                                                                    std::int64_t current) const {
    // The build must be both the last one started and the last one requested.
    if (generation != issued_ || generation != newest_) return Acceptance::superseded;
    // A build that is still wanted but was made for an older state is not applied: built for 12
    // with 13 current gives restart. This only answers; acting on it is left to the caller.
    return builtFor == current ? Acceptance::apply : Acceptance::restart;
}

}  // namespace velk
