// The application model as the host of the focused sample's cues.

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/SoundLink.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Cues/CueHost.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

// Nothing is cached here: each override asks the model's services or an area at the moment of the
// call, so opening another library or focusing another sample shows in the next answer. The cue
// editor and sync come out of the smart pointers that own them in the services, so the raw
// pointers must not be deleted or kept past the library.
class CueLink final : public SoundLink<CueHost> {
public:
    using SoundLink::SoundLink;

    CueEditor* cueEditor() override { return model_.services().cueEditor.get(); }
    CueFileSync* cueSync() override { return model_.services().cueSync.get(); }
    CueCycle& cueCycle() override { return model_.services().cueCycle; }
    bool isOnUSBDrive(std::int64_t sampleID) const override { return model_.cache().usbSampleIDs.contains(sampleID); }
    double nativeRate() const override { return area<FocusCoordinator>(model_).nativeRate(); }
    double seconds(const CuePoint& cue) const override { return area<FocusCoordinator>(model_).seconds(cue); }
    // The rate is read at the call, so the frame belongs to the same focused sample that
    // nativeRate would report now.
    std::optional<std::int64_t> frameAt(double seconds) const override {
        return FocusCoordinator::roundedFrame(seconds, area<FocusCoordinator>(model_).nativeRate());
    }
    std::optional<double> playhead() const override {
        auto& playing = area<PlaybackCoordinator>(model_);
        return playing.playback().playhead(playing.wallNow());
    }
    void reloadCues() override { area<FocusCoordinator>(model_).reloadCues(); }
    // Only this one record is brought up to date, from what the store holds for the sample; with
    // no library open, or no file known for the ID, nothing changes.
    void refreshFileOf(std::int64_t sampleID) override {
        auto& store = model_.services().store;
        if (!store) return;
        const auto file = store->samples().sampleFile(sampleID);
        if (!file) return;
        auto& data = area<LibraryDataCoordinator>(model_);
        data.mutate(sampleID, [&](SampleRecord& record) {
            record.size = file->size;
            record.mtime = file->mtime;
        });
        // The record is changed first and announced after, so whatever reacts to the edit already
        // finds the new size and time. The edit names just these two fields.
        data.apply(LibraryEdit({sampleID}, LibraryField::size | LibraryField::mtime));
    }
    void editorHelpUsed() override { area<EditorCoordinator>(model_).editorHelpUsed(); }
    void playFrom(const SampleRecord& record, double from) override {
        area<PlaybackCoordinator>(model_).playSample(record, from, false, true, 0);
    }
};

// After the joins, where the root made it; it reaches the focused sample
// only when a cue is used.
VELK_MADE_AREA(CueCoordinator, 141, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<CueCoordinator>(std::make_unique<CueLink>(model));
})

}  // namespace velk
