// Refinement words of a search by example: the example's own scores blended
// with the text scores of each word, applied once the user pauses, and only
// while the query they were typed for is still the search.

#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Search/QueryRefinement.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchHost.hpp"

namespace velk {

// Gives an empty string both when the search is not by example and when the example has no words,
// so callers cannot tell the two apart.
std::string SearchCoordinator::currentRefinementText() const {
    const auto* example = host_.library().search().example();
    return example ? example->refinementWords() : std::string();
}

// Text equal to the stored words returns early, so setting the same words again neither restarts
// the pause nor drops a blend in progress.
void SearchCoordinator::setRefinementText(const std::string& text) {
    const auto* example = host_.library().search().example();
    if (!example || example->refinementWords() == text) return;
    // The words go into the query before the timer starts, because applyRefinement reads them from
    // there when it runs; the timer carries only the query's token.
    host_.library().modifySearch(
            [&](SearchMode& mode) { mode.updateExample([&](ExampleQuery& query) { query.setWords(text); }); });
    scheduleRefinement(false);
}

// Builds on the words already there. With "warm" in the field, adding "hiss" as a negative gives
// "warm, no hiss"; in an empty field it gives just "no hiss".
void SearchCoordinator::addRefinement(const std::string& word, bool negative) {
    std::string term;
    if (negative) term += "no ";
    term += word;
    // Trimming first makes a field of nothing but spaces count as empty, so the new term gets no
    // leading comma.
    const std::string trimmed(UnicodeText::trimmingWhitespaces(currentRefinementText()));
    if (QueryRefinement::parse(trimmed).contains(word, negative)) return;
    std::string words = trimmed;
    if (!words.empty()) words += ", ";
    words += term;
    setRefinementText(words);
}

// Replaces whatever refinement was waiting or running. A waiting closure cannot be taken back from
// the queue, so it is outdated by the generation instead and returns without doing anything when
// its turn comes.
void SearchCoordinator::scheduleRefinement(bool immediately) {
    if (refineTask_) refineTask_->cancel();
    refineTask_.reset();
    // Raised before the check for an example, so a blend still running is discarded even when the
    // search by example has ended.
    const std::int64_t generation = ++refineGeneration_;
    const auto* example = host_.library().search().example();
    if (!example) return;
    const std::string token = example->token;
    std::weak_ptr<SearchCoordinator> owner = weakSelf();
    // Captures a weak owner and copies only, since the coordinator may be gone and the query
    // replaced by the time the pause is over. The token ties the run to the query it was scheduled
    // for.
    auto run = [owner, generation, token] {
        const auto self = owner.lock();
        if (!self || self->refineGeneration_ != generation) return;
        const auto* current = self->host_.library().search().example();
        if (current && current->token == token) self->applyRefinement(token);
    };
    // Even the immediate case goes through the queue, so the caller finishes its own changes to
    // the search before the refinement starts.
    if (immediately) {
        host_.queue().post(std::move(run));
    } else {
        host_.queue().postAfter(std::chrono::duration_cast<MainQueue::Duration>(
                                 std::chrono::duration<double>(refinementPauseSeconds)),
                         std::move(run));
    }
}

// Runs the blend in three stages: mark the query as refining here, compute scores in a background
// job, then store them back if the generation and token still match. Without an example searcher
// or a store nothing changes at all.
void SearchCoordinator::applyRefinement(const std::string& token) {
    const auto* example = host_.library().search().example();
    const std::shared_ptr<ExampleSearcher> examples = host_.services().exampleSearcher;
    LibraryStore* store = host_.services().store.get();
    if (!example || example->token != token || !examples || !store) return;
    const QueryRefinement refinement = QueryRefinement::parse(example->refinementWords());
    const std::shared_ptr<TextSearcher> texts = host_.services().textSearcher;
    // With no words left, or nothing to score them with, the refinement is cleared and the list
    // filtered again at once, with no job started.
    if (refinement.isEmpty() || !texts) {
        host_.library().modifySearch(
                [](SearchMode& mode) { mode.updateExample([](ExampleQuery& query) { query.clearRefinement(); }); });
        host_.refilter();
        return;
    }
    host_.library().modifySearch(
            [](SearchMode& mode) { mode.updateExample([](ExampleQuery& query) { query.beginRefining(); }); });
    // The job works on its own copies of the query's values and of the search functions, so it
    // never reads the live query or the coordinator from the background.
    const auto vector = example->vector;
    const auto referenceID = example->referenceID;
    const std::int64_t generation = refineGeneration_;
    auto base = searchWork_.exampleResults;
    auto text = searchWork_.text;

    // An absent Blend means that the base search gave nothing and the refinement failed; a present
    // one may still lack the scores of words whose search failed.
    struct Blend {
        std::unordered_map<std::int64_t, float> scores;
        SegmentIndex::Matches segments;
    };
    // The three functions are the work, the test whether its result is still wanted, and the
    // publishing of it. Only the last two touch the coordinator.
    refineTask_ = BackgroundTask::runPublishing<SearchCoordinator, std::optional<Blend>>(
            host_.queue(), weakSelf(),
            [base, text, examples, texts, store, vector, referenceID, refinement](const TaskHandle&)
                    -> std::optional<Blend> {
                std::optional<TextSearchResult> plain;
                try {
                    // The example's own scores are computed anew instead of being read from the
                    // query, which may already hold blended ones. Editing the words therefore
                    // never stacks one blend on another.
                    plain = base(*examples, vector, referenceID);
                } catch (const std::exception& error) {
                    // The refinement job's boundary: without its base search there is no blend.
                    Log::goingPast(Log::models(), "A refined search's base search did not run", error);
                    plain.reset();
                }
                if (!plain) return std::nullopt;
                // A word whose search fails is left out of the blend.
                auto scoresOf = [&](const std::vector<std::string>& terms) {
                    // Holds one score list for each word that could be searched: three words of
                    // which one fails give two lists, so a list's position does not identify its
                    // word.
                    std::vector<RowScores> lists;
                    for (const auto& term : terms) {
                        try {
                            // Each word is searched by itself, as a list of one term, so that it
                            // adds a separate set of scores to the blend.
                            lists.push_back(text(*texts, {term}, *store).scores);
                        } catch (const std::exception& error) {
                            Log::goingPast(Log::models(), "A refining word's search failed; it is left out", error);
                        }
                    }
                    return lists;
                };
                Blend blend;
                blend.scores = QueryRefinement::combine(plain->scores, scoresOf(refinement.positiveTerms),
                                                        scoresOf(refinement.negativeTerms),
                                                        QueryRefinement::defaultWeight,
                                                        QueryRefinement::defaultCandidates);
                // The segments come from the base search alone; the words change scores, not which
                // part of a sound matched.
                blend.segments = std::move(plain->segments);
                return blend;
            },
            [generation, token](SearchCoordinator& self) {
                // Both tests are needed. The generation catches changed words, while the token
                // catches a new example that was started without scheduling a refinement, as
                // showSimilar does when there are no words to keep.
                const auto* current = self.host_.library().search().example();
                return self.refineGeneration_ == generation && current && current->token == token;
            },
            [](SearchCoordinator& self, std::optional<Blend> blend) {
                self.host_.library().modifySearch([&](SearchMode& mode) {
                    mode.updateExample([&](ExampleQuery& query) {
                        if (blend) {
                            query.finishRefining(ExampleQuery::Scores(blend->scores.begin(), blend->scores.end()),
                                                 ExampleQuery::Segments(blend->segments.begin(),
                                                                        blend->segments.end()));
                        } else {
                            // A failed refinement is only marked as such; no new scores arrive, so
                            // the list is not filtered again.
                            query.failRefining();
                        }
                    });
                });
                if (blend) self.host_.refilter();
            });
    // The job uses the store through a plain pointer, which does not keep it alive, so the task is
    // handed to the host to hold.
    host_.holdStoreTask(*refineTask_);
}

}  // namespace velk
