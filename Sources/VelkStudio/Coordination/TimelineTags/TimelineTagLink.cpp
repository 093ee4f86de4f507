// The application model as the host of the tags on a recording's timeline.

#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagHost.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {

// Passes the timeline tags' requests to the model's field state and to the library, editor and
// playback areas, looked up on each call. Only `auditionRegion` has steps of its own: it makes the
// sample the current preview, schedules the heard span, then plays it through the effects or
// directly.
class TimelineTagLink final : public SoundLink<TimelineTagHost> {
public:
    using SoundLink::SoundLink;

    FieldState& field() override { return model_.fieldState(); }
    void reloadSamples() override { area<LibraryOpeningCoordinator>(model_).reloadSamples(false); }
    void editorHelpUsed() override { area<EditorCoordinator>(model_).editorHelpUsed(); }
    void placeStartMarker(double seconds) override { area<PlaybackCoordinator>(model_).placeStartMarker(seconds); }
    void auditionRegion(const SampleRecord& record, double start, double end) override {
        auto& playing = area<PlaybackCoordinator>(model_);
        // Checked first, so an unreadable file leaves a running preview as it is.
        if (!playing.fileIsReadable(record)) return;
        PlaybackStore& playback = model_.playbackStore();
        // Only another sample's preview is cancelled; a second span of the same sample takes over
        // without it.
        if (const auto previous = playback.preview(); previous && *previous != record.id) playback.cancel(*previous);
        playback.setPreview(record.id);
        // The length and the project's rate are passed separately: a span from 2.0 to 3.5 gives
        // 1.5, not yet divided by the rate.
        playing.scheduleHeard(record.id, end - start, area<TempoAndTagsCoordinator>(model_).adjustment(record).rate);
        if (model_.effects().hasActiveChain()) {
            auto& effects = area<EffectsAuditionCoordinator>(model_);
            // Returns here so that the span is not also played without the effects.
            return effects.auditionEffects(record, effects.effectsRegionPlan(record, start, end, SampleTrim::declick));
        }
        playing.playRegion(record, start, end, 0, std::nullopt, 0);
    }
};

VELK_MADE_AREA(TimelineTagCoordinator, 70, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<TimelineTagCoordinator>(std::make_unique<TimelineTagLink>(model));
})
}  // namespace velk
