/*
 * Checks when training data may be exported, what the result says and what happens on failure or
 * cancellation. The fixture opens a library with one file and replaces the export writer with a
 * function that records its arguments and returns a prepared answer, so no real export is written.
 * A test stores a model version, prepares the answer, and then runs an export that asks for a
 * folder and finishes through the library's queue. The version stored in the library must equal
 * the one the search work reports, or the export is refused before the folder panel appears.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using Phase = IndexingSchedule::Phase;

// Reported as the version of the listening model in use; "clap-test-0" in the tests stands for an
// outdated analysis.
constexpr const char* currentModel = "clap-test-1";

// Changes the phase in place and leaves the rest of the schedule as it was.
void setPhase(AppModel& model, Phase phase) {
    area<IndexingState>(model).modifySchedule([phase](IndexingSchedule& schedule) { schedule.phase = phase; });
}

// The replaced writer captures this fixture, and model points to what library.open() returned, so
// neither may be used after the fixture is gone.
struct ExportLibrary : ::testing::Test {
    ModelLibrary library;
    AppModel* model = nullptr;
    // What the writer was asked, and what it answers.
    struct Call {
        std::filesystem::path into;
        bool manualOnly = false;
    };
    std::vector<Call> calls;
    // Must be set before an export runs: calling an empty std::function throws
    // std::bad_function_call.
    std::function<TrainingExport::Summary()> answer;

    void SetUp() override {
        library.addFiles({"A.wav"});
        model = &library.open();
        // Fixes the current version, so that the comparison with the stored one does not depend on
        // a real model.
        area<SearchCoordinator>(*model).searchWork().clapVersion = [] { return std::string(currentModel); };
        area<TrainingExportCoordinator>(*model).trainingExportWriter() =
            [this](LibraryStore&, const std::filesystem::path& into, bool manualOnly, double) {
                calls.push_back({into, manualOnly});
                return answer();
            };
    }
    // Writes the version straight into the store's metadata, as if that model had analyzed the
    // library.
    void analyzeWith(const std::string& version) { area<AppServices>(*model).store->setMeta("model_version", version); }

    // Runs one export into "Chosen" and waits for its result.
    TrainingExportResult exportOnce() {
        // Queues the panel's answer before the export asks for it; without one the panel counts as
        // cancelled.
        library.platform->folderAnswers.push_back((library.data / "Chosen").string());
        auto& trainingExport = area<TrainingExportCoordinator>(*model);
        trainingExport.exportTrainingData();
        EXPECT_TRUE(trainingExport.trainingExportRunning());
        EXPECT_FALSE(trainingExport.canExportTrainingData());  // no second export meanwhile
        EXPECT_FALSE(trainingExport.trainingExportHint().has_value());
        // The export stays marked as running until the queue is pumped, which is why the checks
        // above can see it in progress.
        EXPECT_TRUE(test::pumpUntil(library.queue, [&] { return !trainingExport.trainingExportRunning(); }));
        // If no result arrived, the substitute has the message "none" and is marked failed, so a
        // comparison with the expected sentence fails instead of reading an empty optional.
        return trainingExport.trainingExportResult().value_or(TrainingExportResult{"none", std::nullopt, true});
    }
};

// The hints come in their order: an open library first, then indexing, then
// the model that made the embeddings; listening does not stand in the way.
TEST_F(ExportLibrary, TheHintsComeInOrderAndListeningAllowsTheExport) {
    const std::string indexing = "Available once indexing finishes.";
    const std::string analysis = "Available once the library is analyzed with the current listening model.";

    EXPECT_EQ(area<TrainingExportCoordinator>(*model).trainingExportHint(), analysis);  // no model version stored
    setPhase(*model, Phase::indexing);
    // Both obstacles hold now, the missing version and the running indexing, and indexing is the
    // one named.
    EXPECT_EQ(area<TrainingExportCoordinator>(*model).trainingExportHint(), indexing);
    analyzeWith(currentModel);
    EXPECT_EQ(area<TrainingExportCoordinator>(*model).trainingExportHint(), indexing);
    EXPECT_FALSE(area<TrainingExportCoordinator>(*model).canExportTrainingData());

    setPhase(*model, Phase::listening);
    EXPECT_EQ(area<TrainingExportCoordinator>(*model).trainingExportHint(), std::nullopt);
    EXPECT_TRUE(area<TrainingExportCoordinator>(*model).canExportTrainingData());

    // An outdated version blocks the export just as a missing one does.
    analyzeWith("clap-test-0");
    EXPECT_EQ(area<TrainingExportCoordinator>(*model).trainingExportHint(), analysis);
    EXPECT_FALSE(area<TrainingExportCoordinator>(*model).canExportTrainingData());

    ModelLibrary closed;
    // Made but not opened, so the model has no library and this hint comes before the others.
    auto unopened = closed.make();
    EXPECT_EQ(area<TrainingExportCoordinator>(*unopened).trainingExportHint(), "The library is not open.");
    EXPECT_FALSE(area<TrainingExportCoordinator>(*unopened).canExportTrainingData());
}

// The sentence names the folder and lists what was left out, in order.
TEST_F(ExportLibrary, TheResultSentenceListsWhatWasLeftOut) {
    analyzeWith(currentModel);
    const std::filesystem::path folder = library.data / "Chosen" / "velk-training-export-2026-01-02-0930";
    const std::string exported = "Exported 5 samples (2 manual, 3 automatic) to velk-training-export-2026-01-02-0930.";
    struct Case {
        std::int64_t uncategorized, fieldRecordings, automatic;
        std::string sentence;
    };
    // The cases cover the wording: zero counts are left out, two parts are joined by "and", and
    // three take commas with "and" before the last. With no part at all the "Left out" sentence is
    // dropped.
    const std::vector<Case> cases = {
            {0, 0, 0, exported},
            {0, 3, 0, exported + " Left out: 3 field recordings."},
            {2, 0, 4, exported + " Left out: 2 without a category and 4 with only an automatic category."},
            {1, 2, 1,
             exported + " Left out: 1 without a category, 2 field recordings, and 1 with only an automatic category."},
    };
    for (const Case& item : cases) {
        // The lambda refers to the loop's item, which is fine because exportOnce waits for the
        // result before the next case begins.
        answer = [&] { return TrainingExport::Summary{folder, 5, 2, 3, item.uncategorized, item.fieldRecordings,
                                                      item.automatic}; };
        const TrainingExportResult result = exportOnce();
        EXPECT_EQ(result.message, item.sentence);
        EXPECT_EQ(result.folder, folder.string());
        EXPECT_FALSE(result.failed);
    }
    // One panel per export; its texts are then checked on the first.
    ASSERT_EQ(library.platform->panels.size(), cases.size());
    EXPECT_EQ(library.platform->panels.front().prompt, "Export Here");
    EXPECT_EQ(library.platform->panels.front().message,
              "Choose where to create the export folder (embeddings.npy, labels.csv, metadata.json).");
    EXPECT_TRUE(library.platform->panels.front().canCreateFolders);
    EXPECT_EQ(calls.front().into, library.data / "Chosen");
}

// Any failure of the writer ends as a failed result with its sentence and
// no folder; the manual-only setting reaches the writer.
TEST_F(ExportLibrary, AWriterFailureIsAFailedResult) {
    analyzeWith(currentModel);
    area<LabelSharingCoordinator>(*model).setExportManualLabelsOnly(true);
    // The return type is spelled out because a lambda that only throws would be deduced as void
    // and could not be stored in answer.
    answer = []() -> TrainingExport::Summary { throw TrainingExportError::changedDuringExport(); };
    const TrainingExportResult result = exportOnce();
    EXPECT_EQ(result.message,
              "Export failed: The library changed while exporting. Try again once indexing has finished.");
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.folder, std::nullopt);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls.front().manualOnly);
    EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(), std::nullopt);  // nothing goes to the alert
}

// A cancelled panel starts nothing and keeps the last result; a library not
// analyzed with the current model shows no panel at all.
TEST_F(ExportLibrary, ACancelledPanelKeepsTheLastResult) {
    analyzeWith(currentModel);
    auto& trainingExport = area<TrainingExportCoordinator>(*model);
    // Plants an earlier result, so that a cancelled export that cleared or replaced it would be
    // noticed.
    trainingExport.setTrainingExportResult(TrainingExportResult{"Earlier", std::nullopt, true});
    trainingExport.exportTrainingData();  // no answer queued: cancelled
    EXPECT_FALSE(trainingExport.trainingExportRunning());
    EXPECT_EQ(trainingExport.trainingExportResult()->message, "Earlier");
    // The cancelled export did show its panel; the count of one is the baseline for the refused
    // export below.
    EXPECT_EQ(library.platform->panels.size(), 1u);

    analyzeWith("clap-test-0");
    // The version no longer matches, so this stops before the panel: the count stays at one and
    // the writer was not called in either attempt.
    trainingExport.exportTrainingData();
    EXPECT_EQ(library.platform->panels.size(), 1u);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace velk
