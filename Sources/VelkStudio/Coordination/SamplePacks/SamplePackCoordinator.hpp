#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/Collections/PackFormat.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackExporter.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Trim/TrimExporter.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class SamplePackHost;
struct SampleRecord;

// Copying chosen samples into a folder, and writing the collection whose
// pack sheet is open as a sample pack: the inputs are gathered on the main
// queue, the files are written off it, and progress and outcomes come back
// through the queue. The run's state is CollectionsState::samplePackRun.
class SamplePackCoordinator {
public:
    static constexpr std::string_view exportFolderPrompt = "Copy Here";
    static constexpr std::string_view packFolderPrompt = "Choose";
    static constexpr std::string_view packFolderMessage = "Choose where the pack folder goes.";

    // What the export of a selection runs off the main queue.
    using ItemExporter = std::function<SampleExporter::Report(
        const std::vector<TrimExporter::Item>& items, const ExportFormat& format, const std::filesystem::path& folder)>;
    // What a pack run runs off the main queue.
    using PackWriter = std::function<SamplePackReport(
        const SamplePackPlan& plan, const std::filesystem::path& destination,
        const SamplePackExporter::Progress& progress, const SamplePackExporter::IsCancelled& isCancelled)>;
    // Starts work off the main queue; the application's runs it on the pool.
    using Runner = std::function<TaskHandle(std::function<void(const TaskHandle&)>)>;

    explicit SamplePackCoordinator(SamplePackHost& host);
    // Work still running reads the model's queue: it is stopped and waited for.
    ~SamplePackCoordinator();
    SamplePackCoordinator(const SamplePackCoordinator&) = delete;
    SamplePackCoordinator& operator=(const SamplePackCoordinator&) = delete;

    // The export sheet (Copy To…) and the samples it was opened for; none:
    // nothing chosen.
    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(bool, showExport, setShowExport)
    VELK_OBSERVED_FIELD(std::optional<std::vector<std::int64_t>>, exportIDs, setExportIDs)
    // Opens the export sheet over `ids`, written only when they differ so a
    // second press notifies no one.
    void showExportSheet(const std::vector<std::int64_t>& ids);

    // Asks for a folder, then copies the export sheet's samples into it
    // named by `templateText`; the first copy is revealed, failures told.
    void exportSelection(const std::string& templateText, const ExportFormat& format);
    // The same for ids read before: the export sheet closes, which clears
    // the selection, before the panel shows.
    void exportSamples(const std::vector<std::int64_t>& ids, const std::string& templateText,
                       const ExportFormat& format);
    // Writes the pack sheet's collection into `destination`; nothing while a
    // run is active or without a library, a target or its record.
    void startSamplePack(const std::vector<PackFormat>& formats, const std::string& templateText,
                         const std::filesystem::path& destination);
    void cancelSamplePack();
    // The sheet's close: a run still going is cancelled, the target cleared.
    void closeSamplePack();
    void samplePackDismissed() { closeSamplePack(); }
    // Shows a finished pack's folder in the file viewer; without one, the
    // status line says where it is.
    void revealSamplePack();

    // A stored trim limited to the sample's length; none when nothing valid remains.
    std::optional<SampleTrim> exportTrim(const SampleRecord& record) const;
    // The folder panel of an export of `count` samples.
    static FolderPanel exportFolderPanel(std::int64_t count);
    // "Copied 2 of 3. Could not copy: c.wav"; none when nothing failed.
    static std::optional<std::string> exportFailureSentence(const SampleExporter::Report& report, std::int64_t count);

    // How many progress reports have reached the run's state since the
    // model was made.
    std::int64_t progressUpdates() const { return progressUpdates_; }
    // Blocks until the work started so far has returned (tools, tests); its
    // outcomes still wait on the queue.
    void waitForWork();

    ItemExporter itemExporter = [](const std::vector<TrimExporter::Item>& items, const ExportFormat& format,
                                   const std::filesystem::path& folder) {
        return TrimExporter::exportItems(items, format, folder);
    };
    PackWriter packWriter = [](const SamplePackPlan& plan, const std::filesystem::path& destination,
                               const SamplePackExporter::Progress& progress,
                               const SamplePackExporter::IsCancelled& isCancelled) {
        return SamplePackExporter::exportPack(plan, destination, progress, isCancelled);
    };
    Runner runner = [](std::function<void(const TaskHandle&)> work) { return TaskHandle::run(std::move(work)); };
    // Seconds on the clock the progress is coalesced by.
    std::function<double()> clock;

private:
    void startPackRun(SamplePackPlan plan, std::filesystem::path destination);

    SamplePackHost& host_;
    std::vector<TaskHandle> exports_;
    Task packTask_;
    CancelTokenPtr packCancel_;
    std::int64_t progressUpdates_ = 0;
};

VELK_AREA(SamplePackCoordinator);

}  // namespace velk
