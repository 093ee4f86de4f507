// The application model as the tempo and tag actions' host.

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

namespace velk {

// Forwards what the tempo and tag actions ask for to the areas of the model that do the work:
// library data, pending areas, playback, melody and drums. Each area is looked up through `model_`
// at the moment of the call, so no reference to one is kept here. The one call with logic of its
// own is `editTempos`, which turns a tempo change into the library's general undoable edit.
class TempoAndTagsLink final : public ModelLink<TempoAndTagsHost> {
public:
    using ModelLink::ModelLink;

    void mutate(std::int64_t id, const std::function<void(SampleRecord&)>& change) override {
        area<LibraryDataCoordinator>(model_).mutate(id, change);
    }
    void apply(const LibraryEdit& edit) override { area<LibraryDataCoordinator>(model_).apply(edit); }
    // The four callbacks read a record's present user tempo, give the wanted one (the same `bpm`
    // for each sample, empty to clear it), write the changes and name the step. `name` and the
    // count phrase are joined without a separator.
    void editTempos(const std::vector<std::int64_t>& ids, std::optional<double> bpm,
                    std::function<bool(const TempoChanges&)> applying, std::string name) override {
        (void)area<LibraryDataCoordinator>(model_).editWithUndo<std::optional<double>>(
            ids, [](const SampleRecord& record) { return record.bpmManual; },
            [bpm](const SampleRecord&) { return bpm; },
            [applying = std::move(applying)](LibraryDataCoordinator&, const TempoChanges& changes) { return applying(changes); },
            [name = std::move(name)](std::int64_t count) { return name + LibraryDataCoordinator::samplesPhrase(count); });
    }
    void notePlaceholder(std::string call) override { area<PendingAreasCoordinator>(model_).notePlaceholder(std::move(call)); }
    const ProjectSettings& project() const override { return area<PlaybackCoordinator>(model_).project(); }
    void pushMelodyPattern() override { area<MelodyCoordinator>(model_).pushMelodyPattern(); }
    void pushDrumPattern() override { area<DrumsCoordinator>(model_).pushDrumPattern(); }
};

// Reaches the playback, drums and melody only when a tempo or tag changes.
VELK_MADE_AREA(TempoAndTagsCoordinator, 6, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps only a reference to its host, so the link is handed over as an owned
    // object.
    return MadeAreas::hold<TempoAndTagsCoordinator>(std::make_unique<TempoAndTagsLink>(model));
})

}  // namespace velk
