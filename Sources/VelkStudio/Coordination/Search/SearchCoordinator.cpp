// The search field's side of the model: every change of the search runs one
// follow-up in a fixed order; the sound search of the typed text starts at
// once, keeps the list while it runs and never publishes once overtaken;
// descriptive sentences get captions and the filters they name.

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/Sentences/CaptionJoin.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceReading.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchHost.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

// How long the text must rest before the sentence writer is asked. Captions already in the cache
// are used without this pause.
constexpr auto captionPause = std::chrono::milliseconds(400);

std::unordered_map<std::int64_t, SegmentMatch> segmentMap(const SegmentIndex::Matches& matches) {
    return {matches.begin(), matches.end()};
}

// No store, no stored value and a failed read all come back as none, which prepareTextSearch
// treats as a library that text search does not apply to.
std::optional<std::string> storedModelVersion(LibraryStore* store) {
    if (!store) return std::nullopt;
    try {
        return store->meta("model_version");
    } catch (const DBError& error) {
        Log::goingPast(Log::storage(), "The library's model version could not be read; it counts as none", error);
        return std::nullopt;
    }
}

}  // namespace

SearchCoordinator::SearchCoordinator(SearchHost& host) : host_(host) {}

// Each task that was started is waited for, not cancelled. The jobs hold plain pointers to the
// store and the sentence writer, so they must have returned before those go away.
SearchCoordinator::~SearchCoordinator() {
    for (const Task* task : {&soundSearchTask_, &captionTask_, &textEncoderTask_, &refineTask_, &findSimilarTask_,
                             &similarTask_}) {
        if (*task) (*task)->wait();
    }
}

// The pointer made here owns nothing of its own: it shares the count of the host's lifetime and
// points at this object. Once that lifetime has ended the result locks to null, which is how late
// closures notice.
std::weak_ptr<SearchCoordinator> SearchCoordinator::weakSelf() {
    // Shares the model's lifetime: the model owns this coordinator.
    return std::shared_ptr<SearchCoordinator>(host_.lifetime().lock(), this);
}

// The text that searches, the caption cache and the sentence filters are keyed by. "  soft rain "
// and "soft rain" are the same query, while the field keeps what was typed.
std::string SearchCoordinator::trimmedSearchText() const {
    return std::string(UnicodeText::trimmingWhitespaces(host_.library().search().text()));
}

// Blank text counts as no search, and so does any text while the encoder is not in place.
bool SearchCoordinator::soundSearchActive() const {
    return host_.library().textSearchAvailable() && !trimmedSearchText().empty();
}

bool SearchCoordinator::searchPending() const {
    return soundSearchActive() && soundSearchState_.untracked().isRunning();
}

// The functions that do the actual searching are gathered in one value, and the jobs copy the
// function they need, so a worker calls it without reading the coordinator.
SearchCoordinator::SearchWork SearchCoordinator::liveSearchWork() {
    SearchWork work;
    work.text = [](TextSearcher& searcher, const std::vector<std::string>& phrases, LibraryStore& store) {
        // More than one phrase is a sentence and its captions.
        if (phrases.size() == 1) return searcher.results(std::string_view(phrases.front()), store);
        return searcher.withCaptions(phrases.front(), std::vector<std::string>(phrases.begin() + 1, phrases.end()),
                                     store);
    };
    work.loadTextEncoder = []() -> std::shared_ptr<const TextEmbedding> {
        try {
            return ClapTextEncoder::load();
        } catch (const std::exception& error) {
            // The model runtime's own errors are standard ones: without the
            // encoder, text search is simply not offered.
            Log::goingPast(Log::models(), "The text encoder could not be loaded; text search stays off", error);
            return nullptr;
        }
    };
    work.clapVersion = [] { return ClapEmbedder::versionTag(); };
    work.fileHits = [](ExampleSearcher& searcher, const std::filesystem::path& file, std::int64_t limit) {
        return searcher.similar(file, limit);
    };
    // A given vector wins over the reference id, whose stored embedding is looked up only without
    // one. None means there was nothing to search by, which differs from a search that ran and
    // found nothing.
    work.exampleResults = [](ExampleSearcher& searcher, const std::optional<std::vector<float>>& vector,
                             std::optional<std::int64_t> referenceID) -> std::optional<TextSearchResult> {
        std::optional<std::vector<float>> query = vector;
        if (!query && referenceID) query = searcher.embeddingOfSample(*referenceID);
        if (!query) return std::nullopt;
        return searcher.results(*query);
    };
    return work;
}

// The order matters. The searches and the sentence's filters are set going before refilter, so the
// list is worked out with the new filters, and the check for visible rows needs the refiltered
// list. The results of the searches come later and refilter once more.
void SearchCoordinator::searchChanged() {
    offerListeningModelIfWanted();
    scheduleSoundSearch();
    scheduleCaptionSearch();
    applySentenceFilters();
    host_.refilter();
    // Names alone found nothing: the offer is made again, even to a user
    // who was asked before, or the empty list would not say why.
    if (!host_.library().textSearchAvailable() && !host_.hasVisibleRows()) offerListeningModelIfWanted(true);
}

// The call is recorded even when there is no packs coordinator to pass it on to. `unanswered` is
// handed through unchanged.
void SearchCoordinator::offerListeningModelIfWanted(bool unanswered) {
    listeningOffers_.calls.emplace_back("offerListeningModelIfWanted");
    if (auto* packs = host_.modelPacks()) packs->offerListeningModelIfWanted(unanswered);
}

// Takes the field's content on each edit and does nothing when it changes nothing, so a repeated
// notice starts no second search. An active example counts as a change: typing "kick" replaces it
// even if the stored text is already "kick".
void SearchCoordinator::searchFieldEdited(const std::string& text) {
    const SearchMode& search = host_.library().search();
    if (!text.empty()) {
        if (!search.example() && search.text() == text) return;
        cancelFindSimilar();
        host_.library().modifySearch([&](SearchMode& mode) { mode.setText(text); });
    } else {
        if (!search.example() && search.text().empty()) return;
        // A search by file started over typed text would otherwise replace
        // the emptied field with its example when it lands.
        cancelFindSimilar();
        host_.library().modifySearch([](SearchMode& mode) { mode.clearText(); });
    }
    searchChanged();
}

// Makes no comparison with the current text, unlike searchFieldEdited, so setting the same text
// again runs the whole follow-up again.
void SearchCoordinator::setSearchText(const std::string& text) {
    if (!text.empty()) cancelFindSimilar();
    host_.library().modifySearch([&](SearchMode& mode) { mode.setText(text); });
    searchChanged();
}

// Brings text search in line with the open library and can be called repeatedly. It ends in one of
// four ways: switched off because the library's version does not match, on with the searcher
// already there, left alone because a load is under way, or with a new load started.
void SearchCoordinator::prepareTextSearch() {
    LibraryStore* store = host_.services().store.get();
    const auto stored = storedModelVersion(store);
    // Sample vectors and text vectors can be compared only when they come from the same model, so
    // the version stored in the library must equal the one this build works with. A library
    // without a version does not apply either.
    const bool applies = stored && *stored == searchWork_.clapVersion();
    if (!applies) {
        if (textEncoderTask_) textEncoderTask_->cancel();
        textEncoderTask_.reset();
        // Cancelling does not take back a load that has already finished and waits to publish; the
        // raised generation makes its publication be refused.
        ++textEncoderGeneration_;
        host_.services().textSearcher.reset();
        host_.library().setTextSearchAvailable(false);
        return;
    }
    if (host_.services().textSearcher) {
        host_.library().setTextSearchAvailable(true);
        setListeningModelOfferVisible(false);
        return;
    }
    // A second call during a load would otherwise start another one. The handle is cleared when
    // the load publishes or when the library stops applying.
    if (textEncoderTask_) return;
    const std::int64_t generation = ++textEncoderGeneration_;
    auto load = searchWork_.loadTextEncoder;
    textEncoderTask_ = BackgroundTask::runPublishing<SearchCoordinator, std::shared_ptr<const TextEmbedding>>(
            host_.queue(), weakSelf(), [load](const TaskHandle&) { return load(); },
            [generation](SearchCoordinator& self) { return self.textEncoderGeneration_ == generation; },
            [store](SearchCoordinator& self, std::shared_ptr<const TextEmbedding> encoder) {
                // Cleared ahead of the early returns below, so that after a failed load a later
                // prepareTextSearch can try again.
                self.textEncoderTask_.reset();
                // A null encoder is a load that failed. A different store means the library was
                // switched meanwhile, and the version checked at the start was the other
                // library's.
                if (!encoder || self.host_.services().store.get() != store) return;
                // The library may have been indexed again while the encoder loaded.
                const auto now = storedModelVersion(store);
                if (!now || *now != self.searchWork_.clapVersion()) return;
                self.host_.services().textSearcher =
                        std::make_shared<TextSearcher>(std::move(encoder), self.host_.services().segmentCache);
                self.host_.library().setTextSearchAvailable(true);
                // Description search works now: nothing left to offer.
                self.setListeningModelOfferVisible(false);
                // Text typed while the encoder loaded had no sound search, so the follow-up is
                // made up for here. These steps come after the searcher and the availability are
                // set, because soundSearchActive asks for both a text and that flag.
                self.scheduleSoundSearch();
                self.scheduleCaptionSearch();
                self.applySentenceFilters();
            });
    host_.holdStoreTask(*textEncoderTask_);
}

// Lets a failed encoder be loaded again. The answer is taken before the reset, since `searcher`
// refers to the very pointer being cleared. With the searcher gone, prepareTextSearch starts a new
// load if the library's version applies; without a failure it just confirms the present state.
bool SearchCoordinator::forgetTextEncoderFailure() {
    const std::shared_ptr<TextSearcher>& searcher = host_.services().textSearcher;
    const bool failed = searcher && searcher->encoderFailed();
    if (failed) host_.services().textSearcher.reset();
    prepareTextSearch();
    return failed;
}

// Starts the plain search for the current text and makes any earlier one stale. Each call takes a
// new generation, and a result is published only if its generation is still the latest: if "kic"
// ran as 4 and "kick" starts 5, the outcome of 4 is dropped however late it ends.
void SearchCoordinator::scheduleSoundSearch() {
    if (soundSearchTask_) soundSearchTask_->cancel();
    // Raised before the early return as well, so emptying the field also shuts out a search still
    // running.
    const std::int64_t generation = ++soundSearchGeneration_;
    const std::string query = trimmedSearchText();
    LibraryStore* store = host_.services().store.get();
    const std::shared_ptr<TextSearcher> searcher = host_.services().textSearcher;
    // With nothing to search for, the state goes back to idle and the segments are emptied. They
    // are written only when there are some, which spares observers a change that is none.
    if (!soundSearchActive() || !store || !searcher) {
        setSoundSearchState(SoundSearchState());
        if (!soundSegments().empty()) setSoundSegments({});
        setListeningModelGettingReady(false);
        return;
    }
    soundSearchState_.modify([&](SoundSearchState& state) { state.begin(query); });
    // The text model loads at the first description search; the field says
    // so until the results come.
    setListeningModelGettingReady(!searcher->encoderReady());

    // The outcome: the result, or the failure's sentence.
    struct Outcome {
        std::optional<TextSearchResult> result;
        std::string problem;
    };
    auto work = searchWork_.text;
    // The job shares ownership of the searcher, so clearing it in the services does not pull it
    // away mid-search. The store is a plain pointer, which is why the host is given the task to
    // hold below.
    soundSearchTask_ = BackgroundTask::runPublishing<SearchCoordinator, Outcome>(
            host_.queue(), weakSelf(),
            [work, searcher, query, store](const TaskHandle&) {
                Outcome outcome;
                try {
                    // A single phrase selects the plain search, without captions.
                    outcome.result = work(*searcher, {query}, *store);
                } catch (const std::exception& error) {
                    // The search job's boundary: the text model and the store under it.
                    Log::errors().error("A sound search could not run: " + technicalDescription(error));
                    outcome.problem = error.what();
                }
                return outcome;
            },
            [generation](SearchCoordinator& self) { return self.soundSearchGeneration_ == generation; },
            [query](SearchCoordinator& self, Outcome outcome) {
                // Turned off for success and failure alike. An overtaken search does not get here,
                // but the newer call has set the flag for itself.
                self.setListeningModelGettingReady(false);
                // On failure the scores' segments are left alone and the list is not refiltered,
                // which is what keeps the last search on screen as the message says.
                if (!outcome.result) {
                    std::string message = "Search could not run: ";
                    message += outcome.problem;
                    message += ". The list still shows the last search.";
                    self.soundSearchState_.modify(
                            [&](SoundSearchState& state) { state.fail(query, std::move(message)); });
                    return;
                }
                // Scores and segments are both in place before refilter, so the list is not built
                // from new scores beside old segments.
                self.soundSearchState_.modify(
                        [&](SoundSearchState& state) { state.succeed(query, std::move(outcome.result->scores)); });
                self.setSoundSegments(segmentMap(outcome.result->segments));
                self.host_.refilter();
            });
    host_.holdStoreTask(*soundSearchTask_);
}

// Looks for captions to widen a descriptive sentence: from the cache at once, otherwise from the
// sentence writer after a pause. It runs beside the plain search, whose results stand until a
// caption search brings something better to show.
void SearchCoordinator::scheduleCaptionSearch() {
    if (captionTask_) captionTask_->cancel();
    // Raised ahead of the early return, so a pause or task left from the earlier text is refused
    // even when the new text gets no captions at all.
    ++captionGeneration_;
    const std::string query = trimmedSearchText();
    LibraryStore* store = host_.services().store.get();
    const std::shared_ptr<TextSearcher> searcher = host_.services().textSearcher;
    // All of these must hold: an active text search, a sentence worth writing captions for, a
    // language model that is ready, an open store and a searcher.
    const bool applies = soundSearchActive() && QueryCaptions::worthWriting(query) &&
                         host_.modelState().capabilities().language.isReady() && store && searcher;
    setCaptionNote(CaptionNote::none);
    if (!applies) {
        captionTask_.reset();
        if (!host_.library().searchCaptions().empty()) host_.library().setSearchCaptions({});
        return;
    }
    // The cached list is copied out. An entry with no captions still counts as found, so a
    // sentence the writer had nothing for goes straight to the "nothing added" note instead of
    // being sent again.
    std::optional<std::vector<std::string>> cached;
    if (const auto found = host_.services().writtenCaptions.byText.find(query);
        found != host_.services().writtenCaptions.byText.end())
        cached = found->second;

    const std::int64_t generation = ++captionGeneration_;
    if (cached) {
        searchCaptions(generation, query, *cached);
        return;
    }
    // Typing on within the pause never asks the writer for the earlier text.
    std::weak_ptr<SearchCoordinator> owner = weakSelf();
    const auto pause = std::chrono::duration_cast<MainQueue::Duration>(captionPause);
    // Each edit starts its own timer, and the generation decides which one acts. Text typed at 0
    // ms and changed at 300 ms: the timer due at 400 ms finds a newer generation and returns, and
    // the changed text is sent at 700 ms.
    host_.queue().postAfter(pause, [owner, generation, query] {
        const auto self = owner.lock();
        if (!self || self->captionGeneration_ != generation) return;
        self->writeCaptions(generation, query);
    });
}

std::vector<std::string> SearchCoordinator::captionsFor(SentenceWriter& writer, const std::string& sentence,
                                                       const std::function<bool()>& cancelled) {
    const QueryCaptions request{sentence, QueryCaptions::mostWanted};
    // The same request object writes the prompt and reads the reply, as the reply is understood in
    // terms of what was asked. CaptionJoin then keeps the captions that agree with the sentence.
    return CaptionJoin::agreeing(sentence, request.captions(writer.reply(request.request(), cancelled)));
}

// First of two background stages that share `captionTask_` and one generation: writing the
// captions, then searching by them. A change of text therefore stops whichever stage is running.
void SearchCoordinator::writeCaptions(std::int64_t generation, const std::string& query) {
    SentenceWriter* writer = host_.services().sentenceWriter.get();
    setCaptionNote(CaptionNote::writing);
    // Nothing when the writer failed.
    using Written = std::optional<std::vector<std::string>>;
    // A reply cut short by cancelling does not reach the cache, because the change of text that
    // cancelled it also raised the generation and the publication is refused.
    captionTask_ = BackgroundTask::runPublishing<SearchCoordinator, Written>(
            host_.queue(), weakSelf(),
            [writer, query](const TaskHandle& task) -> Written {
                try {
                    // A changed search text cancels the task: the model stops writing.
                    return captionsFor(*writer, query, [&task] { return task.isCancelled(); });
                } catch (const std::exception& error) {
                    // The caption job's boundary, around the sentence writer.
                    Log::goingPast(Log::models(), "No captions were written for a search; none are asked again", error);
                    // None stands for a writer that failed, an empty list for one that answered
                    // with nothing usable. Only the first makes the capabilities be checked again.
                    return std::nullopt;
                }
            },
            [generation](SearchCoordinator& self) { return self.captionGeneration_ == generation; },
            [generation, query](SearchCoordinator& self, Written written) {
                // A model that failed at its reply (its decoder would not load)
                // is said so where the language model's state shows, and asked
                // no more; the text is kept with no captions, so it is not sent again.
                if (!written)
                    if (auto* packs = self.host_.modelPacks()) packs->refreshCapabilities(std::nullopt);
                std::vector<std::string> captions = written.value_or(std::vector<std::string>());
                // Kept before the captions are moved into the search. The cache entry belongs to
                // the sentence, so it is of use even if the search by these captions fails.
                self.host_.services().writtenCaptions.keep(captions, query);
                self.searchCaptions(generation, query, std::move(captions));
            });
    host_.holdStoreTask(*captionTask_);
}

// Second stage, reached with captions from the cache or fresh from the writer. It must be given
// the generation of the current text, or its result will not be published.
void SearchCoordinator::searchCaptions(std::int64_t generation, const std::string& query,
                                       std::vector<std::string> captions) {
    if (captions.empty()) {
        // An earlier sentence's captions would claim a search that did not run.
        if (!host_.library().searchCaptions().empty()) host_.library().setSearchCaptions({});
        setCaptionNote(CaptionNote::nothingAdded);
        return;
    }
    LibraryStore* store = host_.services().store.get();
    const std::shared_ptr<TextSearcher> searcher = host_.services().textSearcher;
    if (!store || !searcher) return;
    auto work = searchWork_.text;
    // The sentence goes first and the captions after it, the order the search function relies on:
    // a sentence with two captions makes three phrases.
    std::vector<std::string> phrases{query};
    phrases.insert(phrases.end(), captions.begin(), captions.end());
    captionTask_ = BackgroundTask::runPublishing<SearchCoordinator, std::optional<TextSearchResult>>(
            host_.queue(), weakSelf(),
            [work, searcher, phrases, store](const TaskHandle&) -> std::optional<TextSearchResult> {
                try {
                    return work(*searcher, phrases, *store);
                } catch (const std::exception& error) {
                    // The caption search job's boundary: the list keeps the plain search.
                    Log::goingPast(Log::models(), "A search by a query's captions did not run", error);
                    return std::nullopt;
                }
            },
            [generation](SearchCoordinator& self) { return self.captionGeneration_ == generation; },
            [query, captions](SearchCoordinator& self, std::optional<TextSearchResult> result) {
                // The generation changes when scheduleCaptionSearch runs; comparing the text too
                // covers a field whose text has moved on without that call having been made yet.
                if (self.trimmedSearchText() != query) return;
                // A failed search and one without scores are treated alike: the plain search's
                // scores stay, and captions shown from before are taken away.
                if (!result || result->scores.isEmpty()) {
                    if (!self.host_.library().searchCaptions().empty()) self.host_.library().setSearchCaptions({});
                    self.setCaptionNote(CaptionNote::nothingAdded);
                    return;
                }
                self.setCaptionNote(CaptionNote::none);
                // A plain search of the same sentence still running must not publish over these.
                if (self.soundSearchTask_) self.soundSearchTask_->cancel();
                // Cancelling alone would not hold back a plain search that has finished and is
                // waiting to publish, so its generation is made stale as well.
                ++self.soundSearchGeneration_;
                // The result is stored under the typed sentence, not the captions, so to the rest
                // of the model it is the outcome of the same query. The captions are set before
                // refilter, together with the scores they belong to.
                self.soundSearchState_.modify(
                        [&](SoundSearchState& state) { state.succeed(query, std::move(result->scores)); });
                self.setSoundSegments(segmentMap(result->segments));
                self.host_.library().setSearchCaptions(captions);
                self.host_.refilter();
            });
    host_.holdStoreTask(*captionTask_);
}

// Empties the cache and the captions on show but starts no search. The next scheduleCaptionSearch
// for a sentence will ask the writer afresh.
void SearchCoordinator::forgetWrittenCaptions() {
    host_.services().writtenCaptions = CaptionCache();
    if (!host_.library().searchCaptions().empty()) host_.library().setSearchCaptions({});
}

// Sets the filters that a sentence names and takes them back when the sentence changes. At most
// one set is in force: the old one is removed first, then the new reading is applied to what
// remains, so filters from successive sentences do not pile up.
void SearchCoordinator::applySentenceFilters() {
    const std::string query = trimmedSearchText();
    const bool recordingIdle = !recording().isRecording();
    // During a recording or while an example is the search, the text gives no reading. Filters
    // applied from an earlier sentence are then removed, as they are when the field is emptied.
    const bool names = QueryCaptions::worthWriting(query) && !host_.library().search().example() && recordingIdle;
    const std::optional<SentenceReading> reading = names ? SentenceReading::read(query) : std::nullopt;
    auto& applied = host_.services().sentenceFilters;
    if (!reading && !applied) return;
    // The same reading again changes nothing, so rewording that names the same filters leaves
    // alone whatever the user has adjusted since.
    if (reading && applied && applied->reading == *reading) return;
    // Takes the applied filters away, leaving parts the user changed since.
    if (applied) {
        // Copied out first because the stored value is cleared before it is used.
        const SentenceFilters taken = *applied;
        applied.reset();
        const DescriptorFilter current = host_.library().descriptorFilterValue();
        DescriptorFilter restored = taken.removed(current);
        if (!(restored == current)) host_.library().setDescriptorFilter(std::move(restored));
    }
    if (!reading) return;
    // Read again here, since taking the old filters away may just have changed it.
    const DescriptorFilter filter = host_.library().descriptorFilterValue();
    DescriptorFilter proposed = reading->applied(filter);
    // A sentence that adds nothing to the present filter is not recorded as applied, so a filter
    // the user had set already is not taken away when the text changes.
    if (proposed == filter) return;
    // A sentence never filters the list down to nothing.
    if (!proposed.keepsASound(host_.sampleByID())) return;
    // The filter from before goes in with the reading; `removed` needs both to tell the sentence's
    // part from the user's own.
    applied = SentenceFilters{*reading, filter};
    host_.library().setDescriptorFilter(std::move(proposed));
}

}  // namespace velk
