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

#include "VelkCore/Features/Audio/ML/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/ClapTextEncoder.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceCaptions.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceReading.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"

namespace velk {

namespace {

// The writer is asked only after this pause in the typing; the sound search itself does not wait.
constexpr auto captionPause = std::chrono::milliseconds(400);

// Should an id come twice, the first match is kept.
std::unordered_map<std::int64_t, SegmentMatch> segmentMap(const SegmentIndex::Matches& matches) {
    return {matches.begin(), matches.end()};
}

// A missing store and a failed read look the same to the caller: no version, and so no text
// search.
std::optional<std::string> storedModelVersion(LibraryStore* store) {
    if (!store) return std::nullopt;
    try {
        return store->meta("model_version");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The scheduling code reaches the searchers, the encoder and the version through these functions,
// so one can be exchanged without touching how tasks are started and published.
AppModel::SearchWork AppModel::liveSearchWork() {
    AppModel::SearchWork work;
    work.text = [](TextSearcher& searcher, const std::vector<std::string>& phrases, LibraryStore& store) {
        // Exactly one phrase takes the call for a single text; any other number goes to the call
        // for a list.
        return phrases.size() == 1 ? searcher.results(std::string_view(phrases.front()), store)
                                   : searcher.results(phrases, store);
    };
    work.loadTextEncoder = []() -> std::shared_ptr<const TextEmbedding> {
        try {
            return ClapTextEncoder::load();
        } catch (const std::exception&) {
            // A failed load becomes a null encoder, which prepareTextSearch checks before it
            // builds a searcher.
            return nullptr;
        }
    };
    work.clapVersion = [] { return ClapEmbedder::versionTag(); };
    work.fileHits = [](ExampleSearcher& searcher, const std::filesystem::path& file, std::int64_t limit) {
        return searcher.similar(file, limit);
    };
    work.exampleResults = [](ExampleSearcher& searcher, const std::optional<std::vector<float>>& vector,
                             std::optional<std::int64_t> referenceID) -> std::optional<TextSearchResult> {
        // The given vector comes first. The embedding stored for the reference sample is read only
        // if there is none, and without either there is no result.
        std::optional<std::vector<float>> query = vector;
        if (!query && referenceID) query = searcher.embeddingOfSample(*referenceID);
        if (!query) return std::nullopt;
        return searcher.results(*query);
    };
    return work;
}

// The list is filtered last so that it sees the filters the sentence has just set. The searches
// started here publish later and then filter the list again themselves.
void AppModel::searchChanged() {
    offerListeningModelIfWanted();
    scheduleSoundSearch();
    scheduleCaptionSearch();
    applySentenceFilters();
    refilter();
}

void AppModel::offerListeningModelIfWanted() { listeningOffers_.calls.emplace_back("offerListeningModelIfWanted"); }

// Text equal to the current search changes nothing, unless an example is being searched: then
// typing replaces it, and emptying the field leaves it.
void AppModel::searchFieldEdited(const std::string& text) {
    const SearchMode& search = library_->search();
    if (!text.empty()) {
        if (!search.example() && search.text() == text) return;
        if (services_->findSimilarTask) services_->findSimilarTask->cancel();
        // Raised along with the cancel, so a similar search that finishes anyway carries an
        // outdated number.
        ++findSimilarGeneration_;
        library_->modifySearch([&](SearchMode& mode) { mode.setText(text); });
    } else {
        if (!search.example() && search.text().empty()) return;
        // Has to be read before the text is cleared, because afterwards the search no longer tells
        // what it was.
        const bool wasExample = search.example() != nullptr;
        library_->modifySearch([](SearchMode& mode) { mode.clearText(); });
        if (wasExample) {
            if (services_->findSimilarTask) services_->findSimilarTask->cancel();
            ++findSimilarGeneration_;
        }
    }
    searchChanged();
}

// Unlike an edit in the field, setting the same text again runs the search again. Empty text
// leaves a similar search that is still running alone.
void AppModel::setSearchText(const std::string& text) {
    if (!text.empty()) {
        if (services_->findSimilarTask) services_->findSimilarTask->cancel();
        ++findSimilarGeneration_;
    }
    library_->modifySearch([&](SearchMode& mode) { mode.setText(text); });
    searchChanged();
}

// Text can be searched only if the library was indexed with the model version the encoder has,
// since embeddings of different models cannot be compared. A mismatch takes the searcher away, an
// existing searcher is kept, and otherwise one is loaded in a task.
void AppModel::prepareTextSearch() {
    LibraryStore* store = services_->store.get();
    const auto stored = storedModelVersion(store);
    const bool applies = stored && *stored == searchWork_.clapVersion();
    if (!applies) {
        if (services_->textEncoderTask) services_->textEncoderTask->cancel();
        services_->textEncoderTask.reset();
        // Outdates a load that the cancel no longer reaches, which could otherwise bring the
        // searcher back.
        ++textEncoderGeneration_;
        services_->textSearcher.reset();
        library_->setTextSearchAvailable(false);
        return;
    }
    if (services_->textSearcher) {
        library_->setTextSearchAvailable(true);
        return;
    }
    // A load is already under way and will make text search available itself.
    if (services_->textEncoderTask) return;
    const std::int64_t generation = ++textEncoderGeneration_;
    auto load = searchWork_.loadTextEncoder;
    services_->textEncoderTask = BackgroundTask::runPublishing<AppModel, std::shared_ptr<const TextEmbedding>>(
            queue_, weak_from_this(), [load](const TaskHandle&) { return load(); },
            [generation](AppModel& model) { return model.textEncoderGeneration_ == generation; },
            [store](AppModel& model, std::shared_ptr<const TextEmbedding> encoder) {
                // Cleared before the checks, so a load that came to nothing does not block the
                // next attempt.
                model.services_->textEncoderTask.reset();
                // Another library may have been opened during the load; the searcher must not be
                // set up for it from here.
                if (!encoder || model.services_->store.get() != store) return;
                // The library may have been indexed again while the encoder loaded.
                const auto now = storedModelVersion(store);
                if (!now || *now != model.searchWork_.clapVersion()) return;
                model.services_->textSearcher =
                        std::make_shared<TextSearcher>(std::move(encoder), model.services_->segmentCache);
                model.library_->setTextSearchAvailable(true);
                // Text typed before the encoder was there has not been searched by sound yet, so
                // the search, the captions and the sentence's filters are taken up now.
                model.scheduleSoundSearch();
                model.scheduleCaptionSearch();
                model.applySentenceFilters();
            });
    holdStoreTask(*services_->textEncoderTask);
}

// Cancels the search before it and starts the new one without a pause. Old scores stay in use
// until the new ones arrive, and the number taken here decides whose result may be published.
void AppModel::scheduleSoundSearch() {
    if (services_->soundSearchTask) services_->soundSearchTask->cancel();
    // Raised before the early return, so a search still running cannot publish over the state
    // cleared there.
    const std::int64_t generation = ++soundSearchGeneration_;
    const std::string query = trimmedSearchText();
    LibraryStore* store = services_->store.get();
    const std::shared_ptr<TextSearcher> searcher = services_->textSearcher;
    if (!soundSearchActive() || !store || !searcher) {
        setSoundSearchState(SoundSearchState());
        if (!soundSegments().empty()) setSoundSegments({});
        return;
    }
    soundSearchState_.modify([&](SoundSearchState& state) { state.begin(query); });

    // The outcome: the result, or the failure's sentence.
    struct Outcome {
        std::optional<TextSearchResult> result;
        std::string problem;
    };
    auto work = searchWork_.text;
    services_->soundSearchTask = BackgroundTask::runPublishing<AppModel, Outcome>(
            queue_, weak_from_this(),
            [work, searcher, query, store](const TaskHandle&) {
                Outcome outcome;
                try {
                    // The one phrase in braces takes the single text call of liveSearchWork.
                    outcome.result = work(*searcher, {query}, *store);
                } catch (const std::exception& error) {
                    outcome.problem = error.what();
                }
                return outcome;
            },
            [generation](AppModel& model) { return model.soundSearchGeneration_ == generation; },
            [query](AppModel& model, Outcome outcome) {
                // Scores, segments and list are left alone, which is what makes the message's last
                // sentence true.
                if (!outcome.result) {
                    std::string message = "Search could not run: ";
                    message += outcome.problem;
                    message += ". The list still shows the last search.";
                    model.soundSearchState_.modify(
                            [&](SoundSearchState& state) { state.fail(query, std::move(message)); });
                    return;
                }
                model.soundSearchState_.modify(
                        [&](SoundSearchState& state) { state.succeed(query, std::move(outcome.result->scores)); });
                // Scores and segments are both in place before the list is filtered, so it does
                // not mix two searches.
                model.setSoundSegments(segmentMap(outcome.result->segments));
                model.refilter();
            });
    holdStoreTask(*services_->soundSearchTask);
}

// Captions need an active sound search, a sentence worth writing for, a ready language model, a
// store and a searcher. If one is lacking, the captions shown are removed.
void AppModel::scheduleCaptionSearch() {
    if (services_->captionTask) services_->captionTask->cancel();
    // Raised even if no captions follow, so an earlier sentence waiting out its pause is not sent.
    // When they do follow, it is raised again: from 4 it goes to 5 and then 6, and 6 is the number
    // that counts.
    ++captionGeneration_;
    const std::string query = trimmedSearchText();
    LibraryStore* store = services_->store.get();
    const std::shared_ptr<TextSearcher> searcher = services_->textSearcher;
    const bool applies = soundSearchActive() && QueryCaptions::worthWriting(query) &&
                         modelState_->capabilities().language.isReady() && store && searcher;
    if (!applies) {
        services_->captionTask.reset();
        if (!library_->searchCaptions().empty()) library_->setSearchCaptions({});
        return;
    }
    std::optional<std::vector<std::string>> cached;
    // An empty entry counts as found too. It stands for a text that brought no captions, and so
    // that text is not sent to the writer again.
    if (const auto found = services_->writtenCaptions.byText.find(query);
        found != services_->writtenCaptions.byText.end())
        cached = found->second;

    const std::int64_t generation = ++captionGeneration_;
    if (cached) {
        searchCaptions(generation, query, *cached);
        return;
    }
    // Typing on within the pause never asks the writer for the earlier text.
    std::weak_ptr<AppModel> owner = weak_from_this();
    queue_.postAfter(std::chrono::duration_cast<MainQueue::Duration>(captionPause), [owner, generation, query] {
        const auto model = owner.lock();
        if (!model || model->captionGeneration_ != generation) return;
        model->writeCaptions(generation, query);
    });
}

// First of two tasks in a row: this one has the captions written, and the one in searchCaptions
// searches with them. The same number goes through both, so new text stops the chain at either
// step.
void AppModel::writeCaptions(std::int64_t generation, const std::string& query) {
    SentenceWriter* writer = services_->sentenceWriter.get();
    services_->captionTask = BackgroundTask::runPublishing<AppModel, std::vector<std::string>>(
            queue_, weak_from_this(),
            [writer, query](const TaskHandle&) {
                const QueryCaptions request{query, QueryCaptions::mostWanted};
                try {
                    // The same request words the question and reads the reply.
                    return request.captions(writer->reply(request.request()));
                } catch (const std::exception&) {
                    // Kept empty, so the same text is not sent again.
                    return std::vector<std::string>();
                }
            },
            [generation](AppModel& model) { return model.captionGeneration_ == generation; },
            [generation, query](AppModel& model, std::vector<std::string> captions) {
                // Stored before the captions are moved into the search, which would leave nothing
                // to keep. An empty list is stored as well.
                model.services_->writtenCaptions.keep(captions, query);
                model.searchCaptions(generation, query, std::move(captions));
            });
    holdStoreTask(*services_->captionTask);
}

// Reached with captions from the cache or straight from the writer. They are searched together,
// and a result with scores takes the place of the plain search of the sentence.
void AppModel::searchCaptions(std::int64_t generation, const std::string& query, std::vector<std::string> captions) {
    if (captions.empty()) {
        // An earlier sentence's captions would claim a search that did not run.
        if (!library_->searchCaptions().empty()) library_->setSearchCaptions({});
        return;
    }
    LibraryStore* store = services_->store.get();
    const std::shared_ptr<TextSearcher> searcher = services_->textSearcher;
    if (!store || !searcher) return;
    auto work = searchWork_.text;
    services_->captionTask = BackgroundTask::runPublishing<AppModel, std::optional<TextSearchResult>>(
            queue_, weak_from_this(),
            [work, searcher, captions, store](const TaskHandle&) -> std::optional<TextSearchResult> {
                try {
                    return work(*searcher, captions, *store);
                } catch (const std::exception&) {
                    return std::nullopt;
                }
            },
            [generation](AppModel& model) { return model.captionGeneration_ == generation; },
            [query, captions](AppModel& model, std::optional<TextSearchResult> result) {
                // The number shows that no newer caption search was scheduled; this shows that the
                // text itself is still the one searched.
                if (model.trimmedSearchText() != query) return;
                // Without scores the list of the plain search stays, and only the captions are
                // taken down.
                if (!result || result->scores.isEmpty()) {
                    if (!model.library_->searchCaptions().empty()) model.library_->setSearchCaptions({});
                    return;
                }
                // A plain search of the same sentence still running must not publish over these.
                if (model.services_->soundSearchTask) model.services_->soundSearchTask->cancel();
                // The cancel can come too late for a search that has already finished; the raised
                // number still keeps its result out.
                ++model.soundSearchGeneration_;
                model.soundSearchState_.modify(
                        [&](SoundSearchState& state) { state.succeed(query, std::move(result->scores)); });
                model.setSoundSegments(segmentMap(result->segments));
                // Shown only now, when the list really comes from these captions.
                model.library_->setSearchCaptions(captions);
                model.refilter();
            });
    holdStoreTask(*services_->captionTask);
}

// Clears the memory and the captions on show, but starts no search; a sentence is written for
// again the next time captions are scheduled.
void AppModel::forgetWrittenCaptions() {
    services_->writtenCaptions = CaptionCache();
    if (!library_->searchCaptions().empty()) library_->setSearchCaptions({});
}

// Remembers one applied reading together with the filter that stood before it. New text first
// takes the old reading's parts out and then adds its own; with an example, a running recording or
// a text that names nothing, it only takes out.
void AppModel::applySentenceFilters() {
    const std::string query = trimmedSearchText();
    const bool recordingIdle = !recording().isRecording();
    const bool names = QueryCaptions::worthWriting(query) && !library_->search().example() && recordingIdle;
    const std::optional<SentenceReading> reading = names ? SentenceReading::read(query) : std::nullopt;
    auto& applied = services_->sentenceFilters;
    if (!reading && !applied) return;
    // The same reading is not applied twice, so a part of the filter the user has changed since is
    // not set back.
    if (reading && applied && applied->reading == *reading) return;
    // Takes the applied filters away, leaving parts the user changed since.
    if (applied) {
        // Copied because the next line clears the record it comes from.
        const SentenceFilters taken = *applied;
        applied.reset();
        const DescriptorFilter current = library_->descriptorFilterValue();
        DescriptorFilter restored = taken.removed(current);
        if (!(restored == current)) library_->setDescriptorFilter(std::move(restored));
    }
    if (!reading) return;
    // Read after the removal, so the new sentence builds on a filter without the old one's parts.
    const DescriptorFilter filter = library_->descriptorFilterValue();
    DescriptorFilter proposed = reading->applied(filter);
    // A sentence that adds nothing is not recorded as applied, so there is nothing to take away
    // later.
    if (proposed == filter) return;
    // A sentence never filters the list down to nothing.
    if (!proposed.keepsASound(sampleByID())) return;
    // Keeps the filter from before the sentence, which the later removal needs to tell the
    // sentence's parts from the user's.
    applied = SentenceFilters{*reading, filter};
    library_->setDescriptorFilter(std::move(proposed));
}

}  // namespace velk
