// The application model as the host of the melody's edits.

#include <memory>

#include "VelkCore/Features/Music/Sequencing/SequencerUndo.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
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

    DrumsCoordinator& drumEdits() override { return model_.drumEdits(); }
    PlaybackStore& playbackStore() override { return model_.playbackStore(); }
    void recordSequencerPlays() override { model_.playing().recordSequencerPlays(); }
    void storeMelodyPatternSoon() override { area<SequencerDocumentsCoordinator>(model_).storeMelodyPatternSoon(); }
    void closeEffects() override { area<EffectsAuditionCoordinator>(model_).setShowEffects(false); }
    bool isSnapshotRun() const override { return velk::isSnapshotRun(); }
    SequencerEditRecorder& sequencerRecorder() override { return model_.services().sequencerRecorder; }
};

void AppModel::makeMelody() {
    hosts_->melody = std::make_unique<MelodyLink>(*this);
    melody_ = std::make_unique<MelodyCoordinator>(*hosts_->melody);
}

VELK_AREA_OF(MelodyCoordinator, melody)
}  // namespace velk
