/*
 * Turns the model packs on disk into the capabilities the program reads, and runs the slow work
 * around them: loading the list, installing, removing and asking the language model. Each slow job
 * takes the same road: a worker does it, then posts a closure to the main queue, which locks the
 * host's lifetime before it touches any state. The list and the downloads are copied out, changed
 * and set back whole. A finished install or removal raises the revision and then refreshes the
 * capabilities. The worker closures hold `this`, so the destructor has to wait for them or leave
 * them in an agreed way.
 */
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <variant>
#include <utility>

#include "VelkCore/Features/Audio/ML/Packs/Capability.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"
#include "VelkCore/Features/Search/Sentences/Language/InstructionsPreparation.hpp"
#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Support/Files/FolderError.hpp"
#include "VelkCore/Support/Concurrency/LeavableRun.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Species/SpeciesCapability.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksHost.hpp"

namespace velk {

namespace {

constexpr std::string_view modelsCheckedAtStart = "The models are checked when the app starts.";
constexpr std::string_view tryAgainLoadsAfresh = "Tried again: it loads afresh at its next use.";
constexpr std::string_view offerWithoutSize =
    "Searching by description needs the listening model, which is not on this computer yet.";

// The order of the tests is the order of the answers: the species rule, no store known yet, a
// missing pack, then ready. With several packs missing, only the first one's title is named.
Capability packCapability(ModelFeature feature, const std::optional<ModelAvailability>& availability) {
    // Species also needs its list of names: its own rule says so.
    if (feature == ModelFeature::species) return SpeciesCapability::of(availability);
    if (!availability) return Capability::missing(std::string(modelsCheckedAtStart));
    const std::vector<ModelPack> missing = availability->missingPacks(feature);
    if (!missing.empty()) return Capability::missing("Download " + missing.front().title);
    const std::vector<ModelPack> packs = ModelCatalog::packsFor(feature);
    // A feature without a pack in the catalog takes its own name as the provider's id, so front()
    // is not read on an empty list.
    const std::string id = packs.empty() ? std::string(toString(feature)) : packs.front().id;
    return Capability::ready(ModelProvider{id, title(feature)});
}

bool serves(const ModelPack& pack, ModelFeature feature) {
    return std::find(pack.features.begin(), pack.features.end(), feature) != pack.features.end();
}

// Cuts at the first line break, or keeps the whole text when there is none, then drops dots and
// spaces at the end so the caller can go on with the sentence. "Access denied. " becomes "Access
// denied".
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '.' || line.back() == ' ')) line.pop_back();
    return line;
}

std::string trimmedOfBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks alone has no first character to keep; returning here keeps npos out of the
    // arithmetic below.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    // For two spaces, "snare" and a tab, first is 2 and last is 6, so 5 characters are kept.
    return text.substr(first, last - first + 1);
}

// A request of each kind the program asks the language model: a caption's and
// a collection name's. Only their fixed instructions are read ahead, which
// are the same whatever sentence or sounds follow them.
std::vector<SentenceRequest> fixedLanguageRequests() {
    CollectionWords::Brief brief;
    brief.count = CollectionWords::fewestSounds;
    brief.names = {"kick 1", "kick 2"};
    brief.categories = {"Drums"};
    return {QueryCaptions{"a tight dry snare", QueryCaptions::mostWanted}.request(),
            CollectionWords::request(brief, InterfaceLanguage::name())};
}

}  // namespace

// One batch as it runs: its packs in order, the next to try, the result so far.
struct ModelPacksCoordinator::BatchRun {
    // The key of this batch in the state's tasks, and what ends it in the downloads.
    int id = 0;
    std::vector<ModelPack> packs;
    // Moved on before an install starts, so it equals the number of packs once each has had its
    // turn.
    std::size_t next = 0;
    // Turns false at the first pack that fails or is cancelled, and is not set back.
    bool result = true;
    // May be empty; endBatch tests it before the call.
    std::function<void(bool)> completion;
    // Taken from the batch's entry in the state's tasks, so a cancel made there reaches the
    // running install.
    CancelTokenPtr token;
};

// What one install brought back to the main queue.
struct ModelPacksCoordinator::InstallOutcome {
    // At most one of the two flags is set; with neither, `failure` holds the error's text.
    bool installed = false;
    bool cancelled = false;
    std::string failure;
};

// InstructionsPreparation is only declared in the header, so it is made here, where its full type
// is known.
ModelPacksCoordinator::ModelPacksCoordinator(ModelPacksHost& host)
    : host_(host), preparation_(std::make_unique<InstructionsPreparation>()) {}

// Blocks the main thread until the transfers and removals have ended. What they posted is not
// waited for: the lifetime test in each closure decides whether it still does anything.
ModelPacksCoordinator::~ModelPacksCoordinator() {
    auto& state = downloads();
    for (auto& [id, task] : state.tasks) {
        task.token->cancel();
        // Empty when finishInstall has let go of the last install and no new one has started.
        if (task.running) task.running->wait();
    }
    if (state.listTask) {
        state.listTask->cancel();
        state.listTask->wait();
    }
    // A check inside the pack's opening is left to end on its own.
    for (const LanguageCheck& check : languageChecks_)
        if (check.run->waitOrLeave()) check.task.wait();
    // A removal is given no cancel token, so it can only be waited out.
    for (const auto& task : removalTasks_) task.wait();
}

ModelDownloadState& ModelPacksCoordinator::downloads() const { return host_.modelState().downloads(); }

// MARK: capabilities and problems

std::optional<ModelAvailability> ModelPacksCoordinator::modelAvailability() const {
    (void)downloads().revision();
    const auto store = host_.modelState().modelStore();
    // No store means that nothing is known yet, not that the packs are missing: packCapability
    // then gives the reason about the check at the start.
    if (!store) return std::nullopt;
    return ModelAvailability{*store};
}

void ModelPacksCoordinator::refreshCapabilities(const std::optional<ModelAvailability>& given) {
    const std::optional<ModelAvailability> availability = given ? given : modelAvailability();
    ModelState& state = host_.modelState();
    // Starts from the current set, so the language capability stays as it was until askLanguage
    // brings its answer.
    ModelCapabilities capabilities = state.capabilities();
    const auto& mode = state.embeddingMode();
    // An embedding mode, when there is one, speaks for itself; the packs on disk are asked only
    // without it.
    capabilities.embedding = mode ? mode->capability() : packCapability(ModelFeature::listening, availability);
    capabilities.textEncoder = packCapability(ModelFeature::textSearch, availability);
    capabilities.species = packCapability(ModelFeature::species, availability);
    capabilities.noiseReduction = packCapability(ModelFeature::noiseReduction, availability);
    // Must come before the next call, which asks the state whether text search is available.
    state.setCapabilities(std::move(capabilities));
    followListeningModel();
    refreshLanguage();
}

void ModelPacksCoordinator::followListeningModel() {
    if (host_.listeningModelOfferVisible() && host_.modelState().isAvailable(ModelFeature::textSearch))
        host_.setListeningModelOfferVisible(false);
}

void ModelPacksCoordinator::refreshLanguage() {
    // Just installed, or found at a start: what the first requests would read
    // of the model's fixed instructions is read now, once, unless its files
    // keep it already.
    askLanguage(!host_.isSnapshotRun(), [this](Capability language) { applyLanguage(std::move(language)); });
}

void ModelPacksCoordinator::applyLanguage(Capability language) {
    ModelState& state = host_.modelState();
    // An unchanged answer ends here, so the capabilities are not set again for nothing.
    if (state.capabilities().language == language) return;
    // Copied when the answer lands, not when it was asked for: the other capabilities may have
    // changed while the worker ran.
    ModelCapabilities capabilities = state.capabilities();
    capabilities.language = std::move(language);
    state.setCapabilities(std::move(capabilities));
}

bool ModelPacksCoordinator::hasWorkInFlight() const {
    return std::any_of(languageChecks_.begin(), languageChecks_.end(),
                       [](const LanguageCheck& check) { return !check.task.isFinished(); });
}

void ModelPacksCoordinator::askLanguage(bool prepare, std::function<void(Capability)> then) {
    // Asking whether descriptions can be written opens the pack, which cannot
    // be stopped: off the main queue, applied only while the model lives and
    // left running by the model's end (it reaches this coordinator only
    // while the coordinator waits for it).
    MainQueue& queue = host_.queue();
    std::weak_ptr<void> lifetime = host_.lifetime();
    // Ended checks are dropped at each new one, which keeps the list from growing with every
    // refresh.
    std::erase_if(languageChecks_, [](const LanguageCheck& check) { return check.task.isFinished(); });
    auto run = LeavableRun::make();
    TaskHandle task = TaskHandle::run([&queue, lifetime, prepare, run, then = std::move(then),
                                       this](const TaskHandle&) {
        const LeavableRun::Inside inside(run);
        std::optional<Capability> language;
        std::shared_ptr<LocalLanguageModel> model;
        {
            const UnstoppableStep opening;
            language = SentenceWriterAvailability::capability();
            // The model itself is fetched only to read ahead. A check with `prepare` false, as
            // from tryLanguageModelAgain, wants just the answer.
            if (prepare && language->isReady()) model = installedLanguageModel();
        }
        // The read's thread is made once the run's lock is let go: a
        // thread's making waits while the listening model's module opens,
        // and the coordinator's end must not wait for that.
        InstructionsPreparation::Launch launch;
        // The only place where the worker touches the coordinator's `preparation_` and the queue.
        // Once the destructor has left this run it no longer waits for the task, so neither may be
        // used after that.
        run->unlessLeft([&] {
            if (model) launch = preparation_->claim(std::move(model), fixedLanguageRequests());
            // The answer is moved into the closure, since the worker's own copy is gone by the
            // time the main queue gets to it.
            queue.post([lifetime, then, language = std::move(*language)]() mutable {
                if (lifetime.lock()) then(std::move(language));
            });
        });
        // Empty when there was no model to prepare, when the claim gave nothing to run, or when
        // the run was left.
        if (launch) launch();
    });
    // Kept so that the destructor can wait for the task or leave it, and hasWorkInFlight can see
    // it.
    languageChecks_.push_back(LanguageCheck{std::move(run), std::move(task)});
}

void ModelPacksCoordinator::refreshSkipped() {
    // Stays empty when the guard throws, and is still set below: an earlier list of skipped models
    // is then replaced, not kept.
    std::vector<std::string> skipped;
    try {
        skipped = ModelLaunchGuard::standard().skippedModels();
    } catch (const FolderError& error) {
        Log::goingPast(Log::models(), "The launch guard could not be made; no model counts as skipped", error);
    }
    host_.modelState().setSkipped(std::move(skipped));
}

void ModelPacksCoordinator::showModelProblem(const std::string& text) {
    // Done before the test for a repeat, so the list of skipped models is brought up to date even
    // when the message is not shown again.
    refreshSkipped();
    // A failing model would say the same on every pass: once per run.
    if (!host_.shownModelProblems().insert(text).second) return;
    host_.showFailure(text);
}

void ModelPacksCoordinator::reportModelStoppedWorking(const std::string& failure, std::int64_t waiting) {
    // The count picks the wording: 1 gives "1 sample waits", 3 gives "3 samples wait".
    showModelProblem("The listening model stopped working while indexing (" + failure +
                     "). The samples indexed so far are kept, and " +
                     Plural::count(waiting, "%lld sample waits", "%lld samples wait") +
                     " for the next start of Tessmere. Your files are only read, never moved or changed.");
}

void ModelPacksCoordinator::tryModelsAgain() {
    // Copied before the guard is told to try again, because refreshSkipped overwrites the state's
    // list and the notes below need to know what was skipped.
    const std::vector<std::string> skippedBefore = host_.modelState().skipped();
    try {
        ModelLaunchGuard::standard().tryAgain();
    } catch (const FolderError& error) {
        Log::goingPast(Log::models(), "The launch guard could not be made", error);
    }
    // Without this, a model that fails again with the same words would stay silent for the rest of
    // the run.
    host_.shownModelProblems().clear();
    refreshSkipped();
    // A load that failed once is kept failing by its holder: let it go, so
    // the next search loads the text encoder again.
    const bool textFailed = host_.forgetTextEncoderFailure();
    if (const auto listening = ModelCatalog::packHolding(ModelFiles::clapText)) {
        // The guard lists model names, while notes belong to packs: each name is led back to its
        // pack and the ids are compared.
        const bool wasSkipped = std::any_of(skippedBefore.begin(), skippedBefore.end(), [&](const std::string& name) {
            const auto pack = ModelCatalog::packHolding(name);
            return pack && pack->id == listening->id;
        });
        // A pack that is not on disk has nothing to load afresh, so its row gets no such note.
        const bool onDisk = !std::holds_alternative<ModelPackMissing>(host_.modelState().stateOf(*listening));
        if (onDisk && (textFailed || wasSkipped || host_.modelState().loadProblem(*listening)))
            setNote(listening->id, ModelPackNote{std::string(tryAgainLoadsAfresh), false});
    }
    // Only a flag: the next opening, on a worker, forgets the failure.
    forgetLanguageModelFailure();
    refreshCapabilities(std::nullopt);
    // The refresh above already asks the language model, but tells only the capabilities. This
    // second check also puts its answer on the pack's row, and it needs the failure forgotten
    // first.
    tryLanguageModelAgain();
    if (host_.indexingIdleOrListening()) host_.startIndexingAll();
}

void ModelPacksCoordinator::tryLanguageModelAgain() {
    const auto pack = ModelCatalog::packHolding(LocalLanguageModel::packageName);
    if (!pack) return;
    // The pack is copied into the closure, which runs after this method has returned.
    askLanguage(false, [this, pack = *pack](Capability language) {
        ModelState& state = host_.modelState();
        // Asked when the answer lands: the pack may have been removed in the meantime, and then
        // its row says nothing.
        if (!std::holds_alternative<ModelPackMissing>(state.stateOf(pack))) {
            if (language.isReady())
                setNote(pack.id, ModelPackNote{std::string(tryAgainLoadsAfresh), false});
            else
                setNote(pack.id,
                        ModelPackNote{"Tried again. " + language.reason().value_or("It could not be opened."), true});
        }
        // Comes last because it moves the answer away, while the note above still reads its
        // reason.
        applyLanguage(std::move(language));
    });
}

void ModelPacksCoordinator::setNote(const std::string& packID, std::optional<ModelPackNote> note) {
    const auto& notes = notes_.get();
    const auto found = notes.find(packID);
    // This test and the next let only a real change through to modify: clearing a note that is not
    // there, or setting an equal one, does nothing.
    if (!note && found == notes.end()) return;
    if (note && found != notes.end() && found->second == *note) return;
    notes_.modify([&](std::map<std::string, ModelPackNote>& all) {
        if (note)
            all[packID] = std::move(*note);
        else
            all.erase(packID);
    });
}

std::optional<ModelPackNote> ModelPacksCoordinator::note(const ModelPack& pack) const {
    const auto& notes = notes_.get();
    const auto found = notes.find(pack.id);
    if (found == notes.end()) return std::nullopt;
    return found->second;
}

// MARK: the list

void ModelPacksCoordinator::loadModelList(bool force) {
    ModelDownloadState& state = downloads();
    ManifestState list = state.list();
    // A refused load leaves only the local copy touched; the state's list stays as it was.
    if (!list.beginLoad(force)) return;
    state.setList(std::move(list));

    MainQueue& queue = host_.queue();
    std::weak_ptr<void> lifetime = host_.lifetime();
    std::shared_ptr<ModelPackSource> source = host_.packSource();
    // No operation cancels a list load (a second request while it runs does
    // nothing); only the model's end does.
    state.listTask = TaskHandle::run([&queue, lifetime, source, this](const TaskHandle& handle) {
        // The worker does not touch the list. It chooses what is to be done, and the main queue
        // does that to the list as it then stands.
        std::function<void(ManifestState&)> change;
        try {
            (void)source->store();
            // The store is opened first, so a folder that cannot be made ends the load before
            // anything is fetched.
            ModelManifest manifest = source->fetchManifest(handle.cancelToken());
            change = [manifest = std::move(manifest)](ManifestState& list) {
                // An install may have handed over a list of its own while this one loaded; the
                // result counts only if the list still waits for it.
                if (list.isLoading()) (void)list.finishLoad(manifest);
            };
        } catch (const CancellationError&) {
            change = [](ManifestState& list) { list.cancelLoad(); };
        } catch (const FolderError& error) {
            Log::goingPast(Log::models(), "The model store could not be opened; the list waits", error);
            change = [](ManifestState& list) { list.cancelLoad(); };
        } catch (const std::exception& error) {
            // Every failure of the list shows its own sentence with a retry.
            change = [text = std::string(error.what())](ManifestState& list) {
                // The same test as for a result: a late failure must not replace a list that no
                // longer waits.
                if (list.isLoading()) (void)list.failLoad(text);
            };
        }
        queue.post([lifetime, this, change = std::move(change)] {
            if (!lifetime.lock()) return;
            ManifestState list = downloads().list();
            change(list);
            downloads().setList(std::move(list));
        });
    });
}

// MARK: downloads

void ModelPacksCoordinator::downloadModels(const std::vector<ModelPack>& packs, std::function<void(bool)> completion) {
    ModelDownloadState& state = downloads();
    std::vector<std::string> ids;
    for (const auto& pack : packs) ids.push_back(pack.id);
    ModelDownloads items = state.downloads();
    const auto batch = items.begin(ids);
    // Nothing was begun, so no batch runs and `completion` is not called.
    if (!batch) return;
    state.setDownloads(std::move(items));

    auto run = std::make_shared<BatchRun>();
    run->id = batch->id;
    // The batch may hold fewer packs than were asked for. If A, B and C were asked for and the
    // batch holds A and C, the run is A then C, in the caller's order.
    for (const auto& pack : packs)
        if (std::find(batch->packs.begin(), batch->packs.end(), pack.id) != batch->packs.end())
            run->packs.push_back(pack);
    run->completion = std::move(completion);
    ModelDownloadState::BatchTask task;
    run->token = task.token;
    // Must be in place before continueBatch, since installNext puts its running task into this
    // entry.
    state.tasks[run->id] = std::move(task);
    // What the rows said of an earlier removal or try is old news now.
    for (const auto& pack : run->packs) setNote(pack.id, std::nullopt);
    continueBatch(run);
}

void ModelPacksCoordinator::continueBatch(const std::shared_ptr<BatchRun>& run) {
    // Tested before the end of the list: a cancel that comes while the last pack finishes still
    // makes the result false, even if that pack was installed.
    if (run->token->isCancelled()) {
        run->result = false;
        endBatch(run);
        return;
    }
    if (run->next == run->packs.size()) {
        endBatch(run);
        return;
    }
    // With two packs, `next` goes from 0 to 1 and from 1 to 2 as they start; the third pass finds
    // 2 equal to the size and ends the batch.
    installNext(run, run->packs[run->next++]);
}

void ModelPacksCoordinator::endBatch(const std::shared_ptr<BatchRun>& run) {
    ModelDownloadState& state = downloads();
    ModelDownloads items = state.downloads();
    items.end(run->id);
    state.setDownloads(std::move(items));
    state.tasks.erase(run->id);
    // Called last, when the batch is out of both the downloads and the tasks, so the completion
    // can begin another one.
    if (run->completion) run->completion(run->result);
}

void ModelPacksCoordinator::installNext(const std::shared_ptr<BatchRun>& run, const ModelPack& pack) {
    MainQueue& queue = host_.queue();
    std::weak_ptr<void> lifetime = host_.lifetime();
    std::shared_ptr<ModelPackSource> source = host_.packSource();
    // Copied on the main thread, because the worker must not read the state.
    const std::optional<ModelManifest> known = downloads().manifest();
    // Wraps the way back for progress, a fetched list and the outcome, so none of them can forget
    // the lifetime test.
    auto post = [&queue, lifetime, this](std::function<void()> work) {
        queue.post([lifetime, work = std::move(work)] {
            if (lifetime.lock()) work();
        });
    };
    // The entry stays until endBatch, so the index finds the one made in downloadModels. Keeping
    // the handle there lets the destructor wait for this install.
    downloads().tasks[run->id].running = TaskHandle::run([run, pack, known, source, post, this](const TaskHandle&) {
        InstallOutcome outcome;
        try {
            (void)source->store();
            std::optional<ModelManifest> manifest = known;
            // No list was loaded yet, so the worker fetches one itself and also hands it to the
            // state, where the next install looks first.
            if (!manifest) {
                manifest = source->fetchManifest(run->token.get());
                post([this, fetched = *manifest] {
                    ManifestState list = downloads().list();
                    list.adopt(fetched);
                    downloads().setList(std::move(list));
                });
            }
            const auto entry = manifest->entry(pack.id);
            // Thrown to take the same road as a failed transfer: its text ends up on the pack's
            // row.
            if (!entry) throw ModelInstallError(ModelInstallError::Case::notOffered);
            const std::string id = pack.id;
            source->install(
                pack, *entry,
                [post, id, this](const DownloadProgress<ModelInstallPhase>& progress) {
                    // Progress is reported from the install on the worker, while the downloads may
                    // be changed only on the main queue.
                    post([this, id, progress] {
                        // A report for a pack no longer working changes nothing.
                        ModelDownloads items = downloads().downloads();
                        items.setProgress(progress, id);
                        downloads().setDownloads(std::move(items));
                    });
                },
                run->token.get());
            outcome.installed = true;
        } catch (const CancellationError&) {
            // Kept apart from a failure: finishInstall clears a cancelled pack's row and shows no
            // error on it.
            outcome.cancelled = true;
        } catch (const std::exception& error) {
            // Each failure keeps its own sentence on the pack's row.
            outcome.failure = error.what();
        }
        post([this, run, pack, outcome = std::move(outcome)]() mutable {
            finishInstall(run, pack, std::move(outcome));
        });
    });
}

void ModelPacksCoordinator::finishInstall(const std::shared_ptr<BatchRun>& run, const ModelPack& pack,
                                          InstallOutcome outcome) {
    ModelDownloadState& state = downloads();
    // The worker has handed in its outcome, so the destructor need not wait for it any more.
    if (auto task = state.tasks.find(run->id); task != state.tasks.end()) task->second.running.reset();
    ModelDownloads items = state.downloads();
    // An installed and a cancelled pack both leave the downloads; a failed one stays there with
    // its sentence.
    if (outcome.installed || outcome.cancelled)
        items.remove(pack.id);
    else
        items.fail(pack.id, outcome.failure);
    state.setDownloads(std::move(items));
    if (outcome.installed) {
        // Raised before modelArrived, whose refresh asks again what is on disk.
        state.raiseRevision();
        modelArrived(pack);
    } else {
        run->result = false;
    }
    // Also after a failure: one pack that cannot be installed does not keep the rest of its batch
    // from being tried.
    continueBatch(run);
}

void ModelPacksCoordinator::modelArrived(const ModelPack& pack) {
    // First, so that the indexing started below already finds the new model among the
    // capabilities.
    refreshCapabilities(std::nullopt);
    host_.setStatusMessage(pack.title + " is installed.");
    // The library is analysed anew with the new listening model.
    if (serves(pack, ModelFeature::listening) && host_.hasRoots() && host_.indexingIdleOrListening())
        host_.startIndexingAll();
    if (serves(pack, ModelFeature::species)) host_.speciesChanged();
}

void ModelPacksCoordinator::removeModel(const ModelPack& pack) {
    const auto store = host_.modelState().modelStore();
    if (!store) return;
    // One removal per pack at a time: a second request while the first runs does nothing.
    if (isRemoving(pack)) return;
    // Deleting gigabytes takes seconds: off the main queue, then every
    // reader asks again on it.
    const std::shared_ptr<ModelPackSource> source = host_.packSource();
    MainQueue& queue = host_.queue();
    std::weak_ptr<void> lifetime = host_.lifetime();
    // Marked before the task starts, so the row shows the removal at once and the test above holds
    // from now on.
    removing_.modify([&](std::set<std::string>& ids) { ids.insert(pack.id); });
    setNote(pack.id, std::nullopt);
    std::erase_if(removalTasks_, [](const TaskHandle& task) { return task.isFinished(); });
    removalTasks_.push_back(TaskHandle::run([&queue, lifetime, source, pack, folder = store->folder, this](const TaskHandle&) {
        // Carries an error of whatever kind across to the main queue, where it is thrown again to
        // learn its kind.
        std::exception_ptr failure;
        try {
            source->remove(pack);
        } catch (...) {
            // Whatever went wrong, the row must stop saying it is removing.
            failure = std::current_exception();
        }
        queue.post([lifetime, pack, failure, folder, this] {
            if (!lifetime.lock()) return;
            // Comes before the error is looked at, so the row is freed whether the removal worked
            // or not.
            removing_.modify([&](std::set<std::string>& ids) { ids.erase(pack.id); });
            if (failure) {
                // The row says why, whatever the error's kind; an error of
                // ours also goes the error road with its details.
                std::string cause = "the cause is unknown";
                try {
                    // The catches go from the particular to the general: std::exception would also
                    // take a filesystem_error, and its path would not be named.
                    std::rethrow_exception(failure);
                } catch (const Error& error) {
                    // A system call's error names no file: the folder says where.
                    cause = firstLine(error.what()) + " (in " + folder.string() + ")";
                    host_.show(error, "Could not remove " + pack.title + ".");
                } catch (const std::filesystem::filesystem_error& error) {
                    Log::goingPast(Log::models(), "A model could not be removed", error);
                    // The bare message of the error code is used because what() may already hold
                    // the paths; the first path is added once, below.
                    cause = error.code().message();
                    if (!error.path1().empty()) cause += " (" + error.path1().string() + ")";
                } catch (const std::exception& error) {
                    Log::goingPast(Log::models(), "A model could not be removed", error);
                    cause = firstLine(error.what()) + " (in " + folder.string() + ")";
                } catch (...) {
                    Log::models().error("A model could not be removed, for a reason not said");
                }
                // firstLine has taken the cause's own dot, so the sentence ends in one: "Could not
                // remove X: Access denied (in /models)."
                setNote(pack.id, ModelPackNote{"Could not remove " + pack.title + ": " + cause + ".", true});
            }
            // Even a partial removal changed the files on disk: every reader asks again.
            downloads().raiseRevision();
            // Comes after the mark is gone and the revision is raised, and runs after a failure
            // too.
            refreshCapabilities(std::nullopt);
            if (!failure) host_.setStatusMessage(pack.title + " was removed. Your samples and library are unchanged.");
        });
    }));
}

bool ModelPacksCoordinator::isRemoving() const { return !removing_.get().empty(); }
bool ModelPacksCoordinator::isRemoving(const ModelPack& pack) const { return removing_.get().contains(pack.id); }

void ModelPacksCoordinator::cancelModelDownload(const ModelPack& pack) {
    ModelDownloadState& state = downloads();
    const auto batch = state.downloads().batchOf(pack.id);
    if (!batch) return;
    // The token belongs to the whole batch: cancelling one pack stops the running install and the
    // packs still waiting behind it.
    if (const auto task = state.tasks.find(*batch); task != state.tasks.end()) task->second.token->cancel();
}

void ModelPacksCoordinator::cancelAllModelDownloads() {
    // Only asks the batches to stop. Each entry is erased later by endBatch on the main queue, so
    // the map does not change under this loop.
    for (auto& [id, task] : downloads().tasks) task.token->cancel();
}

// MARK: the offer and the way to the models

void ModelPacksCoordinator::offerListeningModelIfWanted(bool unanswered) {
    if (host_.listeningModelOfferVisible()) return;
    // Without a store it is not known whether the model is missing, so nothing is offered yet.
    if (!modelAvailability()) return;
    if (host_.isWelcomeOpen()) return;
    // A search box with nothing but blanks is no search, unless an example search is being shown.
    if (trimmedOfBlanks(host_.searchText()).empty() && !host_.isExampleSearch()) return;
    if (host_.modelState().isAvailable(ModelFeature::textSearch)) return;
    // The answer kept from an earlier offer holds back only the unasked one; `unanswered` passes
    // over it.
    if (!unanswered && host_.preferences().boolValue(ModelFirstRun::askedKey).value_or(false)) return;
    // Asks for the list, which may be needed to tell the size in the offer's text.
    loadModelList(false);
    host_.setListeningModelOfferVisible(true);
    // A snapshot run shows the offer without using up the user's one time.
    if (!host_.isSnapshotRun()) host_.preferences().set(ModelFirstRun::askedKey, true);
}

std::string ModelPacksCoordinator::listeningModelOfferText() const {
    const std::vector<ModelPack> packs = ModelCatalog::packsFor(ModelFeature::textSearch);
    if (packs.empty()) return std::string(offerWithoutSize);
    // Only the first pack of the feature is measured; when its size is not known, the text without
    // numbers is used.
    const auto size = host_.modelState().downloadSize({packs.front()});
    if (!size) return std::string(offerWithoutSize);
    return "Searching by description needs the listening model: " + fileSizeText(*size) + ", " +
           ModelFirstRun::timeEstimate(*size) + ".";
}

void ModelPacksCoordinator::downloadListeningModel() {
    host_.setListeningModelOfferVisible(false);
    // The model may have arrived since the offer was shown; then closing the offer is all there is
    // to do.
    if (host_.modelState().isAvailable(ModelFeature::textSearch)) return;
    prompt(ModelFeature::textSearch);
}

void ModelPacksCoordinator::prompt(ModelFeature feature, std::function<void()> then) {
    // A pack this build cannot obtain has no download to offer: the status
    // line says so, and the Models tab how to add it.
    if (const auto pack = host_.modelState().unobtainable(feature)) {
        host_.setStatusMessage(ModelPackTexts::notOfferedBrief(*pack));
        return;
    }
    // A new id each time tells two prompts for the same feature apart.
    host_.modelState().setPrompt(ModelPrompt{randomUUIDString(), feature, std::move(then)});
    loadModelList(false);
}

void ModelPacksCoordinator::finishModelPrompt(bool downloaded) {
    ModelState& state = host_.modelState();
    // Taken out before the prompt is cleared, which would destroy it.
    std::function<void()> then = state.prompt() ? state.prompt()->then : nullptr;
    // Cleared before `then` runs, since the repeated action may raise a prompt of its own that
    // must stay.
    state.setPrompt(std::nullopt);
    if (downloaded && then) then();
}

void ModelPacksCoordinator::openSettings(SettingsTab tab) {
    // The call that shows the window takes no tab, so the choice travels through the preferences
    // and has to be stored first.
    host_.preferences().set(settingsTabKey, std::string(rawValue(tab)));
    host_.platform().showSettingsWindow();
}

void ModelPacksCoordinator::revealModelsFolder() {
    try {
        // Asking for the folder can itself throw when it cannot be made, so it stands inside the
        // try.
        host_.platform().showInFileViewer({ModelLocator::modelsDirectory()});
    } catch (const FolderError& error) {
        // Nothing to show and nothing to say.
        Log::goingPast(Log::models(), "The models folder could not be made", error);
    }
}

}  // namespace velk
