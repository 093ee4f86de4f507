#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Places/PlacesHost.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

// Where recordings were made: the places read from the library, a
// recording's own place, the chosen pin on the places map, and the species
// checks that follow a place. Main queue only.
class PlacesCoordinator {
public:
    explicit PlacesCoordinator(PlacesHost& host) : host_(host) {}
    PlacesCoordinator(const PlacesCoordinator&) = delete;
    PlacesCoordinator& operator=(const PlacesCoordinator&) = delete;

    using Locations = std::unordered_map<std::int64_t, GeoPoint>;
    VELK_OBSERVED_LIST()
    // The recording places by sample id.
    VELK_OBSERVED_FIELD(Locations, locations, setLocations)

    // The recording places from the library.
    void reloadLocations();
    // A recording's own place (the library's default place is not used).
    std::optional<GeoPoint> recordingLocation(std::int64_t id);
    // Chooses the pin of `ids` on the places map; the same pin again clears it.
    void selectPlace(const std::vector<std::int64_t>& ids);
    std::optional<PlaceCluster> placeSelection() const;
    // Re-checks the species of recordings whose place changed, then listens
    // to what still needs it; the default place re-checks every recording.
    void placeChangedForSpecies(const std::vector<std::int64_t>& ids);
    void setDefaultSpeciesLocation(const std::optional<GeoPoint>& point);

private:
    PlacesHost& host_;
};

VELK_AREA(PlacesCoordinator);

}  // namespace velk
