#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class Capability;
class InstructionsPreparation;
class LeavableRun;
class ModelDownloadState;
class ModelPacksHost;
enum class SettingsTab;

// The model packs in the application: the capabilities from the packs on
// disk, model problems shown once, the signed list, downloads in batches,
// removal and the one-time listening-model offer. Main thread only; the
// transfers run on the pool and report back through the main queue.
class ModelPacksCoordinator {
public:
    explicit ModelPacksCoordinator(ModelPacksHost& host);
    ModelPacksCoordinator(const ModelPacksCoordinator&) = delete;
    ModelPacksCoordinator& operator=(const ModelPacksCoordinator&) = delete;
    // Cancels the running transfers and waits for them.
    ~ModelPacksCoordinator();

    // Capabilities and problems.
    std::optional<ModelAvailability> modelAvailability() const;
    void refreshCapabilities(const std::optional<ModelAvailability>& availability);
    void showModelProblem(const std::string& text);
    void reportModelStoppedWorking(const std::string& failure, std::int64_t waiting);
    // Forgets the skipped models and the kept load failures of the text
    // encoder and the language model (the next use loads again), and says
    // so on their rows.
    void tryModelsAgain();
    // The launch guard's skipped models into the state.
    void refreshSkipped();
    // Whether a check of the language model is still to report: its answer
    // replaces the language capability when it lands.
    bool hasWorkInFlight() const;

    // The list, downloads and removal.
    void loadModelList(bool force);
    void downloadModels(const std::vector<ModelPack>& packs, std::function<void(bool)> completion = {});
    // Deletes the pack's files away from the main queue; the revision,
    // capabilities and status line follow once they are gone.
    void removeModel(const ModelPack& pack);
    // Whether the pack's files (any pack's, without one) are being deleted;
    // a read inside a tracking is observed.
    bool isRemoving() const;
    bool isRemoving(const ModelPack& pack) const;
    // What the pack's row says of a removal that failed or of the last Try
    // Models Again; none when nothing is to be said. Observed.
    std::optional<ModelPackNote> note(const ModelPack& pack) const;
    void cancelModelDownload(const ModelPack& pack);
    void cancelAllModelDownloads();

    // The listening-model offer and the way to the models. Made once per
    // user, unless `unanswered`: a search that lists nothing because the
    // model is missing always says what would answer it.
    void offerListeningModelIfWanted(bool unanswered = false);
    std::string listeningModelOfferText() const;
    void downloadListeningModel();
    void finishModelPrompt(bool downloaded);
    // Raises the download offer for `feature`; `then` repeats the user's action.
    void prompt(ModelFeature feature, std::function<void()> then = {});
    void openSettings(SettingsTab tab);
    void revealModelsFolder();

private:
    struct BatchRun;
    struct InstallOutcome;

    ModelDownloadState& downloads() const;
    void continueBatch(const std::shared_ptr<BatchRun>& run);
    void endBatch(const std::shared_ptr<BatchRun>& run);
    void installNext(const std::shared_ptr<BatchRun>& run, const ModelPack& pack);
    void finishInstall(const std::shared_ptr<BatchRun>& run, const ModelPack& pack, InstallOutcome outcome);
    void modelArrived(const ModelPack& pack);
    void refreshLanguage();
    // The offer goes once what it offers is there, whichever road brought it.
    void followListeningModel();
    void setNote(const std::string& packID, std::optional<ModelPackNote> note);
    void tryLanguageModelAgain();
    // Asks on a worker whether descriptions can be written, then, on the
    // main queue while the model lives, hands the answer to `then`; with
    // `prepare`, a ready model's instructions are read ahead.
    void askLanguage(bool prepare, std::function<void(Capability)> then);
    // The answer into the capabilities, when it changed them.
    void applyLanguage(Capability language);

    ModelPacksHost& host_;
    struct LanguageCheck {
        std::shared_ptr<LeavableRun> run;
        TaskHandle task;
    };
    std::vector<LanguageCheck> languageChecks_;
    std::vector<TaskHandle> removalTasks_;
    Observed<std::set<std::string>> removing_;  // pack ids
    Observed<std::map<std::string, ModelPackNote>> notes_;  // by pack id
    // The language model's fixed instructions read ahead once it is there.
    std::unique_ptr<InstructionsPreparation> preparation_;
};

VELK_AREA(ModelPacksCoordinator);

}  // namespace velk
