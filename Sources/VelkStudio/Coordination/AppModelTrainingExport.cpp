// The training-data export of the advanced settings: when it may run, the
// folder panel, the running flag and the sentence shown afterwards.

#include <exception>
#include <variant>

#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"

namespace velk {

namespace {

constexpr const char* notOpenHint = "The library is not open.";
constexpr const char* indexingHint = "Available once indexing finishes.";
constexpr const char* analysisHint = "Available once the library is analyzed with the current listening model.";

// Indexing stands in the way in every phase but listening.
bool indexingBlocks(const IndexingState& indexing) {
    return indexing.isBusy() && indexing.phase() != IndexingSchedule::Phase::listening;
}

// What the writer gave back: its summary, or the failure's sentence.
using ExportOutcome = std::variant<TrainingExport::Summary, std::string>;

}  // namespace

// Reading the stored version goes to the library and may throw. No open store, a failed read, a
// missing value and a different version all give false, so callers cannot tell them apart and
// treat each as analysis still to be done.
bool AppModel::embeddingsAreCurrent() const {
    LibraryStore* store = services_->store.get();
    if (!store) return false;
    std::optional<std::string> stored;
    try {
        stored = store->meta("model_version");
    } catch (const std::exception&) {
        return false;
    }
    return stored && *stored == searchWork_.clapVersion();
}

// Makes the same tests as trainingExportHint, in the same order, and adds the running flag. The
// version check comes last because it is the one that reads from the store.
bool AppModel::canExportTrainingData() const {
    if (!services_->store) return false;
    if (indexingBlocks(*indexingState_)) return false;
    if (trainingExportRunning()) return false;
    return embeddingsAreCurrent();
}

// Names the first obstacle found. The running flag is not consulted, so during an export of a
// current library this gives no hint although canExportTrainingData is false.
std::optional<std::string> AppModel::trainingExportHint() const {
    if (!services_->store) return std::string(notOpenHint);
    if (indexingBlocks(*indexingState_)) return std::string(indexingHint);
    if (embeddingsAreCurrent()) return std::nullopt;
    return std::string(analysisHint);
}

std::string AppModel::trainingExportSentence(const TrainingExport::Summary& summary) {
    std::string sentence = "Exported " + Plural::grouped(summary.rows) + " samples (" + Plural::grouped(summary.manual) +
                           " manual, " + Plural::grouped(summary.automatic) + " automatic) to " +
                           summary.folder.filename().string() + ".";
    // Only counts above zero get a phrase. With 3 uncategorized samples and the other two counts
    // at zero, the sentence ends in " Left out: 3 without a category."; with all three at zero
    // that part is missing altogether.
    std::vector<std::string> leftOut;
    if (summary.skippedUncategorized > 0)
        leftOut.push_back(Plural::grouped(summary.skippedUncategorized) + " without a category");
    if (summary.skippedFieldRecordings > 0)
        leftOut.push_back(Plural::grouped(summary.skippedFieldRecordings) + " field recordings");
    if (summary.skippedAutomatic > 0)
        leftOut.push_back(Plural::grouped(summary.skippedAutomatic) + " with only an automatic category");
    if (!leftOut.empty()) sentence += " Left out: " + localizedList(leftOut) + ".";
    return sentence;
}

void AppModel::exportTrainingData() {
    if (!canExportTrainingData()) return;
    LibraryStore* store = services_->store.get();
    if (!store) return;
    FolderPanel panel;
    panel.prompt = std::string(trainingExportPrompt);
    panel.message = std::string(trainingExportPanelMessage);
    panel.canCreateFolders = true;
    const std::optional<std::string> chosen = platform_->runFolderPanel(panel);
    // A dismissed panel leaves before the running flag is set, so there is nothing to take back.
    if (!chosen || chosen->empty()) return;
    const bool manualOnly = exportManualLabelsOnly();
    // Set before the task starts, so canExportTrainingData refuses a second export until the
    // publishing step clears the flag. Dropping the last result keeps its sentence from standing
    // beside the new run.
    setTrainingExportRunning(true);
    setTrainingExportResult(std::nullopt);

    const std::filesystem::path into(*chosen);
    const double date = wallNow();
    // The work below gets its own copy of the writer and the other values, apart from the store,
    // which it borrows by pointer. It never touches the model; only the last function is handed
    // one.
    TrainingExportWriter writer = trainingExportWriter_;
    auto task = BackgroundTask::runPublishing<AppModel, ExportOutcome>(
            queue_, weak_from_this(),
            [store, into, manualOnly, date, writer](const TaskHandle&) -> ExportOutcome {
                // Every failure, whatever its kind, ends as a failed result.
                try {
                    return writer(*store, into, manualOnly, date);
                } catch (const std::exception& error) {
                    // The returned text selects the string side of ExportOutcome, which is how the
                    // publishing step recognizes a failure.
                    return std::string(error.what());
                }
            },
            [](AppModel&) { return true; },
            [](AppModel& model, ExportOutcome outcome) {
                // Cleared ahead of the branch, so a failed export can be started again just like a
                // finished one.
                model.setTrainingExportRunning(false);
                TrainingExportResult result;
                if (const auto* failure = std::get_if<std::string>(&outcome)) {
                    result.message = "Export failed: " + *failure;
                    result.failed = true;
                } else {
                    const auto& summary = std::get<TrainingExport::Summary>(outcome);
                    result.message = trainingExportSentence(summary);
                    // The full path goes here, on success only; the sentence itself shows just the
                    // last part of it.
                    result.folder = summary.folder.string();
                }
                model.setTrainingExportResult(std::move(result));
            });
    holdStoreTask(std::move(task));
}

}  // namespace velk
