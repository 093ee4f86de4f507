// Splitting recordings: from the selection to the sheet, the measurement off
// the main queue, the folder panel, the export with progress and cancel, and
// the outcome.

#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"

#include "VelkStudio/Coordination/Messages/WrittenPlace.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Recording/Split/SilenceSplitter.hpp"
#include "VelkCore/Features/Recording/Split/SplitExporter.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Coordination/Splits/SplitHost.hpp"

namespace velk {

namespace {

// Asks the file system on every call and keeps nothing, so canSplit and openSplit can get
// different answers for one record when a volume goes away in between.
bool readable(const SampleRecord& record) { return ::access(record.url().c_str(), R_OK) == 0; }

// What one recording's measurement brings back.
struct Measured {
    // Stays empty when the measurement threw; the posted block chooses between acceptAnalysis and
    // failAnalysis by this alone.
    std::optional<LoudnessEnvelope> envelope;
    double rate = 0;
    std::string failure;
};

}  // namespace

// What an export brings back to the main queue.
struct SplitCoordinator::Outcome {
    std::vector<std::filesystem::path> written;
    bool canceled = false;
    // Carries the exporter's exception from the worker to the main queue, where report rethrows
    // it. With this null and canceled false, the export went through.
    std::exception_ptr failure;
};

std::vector<std::int64_t> SplitCoordinator::splitActionTargets() const {
    // An empty map selection still counts as shown: the optional then holds an empty vector, which
    // is returned as it is, without falling back to the list.
    if (auto ids = host_.shownMapSelection()) {
        std::sort(ids->begin(), ids->end());
        return std::move(*ids);
    }
    return host_.listActionTargets();
}

bool SplitCoordinator::canSplit() const {
    if (state_.isFlowRunning()) return false;
    const SampleTable& table = host_.samples();
    for (const auto id : splitActionTargets()) {
        const SampleRecord* record = table[id];
        if (record && readable(*record)) return true;
    }
    return false;
}

bool SplitCoordinator::showSplit() const { return state_.isSheetOpen(); }

void SplitCoordinator::setShowSplit(bool show) {
    // Writing true does nothing, because a sheet needs sources and only openSplit provides them.
    if (!show) state_.dismissSheet();
}

void SplitCoordinator::openSplit(const std::vector<std::int64_t>& ids) {
    const std::vector<const SampleRecord*> found = host_.recordsListedFirst(ids);
    std::vector<SplitSource> sources;
    for (const SampleRecord* record : found)
        if (readable(*record)) sources.push_back(SplitSource{record->url(), record->name, record->id});
    if (sources.empty()) {
        // When no id was known at all, found is empty too and the command ends without a message;
        // the failure is shown only for known records that cannot be read.
        if (!found.empty()) host_.showFailure(std::string(splitUnavailableSentence));
        return;
    }
    const std::string name = sources.front().name;
    // openFlow takes its own copy of the sources, so the list is still whole for the measurement
    // and the count below. When the flow refuses, no measurement starts.
    if (!state_.openFlow(sources, name)) return;
    startSplitAnalysis(sources);
    // Both counts leave out unknown ids. With five records found and three readable, the line says
    // "Left out 2 sounds that are not available."
    if (sources.size() < found.size())
        host_.setStatusMessage("Left out " +
                               Plural::count(std::int64_t(found.size() - sources.size()), "%lld sound that is",
                                             "%lld sounds that are") +
                               " not available.");
}

void SplitCoordinator::startSplitAnalysis(const std::vector<SplitSource>& sources) {
    // The earlier run is cancelled before its analysis is replaced, so its blocks still waiting in
    // the queue drop their results.
    state_.cancelAnalysisTask();
    // The worker pairs ids[i] with sources[i], so the entries must stand in the order of the
    // sources, one for each.
    const auto started = state_.startAnalysis(sources, host_.preferences());
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    // The capture copies the vector behind the sources reference, as the run outlasts this call.
    // The worker never touches state_ itself; it leaves that to the blocks it posts.
    state_.setAnalysisTask(TaskHandle::run([=, this, &queue](const TaskHandle& handle) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // Cancel is looked at between recordings only. A file already being decoded is read to
            // its end, and its result is then dropped on the main queue.
            if (handle.isCancelled()) return;
            Measured measured;
            // A file that cannot be read fails its own entry only; the loop goes on with the next
            // recording.
            try {
                const auto info = AudioDecoder::fileInfo(sources[i].url);
                measured.envelope = AudioDecoder::loudnessEnvelope(sources[i].url, SilenceSplitter::envelopeHop);
                measured.rate = info.sampleRate;
            } catch (const std::exception& error) {
                measured.envelope.reset();
                measured.failure = error.what();
            }
            queue.post([this, owner, handle, id = started.ids[i], generation = started.generation,
                        measured = std::move(measured)]() mutable {
                const auto alive = owner.lock();
                // Checked again here because the cancel may have come while this block was waiting
                // in the queue.
                if (!alive || handle.isCancelled()) return;
                if (!measured.envelope) {
                    state_.failAnalysis(measured.failure, id, generation);
                    return;
                }
                state_.acceptAnalysis(std::move(*measured.envelope), measured.rate, id, generation);
                // A running preview follows the recording's new cuts.
                splitCutsChanged();
            });
        }
    }));
}

void SplitCoordinator::splitCutsChanged() {
    // The spans are read afresh, since a new setting or a new measurement moves them. Without any
    // entry an empty list is handed over.
    const auto recording = state_.resolvedPreviewRecording();
    auto spans = recording ? state_.analysis().spans(*recording) : std::vector<TimeSpan>{};
    performSplitPreview(state_.previewCutsChanged(std::move(spans)));
}

// The order matters: cancelAnalysisTask works through the handle that clearAnalysisTask removes,
// so clearing first would leave the worker running.
void SplitCoordinator::stopMeasuring() {
    performSplitPreview(state_.stopPreview());
    state_.cancelAnalysisTask();
    state_.clearAnalysisTask();
    state_.stopAnalysis();
}

void SplitCoordinator::splitSheetDismissed() {
    performSplitPreview(state_.stopPreview());
    // True means pieces were queued. The measurement is then kept while the folder panel is up,
    // because cancelling the panel brings the sheet back with it.
    if (!state_.sheetClosed()) {
        stopMeasuring();
        return;
    }
    // The panel opens on the next turn, once the sheet's dismissal is done.
    const std::weak_ptr<void> owner = host_.lifetime();
    host_.queue().post([this, owner] {
        const auto alive = owner.lock();
        if (!alive) return;
        const FolderPanel panel{std::string(splitFolderPrompt), std::string(splitFolderMessage), std::nullopt, true};
        // Set before chooseFolder, so that even an answer given within that call finds the panel
        // here and clears it.
        folderPanel_ = panel;
        host_.platform().chooseFolder(panel, [this, owner](std::optional<std::filesystem::path> folder) {
            const auto alive = owner.lock();
            if (!alive) return;
            folderPanel_.reset();
            if (!folder) {
                // The sheet comes back with its recordings and measurement.
                state_.folderCanceled();
                return;
            }
            auto start = state_.folderChosen();
            if (!start) return;
            // Only now, with a folder and a plan in hand, is the measurement no longer needed.
            stopMeasuring();
            startSplitExport(std::move(*start), std::move(*folder));
        });
    });
}

void SplitCoordinator::startSplitExport(SplitFlow::Start start, std::filesystem::path folder) {
    // Progress counts pieces, not recordings: two recordings with 3 and 4 spans begin at 0 of 7.
    std::int64_t total = 0;
    for (const auto& recording : start.plan) total += std::int64_t(recording.spans.size());
    state_.beginSplitProgress(total);
    // The exporter gets a plain pointer to this token. The worker's own copy keeps it alive,
    // whatever happens to the one in state_.
    const auto cancel = CancelToken::make();
    state_.cancelToken = cancel;
    // Taken at the start, so the outcome judges the folder by the library's folders as they were
    // then.
    const std::vector<std::string> roots = host_.rootPaths();
    // Read before start is moved into the worker below.
    const std::int64_t generation = start.generation;
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    const SplitState::Exporter exporter = state_.exporter;
    state_.task =
        TaskHandle::run([=, this, &queue, start = std::move(start), folder = std::move(folder)](const TaskHandle&) {
            const SplitExporter::Progress progress = [this, owner, &queue](std::int64_t done, std::int64_t all) {
                queue.post([this, owner, done, all] {
                    const auto alive = owner.lock();
                    // Progress that arrives after the flow has ended is dropped; otherwise it
                    // would bring back the value that finishSplit cleared.
                    if (!alive || !state_.isFlowRunning()) return;
                    state_.setSplitProgress(done, all);
                });
            };
            Outcome outcome;
            // CancellationError is caught ahead of the general case, so a cancel gets its own
            // sentence and not an error. Either way written stays empty, as the assignment never
            // takes place.
            try {
                outcome.written = exporter(start.plan, start.name, folder, progress, cancel.get());
            } catch (const CancellationError&) {
                outcome.canceled = true;
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            queue.post([this, owner, generation, folder, roots, outcome = std::move(outcome)] {
                const auto alive = owner.lock();
                if (!alive) return;
                report(outcome, SplitDestination::isInLibrary(folder, roots));
                // The generation keeps this block from closing a flow that belongs to another
                // export.
                state_.finishSplit(generation);
            });
        });
}

void SplitCoordinator::report(const Outcome& outcome, bool inLibrary) {
    if (outcome.canceled) {
        host_.setStatusMessage(std::string(splitCanceledSentence));
    } else if (outcome.failure) {
        // Rethrown only to get a std::exception back out of the pointer, which is what show takes.
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const std::exception& error) {
            host_.show(error, std::string(splitFailedSentence));
        }
    } else {
        std::string saved =
            "Saved " + Plural::count(std::int64_t(outcome.written.size()), "%lld piece", "%lld pieces") +
            (inLibrary ? ". They appear in the library in a moment. Recordings were not changed."
                       : ". That folder is not in the library, so they do not appear there. Recordings "
                         "were not changed.");
        host_.setStatusMessage(saved);
        // Without a file manager to show them, the line says where they are.
        host_.platform().revealFiles(outcome.written, [this, life = host_.lifetime(), saved,
                                                       where = WrittenPlace::whereSentence(outcome.written)](bool shown) {
            if (!shown && life.lock()) host_.setStatusMessage(saved + " " + where);
        });
    }
}

}  // namespace velk
