// The map's group legend for the current filter.
// (The background passes themselves: Indexing/.)
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/PlaceFilter.hpp"
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/Features/Library/Map/MapColoringData.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Map/ClusterLegend.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

// Brings the map's visible count, its filtered flag and its legend in line with the current
// filter. publish calls it when the map is on screen and a snapshot exists; with no snapshot it
// returns and leaves the three as they were.
void AppModel::clusterInfoForCurrentFilter() {
    // The shared pointer keeps this snapshot alive to the end of the method, even if a newer one
    // replaces it meanwhile.
    const std::shared_ptr<const AnalysisSnapshot> analysis = area<LibraryOpeningCoordinator>(*this).snapshot();
    if (!analysis) return;
    const std::optional<BitSet> mask = area<LibraryDataCoordinator>(*this).mapMask(*analysis);
    const auto dots = static_cast<std::int64_t>(analysis->clusters.size());
    MapCoordinator& soundMap = area<MapCoordinator>(*this);
    // No mask means that no dot is masked out, so the full number is shown. With 500 dots, a mask
    // with 120 bits set gives 120, and no mask gives 500.
    soundMap.setMapVisibleCount(mask ? mask->population() : dots);
    // Must be set before the test below, which reads the flag back from the coordinator to choose
    // between the whole and the narrowed legend.
    soundMap.setMapFiltered(MapLegend::hidesAny(mask, dots));
    const std::vector<ClusterInfo>& whole = cache_->clusterWholeInfo;
    if (!soundMap.mapFiltered()) {
        // Compared first, so an equal legend is not set again.
        if (soundMap.clusterInfo() != whole) soundMap.setClusterInfo(whole);
        return;
    }
    std::shared_ptr<const ClusterRows> rows = area<LibraryOpeningCoordinator>(*this).clusterRows();
    // Without ready-made rows they are built for this call, in the order of the snapshot's ids.
    // They are not stored, so the lookup of the samples is repeated on the next call that finds
    // none.
    if (!rows) {
        const SampleTable& table = area<LibraryDataCoordinator>(*this).sampleByID();
        rows = std::make_shared<const ClusterRows>(analysis->index.ids(), [&](std::int64_t id) { return table[id]; });
    }
    std::vector<ClusterInfo> legend = ClusterLegend::forFilter(analysis->clusters, *rows, mask, whole);
    // The comparison has to come before the move, which leaves the local list without its
    // contents.
    if (soundMap.clusterInfo() != legend) soundMap.setClusterInfo(std::move(legend));
}

}  // namespace velk
