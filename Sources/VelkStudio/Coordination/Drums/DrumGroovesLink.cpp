// The application model as the host of the drum machine's grooves.

#include <memory>
#include <utility>

#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesHost.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velk {

class DrumGroovesLink final : public SoundLink<DrumGroovesHost> {
public:
    using SoundLink::SoundLink;

    DrumsCoordinator& drumEdits() override { return area<DrumsCoordinator>(model_); }
    void storeDrumPattern() override { area<SequencerDocumentsCoordinator>(model_).storeDrumPattern(); }
    void storeDrumPatternSoon() override { area<SequencerDocumentsCoordinator>(model_).storeDrumPatternSoon(); }
    void setProject(ProjectSettings project) override { area<PlaybackCoordinator>(model_).setProject(std::move(project)); }
};

// After the drum kits, where the root made them; they reach the drums and
// the sequencer's documents only when grooves are loaded or stored.
VELK_MADE_AREA(DrumGroovesCoordinator, 182, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<DrumGroovesCoordinator>(std::make_unique<DrumGroovesLink>(model));
})

}  // namespace velk
