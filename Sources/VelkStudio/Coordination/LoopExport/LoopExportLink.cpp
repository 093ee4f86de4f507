// The application model as the host of the loop export.

#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportCoordinator.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportHost.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"

namespace velk {

class LoopExportLink final : public SoundLink<LoopExportHost> {
public:
    using SoundLink::SoundLink;

    float volume() const override { return model_.playing().volumeObserved().untracked(); }
};

void AppModel::makeLoopExport() {
    hosts_->loopExport = std::make_unique<LoopExportLink>(*this);
    loopExport_ = std::make_unique<LoopExportCoordinator>(*hosts_->loopExport);
}

VELK_AREA_OF(LoopExportCoordinator, loopExport)
}  // namespace velk
