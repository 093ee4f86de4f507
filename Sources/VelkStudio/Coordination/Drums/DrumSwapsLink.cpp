// The application model as the host of the drum sound swaps, the kits and
// the loaded sounds.

#include <memory>

#include "VelkCore/State/Library/MapState.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsHost.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

class DrumSwapsLink final : public SoundLink<DrumSwapsHost> {
public:
    using SoundLink::SoundLink;

    DrumsCoordinator& drumEdits() override { return area<DrumsCoordinator>(model_); }
    PlaybackStore& playbackStore() override { return model_.playbackStore(); }
    LibraryRecords libraryRecords() const override { return area<LibraryDataCoordinator>(model_).libraryRecords(); }
    bool isOnUSBDrive(std::int64_t id) const override { return model_.cache().usbSampleIDs.contains(id); }
    std::shared_ptr<const AnalysisSnapshot> snapshot() const override {
        return area<LibraryOpeningCoordinator>(model_).snapshot();
    }
    const SimilarSoundsWeights& similarSoundsWeights() const override { return model_.map().similarSoundsWeights(); }
    void select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection) override {
        area<FocusCoordinator>(model_).select(id, play, keepSweep, keepSelection);
    }
    CollectionsState& collections() override { return model_.collections(); }
    std::map<std::string, std::vector<std::int64_t>>& kitAnySoundPools() override {
        return model_.cache().kitAnySoundPools;
    }
};

// After the other areas, where the root made it; it reaches the drums only
// when a sound is swapped, so it may go before them.
VELK_MADE_AREA(DrumSwapsCoordinator, 180, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<DrumSwapsCoordinator>(std::make_unique<DrumSwapsLink>(model));
})

// Beside the swaps, on an adaptor of their kind of its own.
VELK_MADE_AREA(DrumKitsCoordinator, 181, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<DrumKitsCoordinator>(std::make_unique<DrumSwapsLink>(model));
})
}  // namespace velk
