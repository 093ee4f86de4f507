// The application model as the host of the drum machine's wiring and the
// sequencer edits.

#include <memory>
#include <utility>

#include "VelkCore/Features/Music/Drums/DrumMachine.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsHost.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

class DrumsLink final : public SoundLink<DrumsHost> {
public:
    DrumsLink(AppModel& model, std::shared_ptr<DrumMachineControls> engine,
              AppModelOptions::DrumMachineFactory factory)
        : SoundLink(model), engine_(std::move(engine)), factory_(std::move(factory)) {}

    DrumMachineControls* drumMachine() override { return engine_.get(); }
    DrumMachineControls& makeDrumMachine() override {
        // The engine reports on the main queue; the reports reach the model
        // only while it lives.
        const std::weak_ptr<AppModel> weak = model_.weak_from_this();
        const auto alive = [weak](auto body) {
            return [weak, body](auto value) {
                if (const auto model = weak.lock()) body(*model, value);
            };
        };
        DrumMachineCallbacks callbacks{
            alive([](AppModel& m, std::int64_t step) { m.playbackStore().drumStepped(step); }),
            alive([](AppModel& m, std::int64_t step) { m.playbackStore().melodyStepped(step); }),
            alive([](AppModel& m, bool running) { area<PlaybackCoordinator>(m).sequencerRunningChanged(running); })};
        std::shared_ptr<DrumMachineControls> engine =
            factory_ ? factory_(*model_.services().player, model_.queue(), std::move(callbacks))
                     : std::make_shared<RecordingDrumMachine>();
        engine_ = std::move(engine);
        return *engine_;
    }
    float volume() const override { return area<PlaybackCoordinator>(model_).volumeObserved().untracked(); }
    void setProject(ProjectSettings project) override { area<PlaybackCoordinator>(model_).setProject(std::move(project)); }
    PlaybackStore& playbackStore() override { return model_.playbackStore(); }
    void recordSequencerPlays() override { area<PlaybackCoordinator>(model_).recordSequencerPlays(); }
    void closeEffects() override { area<EffectsAuditionCoordinator>(model_).setShowEffects(false); }
    SequencerEditRecorder& sequencerRecorder() override { return model_.services().sequencerRecorder; }
    bool& sequencerGestureOpen() override { return model_.services().sequencerGestureOpen; }
    void storeDrumPatternSoon() override { area<SequencerDocumentsCoordinator>(model_).storeDrumPatternSoon(); }
    void storeMelodyPatternSoon() override { area<SequencerDocumentsCoordinator>(model_).storeMelodyPatternSoon(); }
    void pushMelodyPattern() override { area<MelodyCoordinator>(model_).pushMelodyPattern(); }
    void openMelody() override { area<MelodyCoordinator>(model_).openMelody(); }

private:
    // Given in the options or made on first use; it plays on the services'
    // player, which outlives the area.
    std::shared_ptr<DrumMachineControls> engine_;
    AppModelOptions::DrumMachineFactory factory_;
};

// Before every area that reaches the drums, so it goes after all of them as
// the root's member did; making it only keeps its adaptor (the engine is
// made on first use), so making it before them instead of after is not seen.
VELK_MADE_AREA(DrumsCoordinator, -80, [](AppModel& model, AppModelOptions& options) {
    return MadeAreas::hold<DrumsCoordinator>(std::make_unique<DrumsLink>(model, std::move(options.drumMachine),
                                                                         std::move(options.drumMachineOver)));
})
}  // namespace velk
