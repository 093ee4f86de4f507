// The application model as the host of playback and the play history.

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackHost.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

// Answers the playback host's questions by passing each one to the area or service of the
// application model that owns the data. It keeps no playback state of its own and looks areas up
// at each call, so the answers follow the model as it is at that moment. The registration at the
// end builds the coordinator on top of this link, and the coordinator then reaches the rest of the
// model through it.
class PlaybackLink final : public SoundLink<PlaybackHost> {
public:
    using SoundLink::SoundLink;

    // May be null while no drum machine has been made, so the coordinator tests the pointer before
    // each use.
    DrumMachineControls* drumMachine() override { return area<DrumsCoordinator>(model_).madeDrumMachine(); }
    PlaybackStore& playbackStore() override { return model_.playbackStore(); }
    AppServices& services() override { return model_.services(); }
    bool isDriveSample(std::int64_t id) const override { return model_.cache().usbSampleIDs.contains(id); }
    // Hands out a reference to the library area's own set; previewRow copies the ids into a set of
    // its own before testing a sample.
    const std::set<std::int64_t>& unavailableRootIDs() const override {
        return area<LibraryDataCoordinator>(model_).unavailableRootIDs();
    }
    std::shared_ptr<const AnalysisSnapshot> snapshot() const override {
        return area<LibraryOpeningCoordinator>(model_).snapshot();
    }
    void setErrorMessage(std::optional<std::string> message) override {
        area<MessagesCoordinator>(model_).setErrorMessage(std::move(message));
    }
    void setErrorDetail(std::optional<std::string> detail) override {
        area<MessagesCoordinator>(model_).setErrorDetail(std::move(detail));
    }

    double nativeRate() const override { return area<FocusCoordinator>(model_).nativeRate(); }
    double seconds(const CuePoint& cue) const override { return area<FocusCoordinator>(model_).seconds(cue); }
    std::optional<std::int64_t> roundedFrame(double seconds, double rate) const override {
        // A static function that works on its two arguments alone, so the focus area is not looked
        // up.
        return FocusCoordinator::roundedFrame(seconds, rate);
    }
    std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const override {
        return area<FocusCoordinator>(model_).clampedTrim(record);
    }
    std::optional<SampleTrim> selectedTrim() const override { return area<FocusCoordinator>(model_).selectedTrim(); }
    Adjustment adjustment(const SampleRecord& record) const override {
        const auto adjusted = area<TempoAndTagsCoordinator>(model_).adjustment(record);
        // Copies the two values into the host's own type, which keeps the tempo area's type out of
        // the playback interface.
        return {adjusted.rate, adjusted.semitones};
    }
    // When this is true, playSample hands the audition to auditionEffects below and sends the
    // player no request.
    bool usesEffects() const override { return model_.effects().hasActiveChain(); }
    void auditionEffects(const SampleRecord& record, double from, bool fullFile) override {
        area<EffectsAuditionCoordinator>(model_).auditionEffects(record, from, fullFile);
    }
    void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) override {
        area<LibraryDataCoordinator>(model_).mutate(id, change);
    }
    // Called after the mutate calls of a batch, so the lists are refreshed from records that have
    // already changed.
    void apply(const LibraryEdit& edit) override { area<LibraryDataCoordinator>(model_).apply(edit); }
};

// After the drums, whose engine it follows, and the window, and before the
// editor and the other areas, as the root made it: it goes after every area
// that reaches it and before the drums, as before.
VELK_MADE_AREA(PlaybackCoordinator, -40, [](AppModel& model, AppModelOptions& options) {
    // The coordinator keeps only a reference to its host, so the link made here has to live as
    // long as the coordinator does. The clock for grabs may be empty; wallNow then reads the
    // system clock.
    return MadeAreas::hold<PlaybackCoordinator>(std::make_unique<PlaybackLink>(model), options.now, options.uptime);
})

}  // namespace velk
