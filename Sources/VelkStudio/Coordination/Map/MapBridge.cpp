/*
 * Connects the map view, which speaks in rows, with the coordinators, most of which speak in
 * sample ids. Input comes in through closures set on the view at construction; each looks its row
 * up in the current analysis snapshot and does nothing for a row without a sample. Output goes the
 * other way through update(), which compares the map's revision with the one last drawn and pushes
 * only the parts that differ, then the highlights. Row numbers have meaning only within a
 * snapshot, so they are looked up anew at each event and not kept.
 */
#include "VelkStudio/Coordination/Map/MapBridge.hpp"

#include <unordered_set>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/Composition/Map/MapPanelValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {

// The closures capture this bridge, so it must stay at its address for as long as the view may
// call them.
MapBridge::MapBridge(const AppEnvironment& environment, MapViewCore& view) : environment_(environment), view_(view) {
    installClosures();
}

std::optional<std::int64_t> MapBridge::sampleOfRow(MapViewCore::Row row) const {
    const auto snapshot = environment_.area<LibraryOpeningCoordinator>().snapshot();
    return MapPanelValues::sampleOfRow(snapshot.get(), row);
}

void MapBridge::installClosures() {
    MapViewCore::Closures& closures = view_.closures;
    closures.onHover = [this](std::optional<MapViewCore::Row> row) {
        // An empty row is passed on, since it tells playback that the pointer is over no dot. A
        // row that has no sample is dropped, which leaves the last preview state as it was.
        if (row && !sampleOfRow(*row)) return;
        environment_.area<PlaybackCoordinator>().previewRow(row);
    };
    closures.onClick = [this](MapViewCore::Row row) {
        if (const auto id = sampleOfRow(row)) environment_.area<FocusCoordinator>().select(*id, true, false, false);
    };
    closures.urlForRow = [this](MapViewCore::Row row) -> std::optional<std::filesystem::path> {
        const auto id = sampleOfRow(row);
        if (!id) return std::nullopt;
        const SampleRecord* record = environment_.area<LibraryDataCoordinator>().sampleByID()[*id];
        // The snapshot may name a sample that the library table does not hold; such a dot has no
        // file to offer.
        if (!record) return std::nullopt;
        return record->url();
    };
    closures.onGrab = [this](MapViewCore::Row row) {
        if (const auto id = sampleOfRow(row)) environment_.area<PlaybackCoordinator>().registerGrab(*id);
    };
    closures.onLasso = [this](std::vector<MapViewCore::Row> rows) {
        // Taken once, so all rows of one lasso are checked against the same snapshot. What is kept
        // are the rows themselves, not ids: of rows 3, 8 and 12, with no sample at 8, the map
        // coordinator gets 3 and 12.
        const auto snapshot = environment_.area<LibraryOpeningCoordinator>().snapshot();
        std::vector<std::int64_t> kept;
        for (MapViewCore::Row row : rows)
            if (MapPanelValues::sampleOfRow(snapshot.get(), row)) kept.push_back(row);
        environment_.area<MapCoordinator>().selectOnMap(kept);
    };
}

void MapBridge::accessibilityStep(int step) { environment_.area<SearchCoordinator>().sweep(step); }
void MapBridge::accessibilityPlay() { environment_.area<PlaybackCoordinator>().togglePlayback(); }

std::optional<std::vector<SampleMenuEntry>> MapBridge::dotMenu(MapViewCore::Row row) {
    const auto id = sampleOfRow(row);
    auto& data = environment_.area<LibraryDataCoordinator>();
    // Stays false when the row has no sample or the sample has no record.
    bool notFound = false;
    if (id)
        if (const SampleRecord* record = data.sampleByID()[*id]) {
            const auto& roots = data.unavailableRootIDs();
            notFound = SampleAvailability::isNotFound(*record, std::unordered_set<std::int64_t>(roots.begin(), roots.end()));
        }
    const std::vector<std::int64_t> mapSelection = environment_.selectionState.mapSelectionIDs();
    auto& menus = environment_.area<SampleMenuCoordinator>();
    // Two of the cases below dereference the id, so the choice has to be none whenever the row has
    // no sample.
    switch (MapPanelValues::dotMenuChoice(id, notFound, mapSelection)) {
        case MapPanelValues::DotMenu::none: return std::nullopt;
        case MapPanelValues::DotMenu::removeOnly: {
            auto entry = menus.removeFromLibraryEntry({*id});
            if (!entry) return std::nullopt;
            return std::vector<SampleMenuEntry>{std::move(*entry)};
        }
        case MapPanelValues::DotMenu::wholeSelection: return menus.entries(mapSelection);
        case MapPanelValues::DotMenu::single:
            // The dot becomes the selection before its menu is built. The wholeSelection case
            // leaves the selection alone, as its entries act on all of it.
            environment_.area<FocusCoordinator>().select(*id, false, false, false);
            return menus.entries({*id});
    }
    return std::nullopt;
}

void MapBridge::pushColoring(const AnalysisSnapshot& snapshot) {
    const auto& coloring = environment_.area<MapCoordinator>().mapColoring();
    // An lvalue of the type resolved() returns, so the choice below binds a reference and copies
    // no palette.
    static const std::optional<std::vector<MapRGBA>> defaults;
    view_.setColoring(MapPanelValues::colourIndices(coloring, snapshot.clusters, scratch_),
                      coloring ? resolved(coloring->palette) : defaults);
}

// Resolved palettes are kept by the palette they came from, so an unchanged one is not worked out
// again. The reference points into the list and holds only until a later call adds or drops an
// entry.
const std::optional<std::vector<MapRGBA>>& MapBridge::resolved(const MapColoring::Palette& palette) {
    constexpr std::size_t kept = 8;  // more than the colour modes' palettes
    for (const Resolved& known : palettes_)
        if (known.given == palette) return known.colours;
    // Room is made before adding, so the list stays at eight or fewer. The first entry is the one
    // added earliest, as a hit does not move an entry: a ninth palette drops the first even if
    // that was just used.
    if (palettes_.size() == kept) palettes_.erase(palettes_.begin());
    MapColoring coloring;
    coloring.palette = palette;
    palettes_.push_back({palette, MapPanelValues::resolvedPalette(coloring)});
    return palettes_.back().colours;
}

void MapBridge::pushVisibility(const AnalysisSnapshot& snapshot) {
    view_.setVisibility(environment_.area<LibraryDataCoordinator>().mapMask(snapshot), environment_.map.unavailable());
}

void MapBridge::update() {
    const auto snapshot = environment_.area<LibraryOpeningCoordinator>().snapshot();
    // Leaves the drawn revision alone, so what changed in the meantime is still due once a
    // snapshot is there.
    if (!snapshot) return;
    const MapRevision revision = environment_.area<MapCoordinator>().mapRevision();
    const MapPanelValues::BridgeSteps steps = MapPanelValues::bridgeSteps(revision, drawn_);
    // Setting the data hands over the clusters too, so the clusters alone are pushed only when the
    // positions can stay.
    if (steps.data) {
        view_.setData(MapPanelValues::positions(*snapshot, environment_.map.layout()), snapshot->clusters, true);
    } else if (steps.clusters) {
        view_.setClusters(snapshot->clusters);
    }
    if (steps.coloring) pushColoring(*snapshot);
    if (steps.visibility) pushVisibility(*snapshot);
    drawn_ = revision;

    const SelectionState& selection = environment_.selectionState;
    // The selection, drum tracks and similar rows are read outside the steps above, so the
    // highlights are pushed at every update, even when no step was due.
    auto shown = MapPanelValues::highlights(snapshot->index, selection.selectedID(), selection.mapSelectionIDs(),
                                            environment_.drums.tracks(),
                                            environment_.area<SearchCoordinator>().similarRows());
    view_.setHighlightedRows(shown.selected, std::move(shown.similar), std::move(shown.marked), std::move(shown.drum));
}

}  // namespace velk
