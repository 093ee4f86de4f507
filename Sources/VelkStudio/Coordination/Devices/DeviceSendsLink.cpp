// The application model as the host of sends and drive jobs.

#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsHost.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"

namespace velk {

class DeviceSendsLink final : public ModelLink<DeviceSendsHost> {
public:
    using ModelLink::ModelLink;

    DevicesState& devices() override { return model_.devices(); }
    DevicesCoordinator& drives() override { return area<DevicesCoordinator>(model_); }
    const CollectionsState& collections() override { return model_.collections(); }
    std::optional<SampleTrim> storedTrim(std::int64_t sampleID) override {
        return model_.editorState().trim(sampleID);
    }
    void forgetCachedFiles(const std::string& path) override { model_.services().player->forgetCachedFiles(path); }
};

// After the drives and gone before them: a send or drive job holds a drive's
// turn until its work ends.
VELK_MADE_AREA(DeviceSendsCoordinator, 4, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<DeviceSendsCoordinator>(std::make_unique<DeviceSendsLink>(model));
})

}  // namespace velk
