// The application model as the sound map's host.

#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"

namespace velk {

class MapLink final : public ModelLink<MapHost> {
public:
    using ModelLink::ModelLink;

    MapState& mapState() override { return model_.map(); }
    AppServices& services() override { return model_.services(); }
    std::shared_ptr<const AnalysisSnapshot> snapshot() const override {
        return area<LibraryOpeningCoordinator>(model_).snapshot();
    }
    std::optional<BitSet> mapMask(const AnalysisSnapshot& analysis) override {
        return area<LibraryDataCoordinator>(model_).mapMask(analysis);
    }
    const std::set<std::int64_t>& unavailableRootIDs() const override {
        return area<LibraryDataCoordinator>(model_).unavailableRootIDs();
    }
    void clusterInfoForCurrentFilter() override { model_.clusterInfoForCurrentFilter(); }
};

// It reads the stored colour mode when made; it reaches the others only when a
// map is drawn.
VELK_MADE_AREA(MapCoordinator, 152, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<MapCoordinator>(std::make_unique<MapLink>(model));
})

}  // namespace velk
