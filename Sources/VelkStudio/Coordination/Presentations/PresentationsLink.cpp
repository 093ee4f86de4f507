// The application model as the root presentations' host.

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Presentations/PresentationsCoordinator.hpp"
#include "VelkStudio/Coordination/Presentations/PresentationsHost.hpp"

namespace velk {

class PresentationsLink final : public PresentationsHost {
public:
    explicit PresentationsLink(AppModel& model) : model_(model) {}

    CollectionsState& collections() override { return model_.collections(); }
    CollectionsCoordinator& collectionActions() override { return area<CollectionsCoordinator>(model_); }
    SamplePackCoordinator& samplePacks() override { return area<SamplePackCoordinator>(model_); }

private:
    AppModel& model_;
};

// Reaches the collections and sample packs only when a sheet is asked for.
VELK_MADE_AREA(PresentationsCoordinator, 3, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<PresentationsCoordinator>(std::make_unique<PresentationsLink>(model));
})

}  // namespace velk
