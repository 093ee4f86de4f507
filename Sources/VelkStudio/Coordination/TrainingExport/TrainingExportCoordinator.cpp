// The training-data export of the advanced settings: when it may run, the
// folder panel, the running flag and the sentence shown afterwards.

#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"

#include <exception>
#include <vector>

#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportHost.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

// Takes a training-data export from the check whether it may run to the sentence shown at the end.
// exportTrainingData asks for a folder, sets the running flag and starts a job; the job's body
// returns a summary or an error text, and its completion clears the flag and publishes the result.
// The job reads the store through a raw pointer, so the destructor waits for it and the host is
// given the task to hold.
constexpr const char* notOpenHint = "The library is not open.";
constexpr const char* indexingHint = "Available once indexing finishes.";
constexpr const char* analysisHint = "Available once the library is analyzed with the current listening model.";

// Indexing stands in the way in every phase but listening.
bool indexingBlocks(const IndexingState& indexing) {
    // While listening, isBusy is true but the phase test is false, so the export is not held back;
    // any other busy phase blocks it.
    return indexing.isBusy() && indexing.phase() != IndexingSchedule::Phase::listening;
}

}  // namespace

TrainingExportCoordinator::TrainingExportCoordinator(TrainingExportHost& host) : host_(host) {}

// The wait comes before any member is destroyed, so the host reference and the observed fields are
// still whole while the worker ends.
TrainingExportCoordinator::~TrainingExportCoordinator() { exportJob_.wait(); }

bool TrainingExportCoordinator::embeddingsAreCurrent() const {
    LibraryStore* store = host_.store();
    if (!store) return false;
    std::optional<std::string> stored;
    try {
        stored = store->meta("model_version");
    } catch (const DBError& error) {
        Log::goingPast(Log::storage(), "The library's model version could not be read; its vectors count as stale", error);
        return false;
    }
    // The tags must match exactly. A library without a stored version counts as not current, and
    // the installed model's version is then not even asked for.
    return stored && *stored == host_.listeningModelVersion();
}

bool TrainingExportCoordinator::canExportTrainingData() const {
    if (!host_.store()) return false;
    if (indexingBlocks(host_.indexing())) return false;
    if (trainingExportRunning()) return false;
    // Comes last because it reads the library's database; the checks above need only state in
    // memory.
    return embeddingsAreCurrent();
}

// Tests the obstacles in the same order as canExportTrainingData and names the first one, so a
// closed library is never reported as still indexing.
std::optional<std::string> TrainingExportCoordinator::trainingExportHint() const {
    if (!host_.store()) return std::string(notOpenHint);
    if (indexingBlocks(host_.indexing())) return std::string(indexingHint);
    if (embeddingsAreCurrent()) return std::nullopt;
    return std::string(analysisHint);
}

std::string TrainingExportCoordinator::trainingExportSentence(const TrainingExport::Summary& summary) {
    // With 12 rows, 5 manual and 7 automatic, written to a folder whose path ends in "Set", this
    // gives "Exported 12 samples (5 manual, 7 automatic) to Set." Only the last part of the path
    // is shown.
    std::string sentence = "Exported " + Plural::grouped(summary.rows) + " samples (" + Plural::grouped(summary.manual) +
                           " manual, " + Plural::grouped(summary.automatic) + " automatic) to " +
                           summary.folder.filename().string() + ".";
    std::vector<std::string> leftOut;
    if (summary.skippedUncategorized > 0)
        leftOut.push_back(Plural::grouped(summary.skippedUncategorized) + " without a category");
    if (summary.skippedFieldRecordings > 0)
        leftOut.push_back(Plural::grouped(summary.skippedFieldRecordings) + " field recordings");
    if (summary.skippedAutomatic > 0)
        leftOut.push_back(Plural::grouped(summary.skippedAutomatic) + " with only an automatic category");
    // Counts of zero were not added, so when nothing was skipped the sentence ends after the
    // folder name.
    if (!leftOut.empty()) sentence += " Left out: " + localizedList(leftOut) + ".";
    return sentence;
}

void TrainingExportCoordinator::exportTrainingData() {
    if (!canExportTrainingData()) return;
    LibraryStore* store = host_.store();
    if (!store) return;
    FolderPanel panel;
    panel.prompt = std::string(trainingExportPrompt);
    panel.message = std::string(trainingExportPanelMessage);
    panel.canCreateFolders = true;
    const std::optional<std::string> chosen = host_.runFolderPanel(panel);
    // A cancelled panel or an empty path leaves before the running flag is set, so the previous
    // result stays on show.
    if (!chosen || chosen->empty()) return;
    // The setting, like the date below, is read before the job starts; the worker uses the
    // captured values and does not call the host.
    const bool manualOnly = host_.exportManualLabelsOnly();
    setTrainingExportRunning(true);
    // Clears the previous outcome, so an old sentence does not stand beside the new run.
    setTrainingExportResult(std::nullopt);

    const std::filesystem::path into(*chosen);
    const double date = host_.now();
    // The job gets its own copy, so replacing the member through trainingExportWriter() during a
    // run does not affect that run.
    TrainingExportWriter writer = trainingExportWriter_;
    exportJob_.start(
            host_.queue(),
            [store, into, manualOnly, date, writer](const TaskHandle&) -> ExportOutcome {
                // Every failure, whatever its kind, ends as a failed result.
                try {
                    return writer(*store, into, manualOnly, date);
                } catch (const std::exception& error) {
                    Log::errors().error("The training export failed: " + technicalDescription(error));
                    // Returning a string picks the failure side of ExportOutcome; the completion
                    // tells success from failure by that alternative alone.
                    return std::string(error.what());
                }
            },
            [this](ExportOutcome outcome) {
                setTrainingExportRunning(false);
                TrainingExportResult result;
                if (const auto* failure = std::get_if<std::string>(&outcome)) {
                    result.message = "Export failed: " + *failure;
                    result.failed = true;
                } else {
                    const auto& summary = std::get<TrainingExport::Summary>(outcome);
                    result.message = trainingExportSentence(summary);
                    result.folder = summary.folder.string();
                }
                setTrainingExportResult(std::move(result));
            });
    // Has to follow start, because the task is dereferenced here.
    host_.holdStoreTask(*exportJob_.task());
}

}  // namespace velk
