// The application model as the sample editor drawer's host.

#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorHost.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"

namespace velk {

class EditorLink final : public SoundLink<EditorHost> {
public:
    using SoundLink::SoundLink;

    const SampleRecord* selectedRecord() const override { return area<FocusCoordinator>(model_).selectedRecord(); }
    const PlaybackState& playback() const override { return area<PlaybackCoordinator>(model_).playback(); }
    double wallNow() const override { return area<PlaybackCoordinator>(model_).wallNow(); }
    bool isRestoringLibrary() const override { return model_.services().isRestoringLibrary; }
    bool isSnapshotRun() const override { return velk::isSnapshotRun(); }
    void refreshSpectrogramIfNeeded() override { area<EditorPicturesCoordinator>(model_).refreshSpectrogramIfNeeded(); }
    void refreshEditedPicture() override { area<EditorPicturesCoordinator>(model_).refreshEditedPicture(); }
};

// After playback, as the root made it, and before every other area: it
// goes after every area that reaches it and before playback, which it reads,
// as before.
VELK_MADE_AREA(EditorCoordinator, -30, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<EditorCoordinator>(std::make_unique<EditorLink>(model));
})

}  // namespace velk
