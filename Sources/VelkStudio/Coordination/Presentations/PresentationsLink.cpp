// The application model as the root presentations' host.

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Presentations/PresentationsHost.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

namespace velk {

class PresentationsLink final : public PresentationsHost {
public:
    explicit PresentationsLink(AppModel& model) : model_(model) {}

    CollectionsState& collections() override { return model_.collections(); }
    CollectionsCoordinator& collectionActions() override { return model_.collectionActions(); }
    SamplePackCoordinator& samplePacks() override { return model_.samplePacks(); }
    const UpdateActivity& updateActivity() const override { return model_.updates().updateActivity(); }
    void setUpdateActivity(UpdateActivity activity) override {
        model_.updates().setUpdateActivity(std::move(activity));
    }
    void notePlaceholder(std::string call) override { model_.pendingAreas().notePlaceholder(std::move(call)); }

private:
    AppModel& model_;
};

std::unique_ptr<PresentationsHost> makePresentationsHost(AppModel& model) {
    return std::make_unique<PresentationsLink>(model);
}

}  // namespace velk
