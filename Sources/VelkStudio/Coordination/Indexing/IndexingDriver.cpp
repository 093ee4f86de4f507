/*
 * Runs the indexing pass as a chain of steps: the main queue decides, the heavy work runs in hops,
 * and each continuation starts the next step. A first scan and the model preparation run side by
 * side; then come indexing, measuring, file info, categories, species and the map. Between steps,
 * waiting scans are taken, and one that changed the library sends the pass back to the top. What a
 * pass needs travels in a shared Pass, while the schedule in IndexingState keeps passes apart.
 * Once begun, a pass must reach endPass(), or the schedule stays busy.
 */
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>
#include <variant>

#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryOpenProblem.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Concurrency/ProgressCoalescer.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriverHop.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Species/LibrarySpeciesDetection.hpp"

namespace velk {

namespace {

const std::string preparingText = "Preparing to listen…";
const std::string compilingText = "Preparing listening model, one time only";
const std::string scanningText = "Scanning folders";
const std::string staleSentence =
    "Some samples could not be marked for analysis again, so they may keep older results. Files are only read, "
    "never moved or changed.";

// "<what> stopped before it finished. N files are still waiting. Try Rescan."
std::string stoppedSentence(const char* what, std::int64_t waiting) {
    std::string text = what;
    text += " stopped before it finished. ";
    text += std::to_string(waiting);
    text += " files are still waiting. Try Rescan.";
    return text;
}

// For example, "Measuring sounds" with 3 and 10 gives "Measuring sounds (3/10)".
std::string withCounts(const char* prefix, std::int64_t done, std::int64_t total) {
    std::string text = prefix;
    text += " (";
    text += std::to_string(done);
    text += "/";
    text += std::to_string(total);
    text += ")";
    return text;
}

void logError(const char* prefix, const std::string& what) {
    std::string line = prefix;
    line += what;
    Log::indexing().error(line);
}

}  // namespace

// One indexing pass: what it holds from its start to its end.
struct IndexingDriver::Pass {
    // The pass keeps the work it started with, even if the driver is bound to another library
    // meanwhile.
    std::shared_ptr<IndexingWork> work;
    // Cancels this pass alone. Work takes a copy of the pointer, so a later pass with a new token
    // does not disturb it.
    CancelTokenPtr token;
    // The number from beginPass(), handed back to finish() in endPass().
    std::int64_t passToken = 0;
    // Empty until useModeOf() has resolved it; afterFirstScan() and indexSamples() read it without
    // a check.
    std::optional<EmbeddingMode> mode;
    std::string version;
    // The first scan runs beside the model preparation; whichever ends last
    // goes on.
    bool firstScanDone = false;
    // Set only after `mode` and `version` are filled in, since the scan's continuation goes on to
    // use them as soon as it sees this flag.
    bool preparationDone = false;

    bool cancelled() const { return token->isCancelled(); }
};

// The driver must be owned by a shared_ptr from the start: its callbacks hold it through
// weak_from_this(), which gives an empty pointer for an object without such an owner.
std::shared_ptr<IndexingDriver> IndexingDriver::make(MainQueue& queue, IndexingState& state, AppServices& services,
                                                     IndexingHost& host, Clock now) {
    return std::shared_ptr<IndexingDriver>(new IndexingDriver(queue, state, services, host, std::move(now)));
}

IndexingDriver::IndexingDriver(MainQueue& queue, IndexingState& state, AppServices& services, IndexingHost& host,
                               Clock now)
    : queue_(queue), state_(state), services_(services), host_(host), now_(std::move(now)) {
    if (!now_) now_ = [] { return ProgressCoalescer::now(); };
}

// For use from the work as well as from the main queue: it touches nothing but the queue, and the
// host is reached only once the posted call runs there and finds the driver alive.
void IndexingDriver::postStatus(std::string text) {
    queue_.post([self = weak_from_this(), text = std::move(text)] {
        if (const auto alive = self.lock()) alive->host_.setStatusMessage(text);
    });
}

// Besides a running pass this counts what is about to become one: a waiting scan, a regrouping,
// and the short gaps in which a posted step has not run yet. Without hopsUnderway_ the driver
// could look idle between two steps.
bool IndexingDriver::isBusy() const {
    return state_.isBusy() || state_.schedule().waitingScan.has_value() || services_.reclustering.isRunning() ||
           hopsUnderway_ > 0;
}

// The signals come first and the waiting second; the other way round, the wait would last until
// the work had finished by itself. The raised scan request also makes a running index step pause,
// and the root tokens stop scans of single folders.
void IndexingDriver::stopAndWait() {
    services_.cancelToken->cancel();
    services_.scanRequested->set(true);
    for (const auto& [root, token] : services_.scanRootTokens) token->cancel();
    for (const TaskHandle& task : running_) task.wait();
    running_.clear();
}

// ---- Requests ---------------------------------------------------------------

void IndexingDriver::startIndexing(const IndexingSchedule::Scan& scan) {
    if (!work_) return;
    IndexingSchedule::Answer answer = IndexingSchedule::Answer::queued;
    // The answer is carried out through a captured variable, as modifySchedule only runs the
    // change.
    state_.modifySchedule([&](IndexingSchedule& schedule) { answer = schedule.requestIndexing(scan); });
    // Raised when the request has to wait, which tells the running index step to pause and let the
    // scan in. When a pass starts right now, it is lowered, so a left-over signal cannot pause the
    // new pass.
    services_.scanRequested->set(answer == IndexingSchedule::Answer::queued);
    if (answer == IndexingSchedule::Answer::queued) return;

    auto pass = std::make_shared<Pass>();
    pass->work = work_;
    pass->passToken = state_.beginPass();
    pass->token = services_.beginIndexingPass();
    // Counted until the posted call has run, so isBusy() stays true in between. Each increment
    // needs its matching decrement, here at the head of the posted call.
    ++hopsUnderway_;
    queue_.post([self = weak_from_this(), pass] {
        if (const auto alive = self.lock()) {
            --alive->hopsUnderway_;
            alive->beginPass(pass);
        }
    });
}

void IndexingDriver::cancelIndexing() {
    host_.stopWaitingForFirstIndex();
    services_.cancelToken->cancel();
    // Cancelling the token stops only the running pass. A request left waiting would be started by
    // endPass() straight after it.
    state_.modifySchedule([](IndexingSchedule& schedule) { schedule.waitingScan.reset(); });
}

// ---- The pass ---------------------------------------------------------------

void IndexingDriver::beginPass(const std::shared_ptr<Pass>& pass) {
    // Takes the scan that was asked for, or one of all folders if none is stored.
    const IndexingSchedule::Scan scan = state_.takeScan().value_or(IndexingSchedule::Scan::all());
    // The first scan begins as soon as the pass gives up the main queue.
    ++hopsUnderway_;
    queue_.post([self = weak_from_this(), pass, scan] {
        const auto alive = self.lock();
        if (!alive) return;
        --alive->hopsUnderway_;
        alive->performScan(scan, pass, [self, pass](ScanOutcome) {
            const auto driver = self.lock();
            if (!driver) return;
            // This callback and the preparation below each set their own flag and then look at the
            // other's. Both run on the main queue, so exactly the later one goes on. If the scan
            // ends first, `preparationDone` is still false and nothing happens here; the
            // preparation then calls afterFirstScan().
            pass->firstScanDone = true;
            if (pass->preparationDone) driver->afterFirstScan(pass);
        });
    });

    const auto work = pass->work;
    // The preparation is three hops in a row: whether the listening model must be compiled, making
    // the embedder, and resolving the mode. The first comes separately so that the right status
    // line shows before the long one begins.
    services_.indexRun = hop<bool>([work] { return work->willCompileListeningModel(); },
                                   [pass](IndexingDriver& self, Outcome<bool> compiles) {
        self.host_.setStatusMessage(compiles.value.value_or(false) ? compilingText : preparingText);
        self.hop<EmbedderFactory::Choice>([work = pass->work] { return work->makeEmbedder(); },
                                          [pass](IndexingDriver& self, Outcome<EmbedderFactory::Choice> made) {
            if (!made.value) {
                // The factory never fails; should it, the pass goes on as if
                // no model were there.
                made.value.emplace();
            }
            const EmbedderFactory::Choice choice = *made.value;
            // A model problem is shown but does not end the pass; useModeOf() below settles what
            // can still be done with this choice.
            if (choice.problem) {
                self.host_.showModelProblem(*choice.problem);
            } else {
                std::vector<std::string> skipped;
                try {
                    skipped = pass->work->skippedModels();
                } catch (const std::exception& error) {
                    // The launch guard's folder is read through std::filesystem.
                    // Without it no model is skipped.
                    Log::goingPast(Log::models(), "The skipped models could not be read", error);
                    skipped.clear();
                }
                self.host_.setSkippedModels(std::move(skipped));
            }
            self.useModeOf(pass, choice, [pass](IndexingDriver& self) {
                self.host_.setStatusMessage(scanningText);
                pass->preparationDone = true;
                if (pass->firstScanDone) self.afterFirstScan(pass);
            });
        });
    });
}

// Reached when scan and preparation are both done, and again from fallBackToBuiltIn() with another
// mode and version. Samples are marked for the version in use before the loop counts what is
// pending, or those with older results would be passed over.
void IndexingDriver::afterFirstScan(const std::shared_ptr<Pass>& pass) {
    // A pass cancelled during its first scan sends nothing back for
    // analysis: the user asked it to stop before any phase.
    if (pass->cancelled()) return endPass(pass);
    // When earlier results are kept, nothing may be marked stale.
    if (!std::holds_alternative<EmbeddingMode::EarlierResults>(pass->mode->value())) {
        try {
            pass->work->markStale(pass->version);
            pass->work->markFieldRecordingsStale();
        } catch (const DBError& error) {
            // A failed marking is told to the user but does not stop the pass; whatever is pending
            // anyway still gets indexed.
            host_.show(error, staleSentence);
        }
    }
    loopTop(pass);
}

// Takes waiting scans until a round changes nothing, then starts indexing. If a waiting scan finds
// new files, `changed` is true and the loop runs again; the next round finds no request, reports
// false and goes on to indexSamples().
void IndexingDriver::loopTop(const std::shared_ptr<Pass>& pass) {
    takeWaitingScan(pass, [self = weak_from_this(), pass](bool changed) {
        const auto alive = self.lock();
        if (!alive) return;
        if (!changed) return alive->indexSamples(pass);
        if (pass->cancelled()) return alive->endPass(pass);
        alive->loopTop(pass);
    });
}

// The way from one phase to the next. Scans asked for during the phase are taken first, and if
// they changed the library the pass returns to the top, so new samples go through the earlier
// phases too. Phases with nothing left to do are then skipped by their backlog checks.
void IndexingDriver::thenNext(const std::shared_ptr<Pass>& pass,
                              void (IndexingDriver::*next)(const std::shared_ptr<Pass>&)) {
    takeWaitingScan(pass, [self = weak_from_this(), pass, next](bool changed) {
        const auto alive = self.lock();
        if (!alive) return;
        if (!changed) return ((*alive).*next)(pass);
        if (pass->cancelled()) return alive->endPass(pass);
        alive->loopTop(pass);
    });
}

void IndexingDriver::indexSamples(const std::shared_ptr<Pass>& pass) {
    const std::shared_ptr<const EmbeddingProvider> embedder = pass->mode->provider();
    // Three reasons to skip the workers: no model in this mode, a cancelled pass, or nothing
    // pending. The waiting scans are still taken, and a change among them is passed on as the wish
    // to resume.
    if (!embedder || pass->cancelled() || pass->work->pendingCount() <= 0) {
        state_.setProgress(std::nullopt);
        takeWaitingScan(pass, [self = weak_from_this(), pass](bool changes) {
            if (const auto alive = self.lock()) {
                alive->services_.scanRequested->set(false);
                alive->afterIndexing(pass, changes, changes);
            }
        });
        return;
    }
    // The workers take every processor: they start once the list shows what
    // the scans found, so a new folder's first list does not wait on them.
    host_.afterListReloads([self = weak_from_this(), pass, embedder] {
        if (const auto alive = self.lock()) alive->runIndexing(pass, embedder);
    });
}

void IndexingDriver::runIndexing(const std::shared_ptr<Pass>& pass,
                                 const std::shared_ptr<const EmbeddingProvider>& embedder) {
    host_.setStatusMessage("Indexing samples");
    auto coalescer = std::make_shared<ProgressCoalescer>(reloadInterval);
    // Called from the indexing work, so it only posts. The coalescer is used inside the posted
    // call, on the main queue, and therefore needs no lock.
    auto onProgress = [&queue = queue_, self = weak_from_this(), coalescer](const IndexProgress& progress) {
        queue.post([self, coalescer, progress] {
            const auto alive = self.lock();
            if (!alive) return;
            alive->state_.setProgress(progress);
            // Progress is updated for every report, while the sample list is reloaded only when
            // the coalescer allows it, as reloading is far more work than moving a counter.
            if (coalescer->shouldPublish(alive->now_(), progress.done, progress.total, false))
                alive->host_.reloadSamples();
        });
    };
    const CancelTokenPtr token = pass->token;
    const CancelTokenPtr scanRequested = services_.scanRequested;
    // Two separate signals go in: the pass's token ends the run for good, while the scan request
    // only pauses it so that a waiting scan can go first.
    hop<IndexingWork::IndexOutcome>(
        [work = pass->work, embedder, onProgress, token, scanRequested] {
            return work->index(
                *embedder, onProgress, [token] { return token->isCancelled(); },
                [scanRequested] { return scanRequested->isCancelled(); });
        },
        [pass](IndexingDriver& self, Outcome<IndexingWork::IndexOutcome> ran) {
            IndexingWork::IndexOutcome outcome;
            if (ran.value) {
                outcome = std::move(*ran.value);
            } else {
                // If the hop gives no value, this text makes the run count as a failed save, so it
                // is logged and reported below like one.
                outcome.result.saveError = "the indexing run ended unexpectedly";
            }
            // The model could not be loaded, so the run is not judged any further: progress and
            // signal are reset and the pass goes on with the built-in choice.
            if (outcome.loadFailure) {
                self.state_.setProgress(std::nullopt);
                self.services_.scanRequested->set(false);
                return self.fallBackToBuiltIn(pass, *outcome.loadFailure);
            }
            // Has to be read before takeWaitingScan(), which lowers the signal with each scan it
            // takes. Read later, a run paused for a scan would no longer look paused.
            const bool paused = self.services_.scanRequested->isCancelled();
            IndexingWork& work = *pass->work;
            if (outcome.result.saveError) {
                logError("Indexing save failed: ", *outcome.result.saveError);
                self.host_.postError(stoppedSentence("Indexing", work.pendingCount()));
            } else if (outcome.result.completed) {
                // The version is stored only after a complete run without a save error. The next
                // pass's useModeOf() compares against it, so storing it earlier would credit the
                // model with samples it has not done.
                try {
                    work.setMeta("model_version", pass->version);
                } catch (const DBError& error) {
                    logError("Could not store the model version: ", error.what());
                    self.host_.postError(
                        "Indexing finished, but the library could not remember which model was used. The files are "
                        "still indexed. Try Rescan.");
                }
            }
            if (outcome.modelFailure) self.host_.reportModelStoppedWorking(*outcome.modelFailure, work.pendingCount());
            // Even one indexed sample can bring new locations or file details, so these are
            // refreshed also after a run that stopped early.
            if (outcome.result.succeeded >= 1) {
                self.host_.reloadLocations();
                self.host_.bumpFileInfoRevision();
            }
            self.state_.setProgress(std::nullopt);
            // The outcome is copied into the callback, since the scans may hop away and this
            // function's locals are gone by then.
            self.takeWaitingScan(pass, [self = self.weak_from_this(), pass, paused, outcome](bool changes) {
                const auto alive = self.lock();
                if (!alive) return;
                alive->services_.scanRequested->set(false);
                const bool resume = IndexingSchedule::shouldResumeEmbedding(
                    outcome.result.completed, paused, outcome.result.saveError.has_value(),
                    outcome.modelFailure.has_value(), changes);
                alive->afterIndexing(pass, changes, resume);
            });
        });
}

// The pass continues under the same tokens but with a new mode and version, entering again at
// afterFirstScan().
void IndexingDriver::fallBackToBuiltIn(const std::shared_ptr<Pass>& pass, const ModelLoadError& error) {
    const EmbedderFactory::Choice choice = EmbedderFactory::fallback(error);
    if (choice.problem) host_.showModelProblem(*choice.problem);
    // Marks the rows for the built-in version, then indexes them.
    useModeOf(pass, choice, [pass](IndexingDriver& self) { self.afterFirstScan(pass); });
}

// Resolves the mode from the choice, the stored model version and how many samples carry that
// version. Mode and version are both set before `then` runs, so the steps after it can rely on
// them.
void IndexingDriver::useModeOf(const std::shared_ptr<Pass>& pass, const EmbedderFactory::Choice& choice,
                               std::function<void(IndexingDriver&)> then) {
    // The stored vectors' version decides whether what is embedded stays.
    hop<EmbeddingMode>(
        [work = pass->work, choice] {
            const std::optional<std::string> stored = work->meta("model_version");
            // With no stored version there is nothing to count, so the number is 0.
            const std::int64_t embedded = stored ? work->embeddedCount(*stored) : 0;
            return EmbeddingMode::resolve(choice, stored, embedded);
        },
        [pass, choice, then = std::move(then)](IndexingDriver& self, Outcome<EmbeddingMode> resolved) {
            // If the lookup failed, the mode is resolved as for a library with nothing stored, so
            // `mode` is filled in either way.
            pass->mode.emplace(resolved.value ? std::move(*resolved.value)
                                              : EmbeddingMode::resolve(choice, std::nullopt, 0));
            self.host_.useEmbeddingMode(*pass->mode);
            pass->version = pass->mode->version();
            then(self);
        });
}

void IndexingDriver::afterIndexing(const std::shared_ptr<Pass>& pass, bool changes, bool resume) {
    (void)changes;
    // Resuming means back to loopTop() for what is still pending; otherwise the later phases
    // begin. A cancelled pass that would have resumed ends here instead of looping.
    if (!resume) return measureSounds(pass);
    if (pass->cancelled()) return endPass(pass);
    loopTop(pass);
}

// Like the phases after it, this one skips its work when the pass is cancelled or nothing is
// waiting, yet still goes on through thenNext(). A cancelled pass thus runs quickly down the chain
// and ends from analyse(), which brings the counts and the list up to date.
void IndexingDriver::measureSounds(const std::shared_ptr<Pass>& pass) {
    if (pass->cancelled() || pass->work->descriptorBacklog() <= 0) return thenNext(pass, &IndexingDriver::readFileInfo);
    const CancelTokenPtr token = pass->token;
    hop<IndexRunResult>(
        [work = pass->work, token, self = weak_from_this()] {
            return work->measure(
                [self](std::int64_t done, std::int64_t total) {
                    if (const auto alive = self.lock()) alive->postStatus(withCounts("Measuring sounds", done, total));
                },
                [token] { return token->isCancelled(); });
        },
        [pass](IndexingDriver& self, Outcome<IndexRunResult> ran) {
            // A run that ended without a value is replaced by a result with an error text, so it
            // takes the same path as a failed save. The error does not stop the pass, and the next
            // phase follows.
            const IndexRunResult result = ran.value.value_or(IndexRunResult{0, 0, false, "the run ended unexpectedly"});
            if (result.saveError) {
                logError("Measuring sounds save failed: ", *result.saveError);
                self.host_.postError(stoppedSentence("Measuring sounds", pass->work->descriptorBacklog()));
            }
            self.thenNext(pass, &IndexingDriver::readFileInfo);
        });
}

// Reads places and tags for the samples in the location backlog, with cancellation checked inside
// the run through the token.
void IndexingDriver::readFileInfo(const std::shared_ptr<Pass>& pass) {
    if (pass->cancelled() || pass->work->locationBacklog() <= 0) return thenNext(pass, &IndexingDriver::classify);
    host_.setStatusMessage("Reading places and tags from files");
    const CancelTokenPtr token = pass->token;
    hop<IndexRunResult>(
        [work = pass->work, token, self = weak_from_this()] {
            return work->readFileInfo(
                [self](std::int64_t done, std::int64_t total) {
                    if (const auto alive = self.lock())
                        alive->postStatus(withCounts("Reading places and tags from files", done, total));
                },
                [token] { return token->isCancelled(); });
        },
        [pass](IndexingDriver& self, Outcome<IndexRunResult> ran) {
            const IndexRunResult result = ran.value.value_or(IndexRunResult{0, 0, false, "the run ended unexpectedly"});
            if (result.saveError) {
                logError("Reading places and tags save failed: ", *result.saveError);
                self.host_.postError(stoppedSentence("Reading places and tags", pass->work->locationBacklog()));
            }
            // Refreshed also after a failed save, because part of the files may have been stored
            // before it.
            self.host_.reloadLocations();
            self.host_.bumpFileInfoRevision();
            self.host_.reloadSamples();
            self.thenNext(pass, &IndexingDriver::classify);
        });
}

void IndexingDriver::classify(const std::shared_ptr<Pass>& pass) {
    if (pass->cancelled() || !pass->work->classificationIsDue())
        return thenNext(pass, &IndexingDriver::listenForSpecies);
    host_.setStatusMessage("Sorting sounds into categories and moods");
    // No token is passed here: once begun, the sorting runs to its end, and a cancel takes effect
    // at the next phase. The returned text, if any, is a message for the user.
    hop<std::optional<std::string>>([work = pass->work] { return work->classify(); },
                                    [pass](IndexingDriver& self, Outcome<std::optional<std::string>> ran) {
        if (ran.value && *ran.value) self.host_.postError(**ran.value);
        self.thenNext(pass, &IndexingDriver::listenForSpecies);
    });
}

void IndexingDriver::listenForSpecies(const std::shared_ptr<Pass>& pass) {
    LibrarySpeciesDetection& species = pass->work->species();
    // Readiness is asked first, so the backlog is not counted while the detector cannot run.
    if (!species.isReady() || pass->cancelled() || species.recordingsNeedingSpecies() <= 0)
        return thenNext(pass, &IndexingDriver::analyse);
    const CancelTokenPtr token = pass->token;
    // The token is dereferenced inside the work; the captured pointer keeps it alive for as long
    // as the listening lasts.
    hop<std::optional<std::string>>(
        [work = pass->work, token, self = weak_from_this()] {
            return SpeciesListening::listen(work->species(), *token, [self](const std::string& text) {
                if (const auto alive = self.lock()) alive->postStatus(text);
            });
        },
        [pass](IndexingDriver& self, Outcome<std::optional<std::string>> ran) {
            if (ran.value && *ran.value) self.host_.showModelProblem(**ran.value);
            self.thenNext(pass, &IndexingDriver::analyse);
        });
}

// The last phase. Failed count, species and list are published before the map is computed, so they
// do not wait for it, and they are published for a cancelled pass as well.
void IndexingDriver::analyse(const std::shared_ptr<Pass>& pass) {
    host_.setFailedCount(pass->work->failedCount());
    host_.speciesChanged();
    host_.reloadSamples();
    // A last look for requests made during the analysis. A change leads back to the top unless the
    // pass was cancelled; otherwise the pass ends. Cancelled and finished passes share this
    // continuation, so both close the schedule.
    auto afterwards = [self = weak_from_this(), pass] {
        const auto alive = self.lock();
        if (!alive) return;
        alive->takeWaitingScan(pass, [self, pass](bool changed) {
            const auto driver = self.lock();
            if (!driver) return;
            if (changed && !pass->cancelled()) return driver->loopTop(pass);
            driver->endPass(pass);
        });
    };
    if (pass->cancelled()) return afterwards();
    // Not forced, so a map that already matches the library is kept.
    runAnalysis(pass->version, false, std::move(afterwards));
}

void IndexingDriver::rescanLibrary() {
    // Remembered until endPass(), which then leaves a closing line instead of an empty status.
    rescanAsked_ = true;
    startIndexing(IndexingSchedule::Scan::all());
}

void IndexingDriver::endPass(const std::shared_ptr<Pass>& pass) {
    // The pass's own lines end with it; a rescan the user asked for says it is done.
    std::string last;
    // With two folders the line reads "Rescan finished: 2 folders looked through again." In the
    // other cases `last` stays empty, which clears the pass's own status text.
    if (rescanAsked_ && !pass->cancelled()) {
        last = "Rescan finished: " +
               Plural::count(static_cast<std::int64_t>(host_.roots().size()), "%lld folder", "%lld folders") +
               " looked through again.";
    }
    rescanAsked_ = false;
    host_.setStatusMessage(last);
    // The schedule is released before a waiting scan is started; while this pass still held it,
    // startIndexing() would only queue the request again.
    const IndexingState::Finish finish = state_.finish(pass->passToken);
    if (const auto* finished = std::get_if<IndexingState::Finished>(&finish)) {
        if (finished->scan) startIndexing(*finished->scan);
    }
}

// ---- Scans ------------------------------------------------------------------

void IndexingDriver::takeWaitingScan(const std::shared_ptr<Pass>& pass, std::function<void(bool)> then) {
    // A loop over waiting requests, each scan hopping away and back.
    struct Loop {
        std::function<void(bool)> then;
        bool changed = false;
    };
    auto loop = std::make_shared<Loop>(Loop{std::move(then), false});
    // The step calls itself after each scan but holds itself only weakly, as a strong capture
    // would be a cycle that is never freed. The strong copy `next`, held by the scan's callback,
    // keeps it alive across the hop.
    auto step = std::make_shared<std::function<void()>>();
    *step = [self = weak_from_this(), pass, loop, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        const auto alive = self.lock();
        if (!alive) return;
        const std::optional<IndexingSchedule::Scan> scan = alive->state_.takeScan();
        if (!scan) return loop->then(loop->changed);
        // The signal stood for the scan now taken. A request made from here on raises it again.
        alive->services_.scanRequested->set(false);
        alive->state_.setProgress(std::nullopt);
        const auto next = weakStep.lock();
        alive->performScan(*scan, pass, [pass, loop, next](ScanOutcome outcome) {
            loop->changed = loop->changed || outcome.changed;
            // After a cancel the loop stops at once and leaves further requests untouched. The
            // caller still gets its answer, which it needs to end the pass.
            if (pass->cancelled() || !next) return loop->then(loop->changed);
            (*next)();
        });
    };
    // The scan under way holds the step; nothing else does.
    (*step)();
}

// Scans the wanted folders one after another and reports whether anything changed. The early exits
// call `then` directly, before this function returns, so callers must have their state ready
// beforehand.
void IndexingDriver::performScan(const IndexingSchedule::Scan& scan, const std::shared_ptr<Pass>& pass,
                                 std::function<void(ScanOutcome)> then) {
    if (pass->cancelled() || std::holds_alternative<IndexingSchedule::Scan::None>(scan.value)) return then({});

    // A copy, as transient roots are added and others removed without touching the host's list.
    std::vector<RootRecord> roots = host_.roots();
    // Transient roots are added before the filter, so a request can name them too. With library
    // folders 1 and 2, a transient 7 and a request for 2 and 7, folder 1 is removed. A request for
    // everything includes transient roots only while there are devices.
    if (const auto* wanted = std::get_if<IndexingSchedule::Scan::Roots>(&scan.value)) {
        for (RootRecord& root : pass->work->transientRoots()) roots.push_back(std::move(root));
        std::erase_if(roots, [&](const RootRecord& root) { return !wanted->ids.contains(root.id); });
    } else if (host_.hasDevices()) {
        for (RootRecord& root : pass->work->transientRoots()) roots.push_back(std::move(root));
    }
    if (roots.empty()) return then({});

    host_.setStatusMessage(scanningText);
    state_.setProgress(std::nullopt);
    // One token per folder, so that a single folder's scan can be stopped while the others go on.
    // They are published in services_ before the work starts, or an early stop would find nothing
    // to cancel.
    services_.scanRootTokens.clear();
    for (const RootRecord& root : roots) services_.scanRootTokens[root.id] = CancelToken::make();
    // The work gets its own copy of the map, because the one in services_ is changed on the main
    // queue. The tokens are shared, so a cancel still arrives.
    const std::map<std::int64_t, CancelTokenPtr> rootTokens = services_.scanRootTokens;

    const std::filesystem::path library = services_.store ? services_.store->path() : std::filesystem::path();
    hop<bool>(
        [work = pass->work, token = pass->token, roots = std::move(roots), rootTokens, library,
         self = weak_from_this()] {
          try {
            bool changed = false;
            for (const RootRecord& root : roots) {
                // A cancelled pass leaves the loop, while a cancelled folder below is only passed
                // over and the next one is scanned.
                if (token->isCancelled()) break;
                const auto found = rootTokens.find(root.id);
                const CancelTokenPtr rootToken = found != rootTokens.end() ? found->second : CancelToken::make();
                if (rootToken->isCancelled()) continue;
                // The status shows only the last part of the path, for instance "Birds" for a
                // folder at /Sounds/Birds.
                const std::string name = std::filesystem::path(root.path).filename().string();
                const bool rootChanged = work->syncRoot(
                    root, *token, [rootToken] { return rootToken->isCancelled(); },
                    [self, name](std::int64_t count) {
                        const auto alive = self.lock();
                        if (!alive) return;
                        std::string text = "Looking through ";
                        text += name;
                        text += " (";
                        text += Plural::count(count, "%lld file", "%lld files");
                        text += " so far)";
                        alive->postStatus(std::move(text));
                    });
                // `syncRoot` has already run by this point; putting the call itself after the `||`
                // would skip the folders that follow the first change.
                changed = changed || rootChanged;
            }
            return changed;
          } catch (...) {
            rethrowNamingFullDisk(library, "the new sounds of the folder could not be listed.");
          }
        },
        [then = std::move(then)](IndexingDriver& self, Outcome<bool> scanned) {
            // The scan is over, so its tokens are removed and stopAndWait() does not signal
            // folders that are no longer being read.
            self.services_.scanRootTokens.clear();
            if (const auto full = fullDiskSentence(scanned.error)) {
                logError("Scanning failed: ", *full);
                self.host_.postError(*full);
            }
            // A scan that ended without a value counts as no change, so the pass goes on with what
            // the library already has.
            const bool changed = scanned.value.value_or(false);
            if (changed) self.host_.reloadSamples();
            // Called last, when the list has been asked to reload: the index step that may follow
            // waits for list reloads before it starts its workers.
            then(ScanOutcome{changed});
        });
}

}  // namespace velk
