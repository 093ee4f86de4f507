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
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

// Empty both when no example is searched and when the example has no words yet.
std::string AppModel::currentRefinementText() const {
    const auto* example = library_->search().example();
    return example ? example->refinementWords() : std::string();
}

// The words are stored at once and the blend waits for the pause. Unchanged text returns early, so
// it does not restart that wait.
void AppModel::setRefinementText(const std::string& text) {
    const auto* example = library_->search().example();
    if (!example || example->refinementWords() == text) return;
    library_->modifySearch(
            [&](SearchMode& mode) { mode.updateExample([&](ExampleQuery& query) { query.setWords(text); }); });
    scheduleRefinement(false);
}

// Builds on the trimmed text of the field: "dark, warm" and a negative "bright" give "dark, warm,
// no bright". A word the parsed text already contains with that sign is not added twice.
void AppModel::addRefinement(const std::string& word, bool negative) {
    std::string term;
    if (negative) term += "no ";
    term += word;
    const std::string trimmed(UnicodeText::trimmingWhitespaces(currentRefinementText()));
    if (QueryRefinement::parse(trimmed).contains(word, negative)) return;
    std::string words = trimmed;
    if (!words.empty()) words += ", ";
    words += term;
    setRefinementText(words);
}

// Cancels the running blend and takes a new number. Three edits within one pause may take 5, 6 and
// 7: the first two find 7 when their turn comes and return, so one blend runs.
void AppModel::scheduleRefinement(bool immediately) {
    if (services_->refineTask) services_->refineTask->cancel();
    services_->refineTask.reset();
    // Raised before the example is looked at, so a waiting run is outdated even when the search is
    // no longer by example.
    const std::int64_t generation = ++refineGeneration_;
    const auto* example = library_->search().example();
    if (!example) return;
    // The token ties the run to this example. The number alone would miss an example replaced
    // without a new call of this method.
    const std::string token = example->token;
    std::weak_ptr<AppModel> owner = weak_from_this();
    auto run = [owner, generation, token] {
        const auto model = owner.lock();
        if (!model || model->refineGeneration_ != generation) return;
        const auto* current = model->library_->search().example();
        if (current && current->token == token) model->applyRefinement(token);
    };
    if (immediately) {
        queue_.post(std::move(run));
    } else {
        queue_.postAfter(std::chrono::duration_cast<MainQueue::Duration>(
                                 std::chrono::duration<double>(refinementPauseSeconds)),
                         std::move(run));
    }
}

// Searches the example and each word in a task, then publishes the blend if neither the words nor
// the example have changed. The task works on captured copies and shared searchers, apart from the
// store, which it reaches through a bare pointer.
void AppModel::applyRefinement(const std::string& token) {
    const auto* example = library_->search().example();
    const std::shared_ptr<ExampleSearcher> examples = services_->exampleSearcher;
    LibraryStore* store = services_->store.get();
    if (!example || example->token != token || !examples || !store) return;
    const QueryRefinement refinement = QueryRefinement::parse(example->refinementWords());
    const std::shared_ptr<TextSearcher> texts = services_->textSearcher;
    // With no words, or no searcher to score them, earlier blended scores are dropped and the list
    // is filtered again.
    if (refinement.isEmpty() || !texts) {
        library_->modifySearch(
                [](SearchMode& mode) { mode.updateExample([](ExampleQuery& query) { query.clearRefinement(); }); });
        refilter();
        return;
    }
    // Set before the task starts; finishRefining or failRefining ends it when the task publishes.
    library_->modifySearch(
            [](SearchMode& mode) { mode.updateExample([](ExampleQuery& query) { query.beginRefining(); }); });
    const auto vector = example->vector;
    const auto referenceID = example->referenceID;
    // Not raised here: the blend belongs to the number scheduleRefinement took, and the next call
    // there outdates it.
    const std::int64_t generation = refineGeneration_;
    auto base = searchWork_.exampleResults;
    auto text = searchWork_.text;

    // The segments come from the example's search alone; the words change the scores only.
    struct Blend {
        std::unordered_map<std::int64_t, float> scores;
        SegmentIndex::Matches segments;
    };
    services_->refineTask = BackgroundTask::runPublishing<AppModel, std::optional<Blend>>(
            queue_, weak_from_this(),
            [base, text, examples, texts, store, vector, referenceID, refinement](const TaskHandle&)
                    -> std::optional<Blend> {
                std::optional<TextSearchResult> plain;
                try {
                    plain = base(*examples, vector, referenceID);
                } catch (const std::exception&) {
                    plain.reset();
                }
                // No vector and no stored embedding, or a failed example search, leaves nothing to
                // blend with, so the whole refinement fails.
                if (!plain) return std::nullopt;
                // A word whose search fails is left out of the blend.
                auto scoresOf = [&](const std::vector<std::string>& terms) {
                    std::vector<RowScores> lists;
                    for (const auto& term : terms) {
                        try {
                            // Each term is searched on its own and keeps its own list of scores,
                            // which combine then weighs as positive or negative.
                            lists.push_back(text(*texts, {term}, *store).scores);
                        } catch (const std::exception&) {
                        }
                    }
                    return lists;
                };
                Blend blend;
                blend.scores = QueryRefinement::combine(plain->scores, scoresOf(refinement.positiveTerms),
                                                        scoresOf(refinement.negativeTerms),
                                                        QueryRefinement::defaultWeight,
                                                        QueryRefinement::defaultCandidates);
                // Moved out last, once combine has read the scores of the same result.
                blend.segments = std::move(plain->segments);
                return blend;
            },
            [generation, token](AppModel& model) {
                // Both tests are needed: an edit of the words raises the number, another example
                // brings another token.
                const auto* current = model.library_->search().example();
                return model.refineGeneration_ == generation && current && current->token == token;
            },
            [](AppModel& model, std::optional<Blend> blend) {
                model.library_->modifySearch([&](SearchMode& mode) {
                    mode.updateExample([&](ExampleQuery& query) {
                        if (blend) {
                            query.finishRefining(ExampleQuery::Scores(blend->scores.begin(), blend->scores.end()),
                                                 ExampleQuery::Segments(blend->segments.begin(),
                                                                        blend->segments.end()));
                        } else {
                            query.failRefining();
                        }
                    });
                });
                // A failed blend leaves the list as it stands, so there is nothing to filter
                // again.
                if (blend) model.refilter();
            });
    // The bare store pointer in the task does not keep the store alive, so the task is handed on
    // as soon as it is set.
    holdStoreTask(*services_->refineTask);
}

}  // namespace velk
