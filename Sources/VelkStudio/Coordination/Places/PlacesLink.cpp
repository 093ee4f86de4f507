// The application model as the recording places' host.

#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesHost.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"

namespace velk {

// Reaches three owners for the places: the cache for the located rows, the library data for the
// list and its chosen pin, and the indexing driver for the species checks. Each area is looked up
// when called, so making this link does not need the indexing yet.
class PlacesLink final : public ModelLink<PlacesHost> {
public:
    using ModelLink::ModelLink;

    // Only stores the rows; the list shows them after the next refilterPlaces.
    void setLocatedRows(BitSet rows) override { model_.cache().locatedRows = std::move(rows); }
    FieldState& fieldState() override { return model_.fieldState(); }
    void refilterPlaces() override { area<LibraryDataCoordinator>(model_).refilterPlaces(); }
    const LibraryView& placesView() const override { return area<LibraryDataCoordinator>(model_).placesView(); }
    // None means that no pin is chosen. The ids are moved on, as the parameter is this call's own
    // copy.
    void setSelectedPlaceIDs(std::optional<std::vector<std::int64_t>> ids) override {
        area<LibraryDataCoordinator>(model_).setSelectedPlaceIDs(std::move(ids));
    }
    void refilterSpecies(const std::vector<std::int64_t>& ids) override {
        area<IndexingCoordinator>(model_).driver().refilterSpecies(ids);
    }
    void setDefaultSpeciesLocation(const std::optional<GeoPoint>& point) override {
        area<IndexingCoordinator>(model_).driver().setDefaultSpeciesLocation(point);
    }
};

// After the sound map, as the root made it; it reaches the indexing only when
// places change.
VELK_MADE_AREA(PlacesCoordinator, 153, [](AppModel& model, AppModelOptions&) {
    // The coordinator refers to the link without owning it, so the link is handed over along with
    // it.
    return MadeAreas::hold<PlacesCoordinator>(std::make_unique<PlacesLink>(model));
})

}  // namespace velk
