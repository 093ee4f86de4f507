// The inspector's place writes: straight into the store, then everything
// that depends on places follows; each write is one undo step that puts back
// every recording's own place as it was.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorHost.hpp"

namespace velk {

namespace {

using PlaceGroups = InspectorCoordinator::PlaceGroups;

// Recordings grouped by the place they had, in the order first met.
PlaceGroups ownPlaces(LibraryPlaces& places, const std::vector<std::int64_t>& sampleIDs) {
    PlaceGroups groups;
    for (const std::int64_t id : sampleIDs) {
        const std::optional<GeoPoint> place = places.location(id);
        auto found = groups.begin();
        while (found != groups.end() && found->first != place) ++found;
        if (found == groups.end()) groups.push_back({place, {id}});
        else found->second.push_back(id);
    }
    return groups;
}

}  // namespace

bool InspectorCoordinator::storePlaces(const PlaceGroups& groups) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    std::vector<std::int64_t> written;
    bool complete = true;
    try {
        for (const auto& [place, ids] : groups) {
            store->places().setLocation(place, ids);
            written.insert(written.end(), ids.begin(), ids.end());
        }
    } catch (const Error& error) {
        host_.show(error, "Could not save the place.");
        complete = false;
    }
    // Groups written before a failure stay written: what shows follows them.
    if (written.empty()) return false;
    host_.reloadLocations();
    host_.placeChangedForSpecies(written);
    return complete;
}

void InspectorCoordinator::writePlace(const std::optional<GeoPoint>& place, const std::vector<std::int64_t>& sampleIDs) {
    LibraryStore* store = host_.store();
    if (!store) return;
    PlaceGroups before = ownPlaces(store->places(), sampleIDs);
    PlaceGroups after = {{place, sampleIDs}};
    if (!storePlaces(after)) return;
    if (before.size() == 1 && before.front().first == place) return;  // nothing to take back
    const std::weak_ptr<void> owner = host_.lifetime();
    host_.record(UndoStep{place ? "Set Place" : "Clear Place",
                          [this, owner, before = std::move(before)] {
                              if (owner.lock()) (void)storePlaces(before);
                          },
                          [this, owner, after = std::move(after)] {
                              if (owner.lock()) (void)storePlaces(after);
                          }});
}

}  // namespace velk
