// What the model prepares for the sound map: dot colours and legend, the
// unavailable dots, the property-axes layout, map selections and the
// spoken summary.

#include <algorithm>
#include <unordered_set>

#include "VelkCore/Features/Library/Map/MapMask.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/SpokenDescriptions.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

// Colours are computed in the background and accepted only while their token is the newest.
// Cluster mode, or a missing snapshot, needs no computed colours and clears them at once.
void AppModel::refreshMapColoring() {
    // Raised before the early return as well, so a task still running from an earlier mode cannot
    // put its colours back. Tokens are only compared for equality, so wrapping round does no harm.
    services_->mapColoringToken = wrappingIncrement(services_->mapColoringToken);
    const std::int64_t token = services_->mapColoringToken;
    const auto analysis = snapshot();
    const MapColorMode mode = map_->colorMode();
    if (mode == MapColorMode::cluster || !analysis) {
        if (services_->mapColoringTask) services_->mapColoringTask->cancel();
        setMapColoring(std::nullopt);
        modifyMapRevision([](MapRevision& revision) { ++revision.colors; });
        return;
    }
    if (services_->mapColoringTask) services_->mapColoringTask->cancel();
    // The table and the mask are fetched here, before the task starts, so the work itself never
    // reaches into the model.
    services_->mapColoringTask = BackgroundTask::runPublishing<AppModel, std::optional<MapColoringData>>(
        queue_, weak_from_this(),
        [mode, analysis, table = libraryData_->sampleByID(), mask = libraryData_->mapMask(*analysis)](const TaskHandle&) {
            return MapColoringData::make(mode, analysis->index.ids(), table, mask);
        },
        [token](AppModel& model) { return model.services_->mapColoringToken == token; },
        [mode](AppModel& model, std::optional<MapColoringData> data) {
            // No data clears the colouring instead of leaving the previous mode's colours in
            // place.
            if (data)
                model.setMapColoring(MapColoring(std::move(*data), mode));
            else
                model.setMapColoring(std::nullopt);
            model.modifyMapRevision([](MapRevision& revision) { ++revision.colors; });
        });
    holdStoreTask(*services_->mapColoringTask);
}

// Rebuilds only the legend and the filtered flag for the current mask. The colour index of each
// dot is kept, which spares a full refreshMapColoring(). Without a colouring, as in cluster mode,
// there is nothing to do.
void AppModel::refreshMapLegend() {
    const auto analysis = snapshot();
    if (!analysis || !mapColoring()) return;
    const std::optional<BitSet> mask = libraryData_->mapMask(*analysis);
    MapColoring coloring = *mapColoring();
    coloring.legend = MapColoringData::legendFor(map_->colorMode(), coloring.indices, mask);
    coloring.filtered = MapLegend::hidesAny(mask, static_cast<std::int64_t>(analysis->index.ids().size()));
    setMapColoring(std::move(coloring));
}

void AppModel::refreshMapUnavailable() {
    const auto analysis = snapshot();
    if (analysis) {
        const std::unordered_set<std::int64_t> roots(libraryData_->unavailableRootIDs().begin(), libraryData_->unavailableRootIDs().end());
        map_->setUnavailable(MapMask::unavailable(analysis->index, libraryData_->sampleByID(), roots));
    } else {
        map_->setUnavailable(std::nullopt);
    }
    // The dots revision moves in both cases, since losing the snapshot also changes which dots
    // count as unavailable.
    modifyMapRevision([](MapRevision& revision) { ++revision.dots; });
}

// Reads the two chosen properties for every row, then has the positions computed in the
// background. As with the colours, a token decides whether a finished layout is still wanted.
void AppModel::refreshMapLayout() {
    services_->mapLayoutToken = wrappingIncrement(services_->mapLayoutToken);
    const std::int64_t token = services_->mapLayoutToken;
    const auto analysis = snapshot();
    const auto axes = map_->axes();
    // Shared by the immediate path and the background one. It captures nothing and takes the model
    // as an argument, so the copy held by the task does not keep the model alive.
    const auto landed = [](AppModel& model) {
        model.modifyMapRevision([](MapRevision& revision) {
            ++revision.layout;
            ++revision.dots;
        });
        if (model.snapshot()) {
            model.clusterInfoForCurrentFilter();
            model.refreshMapLegend();
        }
    };
    if (services_->mapLayoutTask) services_->mapLayoutTask->cancel();
    // Without axes or a snapshot the layout is dropped right away. The token has already moved on,
    // so a late result cannot restore it.
    if (!axes || !analysis) {
        map_->setLayout(std::nullopt);
        landed(*this);
        return;
    }
    const auto& ids = analysis->index.ids();
    // Both vectors run parallel to ids, one slot per row. A sample missing from the table leaves
    // its slots empty rather than shifting later rows: for ids 4, 9, 12 with 9 missing, row 2
    // still belongs to 12.
    std::vector<std::optional<double>> x(ids.size());
    std::vector<std::optional<double>> y(ids.size());
    const SampleTable& table = libraryData_->sampleByID();
    for (std::size_t row = 0; row < ids.size(); ++row) {
        if (const SampleRecord* record = table[ids[row]]) {
            x[row] = value(axes->x, *record);
            y[row] = value(axes->y, *record);
        }
    }
    // The task owns its coordinates and a copy of the ids, so a newer snapshot cannot change them
    // during the work.
    services_->mapLayoutTask = BackgroundTask::runPublishing<AppModel, MapAxes::Layout>(
        queue_, weak_from_this(),
        [x = std::move(x), y = std::move(y), ids](const TaskHandle&) { return MapAxes::layout(x, y, ids, 10); },
        [token](AppModel& model) { return model.services_->mapLayoutToken == token; },
        [landed](AppModel& model, MapAxes::Layout layout) {
            // The layout is stored before the revisions move, so whoever reacts to them finds the
            // new positions.
            model.map_->setLayout(std::move(layout));
            landed(model);
        });
    holdStoreTask(*services_->mapLayoutTask);
}

// Turns row numbers into sample ids. With ids 40, 41, 42, the rows 2, 5 and -1 select only 42, and
// if no row fits the map selection becomes empty.
void AppModel::selectOnMap(const std::vector<std::int64_t>& rows) {
    const auto analysis = snapshot();
    if (!analysis) return;
    const auto& ids = analysis->index.ids();
    std::vector<std::int64_t> picked;
    picked.reserve(rows.size());
    // A map drawn from an older snapshot may report rows this one lacks.
    for (const std::int64_t row : rows)
        if (row >= 0 && row < static_cast<std::int64_t>(ids.size())) picked.push_back(ids[static_cast<std::size_t>(row)]);
    selectionState_->setMapSelection(std::move(picked));
}

// A linear search through the snapshot's ids. The row holds only for the current snapshot, so look
// it up again rather than storing it.
std::optional<std::int64_t> AppModel::mapRowOf(std::int64_t id) const {
    const auto analysis = snapshot();
    if (!analysis) return std::nullopt;
    const auto& ids = analysis->index.ids();
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return std::nullopt;
    return found - ids.begin();
}

std::string AppModel::mapAccessibilitySummary() {
    const auto analysis = snapshot();
    if (!analysis) return "The map appears once the library has been listened to.";
    const auto total = static_cast<std::int64_t>(analysis->index.ids().size());
    const std::optional<BitSet> mask = libraryData_->mapMask(*analysis);
    // No mask means no dot is filtered out, so the whole library counts as shown.
    const std::int64_t shown = mask ? mask->population() : total;
    const auto& groups = clusterInfo();
    std::optional<std::string> name;
    std::optional<std::string> group;
    if (const auto id = selectionState_->selectedID()) {
        if (const SampleRecord* record = libraryData_->sampleByID()[*id]) name = record->name;
        const auto row = mapRowOf(*id);
        // A row beyond the end of the cluster list leaves the group out of the sentence, while the
        // sample's name can still be spoken.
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

bool AppModel::isSelectionOnMap() {
    const auto analysis = snapshot();
    const auto id = selectionState_->selectedID();
    if (!analysis || !id) return false;
    const auto row = mapRowOf(*id);
    if (!row) return false;
    const std::optional<BitSet> mask = libraryData_->mapMask(*analysis);
    // A row the mask does not cover counts as hidden: with a count of 100, row 100 gives false.
    // The count is compared first so the bit is never read out of range.
    return !mask || (*row < mask->count && (*mask)[*row]);
}

}  // namespace velk
