#pragma once

#include <memory>
#include <vector>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;
class AppServices;
class IndexingHost;
class IndexingState;
class SearchCoordinator;
struct AnalysisSnapshot;
struct ClusterInfo;
struct ClusterRows;
struct LibraryCache;

// What the indexing area needs of the rest of the application model, beside
// what the passes themselves take (IndexingHost).
class IndexingModelHost : public ModelHost {
public:
    virtual AppServices& services() = 0;
    virtual IndexingState& indexingState() = 0;
    virtual LibraryCache& cache() = 0;

    // The installed analysis snapshot and the group legend drawn from it.
    virtual std::shared_ptr<const AnalysisSnapshot> analysisSnapshot() const = 0;
    virtual void setClusterRows(std::shared_ptr<const ClusterRows> rows) = 0;
    virtual const std::vector<ClusterInfo>& clusterInfo() const = 0;
    virtual void setClusterInfo(std::vector<ClusterInfo> info) = 0;
    // The legend of what the filters leave, from the whole library's.
    virtual void clusterInfoForCurrentFilter() = 0;

    // The map after a new snapshot: its revisions, colours, unavailable dots
    // and, when it has axes, its layout.
    virtual void refreshMapForSnapshot(bool layoutChanged) = 0;
    virtual SearchCoordinator& search() = 0;
    virtual void clearHoverRow() = 0;
};

}  // namespace velk
