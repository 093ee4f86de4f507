// The inspector's place writes: straight into the store, then everything
// that depends on places follows.

#include <string>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

void AppModel::writePlace(const std::optional<GeoPoint>& place, const std::vector<std::int64_t>& sampleIDs) {
    if (!services_->store) return;
    try {
        services_->store->places().setLocation(place, sampleIDs);
    } catch (const std::exception& error) {
        show(error, "Could not save the place.");
        return;
    }
    reloadLocations();
    placeChangedForSpecies(sampleIDs);
}

}  // namespace velk
