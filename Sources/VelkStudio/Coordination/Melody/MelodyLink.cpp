// The application model as the host of the melody's edits.

#include <memory>

#include "VelkCore/Features/Music/Sequencing/SequencerUndo.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyHost.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"

namespace velk {

class MelodyLink final : public SoundLink<MelodyHost> {
public:
    using SoundLink::SoundLink;

    DrumsCoordinator& drumEdits() override { return area<DrumsCoordinator>(model_); }
    PlaybackStore& playbackStore() override { return model_.playbackStore(); }
    void recordSequencerPlays() override { area<PlaybackCoordinator>(model_).recordSequencerPlays(); }
    void storeMelodyPatternSoon() override { area<SequencerDocumentsCoordinator>(model_).storeMelodyPatternSoon(); }
    void closeEffects() override { area<EffectsAuditionCoordinator>(model_).setShowEffects(false); }
    bool isSnapshotRun() const override { return velk::isSnapshotRun(); }
    SequencerEditRecorder& sequencerRecorder() override { return model_.services().sequencerRecorder; }
};

// Before the sequencer's documents, where the root made it; it reaches the
// documents and the player only when the melody is edited or played.
VELK_MADE_AREA(MelodyCoordinator, 178, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<MelodyCoordinator>(std::make_unique<MelodyLink>(model));
})
}  // namespace velk
