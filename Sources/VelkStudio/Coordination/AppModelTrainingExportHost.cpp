// The model as the host of the training-data export.

#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportHost.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"

namespace velk {

// Answers the export coordinator's questions by asking the model's areas at the moment of each
// call. It stores nothing but the reference, so a changed store, setting or model version is seen
// at once, and the model must outlive it.
class AppModel::TrainingExportAdaptor final : public TrainingExportHost {
public:
    explicit TrainingExportAdaptor(AppModel& model) : model_(model) {}

    MainQueue& queue() override { return model_.queue(); }
    // A borrowed pointer, null while no library is open; ownership stays with the services.
    LibraryStore* store() override { return model_.services().store.get(); }
    const IndexingState& indexing() override { return model_.indexingState(); }
    std::string listeningModelVersion() override { return model_.search().searchWork().clapVersion(); }
    bool exportManualLabelsOnly() override { return area<LabelSharingCoordinator>(model_).exportManualLabelsOnly(); }
    std::optional<std::string> runFolderPanel(const FolderPanel& panel) override {
        return model_.platform().runFolderPanel(panel);
    }
    double now() override { return model_.playing().wallNow(); }
    void holdStoreTask(TaskHandle task) override { model_.holdStoreTask(std::move(task)); }

private:
    AppModel& model_;
};

// The adaptor comes first because the coordinator's constructor takes a reference to it. hosts_
// owns the adaptor and must keep it for as long as the coordinator may call back.
void AppModel::makeTrainingExport() {
    hosts_->trainingExport = std::make_unique<TrainingExportAdaptor>(*this);
    trainingExport_ = std::make_unique<TrainingExportCoordinator>(*hosts_->trainingExport);
}

VELK_AREA_OF(TrainingExportCoordinator, trainingExport)
}  // namespace velk
