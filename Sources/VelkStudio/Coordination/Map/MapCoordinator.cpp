// What the model prepares for the sound map: dot colours and legend, the
// unavailable dots, the property-axes layout, map selections and the
// spoken summary.

#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"

#include <algorithm>
#include <unordered_set>

#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/Features/Library/Map/MapMask.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/Features/App/Support/SpokenDescriptions.hpp"

namespace velk {

// Only the stored preference is read here, and no refresh is started. With no stored string, or
// one that mapColorModeFrom does not recognise, the map state keeps the mode it already had.
MapCoordinator::MapCoordinator(MapHost& host) : host_(host) {
    clusterCount_.set(12);
    // The colour mode the user last chose, without telling anyone: the
    // colours follow once a map is installed.
    if (const auto stored = host_.preferences().string(colorModeKey))
        if (const auto mode = mapColorModeFrom(*stored)) host_.mapState().setColorModeValue(*mode);
}

void MapCoordinator::colorModeChanged() {
    host_.preferences().set(colorModeKey, std::string(toString(host_.mapState().colorMode())));
    refreshMapColoring();
}

// Uses the aliasing constructor of shared_ptr: the result shares the reference count of the host's
// lifetime object while pointing at this coordinator. No second owner arises that would try to
// delete it.
std::shared_ptr<MapCoordinator> MapCoordinator::self() {
    return std::shared_ptr<MapCoordinator>(host_.lifetime().lock(), this);
}

// Bumps the token before anything else, so a job still running for an earlier request no longer
// matches, even when this call takes the short branch and starts no job. Either way the colours
// counter moves only after the new colouring is set, so whoever reacts to the revision reads the
// new value.
void MapCoordinator::refreshMapColoring() {
    host_.services().mapColoringToken = wrappingIncrement(host_.services().mapColoringToken);
    const std::int64_t token = host_.services().mapColoringToken;
    const auto analysis = host_.snapshot();
    const MapColorMode mode = host_.mapState().colorMode();
    // Cluster mode carries no separate colouring, so it ends in nullopt at once, just as a missing
    // analysis does.
    if (mode == MapColorMode::cluster || !analysis) {
        if (host_.services().mapColoringTask) host_.services().mapColoringTask->cancel();
        setMapColoring(std::nullopt);
        modifyMapRevision([](MapRevision& revision) { ++revision.colors; });
        return;
    }
    if (host_.services().mapColoringTask) host_.services().mapColoringTask->cancel();
    // The worker lambda gets its inputs by value: the shared analysis stays alive, and the sample
    // table and mask are taken now, on the calling queue. The next lambda compares the token
    // captured here with the current one, which holds only for the newest request. If three
    // refreshes take tokens 5, 6 and 7, only the job holding 7 still matches.
    host_.services().mapColoringTask = BackgroundTask::runPublishing<MapCoordinator, std::optional<MapColoringData>>(
        host_.queue(), self(),
        [mode, analysis, table = host_.samples(), mask = host_.mapMask(*analysis)](const TaskHandle&) {
            return MapColoringData::make(mode, analysis->index.ids(), table, mask);
        },
        [token](MapCoordinator& map) { return map.host_.services().mapColoringToken == token; },
        [mode](MapCoordinator& map, std::optional<MapColoringData> data) {
            if (data)
                map.setMapColoring(MapColoring(std::move(*data), mode));
            else
                map.setMapColoring(std::nullopt);
            map.modifyMapRevision([](MapRevision& revision) { ++revision.colors; });
        });
    host_.holdStoreTask(*host_.services().mapColoringTask);
}

// Rebuilds the legend and the filtered flag from the colour indices already computed, for when
// only the set of shown dots changed. It works on a copy and sets it back whole. The colours
// counter stays as it is, because the dots' own colours did not change.
void MapCoordinator::refreshMapLegend() {
    const auto analysis = host_.snapshot();
    if (!analysis || !mapColoring()) return;
    const std::optional<BitSet> mask = host_.mapMask(*analysis);
    MapColoring coloring = *mapColoring();
    coloring.legend = MapColoringData::legendFor(host_.mapState().colorMode(), coloring.indices, mask);
    coloring.filtered = MapLegend::hidesAny(mask, static_cast<std::int64_t>(analysis->index.ids().size()));
    setMapColoring(std::move(coloring));
}

// Without an analysis the mask is cleared rather than left over from an earlier map. The dots
// counter moves in both cases.
void MapCoordinator::refreshMapUnavailable() {
    const auto analysis = host_.snapshot();
    if (analysis) {
        const std::unordered_set<std::int64_t> roots(host_.unavailableRootIDs().begin(), host_.unavailableRootIDs().end());
        host_.mapState().setUnavailable(MapMask::unavailable(analysis->index, host_.samples(), roots));
    } else {
        host_.mapState().setUnavailable(std::nullopt);
    }
    modifyMapRevision([](MapRevision& revision) { ++revision.dots; });
}

// Same token scheme as the colouring, with its own counter and task. Both the immediate and the
// background path finish through `landed`, which must run after the layout is set, since it
// announces the change.
void MapCoordinator::refreshMapLayout() {
    host_.services().mapLayoutToken = wrappingIncrement(host_.services().mapLayoutToken);
    const std::int64_t token = host_.services().mapLayoutToken;
    const auto analysis = host_.snapshot();
    const auto axes = host_.mapState().axes();
    const auto landed = [](MapCoordinator& map) {
        map.modifyMapRevision([](MapRevision& revision) {
            ++revision.layout;
            ++revision.dots;
        });
        // The snapshot is asked for again because it may have gone while the job ran. Group
        // information is brought up to date before the legend.
        if (map.host_.snapshot()) {
            map.host_.clusterInfoForCurrentFilter();
            map.refreshMapLegend();
        }
    };
    if (host_.services().mapLayoutTask) host_.services().mapLayoutTask->cancel();
    if (!axes || !analysis) {
        host_.mapState().setLayout(std::nullopt);
        landed(*this);
        return;
    }
    const auto& ids = analysis->index.ids();
    // One slot per map row, in the order of the ids. A row whose sample is not in the table keeps
    // nullopt on both axes, so row numbers stay aligned with the snapshot.
    std::vector<std::optional<double>> x(ids.size());
    std::vector<std::optional<double>> y(ids.size());
    const SampleTable& table = host_.samples();
    for (std::size_t row = 0; row < ids.size(); ++row) {
        if (const SampleRecord* record = table[ids[row]]) {
            x[row] = value(axes->x, *record);
            y[row] = value(axes->y, *record);
        }
    }
    // The values were read above on the calling queue, so the job never touches the sample table.
    // `ids` is a reference here, but capturing it by value copies the vector.
    host_.services().mapLayoutTask = BackgroundTask::runPublishing<MapCoordinator, MapAxes::Layout>(
        host_.queue(), self(),
        [x = std::move(x), y = std::move(y), ids](const TaskHandle&) { return MapAxes::layout(x, y, ids, 10); },
        [token](MapCoordinator& map) { return map.host_.services().mapLayoutToken == token; },
        [landed](MapCoordinator& map, MapAxes::Layout layout) {
            map.host_.mapState().setLayout(std::move(layout));
            landed(map);
        });
    host_.holdStoreTask(*host_.services().mapLayoutTask);
}

// Turns rows into sample ids in the order given. With ids {40, 7, 19}, rows {2, 5, 0} select {19,
// 40}. If no row is valid, the map selection becomes empty.
void MapCoordinator::selectOnMap(const std::vector<std::int64_t>& rows) {
    const auto analysis = host_.snapshot();
    if (!analysis) return;
    const auto& ids = analysis->index.ids();
    std::vector<std::int64_t> picked;
    picked.reserve(rows.size());
    // A map drawn from an older snapshot may report rows this one lacks.
    for (const std::int64_t row : rows)
        if (row >= 0 && row < static_cast<std::int64_t>(ids.size())) picked.push_back(ids[static_cast<std::size_t>(row)]);
    host_.selectionState().setMapSelection(std::move(picked));
}

// A linear search, so its cost grows with the library. With ids {40, 7, 19}, id 19 gives row 2,
// and an id the analysis lacks gives nullopt.
std::optional<std::int64_t> MapCoordinator::mapRowOf(std::int64_t id) const {
    const auto analysis = host_.snapshot();
    if (!analysis) return std::nullopt;
    const auto& ids = analysis->index.ids();
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return std::nullopt;
    return found - ids.begin();
}

std::string MapCoordinator::mapAccessibilitySummary() {
    const auto analysis = host_.snapshot();
    if (!analysis) return "The map appears once the library has been listened to.";
    const auto total = static_cast<std::int64_t>(analysis->index.ids().size());
    const std::optional<BitSet> mask = host_.mapMask(*analysis);
    // No mask means that every dot is shown, so the count falls back to the total.
    const std::int64_t shown = mask ? mask->population() : total;
    const auto& groups = clusterInfo();
    std::optional<std::string> name;
    std::optional<std::string> group;
    // The name comes from the sample table and the group from the analysis, independently. A
    // focused sample that the analysis lacks is still named, but without a group.
    if (const auto id = host_.selectionState().selectedID()) {
        if (const SampleRecord* record = host_.samples()[*id]) name = record->name;
        const auto row = mapRowOf(*id);
        if (row && *row < static_cast<std::int64_t>(analysis->clusters.size())) {
            const std::int32_t cluster = analysis->clusters[static_cast<std::size_t>(*row)];
            for (const ClusterInfo& info : groups)
                if (info.id == cluster) {
                    group = info.label;
                    break;
                }
        }
    }
    return SpokenDescriptions::soundMap(shown, total, static_cast<std::int64_t>(groups.size()), name, group);
}

bool MapCoordinator::isSelectionOnMap() {
    const auto analysis = host_.snapshot();
    const auto id = host_.selectionState().selectedID();
    if (!analysis || !id) return false;
    const auto row = mapRowOf(*id);
    if (!row) return false;
    const std::optional<BitSet> mask = host_.mapMask(*analysis);
    // The bounds test must come before the lookup: a row past the end of the mask counts as hidden
    // instead of being read.
    return !mask || (*row < mask->count && (*mask)[*row]);
}

}  // namespace velk
