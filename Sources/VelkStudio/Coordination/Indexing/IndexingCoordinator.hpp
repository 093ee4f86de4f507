#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class IndexingDriver;
class IndexingHost;
class IndexingModelHost;
class IndexingWork;
class LibraryAnalyzer;
class LibraryStore;

// The background library passes as the rest of the application reaches
// them: one pass at a time on the indexing schedule, bound to the open
// library, and what follows each new analysis snapshot (the map, the sound
// search and the group legend). The passes themselves are IndexingDriver's.
class IndexingCoordinator {
public:
    // The passes' work on an open library; none: the store's own. A factory
    // that gives none keeps the passes from running (tests of other concerns).
    using MakeWork = std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)>;

    IndexingCoordinator(IndexingModelHost& host, IndexingHost& passes, MakeWork makeWork);
    // Stops the passes and waits for them (stopAndWait).
    ~IndexingCoordinator();
    IndexingCoordinator(const IndexingCoordinator&) = delete;
    IndexingCoordinator& operator=(const IndexingCoordinator&) = delete;

    // Asks for an indexing pass; a request made while one runs merges into
    // the one that waits. Nothing while no library is open.
    void startIndexing(const IndexingSchedule::Scan& scan);
    // Every folder scanned again; the status line says when it is done.
    void rescanLibrary();
    // Stops the running pass at its next check and drops the waiting request.
    void cancelIndexing();
    // "Rebuild Map": the whole map again, unless other work runs.
    void relayout();
    // The map settings' group-count stepper: regroups into `k` groups (kept
    // within 2...24), one regrouping at a time, the newest count waiting.
    void requestClusterCount(std::int64_t k);
    // No pass runs or waits, and no regrouping.
    bool isIdle();

    // Everything that follows a new analysis snapshot.
    void afterSnapshotChange(bool layoutChanged);
    // The group legend of the whole library, computed in the background.
    void buildClusterInfo();

    // The driver, bound to the library that is open now (made on first use).
    IndexingDriver& driver();
    // Stops the running pass and waits until no pass works on the pool, so
    // the library can close under it. Nothing before the driver is made.
    void stopAndWait();

private:
    IndexingModelHost& host_;
    IndexingHost& passes_;
    MakeWork makeWork_;
    std::shared_ptr<IndexingDriver> driver_;
    // The library the driver's work is bound to.
    const LibraryStore* indexedStore_ = nullptr;
};

VELK_AREA(IndexingCoordinator);

}  // namespace velk
