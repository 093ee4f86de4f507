// The application model as the effects audition's host.

#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionHost.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"

namespace velk {

// Answers each question of the audition's host by passing it to the coordinator that owns the
// matter. Those areas are looked up inside each call and not kept as members, so making the link
// reaches none of them.
class EffectsAuditionLink final : public SoundLink<EffectsAuditionHost> {
public:
    using SoundLink::SoundLink;

    // The qualified name is needed: inside the class a bare isSnapshotRun() would find this member
    // first and call itself without end.
    bool isSnapshotRun() const override { return velk::isSnapshotRun(); }
    LibraryRecords libraryRecords() const override { return area<LibraryDataCoordinator>(model_).libraryRecords(); }
    std::vector<std::int64_t> joinActionTargets() const override {
        return area<JoinCoordinator>(model_).joinActionTargets();
    }
    void refreshEditedPicture() override { area<EditorPicturesCoordinator>(model_).refreshEditedPicture(); }

    // The state arrives by value and is moved on, so the caller's own copy is not touched.
    void setPlayback(PlaybackState state) override { area<PlaybackCoordinator>(model_).setPlayback(std::move(state)); }
    PlaybackStore& playbackStore() override { return model_.playbackStore(); }
    bool fileIsReadable(const SampleRecord& record) override { return area<PlaybackCoordinator>(model_).fileIsReadable(record); }
    void playSample(const SampleRecord& record, double from, bool fullFile, bool countsAsPlay,
                    double tailSeconds) override {
        area<PlaybackCoordinator>(model_).playSample(record, from, fullFile, countsAsPlay, tailSeconds);
    }
    float volume() const override { return area<PlaybackCoordinator>(model_).volume(); }
    // The trim comes from the focus area, not from playback, so this call needs focus to be made
    // even when nothing is playing yet.
    std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const override {
        return area<FocusCoordinator>(model_).clampedTrim(record);
    }
    TempoAndTagsCoordinator& tempoAndTags() override { return area<TempoAndTagsCoordinator>(model_); }
};

// After the tempo and tags its bounces ask for, before the trims and timeline
// tags that audition through it; it reaches the player and focus only when
// the drawer plays.
VELK_MADE_AREA(EffectsAuditionCoordinator, 7, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps only a reference to its host, so the link has to live at least as
    // long. It is therefore handed over as an owning pointer together with the coordinator's type.
    return MadeAreas::hold<EffectsAuditionCoordinator>(std::make_unique<EffectsAuditionLink>(model));
})

}  // namespace velk
