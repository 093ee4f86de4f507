// The application model as the focused sample's host.

#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"

namespace velk {

// Forwards each request of the focus to the area of the application model that answers it: search
// for matches and similar sounds, the editor areas for drawer and pictures, playback for sound,
// library data for records. It keeps no state of its own and looks the area up anew at each call,
// so building the link does not need the other areas to exist yet. Calls run straight through on
// the caller's thread, and their order is left to the coordinator.
class FocusLink final : public SoundLink<FocusHost> {
public:
    using SoundLink::SoundLink;

    MapState& map() override { return model_.map(); }
    AppServices& services() override { return model_.services(); }

    // The map belongs to the search area, so select() copies the one match it needs before calling
    // anything that could refill the map.
    const SegmentMatches& soundSegments() const override { return area<SearchCoordinator>(model_).soundSegments(); }
    void updateSimilar(std::int64_t id) override { area<SearchCoordinator>(model_).updateSimilar(id); }
    void clearSimilar() override { area<SearchCoordinator>(model_).clearSimilar(); }
    void storeEditorIfChanged(const SampleEditorDrawer& before) override {
        area<EditorCoordinator>(model_).storeEditorIfChanged(before);
    }
    void reloadSoundTags(std::int64_t id) override { area<TimelineTagCoordinator>(model_).reloadSoundTags(id); }
    void loadAnalysisSnapshotAsync(std::string modelVersion) override {
        // The version arrives by value and is moved on, so the caller's pending string can already
        // be reset.
        area<LibraryOpeningCoordinator>(model_).loadAnalysisSnapshotAsync(std::move(modelVersion));
    }
    void refreshSpectrogram() override { area<EditorPicturesCoordinator>(model_).refreshSpectrogram(); }
    void refreshEditedPicture() override { area<EditorPicturesCoordinator>(model_).refreshEditedPicture(); }

    const PlaybackState& playback() const override { return area<PlaybackCoordinator>(model_).playback(); }
    bool autoplay() const override { return area<PlaybackCoordinator>(model_).autoplay(); }
    void playSample(const SampleRecord& record, double from, bool fullFile, bool countsAsPlay,
                    double tailSeconds) override {
        area<PlaybackCoordinator>(model_).playSample(record, from, fullFile, countsAsPlay, tailSeconds);
    }
    void setTrim(const SampleTrim& trim, std::int64_t sampleID, const std::string& actionName) override {
        area<TrimCoordinator>(model_).setTrim(trim, sampleID, actionName);
    }

    void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) override {
        // Changes the record alone; reloadCues() follows it with apply(), naming the changed
        // field, so that the lists catch up.
        area<LibraryDataCoordinator>(model_).mutate(id, change);
    }
    void apply(const LibraryEdit& edit) override { area<LibraryDataCoordinator>(model_).apply(edit); }
};

// Made where the root made it, after the joins and cues; it reaches the other
// areas only when a sample is chosen.
VELK_MADE_AREA(FocusCoordinator, 150, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps only a reference to its host, so ownership of the link is handed over
    // here; the link has to live as long as the coordinator does.
    return MadeAreas::hold<FocusCoordinator>(std::make_unique<FocusLink>(model));
})

}  // namespace velk
