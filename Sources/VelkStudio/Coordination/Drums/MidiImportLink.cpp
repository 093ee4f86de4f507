// The application model as the host of MIDI file import.

#include <memory>
#include <utility>

#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/MidiImportCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/MidiImportHost.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"

namespace velk {

class MidiImportLink final : public SoundLink<MidiImportHost> {
public:
    using SoundLink::SoundLink;

    DrumsCoordinator& drumEdits() override { return area<DrumsCoordinator>(model_); }
    MelodyCoordinator& melody() override { return area<MelodyCoordinator>(model_); }
    SequencerDocumentsCoordinator& documents() override { return area<SequencerDocumentsCoordinator>(model_); }
    PlaybackStore& playbackStore() override { return model_.playbackStore(); }
    void setProject(ProjectSettings project) override { area<PlaybackCoordinator>(model_).setProject(std::move(project)); }
};

// Made before the drums, melody and documents, which it reaches only while a
// file is imported.
VELK_MADE_AREA(MidiImportCoordinator, 9, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<MidiImportCoordinator>(std::make_unique<MidiImportLink>(model));
})

}  // namespace velk
