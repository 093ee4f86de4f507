// The application model as the host of the training-data export.

#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportHost.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"

namespace velk {

// Answers the export coordinator's questions from the application model, looking up the search,
// label sharing and playback areas at the moment of each call. The registration at the end creates
// the coordinator with a link of its own.
class TrainingExportLink final : public TrainingExportHost {
public:
    explicit TrainingExportLink(AppModel& model) : model_(model) {}

    MainQueue& queue() override { return model_.queue(); }
    // A borrowed pointer: the services keep ownership, and null tells the coordinator that no
    // library is open.
    LibraryStore* store() override { return model_.services().store.get(); }
    const IndexingState& indexing() override { return model_.indexingState(); }
    // This is the tag the coordinator compares with the library's stored "model_version".
    std::string listeningModelVersion() override { return area<SearchCoordinator>(model_).searchWork().clapVersion(); }
    bool exportManualLabelsOnly() override { return area<LabelSharingCoordinator>(model_).exportManualLabelsOnly(); }
    std::optional<std::string> runFolderPanel(const FolderPanel& panel) override {
        return model_.platform().runFolderPanel(panel);
    }
    // The clock comes from the playback area, and its value is handed to the writer as the
    // export's date.
    double now() override { return area<PlaybackCoordinator>(model_).wallNow(); }
    void holdStoreTask(TaskHandle task) override { model_.holdStoreTask(std::move(task)); }

private:
    AppModel& model_;
};

// Reaches the search and label sharing only when an export starts.
VELK_MADE_AREA(TrainingExportCoordinator, 12, [](AppModel& model, AppModelOptions&) {
    // Ownership of the link passes to the holder, because the coordinator itself stores just a
    // reference to it.
    return MadeAreas::hold<TrainingExportCoordinator>(std::make_unique<TrainingExportLink>(model));
})

}  // namespace velk
