// The application model as the host of the loop export.

#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportCoordinator.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportHost.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

// Adds the output volume to what SoundLink already answers from the model.
class LoopExportLink final : public SoundLink<LoopExportHost> {
public:
    using SoundLink::SoundLink;

    float volume() const override { return area<PlaybackCoordinator>(model_).volumeObserved().untracked(); }
};

// The coordinator keeps only a reference to its host, so the link is handed over along with it and
// has to live at least as long.
VELK_MADE_AREA(LoopExportCoordinator, 50, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<LoopExportCoordinator>(std::make_unique<LoopExportLink>(model));
})
}  // namespace velk
