// The application model as the library data's host.

#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataHost.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

// Each override finds its target through model_ at the moment of the call and the class adds no
// fields of its own, so the link has no state to keep in step with the areas.
class LibraryDataLink final : public ModelLink<LibraryDataHost> {
public:
    using ModelLink::ModelLink;

    void restartWatcher() override { area<FoldersCoordinator>(model_).restartWatcher(); }
    void checkFieldRecordings() override { area<LibraryActionsCoordinator>(model_).checkFieldRecordings(); }
    void notePlaceholder(std::string call) override { area<PendingAreasCoordinator>(model_).notePlaceholder(std::move(call)); }

    const SearchCoordinator& search() const override { return area<SearchCoordinator>(model_); }
    const CollectionsState& collections() const override { return model_.collections(); }
    // Just the places counter of the field state's revision. libraryInputs() puts this number into
    // the inputs handed to the view memos.
    std::int64_t placesRevision() const override { return model_.fieldState().revision().places; }
    const std::unordered_map<std::int64_t, GeoPoint>& locations() const override {
        return area<PlacesCoordinator>(model_).locationsObserved().untracked();
    }
    std::vector<SampleRecord> usbSamples(const UsbSelection& selection) const override {
        return area<DevicesCoordinator>(model_).usbSamples(selection);
    }

    MapState& map() override { return model_.map(); }
    void mapDotsChanged() override {
        // Raising the counter is the whole signal; no dots are passed along.
        area<MapCoordinator>(model_).modifyMapRevision([](MapRevision& revision) { ++revision.dots; });
    }
    void refreshMapColoring() override { area<MapCoordinator>(model_).refreshMapColoring(); }
    void refreshMapLegendOfFilter() override {
        // Without an analysis snapshot there is no legend to follow the filter, so neither step
        // below runs.
        if (!area<LibraryOpeningCoordinator>(model_).snapshotObserved().untracked()) return;
        // Called for its effect, as no result is used here, and before the legend is refreshed.
        model_.clusterInfoForCurrentFilter();
        area<MapCoordinator>(model_).refreshMapLegend();
    }
};

// First of the areas, as the root made it, and so gone last: every area,
// the opening first, reaches the library's records.
VELK_MADE_AREA(LibraryDataCoordinator, -110, [](AppModel& model, AppModelOptions&) {
    // The link is made here and its ownership goes along with the pointer, while the cache comes
    // from the model.
    return MadeAreas::hold<LibraryDataCoordinator>(std::make_unique<LibraryDataLink>(model), model.cache());
})

}  // namespace velk
