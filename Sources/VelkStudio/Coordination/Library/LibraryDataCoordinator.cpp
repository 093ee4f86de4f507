#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

#include <algorithm>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataHost.hpp"

namespace velk {

void LibraryDataCoordinator::setRoots(std::vector<RootRecord> roots) {
    const auto& old = roots_.untracked();
    // A change of volume identity alone keeps the watched paths.
    const bool samePaths = std::equal(old.begin(), old.end(), roots.begin(), roots.end(),
                                      [](const RootRecord& a, const RootRecord& b) { return a.path == b.path; });
    roots_.set(std::move(roots));
    if (!samePaths) host_.restartWatcher();
}

void LibraryDataCoordinator::setVisibleRows(std::vector<std::int32_t> rows) {
    if (visibleRows_.set(std::move(rows))) cache_.visibleRowSet.reset();
}

void LibraryDataCoordinator::bumpListViewRevision() {
    listViewRevision_.modify([](std::int64_t& revision) { ++revision; });
}

void LibraryDataCoordinator::bumpJoinedLinksRevision() {
    joinedLinksRevision_.modify([](std::int64_t& revision) { ++revision; });
}

const LibraryView& LibraryDataCoordinator::listView() const {
    return host_.library().viewMode() == ViewMode::places ? placesView_.get() : libraryView_.get();
}

std::int64_t LibraryDataCoordinator::listTotal() const {
    return listView().total;
}

LibraryRecords LibraryDataCoordinator::libraryRecords() const {
    const auto& table = sampleByID_.get();
    return LibraryRecords(table, std::min(table.count(), cache_.filterColumns.libraryCount()));
}

std::optional<SampleRecord> LibraryDataCoordinator::visibleSample(std::int64_t position) const {
    const auto& rows = visibleRows_.get();
    if (position < 0 || position >= static_cast<std::int64_t>(rows.size())) return std::nullopt;
    const auto* record = sampleByID_.get().recordAt(rows[static_cast<std::size_t>(position)]);
    return record ? std::optional<SampleRecord>(*record) : std::nullopt;
}

IDRowMap LibraryDataCoordinator::visiblePositions() const {
    const auto& columns = cache_.filterColumns;
    std::vector<std::int64_t> ids;
    ids.reserve(visibleRows_.get().size());
    // Rows beyond the columns (a list built before the columns shrank) have
    // no id to give.
    for (const auto row : visibleRows_.get())
        if (row >= 0 && row < columns.count()) ids.push_back(columns.ids()[static_cast<std::size_t>(row)]);
    return IDRowMap(ids);
}

const BitSet& LibraryDataCoordinator::visibleRowSet() {
    const auto& rows = visibleRows_.get();
    if (!cache_.visibleRowSet) cache_.visibleRowSet = BitSet::withRows(cache_.filterColumns.count(), rows);
    return *cache_.visibleRowSet;
}

std::vector<std::int64_t> LibraryDataCoordinator::idsOfRows(const std::vector<std::int32_t>& rows) const {
    const auto& ids = cache_.filterColumns.ids();
    std::vector<std::int64_t> result;
    result.reserve(rows.size());
    for (const std::int32_t row : rows) {
        // A list published before the columns changed may reach past them.
        if (row >= 0 && static_cast<std::size_t>(row) < ids.size())
            result.push_back(ids[static_cast<std::size_t>(row)]);
    }
    return result;
}

const SampleRecord& LibraryDataCoordinator::recordAt(std::int32_t row) const {
    return *sampleByID_.untracked().recordAt(row);
}

std::string LibraryDataCoordinator::statusLine() const {
    const std::int64_t total = cache_.filterColumns.libraryCount();
    return SampleCount::summary(static_cast<std::int64_t>(visibleRows_.untracked().size()), total);
}

void LibraryDataCoordinator::listedRecordChanged(std::int64_t sampleID) {
    cache_.recordChanges.insert(sampleID);
    recordChangeRevision_.modify([](std::int64_t& revision) { ++revision; });
}

}  // namespace velk
