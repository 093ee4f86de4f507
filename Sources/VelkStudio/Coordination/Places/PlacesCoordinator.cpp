/*
 * Keeps the recording places in step with the library store and passes what follows from them to
 * the host. A reload reads the places, derives the located rows, and then has the field sections
 * and the places list refresh. Choosing a pin works on the ids held by the library inputs, not on
 * state kept here.
 */
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"

#include <utility>

#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/Features/Library/List/Filtering/PlaceFilter.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Map/ClusterLegend.hpp"

namespace velk {

void PlacesCoordinator::reloadLocations() {
    Locations places;
    // Without a store the places stay empty, so a reload clears those shown before.
    if (LibraryStore* store = host_.store()) places = store->snapshotReads().locations();
    if (places != locations()) setLocations(places);
    std::vector<std::int64_t> ids;
    ids.reserve(places.size());
    for (const auto& [id, point] : places) ids.push_back(id);
    // Set even when the places are unchanged, since the rows also depend on the sample table. It
    // must precede the refilter, which filters with these rows.
    host_.setLocatedRows(PlaceFilter::locatedRows(ids, host_.samples()));
    host_.fieldState().placesChanged();
    host_.refilterPlaces();
}

std::optional<GeoPoint> PlacesCoordinator::recordingLocation(std::int64_t id) {
    if (const auto found = locations().find(id); found != locations().end()) return found->second;
    // A place missing from the loaded ones is looked up in the store itself.
    LibraryStore* store = host_.store();
    if (!store) return std::nullopt;
    return store->places().location(id);
}

void PlacesCoordinator::selectPlace(const std::vector<std::int64_t>& ids) {
    host_.setSelectedPlaceIDs(PlaceChoice::afterClick(host_.library().inputs().selectedPlaceIDs, ids));
}

std::optional<PlaceCluster> PlacesCoordinator::placeSelection() const {
    return PlaceChoice::selection(host_.library().inputs().selectedPlaceIDs, host_.placesView().placePins);
}

void PlacesCoordinator::placeChangedForSpecies(const std::vector<std::int64_t>& ids) { host_.refilterSpecies(ids); }

void PlacesCoordinator::setDefaultSpeciesLocation(const std::optional<GeoPoint>& point) {
    host_.setDefaultSpeciesLocation(point);
}

}  // namespace velk
