// The application model as the trims' host.

#include "VelkCore/Features/Music/Effects/EffectsPlaybackPlan.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

// Answers each TrimHost call by passing it to the area of the model that owns the matter, looked
// up with area<> inside the call, so this link adds no state of its own. Questions about the
// selection go to the focus area, straight playing to playback, playing through effects to the
// audition area, and the picture and help to the editor's areas. The registration at the end
// builds the coordinator with this link as its host.
class TrimLink final : public SoundLink<TrimHost> {
public:
    using SoundLink::SoundLink;

    TempoAndTagsCoordinator& tempoAndTags() override { return area<TempoAndTagsCoordinator>(model_); }
    void apply(const LibraryEdit& edit) override { area<LibraryDataCoordinator>(model_).apply(edit); }

    // This read and the three after it share one source, the focus area, so the record, trim and
    // edit describe the same selection as long as the focus does not move between the calls.
    const SampleRecord* selectedRecord() const override { return area<FocusCoordinator>(model_).selectedRecord(); }
    std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const override {
        return area<FocusCoordinator>(model_).clampedTrim(record);
    }
    std::optional<SampleTrim> selectedTrim() const override { return area<FocusCoordinator>(model_).selectedTrim(); }
    SampleEdit selectedEdit() const override { return area<FocusCoordinator>(model_).selectedEdit(); }

    bool fileIsReadable(const SampleRecord& record) override { return area<PlaybackCoordinator>(model_).fileIsReadable(record); }
    PlaybackStore& playbackStore() override { return model_.playbackStore(); }
    void scheduleHeard(std::int64_t id, double playedSeconds, double rate) override {
        area<PlaybackCoordinator>(model_).scheduleHeard(id, playedSeconds, rate);
    }
    // An absent end or startAt is passed on as none, not replaced by a number here, so its meaning
    // is left to the playback area.
    void playRegion(const SampleRecord& record, double start, std::optional<double> end, double fadeOut,
                    std::optional<double> startAt, double tailSeconds) override {
        area<PlaybackCoordinator>(model_).playRegion(record, start, end, fadeOut, startAt, tailSeconds);
    }
    // Read anew at each call, so a chain switched on or off between two plays counts from the next
    // one.
    bool usesEffects() const override { return model_.effects().hasActiveChain(); }
    // The end is a plain number here, unlike in playRegion, so a caller must settle where the
    // region stops before asking for a plan. The plan comes back by value and is then given to
    // auditionEffects with the same record.
    EffectsPlaybackPlan effectsRegionPlan(const SampleRecord& record, double start, double end,
                                          double fadeOut) const override {
        return area<EffectsAuditionCoordinator>(model_).effectsRegionPlan(record, start, end, fadeOut);
    }
    void auditionEffects(const SampleRecord& record, const EffectsPlaybackPlan& plan) override {
        area<EffectsAuditionCoordinator>(model_).auditionEffects(record, plan);
    }

    void refreshEditedPicture() override { area<EditorPicturesCoordinator>(model_).refreshEditedPicture(); }
    void editorHelpUsed() override { area<EditorCoordinator>(model_).editorHelpUsed(); }
};

// Reaches the store, tempo and patterns only when a trim or sound edit is made.
VELK_MADE_AREA(TrimCoordinator, 7, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps only a reference to its host, so the link is handed over as an owned
    // pointer, to be kept alive as long as the coordinator that uses it.
    return MadeAreas::hold<TrimCoordinator>(std::make_unique<TrimLink>(model));
})

}  // namespace velk
