#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/Support/Concurrency/Job.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class LibraryStore;
class TrainingExportHost;

// The training-data export of the advanced settings: when it may run, the
// folder panel, the running flag and the sentence shown afterwards.
class TrainingExportCoordinator {
public:
    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(bool, trainingExportRunning, setTrainingExportRunning)
    VELK_OBSERVED_FIELD(std::optional<TrainingExportResult>, trainingExportResult, setTrainingExportResult,
                        Notify::always)

public:
    explicit TrainingExportCoordinator(TrainingExportHost& host);
    // Waits for a running export: it reads the open store.
    ~TrainingExportCoordinator();
    TrainingExportCoordinator(const TrainingExportCoordinator&) = delete;
    TrainingExportCoordinator& operator=(const TrainingExportCoordinator&) = delete;

    static constexpr std::string_view trainingExportPrompt = "Export Here";
    static constexpr std::string_view trainingExportPanelMessage =
            "Choose where to create the export folder (embeddings.npy, labels.csv, metadata.json).";
    // A library is open, indexing is idle or only listening, no export runs
    // and the stored embeddings are the installed listening model's.
    bool canExportTrainingData() const;
    // Why the export cannot run; none when nothing stands in the way (a
    // running export gives no hint of its own).
    std::optional<std::string> trainingExportHint() const;
    // Asks for a folder, then writes the export away from the main queue
    // and sets `trainingExportResult`; a cancelled panel changes nothing.
    void exportTrainingData();
    // The writer the export runs; tests hand in summaries and errors.
    using TrainingExportWriter = std::function<TrainingExport::Summary(
            LibraryStore& store, const std::filesystem::path& into, bool manualOnly, double date)>;
    TrainingExportWriter& trainingExportWriter() { return trainingExportWriter_; }
    // The sentence after a successful export, with what it left out.
    static std::string trainingExportSentence(const TrainingExport::Summary& summary);

private:
    // What the writer gave back: its summary, or the failure's sentence.
    using ExportOutcome = std::variant<TrainingExport::Summary, std::string>;
    // The stored embeddings come from the installed listening model.
    bool embeddingsAreCurrent() const;

    TrainingExportHost& host_;
    TrainingExportWriter trainingExportWriter_ = [](LibraryStore& store, const std::filesystem::path& into,
                                                    bool manualOnly, double date) {
        return TrainingExport::write(store, into, manualOnly, date);
    };
    Job<ExportOutcome> exportJob_;
};

VELK_AREA(TrainingExportCoordinator);

}  // namespace velk
