// The application model as the host of the drum machine's grooves.

#include <memory>
#include <utility>

#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesHost.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velk {

class DrumGroovesLink final : public SoundLink<DrumGroovesHost> {
public:
    using SoundLink::SoundLink;

    DrumsCoordinator& drumEdits() override { return model_.drumEdits(); }
    void storeDrumPattern() override { model_.sequencerDocuments().storeDrumPattern(); }
    void storeDrumPatternSoon() override { model_.sequencerDocuments().storeDrumPatternSoon(); }
    void setProject(ProjectSettings project) override { model_.playing().setProject(std::move(project)); }
};

void AppModel::makeDrumGrooves() {
    hosts_->drumGrooves = std::make_unique<DrumGroovesLink>(*this);
    drumGrooves_ = std::make_unique<DrumGroovesCoordinator>(*hosts_->drumGrooves);
}

VELK_AREA_OF(DrumGroovesCoordinator, drumGrooves)
}  // namespace velk
