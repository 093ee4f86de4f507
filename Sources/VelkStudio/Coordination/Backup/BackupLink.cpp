// The application model as the backups' host.

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Backup/BackupHost.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

// Holds nothing but a reference to the model and forwards each call to the model or to the area
// that owns the matter. Areas are looked up anew at each call and none is kept as a member.
class BackupLink final : public BackupHost {
public:
    explicit BackupLink(AppModel& model) : model_(model) {}

    // Locking this pointer fails once the model is gone, which is how late work finds out. The
    // model must be owned by a shared pointer: otherwise weak_from_this gives an empty pointer and
    // every lock fails.
    std::weak_ptr<void> lifetime() override { return model_.weak_from_this(); }
    MainQueue& queue() override { return model_.queue(); }
    AppPlatform& platform() override { return model_.platform(); }
    AppServices& services() override { return model_.services(); }
    IndexingDriver& indexingDriver() override { return area<IndexingCoordinator>(model_).driver(); }
    IndexingState& indexingState() override { return model_.indexingState(); }
    // Read from the join flow at each call, so the answer follows a join that starts or ends in
    // between.
    bool isJoinRunning() const override { return area<JoinCoordinator>(model_).flow().isRunning(); }
    // The model marks "no folder given" with an empty path; here that becomes nullopt, so a caller
    // never receives an empty path to build on.
    std::optional<std::filesystem::path> dataFolder() const override {
        if (model_.dataFolder().empty()) return std::nullopt;
        return model_.dataFolder();
    }
    std::string applicationVersion() const override { return model_.applicationVersion(); }
    void holdStoreTask(TaskHandle task) override { model_.holdStoreTask(std::move(task)); }
    void stopWatcher() override { area<FoldersCoordinator>(model_).stopWatcher(); }
    void stopLabelSharing() override { area<LabelSharingCoordinator>(model_).stopSharing(); }
    void restartWatcher() override { area<FoldersCoordinator>(model_).restartWatcher(); }
    bool flushDrumPattern() override { return area<SequencerDocumentsCoordinator>(model_).flushDrumPattern(); }
    bool flushMelodyPattern() override { return area<SequencerDocumentsCoordinator>(model_).flushMelodyPattern(); }
    void show(const std::exception& error, const std::string& message) override {
        area<MessagesCoordinator>(model_).show(error, message);
    }
    void showFailure(const std::string& sentence) override { area<MessagesCoordinator>(model_).showFailure(sentence); }

private:
    // Not owned: the model must outlive this link.
    AppModel& model_;
};

// Reaches the folders, indexing and documents only when a backup or restore runs.
VELK_MADE_AREA(BackupCoordinator, 2, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps only a reference to its host, so the link is handed over by ownership
    // together with the area and has to live as long as the coordinator does.
    return MadeAreas::hold<BackupCoordinator>(std::make_unique<BackupLink>(model));
})

}  // namespace velk
