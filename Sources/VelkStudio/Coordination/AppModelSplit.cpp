// Splitting recordings: from the selection to the sheet, the measurement off
// the main queue, the folder panel, the export with progress and cancel, and
// the outcome.

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "VelkCore/Features/Audio/Audio/AudioDecoder.hpp"
#include "VelkCore/Features/Recording/Split/SilenceSplitter.hpp"
#include "VelkCore/Features/Recording/Split/SplitExporter.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/SplitState.hpp"

namespace velk {

namespace {

// Asks the system at the time of the call, so a missing file and one without read permission both
// give false. The answer can change afterwards, and the decoder still has to handle failures.
bool readable(const SampleRecord& record) { return ::access(record.url().c_str(), R_OK) == 0; }

// What an export brings back to the main queue.
struct SplitOutcome {
    // Filled only when the export returns normally; after a cancel or an error it stays empty.
    std::vector<std::filesystem::path> written;
    bool canceled = false;
    std::exception_ptr failure;
};

// What one recording's measurement brings back.
struct Measured {
    // Left empty when decoding failed; the main queue tests this, not the failure text.
    std::optional<LoudnessEnvelope> envelope;
    double rate = 0;
    std::string failure;
};

}  // namespace

SplitState& AppModel::splitState() { return *services_->split; }

// The map's own selection counts only in map view and only when it holds something; otherwise the
// usual action targets are used. The map ids are sorted for a steady order, so 9, 2, 5 becomes 2,
// 5, 9.
std::vector<std::int64_t> AppModel::splitActionTargets() const {
    const auto& selection = *selectionState_;
    if (library_->viewMode() == ViewMode::map && !selection.mapSelectionIDs().empty()) {
        auto ids = selection.mapSelectionIDs();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    return selection.actionTargets();
}

// One readable recording is enough, because openSplit leaves out the others. While a split flow is
// running the answer is no, whatever is selected.
bool AppModel::canSplit() const {
    if (services_->split->isFlowRunning()) return false;
    const SampleTable& table = sampleByID_.get();
    for (const auto id : splitActionTargets()) {
        const SampleRecord* record = table[id];
        if (record && readable(*record)) return true;
    }
    return false;
}

bool AppModel::showSplit() const { return services_->split->isSheetOpen(); }

// Only closing does anything. The sheet opens through openSplit, which has the recordings it
// needs.
void AppModel::setShowSplit(bool show) {
    if (!show) splitState().dismissSheet();
}

// Puts the records in the order the list shows them, then adds those not listed in the order of
// the ids. With ids 7, 2, 9 and a list showing 9 then 7, the result is 9, 7, 2. Repeated ids
// appear once and unknown ones are left out. The pointers come from the sample table, so use them
// before the table is replaced.
std::vector<const SampleRecord*> AppModel::recordsListedFirst(const std::vector<std::int64_t>& ids) const {
    const std::unordered_set<std::int64_t> wanted(ids.begin(), ids.end());
    const SampleTable& table = sampleByID_.untracked();
    std::unordered_set<std::int64_t> taken;
    std::vector<const SampleRecord*> records;
    for (const std::int32_t row : visibleRows_.untracked()) {
        const SampleRecord* record = table.recordAt(row);
        if (record && wanted.contains(record->id) && taken.insert(record->id).second) records.push_back(record);
    }
    for (const auto id : ids) {
        const SampleRecord* record = table[id];
        if (record && taken.insert(id).second) records.push_back(record);
    }
    return records;
}

// Ids without any record end quietly; records whose files cannot be read bring up the error
// sentence. The flow is opened before the measurement starts, and a refused opening leaves
// everything as it was.
void AppModel::openSplit(const std::vector<std::int64_t>& ids) {
    const std::vector<const SampleRecord*> found = recordsListedFirst(ids);
    std::vector<SplitSource> sources;
    for (const SampleRecord* record : found)
        if (readable(*record)) sources.push_back(SplitSource{record->url(), record->name, record->id});
    if (sources.empty()) {
        if (!found.empty()) {
            setErrorMessage(std::string(splitUnavailableSentence));
            setErrorDetail(std::nullopt);
        }
        return;
    }
    const std::string name = sources.front().name;
    if (!splitState().openFlow(sources, name)) return;
    startSplitAnalysis(sources);
    // Counts known records that could not be read: 5 found and 2 readable means 3 left out. Ids
    // without a record are not part of the number.
    if (sources.size() < found.size())
        setStatusMessage("Left out " +
                         Plural::count(std::int64_t(found.size() - sources.size()), "%lld sound that is",
                                       "%lld sounds that are") +
                         " not available.");
}

// Measures the recordings one at a time on a background task and posts each result as soon as it
// is ready, so the sheet can fill in step by step. The earlier task is cancelled first.
void AppModel::startSplitAnalysis(const std::vector<SplitSource>& sources) {
    SplitState& split = splitState();
    split.cancelAnalysisTask();
    const auto started = split.startAnalysis(sources, *preferences_);
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    split.setAnalysisTask(TaskHandle::run([=, &queue](const TaskHandle& handle) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // Cancelling takes effect between recordings; one that is being decoded is read to its
            // end.
            if (handle.isCancelled()) return;
            Measured measured;
            try {
                const auto info = AudioDecoder::fileInfo(sources[i].url);
                measured.envelope = AudioDecoder::loudnessEnvelope(sources[i].url, SilenceSplitter::envelopeHop);
                measured.rate = info.sampleRate;
            } catch (const std::exception& error) {
                measured.envelope.reset();
                measured.failure = error.what();
            }
            // The ids from startAnalysis run parallel to the sources, so entry i names the
            // recording just measured. The generation goes along so that the split state can tell
            // which analysis a result belongs to.
            queue.post([owner, handle, id = started.ids[i], generation = started.generation,
                        measured = std::move(measured)]() mutable {
                const auto model = owner.lock();
                // Checked again on the main queue, because the task may have been cancelled after
                // this result was posted.
                if (!model || handle.isCancelled()) return;
                SplitState& split = model->splitState();
                if (!measured.envelope) {
                    split.failAnalysis(measured.failure, id, generation);
                    return;
                }
                split.acceptAnalysis(std::move(*measured.envelope), measured.rate, id, generation);
                // A running preview follows the recording's new cuts.
                model->splitCutsChanged();
            });
        }
    }));
}

// Hands the current cuts of the previewed recording to the preview and carries out whatever it
// answers. Without a previewed recording it passes an empty list.
void AppModel::splitCutsChanged() {
    SplitState& split = splitState();
    const auto recording = split.resolvedPreviewRecording();
    auto spans = recording ? split.analysis().spans(*recording) : std::vector<TimeSpan>{};
    performSplitPreview(split.previewCutsChanged(std::move(spans)));
}

// Runs after the sheet has gone, for either of two reasons: the user is moving on to choose a
// folder, or the flow is over. sheetClosed tells them apart, and only the second ends the
// measurement here.
void AppModel::splitSheetDismissed() {
    SplitState& split = splitState();
    performSplitPreview(split.stopPreview());
    if (!split.sheetClosed()) {
        performSplitPreview(split.stopPreview());
        split.cancelAnalysisTask();
        split.clearAnalysisTask();
        split.stopAnalysis();
        return;
    }
    // The panel opens on the next turn, once the sheet's dismissal is done.
    std::weak_ptr<AppModel> owner = weak_from_this();
    queue_.post([owner] {
        const auto model = owner.lock();
        if (!model) return;
        const FolderPanel panel{std::string(splitFolderPrompt), std::string(splitFolderMessage), std::nullopt, true};
        // Kept while the panel is up and cleared as soon as it answers, with a folder or without.
        model->services().splitFolderPanel = panel;
        model->platform().chooseFolder(panel, [owner](std::optional<std::filesystem::path> folder) {
            const auto model = owner.lock();
            if (!model) return;
            model->services().splitFolderPanel.reset();
            SplitState& split = model->splitState();
            if (!folder) {
                // The sheet comes back with its recordings and measurement.
                split.folderCanceled();
                return;
            }
            // Gives the plan to export, or nothing, in which case no export starts. The
            // measurement has been left running until now so that a cancelled panel could return
            // to it; from here on it is no longer needed.
            auto start = split.folderChosen();
            if (!start) return;
            model->performSplitPreview(split.stopPreview());
            split.cancelAnalysisTask();
            split.clearAnalysisTask();
            split.stopAnalysis();
            model->startSplitExport(std::move(*start), std::move(*folder));
        });
    });
}

// Sets up everything on the main queue, writes the pieces on a background task, and comes back to
// the main queue for progress and for the result.
void AppModel::startSplitExport(SplitFlow::Start start, std::filesystem::path folder) {
    SplitState& split = splitState();
    std::int64_t total = 0;
    // The total is the number of pieces, not recordings: two recordings with 3 and 5 spans give 8.
    for (const auto& recording : start.plan) total += std::int64_t(recording.spans.size());
    split.beginSplitProgress(total);
    // The split state and the task share this token, so a cancel from the main queue reaches the
    // running exporter.
    const auto cancel = CancelToken::make();
    split.cancelToken = cancel;
    std::vector<std::string> roots;
    // Taken when the export begins, so the closing message judges the folder by the library roots
    // of that moment.
    for (const auto& root : roots_.untracked()) roots.push_back(root.path);
    // Read before start is moved into the task below.
    const std::int64_t generation = start.generation;
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    // Copied so that the background task never reaches into the split state, which belongs to the
    // main queue.
    const SplitState::Exporter exporter = split.exporter;
    split.task = TaskHandle::run([=, &queue, start = std::move(start), folder = std::move(folder)](const TaskHandle&) {
        const SplitExporter::Progress progress = [owner, &queue](std::int64_t done, std::int64_t all) {
            queue.post([owner, done, all] {
                const auto model = owner.lock();
                // A report that arrives when no flow is running is dropped instead of bringing old
                // progress back.
                if (!model || !model->splitState().isFlowRunning()) return;
                model->splitState().setSplitProgress(done, all);
            });
        };
        SplitOutcome outcome;
        try {
            outcome.written = exporter(start.plan, start.name, folder, progress, cancel.get());
        } catch (const CancellationError&) {
            outcome.canceled = true;
        } catch (...) {
            // Keeps the exception itself, so that it can be thrown again on the main queue, where
            // the error can be shown.
            outcome.failure = std::current_exception();
        }
        queue.post([owner, generation, folder, roots, outcome = std::move(outcome)] {
            const auto model = owner.lock();
            if (!model) return;
            if (outcome.canceled) {
                model->setStatusMessage(std::string(splitCanceledSentence));
            } else if (outcome.failure) {
                try {
                    std::rethrow_exception(outcome.failure);
                } catch (const std::exception& error) {
                    model->show(error, std::string(splitFailedSentence));
                }
            } else {
                const bool inLibrary = SplitDestination::isInLibrary(folder, roots);
                model->setStatusMessage(
                    "Saved " + Plural::count(std::int64_t(outcome.written.size()), "%lld piece", "%lld pieces") +
                    (inLibrary ? ". They appear in the library in a moment. Recordings were not changed."
                               : ". That folder is not in the library, so they do not appear there. Recordings "
                                 "were not changed."));
                model->platform().showInFileViewer(outcome.written);
            }
            // Comes after the message in all three cases, cancel, failure and success, and names
            // the generation of the run that ended.
            model->splitState().finishSplit(generation);
        });
    });
}

}  // namespace velk
