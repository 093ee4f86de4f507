// The application model as the host of exports and sample packs.

#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackHost.hpp"

namespace velk {

// Answers the coordinator's questions from the model at the time of each call; no copy of the
// collections or trims is kept here.
class SamplePackLink final : public ModelLink<SamplePackHost> {
public:
    using ModelLink::ModelLink;

    CollectionsState& collections() override { return model_.collections(); }
    std::optional<SampleTrim> storedTrim(std::int64_t id) const override { return model_.editorState().trim(id); }
};

std::unique_ptr<SamplePackHost> makeSamplePackHost(AppModel& model) { return std::make_unique<SamplePackLink>(model); }

// The coordinator stores its host as a reference, so the holder made here has to keep the host
// alive for as long as the coordinator, whose destructor still waits for work that uses the host's
// queue.
VELK_MADE_AREA(SamplePackCoordinator, 100, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<SamplePackCoordinator>(makeSamplePackHost(model));
})
}  // namespace velk
