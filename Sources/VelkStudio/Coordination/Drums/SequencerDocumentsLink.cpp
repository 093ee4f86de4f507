// The application model as the host of saving and restoring the drum and
// melody documents.

#include <memory>

#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsHost.hpp"

namespace velk {

class SequencerDocumentsLink final : public SoundLink<SequencerDocumentsHost> {
public:
    using SoundLink::SoundLink;

    AppServices& services() override { return model_.services(); }
    bool isSnapshotRun() const override { return velk::isSnapshotRun(); }
    std::optional<std::filesystem::path> documentFolder() const override {
        if (model_.dataFolder().empty()) return std::nullopt;
        return model_.dataFolder();
    }
    bool isDriveSample(std::int64_t id) const override { return model_.cache().usbSampleIDs.contains(id); }
    void pushDrumPattern() override { area<DrumsCoordinator>(model_).pushDrumPattern(); }
    void updateDrumTracks() override { area<DrumsCoordinator>(model_).updateDrumTracks(); }
    void setDrumsOpen(bool open) override { area<DrumsCoordinator>(model_).setDrumsOpen(open); }
    void pushMelodyPattern() override { area<MelodyCoordinator>(model_).pushMelodyPattern(); }
    void setMelodyOpen(bool open) override { area<MelodyCoordinator>(model_).setMelodyOpen(open); }
};

// Before the drum swaps, where the root made it; it reaches the drums and
// the melody only when a document is stored or applied, and its pending
// saves go with it.
VELK_MADE_AREA(SequencerDocumentsCoordinator, 179, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<SequencerDocumentsCoordinator>(std::make_unique<SequencerDocumentsLink>(model));
})
}  // namespace velk
