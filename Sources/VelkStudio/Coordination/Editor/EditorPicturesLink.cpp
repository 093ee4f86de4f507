// The application model as the host of the editor's pictures.

#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesHost.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"

namespace velk {

// Keeps no answers of its own: each call asks the model again, so the coordinator sees the focus,
// trim and edit as they are at that moment.
class EditorPicturesLink final : public SoundLink<EditorPicturesHost> {
public:
    using SoundLink::SoundLink;

    AppServices& services() override { return model_.services(); }
    // Decides the way refreshEditedPicture takes: true schedules a bounce, false clears the stored
    // one.
    bool usesEffects() const override { return model_.effects().hasActiveChain(); }

    // Null without a focused sample, so the coordinator tests it before use.
    const SampleRecord* selectedRecord() const override { return area<FocusCoordinator>(model_).selectedRecord(); }
    std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const override {
        return area<FocusCoordinator>(model_).clampedTrim(record);
    }
    SampleEdit selectedEdit() const override { return area<FocusCoordinator>(model_).selectedEdit(); }
};

// Beside the focused sample, whose pictures it draws.
VELK_MADE_AREA(EditorPicturesCoordinator, 151, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps only a reference to its host, so the link handed over here has to live
    // as long as it does.
    return MadeAreas::hold<EditorPicturesCoordinator>(std::make_unique<EditorPicturesLink>(model));
})

}  // namespace velk
