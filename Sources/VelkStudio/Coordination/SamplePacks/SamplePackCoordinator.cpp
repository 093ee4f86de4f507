/*
 * Turns sample ids or the targeted collection into self-contained values, hands them to a function
 * started by `runner`, and takes the outcome back through the host's main queue. The worker gets
 * copies of records, trims, names and the writing function, so it reads neither the sample table
 * nor the collections. Each closure posted back first locks the host's lifetime and does nothing
 * once that is gone. A pack run also carries a token from beginSamplePack, which its reports hand
 * back to the run's state. Exports keep no such state: their handles collect in a list, and the
 * destructor waits for them.
 */
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"

#include "VelkStudio/Coordination/Messages/WrittenPlace.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "VelkCore/Features/Library/Collections/SamplePackPlan.hpp"
#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Concurrency/ProgressCoalescer.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackHost.hpp"

namespace velk {

SamplePackCoordinator::SamplePackCoordinator(SamplePackHost& host) : host_(host) {}

// The pack writer is asked to stop, while exports have no cancel token and are waited for until
// they finish. Outcomes they post meanwhile stay in the queue, where the lifetime check drops them
// if the host is gone.
SamplePackCoordinator::~SamplePackCoordinator() {
    if (packCancel_) packCancel_->cancel();
    waitForWork();
}

void SamplePackCoordinator::waitForWork() {
    for (const auto& each : exports_) each.wait();
    if (packTask_) packTask_->wait();
}

std::optional<SampleTrim> SamplePackCoordinator::exportTrim(const SampleRecord& record) const {
    const auto stored = host_.storedTrim(record.id);
    if (!stored) return std::nullopt;
    return stored->clamped(record.duration);
}

FolderPanel SamplePackCoordinator::exportFolderPanel(std::int64_t count) {
    FolderPanel panel;
    panel.prompt = std::string(exportFolderPrompt);
    panel.message = "Copy " + Plural::count(count, "%lld sample", "%lld samples") + " to this folder";
    panel.canCreateFolders = true;
    return panel;
}

// `count` is the number of samples asked for, so the sentence can show the shortfall. At most
// three file names are listed: with 7 asked and 5 failed it reads "Copied 2 of 7" and names the
// first three failures.
std::optional<std::string> SamplePackCoordinator::exportFailureSentence(const SampleExporter::Report& report,
                                                                        std::int64_t count) {
    if (report.failures.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& failure : report.failures) {
        if (names.size() == 3) break;
        names.push_back(failure.source.filename().string());
    }
    return "Copied " + std::to_string(report.copied.size()) + " of " + std::to_string(count) +
           ". Could not copy: " + localizedList(names);
}

void SamplePackCoordinator::showExportSheet(const std::vector<std::int64_t>& ids) {
    if (exportIDs() != ids) setExportIDs(ids);
    setShowExport(true);
}

void SamplePackCoordinator::exportSelection(const std::string& templateText, const ExportFormat& format) {
    exportSamples(exportIDs().value_or(std::vector<std::int64_t>{}), templateText, format);
}

void SamplePackCoordinator::exportSamples(const std::vector<std::int64_t>& ids, const std::string& templateText,
                                          const ExportFormat& format) {
    const SampleTable& table = host_.samples();
    std::vector<SampleRecord> records;
    // Ids without a record in the table are dropped, and the count, the panel's text and the
    // numbering follow the records that are left. Three ids with one unknown give a count of 2 and
    // positions 1 and 2. The records are copied, so no pointer into the table is held while the
    // panel is open.
    for (const auto id : ids)
        if (const SampleRecord* record = table[id]) records.push_back(*record);
    if (records.empty()) return;
    const auto count = static_cast<std::int64_t>(records.size());
    const auto folder = host_.platform().runFolderPanel(exportFolderPanel(count));
    if (!folder || folder->empty()) return;
    std::vector<TrimExporter::Item> items;
    items.reserve(records.size());
    // Positions given to the file name template start at 1, hence the step back by one for the
    // index. The template gets the total as well as the position.
    for (std::int64_t position = 1; position <= count; ++position) {
        const SampleRecord& record = records[static_cast<std::size_t>(position - 1)];
        items.push_back({record.url(), exportTrim(record), ExportNaming::fileName(templateText, record, position, count)});
    }
    // Finished copies need no handle any more.
    std::erase_if(exports_, [](const TaskHandle& each) { return each.isFinished(); });
    // Copied into the closure, so replacing the member later does not affect an export already
    // started.
    const ItemExporter run = itemExporter;
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    exports_.push_back(runner([=, this, &queue, path = std::filesystem::path(*folder)](const TaskHandle&) {
        SampleExporter::Report report = run(items, format, path);
        // Everything that touches the host is posted, because this closure body runs on the
        // worker.
        queue.post([this, owner, count, report = std::move(report)] {
            const auto alive = owner.lock();
            if (!alive) return;
            // The revealed file is the confirmation of a complete success;
            // without a file manager the status line says what went where.
            if (!report.copied.empty()) {
                const std::string copied =
                    "Copied " + Plural::count(std::int64_t(report.copied.size()), "%lld sound", "%lld sounds") +
                    " to " + WrittenPlace::quotedFolder(report.copied) + ".";
                // The viewer's answer may come after this closure has returned and its lock is
                // released, so the callback checks the lifetime again and carries the finished
                // sentence with it.
                host_.platform().revealFiles({report.copied.front()}, [this, owner, copied](bool shown) {
                    if (!shown && owner.lock()) host_.setStatusMessage(copied);
                });
            }
            // A partial export does both: the first copy is revealed and the failures are told.
            // With no copy made, the failure sentence alone appears.
            if (const auto sentence = exportFailureSentence(report, count)) host_.showFailure(*sentence);
        });
    }));
}

void SamplePackCoordinator::startSamplePack(const std::vector<PackFormat>& formats, const std::string& templateText,
                                            const std::filesystem::path& destination) {
    CollectionsState& state = host_.collections();
    if (state.samplePackRun().isRunning()) return;
    const auto target = state.samplePackTarget();
    if (!target) return;
    const auto record = state.collection(*target);
    LibraryStore* store = host_.store();
    if (!record || !store) return;
    const SampleTable& table = host_.samples();
    // Members without a record in the table are left out of the pack, and each remaining one is
    // paired with its clamped trim, as in an export of a selection.
    const auto samplesOf = [&](const std::vector<std::int64_t>& ids) {
        std::vector<SamplePackSample> samples;
        for (const auto id : ids)
            if (const SampleRecord* sample = table[id]) samples.push_back({*sample, exportTrim(*sample)});
        return samples;
    };
    std::optional<SamplePackPlan> plan;
    try {
        LibraryCollections& stored = store->collections();
        std::vector<CollectionRecord> children;
        // Direct children alone become sources; a collection nested deeper is not looked up here.
        for (const auto& each : state.records())
            if (each.parentID == record->id) children.push_back(each);
        // Sorted by name without regard to case; children whose names compare equal keep the order
        // they have in the state's records.
        std::stable_sort(children.begin(), children.end(), [](const CollectionRecord& a, const CollectionRecord& b) {
            return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        });
        std::vector<SamplePackSource> sources;
        for (const auto& child : children)
            sources.push_back({child.name, child.description, stored.collectionCover(child.id),
                               samplesOf(stored.collectionMembers(child.id))});
        // The collection's own members are passed beside the sources made from its children. The
        // plan holds all that the writer is given apart from the destination.
        plan = SamplePackPlan::make(record->name, record->description, stored.collectionCover(record->id),
                                    samplesOf(stored.collectionMembers(record->id)), std::move(sources), formats,
                                    templateText, destination);
    } catch (const Error& error) {
        Log::goingPast(Log::storage(), "The sample pack's collections could not be read", error);
        // The run has not begun yet at this point, so a failed read leaves the run's state as it
        // was and the sheet's target still set.
        return;
    }
    startPackRun(std::move(*plan), destination);
}

void SamplePackCoordinator::startPackRun(SamplePackPlan plan, std::filesystem::path destination) {
    CollectionsState& state = host_.collections();
    // The token ties later reports to this run: progress, finish and failure hand it back along
    // with their values.
    const std::int64_t runToken = state.beginSamplePack(static_cast<std::int64_t>(plan.items.size()));
    // A cancelled token cannot serve the next run, so each run gets its own. The closures hold a
    // copy of the pointer, which keeps a run tied to its token after the member is replaced.
    packCancel_ = CancelToken::make();
    const CancelTokenPtr cancel = packCancel_;
    const auto coalescer = std::make_shared<ProgressCoalescer>(ProgressCoalescer::minimumInterval);
    const std::function<double()> now = clock ? clock : std::function<double()>(&ProgressCoalescer::now);
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    // Called on the writer's thread: only the coalescer is asked there.
    SamplePackExporter::Progress progress = [this, coalescer, now, owner, runToken,
                                             &queue](const SamplePackProgress& step) {
        // The last argument marks the closing step: with 12 items it is false at 11 and true at
        // 12, so the coalescer can tell the end from a step it may hold back.
        if (!coalescer->shouldPublish(now(), step.done, step.total, step.done >= step.total)) return;
        queue.post([this, owner, runToken, step] {
            const auto alive = owner.lock();
            if (!alive) return;
            // The count goes up only when the update returns true, so a report the run turned down
            // is not counted.
            if (host_.collections().updateSamplePackRun(
                    [&](SamplePackRun& run) { return run.report(step, runToken); }))
                ++progressUpdates_;
        });
    };
    SamplePackExporter::IsCancelled isCancelled = [cancel] { return cancel->isCancelled(); };
    const PackWriter write = packWriter;
    packTask_ = runner([=, this, &queue, plan = std::move(plan),
                        destination = std::move(destination)](const TaskHandle&) {
        // Just one of the three outcomes is set: a report, the cancelled flag, or the error's
        // text. The catch for CancellationError has to stand first, or a cancelled run could be
        // taken for a failed one.
        std::optional<SamplePackReport> report;
        bool canceled = false;
        std::string failure;
        try {
            report = write(plan, destination, progress, isCancelled);
        } catch (const CancellationError&) {
            canceled = true;
        } catch (const std::exception& error) {
            // The end of the job: whatever stopped the writer is the run's failure.
            failure = error.what();
        }
        queue.post([this, owner, runToken, canceled, report = std::move(report), failure = std::move(failure)] {
            const auto alive = owner.lock();
            if (!alive) return;
            host_.collections().updateSamplePackRun([&](SamplePackRun& run) {
                // The report is asked for first; the failure branch is what remains when there is
                // neither a report nor a cancellation, so it also holds for an error with an empty
                // text.
                if (report) return run.finish(*report, runToken);
                if (canceled) return run.canceled();
                return run.fail(failure, runToken);
            });
        });
    });
}

// Works on two sides: the token tells the writer to stop at its next check, and the run's state
// changes right away without waiting for it. The writer's own outcome still arrives later through
// the queue.
void SamplePackCoordinator::cancelSamplePack() {
    CollectionsState& state = host_.collections();
    if (!state.samplePackRun().isRunning()) return;
    if (packCancel_) packCancel_->cancel();
    state.updateSamplePackRun([](SamplePackRun& run) { return run.cancel(); });
}

// A run that is over is dismissed rather than cancelled. The target is cleared either way, and
// startSamplePack does nothing until a new one is set.
void SamplePackCoordinator::closeSamplePack() {
    CollectionsState& state = host_.collections();
    if (state.samplePackRun().isRunning()) {
        cancelSamplePack();
    } else {
        state.updateSamplePackRun([](SamplePackRun& run) { return run.dismiss(); });
    }
    state.setSamplePackTarget(std::nullopt);
}

void SamplePackCoordinator::revealSamplePack() {
    // There is a report only for a run that finished, so a running, failed or cancelled one
    // reveals nothing.
    const auto report = host_.collections().samplePackRun().finishedReport();
    if (!report) return;
    // Without a file manager the button would do nothing: the status line
    // says where the pack is instead.
    const std::string where = "The pack \u201c" + report->url.filename().string() + "\u201d is in " +
                              WrittenPlace::quotedFolder({report->url}) + ".";
    host_.platform().revealFiles({report->url}, [this, owner = host_.lifetime(), where](bool shown) {
        if (!shown && owner.lock()) host_.setStatusMessage(where);
    });
}

}  // namespace velk
