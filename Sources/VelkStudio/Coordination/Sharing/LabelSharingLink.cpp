// The application model as the host of the sharing of hand-made labels.

#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingHost.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"

namespace velk {

class LabelSharingLink final : public ModelLink<LabelSharingHost> {
public:
    using ModelLink::ModelLink;

    void notePlaceholder(std::string call) override { model_.pendingAreas().notePlaceholder(std::move(call)); }
    const std::vector<std::string>& placeholderCalls() const override {
        return model_.pendingAreas().placeholderCalls();
    }
};

std::unique_ptr<LabelSharingHost> makeLabelSharingHost(AppModel& model) {
    return std::make_unique<LabelSharingLink>(model);
}

void AppModel::makeLabelSharing() {
    hosts_->labelSharing = makeLabelSharingHost(*this);
    labelSharing_ = std::make_unique<LabelSharingCoordinator>(*hosts_->labelSharing);
}

VELK_AREA_OF(LabelSharingCoordinator, labelSharing)
}  // namespace velk
