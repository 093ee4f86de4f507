#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryCounts.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"

namespace velk {

struct SelectionReading;

// Data derived from the library snapshot that the visible list is built
// from, with the revisions its memos are keyed by. A container on the main
// thread; whoever changes the underlying data raises the matching revision.
struct LibraryCache {
    LibraryColumns filterColumns;  // of no records until the first snapshot
    BitSet libraryRows;            // the library's own rows, not the drives'
    std::optional<BitSet> visibleRowSet;
    LibraryViewMemo libraryViewMemo;
    LibraryViewMemo placesViewMemo;
    LibraryCountsMemo libraryCountsMemo;
    // Raised when a snapshot is installed and when an edit changes what a
    // list shows; the view memos are keyed by it.
    std::int64_t dataVersion = 0;
    // Raised by every in-memory record edit, listed or not: a snapshot built
    // before it would bring the old value back, so such a build is redone.
    std::int64_t editVersion = 0;
    std::int64_t countsRevision = 0;
    std::optional<std::vector<std::int32_t>> libraryOrder;
    std::int64_t orderRevision = 0;
    std::int64_t orderToken = 0;
    Task orderTask;
    LibrarySnapshotRequests snapshotRequests;
    Task snapshotTask;
    std::set<std::int64_t> recordChanges;
    BitSet locatedRows;
    IDSet usbSampleIDs{0};
    std::int64_t usbRefreshCount = 0;
    std::map<std::string, std::vector<std::int64_t>> kitAnySoundPools;
    // The sound map's group legend for the whole library; the shown legend
    // narrows it to the dots the filter leaves.
    std::vector<ClusterInfo> clusterWholeInfo;
    // What the inspector of several samples reads from the selection's own
    // records, kept for the selection revision it was read at: its other
    // refreshes (edits, drives, places) then leave the records alone.
    std::shared_ptr<const SelectionReading> selectionReading;
    std::int64_t selectionReadingRevision = 0;
};

}  // namespace velk
