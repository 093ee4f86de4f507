// The inspector's place writes: straight into the store, then everything
// that depends on places follows.

#include <string>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorHost.hpp"

namespace velk {

void InspectorCoordinator::writePlace(const std::optional<GeoPoint>& place, const std::vector<std::int64_t>& sampleIDs) {
    LibraryStore* store = host_.store();
    if (!store) return;
    try {
        store->places().setLocation(place, sampleIDs);
    } catch (const Error& error) {
        host_.show(error, "Could not save the place.");
        return;
    }
    host_.reloadLocations();
    host_.placeChangedForSpecies(sampleIDs);
}

}  // namespace velk
