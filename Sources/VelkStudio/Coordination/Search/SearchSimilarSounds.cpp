// Similar sounds: Find Similar Sounds turns the list into a search by
// example, the inspector keeps the ten sounds most like the focused one, the
// map steps through a sweep of similar sounds, and a dropped file searches
// the library by its sound.

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Search/Similarity/SimilarSounds.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchHost.hpp"

namespace velk {

namespace {

const char* const needsAnalysis = "Finding similar sounds needs the library to be indexed and analyzed.";

// The overload with an error code reports failure there instead of throwing, so a file that is
// already gone or locked does not interrupt the caller.
void removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

// The lookup refers to the table and does not copy it, so the table must outlive every use of the
// lookup. A background job has to hold its own table for this.
SimilarSounds::Lookup lookupIn(const SampleTable& table) {
    return [&table](std::int64_t id) { return table[id]; };
}

}  // namespace

// Starts the search in two steps: whole-sound scores are ranked right here, so the list fills at
// once, then addSegmentMatches adds matching parts from the background. Without an analysis or a
// record the current search stays as it was and only the message is set.
void SearchCoordinator::showSimilar(std::int64_t id) {
    const std::shared_ptr<const AnalysisSnapshot> analysis = host_.snapshot();
    const SampleRecord* found = host_.sampleByID()[id];
    if (!analysis || !found) {
        host_.setErrorMessage(std::string(needsAnalysis));
        return;
    }
    // A copy, because the record is needed to the end of the method while the sidebar, search and
    // selection change in between.
    const SampleRecord record = *found;
    // Refinement words survive only when the same sound is searched again. They are read before
    // startExample replaces the query that holds them.
    std::string words;
    if (const auto* example = host_.library().search().example(); example && example->referenceID == id)
        words = example->refinementWords();
    // A file search still running would otherwise replace this one when it finishes.
    cancelFindSimilar();
    host_.selectSidebar(SidebarSelection{SidebarSelection::Smart{SmartFilter::all}});

    // Ranks on the calling thread; the empty argument stands where rankSimilar passes its
    // cancellation test, so this ranking is not interrupted.
    const auto ranked = SimilarSounds::rank(record, analysis->index, host_.map().similarSoundsWeights(),
                                               exampleResultCount, {},
                                               lookupIn(host_.sampleByID()));
    ExampleQuery::Scores scores;
    float best = 0;
    bool any = false;
    for (const auto& neighbor : ranked) {
        // A neighbour carries its row in the index, not a sample id, so the ids of the same
        // analysis translate it.
        scores[analysis->index.ids()[static_cast<std::size_t>(neighbor.row)]] = neighbor.score;
        // The first score seeds the maximum, so a ranking with only negative scores is not
        // measured against the initial 0. Neighbours at 0.9 and 0.7 give a best of 0.9 and put the
        // reference at 1.9; with no neighbours it gets 2.
        best = any ? std::max(best, neighbor.score) : neighbor.score;
        any = true;
    }
    // The reference sorts first.
    scores[id] = any ? best + 1 : 2;
    ExampleQuery query(record.name, std::move(scores), {}, id, std::nullopt);
    query.setWords(words);
    host_.library().modifySearch([&](SearchMode& mode) { mode.startExample(std::move(query)); });

    searchChanged();
    host_.select(id, false, false, false);
    // Comes after startExample, because the matches are accepted only while the current example
    // refers to this sound.
    addSegmentMatches(record);
    // The kept words were typed earlier, so there is no pause to wait for.
    if (!words.empty()) scheduleRefinement(true);
}

// Cancelling alone is not enough: the file search does not look at its task handle and may already
// have posted its result. The raised generation makes that result be dropped, while a temporary
// file is still removed.
void SearchCoordinator::cancelFindSimilar() {
    if (findSimilarTask_) findSimilarTask_->cancel();
    ++findSimilarGeneration_;
}

void SearchCoordinator::clearSimilar() {
    if (similarTask_) similarTask_->cancel();
    setSimilar({});
    setSimilarRows({});
}

// Empties the inspector's list at once, waits out the pause, then lets rankSimilar do the work.
// Each call raises the generation, so of several quick focus changes only the last one gets
// ranked.
void SearchCoordinator::updateSimilar(std::int64_t id) {
    if (similarTask_) similarTask_->cancel();
    const std::int64_t generation = ++similarGeneration_;
    const std::shared_ptr<const AnalysisSnapshot> analysis = host_.snapshot();
    const SampleRecord* found = host_.sampleByID()[id];
    if (!analysis || !found) {
        similarTask_.reset();
        setSimilar({});
        setSimilarRows({});
        return;
    }
    const SimilarSoundsWeights weights = host_.map().similarSoundsWeights();
    // Cleared before the wait, so the previous sound's neighbours are not shown beside the new
    // focus.
    setSimilar({});
    setSimilarRows({});
    // The plain cosine needs no records, so none are copied for it.
    std::shared_ptr<const SampleTable> table;
    // Other weights compare records, so the job gets its own copy of the table, which library
    // changes cannot touch while it ranks. A null table tells rankSimilar that the weights are the
    // default ones.
    if (!weights.isDefault()) table = std::make_shared<const SampleTable>(host_.sampleByID());
    const SampleRecord record = *found;
    similarTask_.reset();
    // A focus that moves on within the pause costs no ranking.
    std::weak_ptr<SearchCoordinator> owner = weakSelf();
    const auto pause =
            std::chrono::duration_cast<MainQueue::Duration>(std::chrono::duration<double>(similarDelaySeconds));
    host_.queue().postAfter(pause, [owner, generation, analysis, record, weights, table] {
        const auto self = owner.lock();
        if (!self || self->similarGeneration_ != generation) return;
        self->rankSimilar(generation, analysis, record, weights, table);
    });
}

// Ranks against the analysis, weights and table captured when the focus changed, and publishes
// only if those are still the current ones.
void SearchCoordinator::rankSimilar(std::int64_t generation, std::shared_ptr<const AnalysisSnapshot> analysis,
                           const SampleRecord& record, const SimilarSoundsWeights& weights,
                           std::shared_ptr<const SampleTable> table) {
    const std::int64_t id = record.id;
    similarTask_ = BackgroundTask::runPublishing<SearchCoordinator, std::vector<VectorIndex::Neighbor>>(
            host_.queue(), weakSelf(),
            [analysis, record, weights, table](const TaskHandle& task) {
                // Under the default weights no records are looked up.
                const SimilarSounds::Lookup lookup =
                        table ? lookupIn(*table)
                              : SimilarSounds::Lookup([](std::int64_t) -> const SampleRecord* { return nullptr; });
                // The cancellation test is passed into the ranking, so a focus change can end it
                // early.
                return SimilarSounds::rank(record, analysis->index, weights, inspectorSimilarCount,
                                              [&task] { return task.isCancelled(); }, lookup);
            },
            [generation, id, analysis, weights](SearchCoordinator& self) {
                // The generation alone would miss changes that do not go through updateSimilar.
                // The snapshots are compared by pointer, so a rebuilt analysis drops the result
                // even if its contents are equal; the rows are positions in the old index and
                // could name other sounds in a new one.
                return self.similarGeneration_ == generation && self.host_.selection().selectedID() == id &&
                       self.host_.snapshot() == analysis && self.host_.map().similarSoundsWeights() == weights;
            },
            [analysis](SearchCoordinator& self, std::vector<VectorIndex::Neighbor> ranked) {
                // The two lists may differ in length: a sound that has left the library keeps its
                // row but gets no result. Ten neighbours with one removed give ten rows and nine
                // results, so never index one list by a position in the other.
                std::vector<std::int64_t> rows;
                std::vector<SimilarResult> results;
                const auto& ids = analysis->index.ids();
                for (const auto& neighbor : ranked) {
                    rows.push_back(neighbor.row);
                    const std::int64_t otherID = ids[static_cast<std::size_t>(neighbor.row)];
                    // Looks in the live table, since the job's copy may be null and is older.
                    if (const SampleRecord* other = self.host_.sampleByID()[otherID])
                        results.push_back(SimilarResult{*other, neighbor.score});
                }
                self.setSimilarRows(std::move(rows));
                self.setSimilar(std::move(results));
            });
    // Held like the store's work, so it never posts to a queue that is gone.
    host_.holdStoreTask(*similarTask_);
}

// The example's segments take precedence; those of a text search count only when no example is
// active.
std::unordered_map<std::int64_t, SegmentMatch> SearchCoordinator::segmentMatches() const {
    if (const auto* example = host_.library().search().example())
        return {example->segments.begin(), example->segments.end()};
    const std::string trimmed = trimmedSearchText();
    // While the typed text is ahead of the scored query, the segments belong to the older text, so
    // none are returned.
    if (!soundSearchActive() || soundSearchState().scoresQuery() != trimmed) return {};
    return soundSegments();
}

// Looks up the reference's stored embedding, matches it against the segment index in the
// background and merges the hits into the running example. Every failure on the way ends in an
// empty set, which leaves the whole-sound ranking as it is.
void SearchCoordinator::addSegmentMatches(const SampleRecord& reference) {
    LibraryStore* store = host_.services().store.get();
    if (!store) return;
    // Taken now so that segments are scored under the weights showSimilar has just ranked with,
    // even if they change while the job runs.
    const SimilarSoundsWeights weights = host_.map().similarSoundsWeights();
    const std::int64_t generation = ++segmentMatchGeneration_;
    const auto cache = host_.services().segmentCache;
    const auto version = searchWork_.clapVersion();
    const std::int64_t id = reference.id;
    auto task = BackgroundTask::runPublishing<SearchCoordinator, SegmentIndex::Matches>(
            host_.queue(), weakSelf(),
            [store, cache, version, id](const TaskHandle&) {
                try {
                    const auto stored = store->embeddings().embeddings({id});
                    // A sound without a stored embedding has nothing to compare.
                    if (stored.ids.empty() || stored.dim <= 0) return SegmentIndex::Matches();
                    // The segment index brings it to the length its rows are scored at.
                    std::vector<float> query(stored.flat.begin(), stored.flat.begin() + stored.dim);
                    const auto index = cache->index(*store, version);
                    // Without an index there are no segments to search, which counts as no matches
                    // and not as an error.
                    if (!index) return SegmentIndex::Matches();
                    return index->bestMatches(query, id, store->soundTags().soundCorrections());
                } catch (const DBError& error) {
                    Log::goingPast(Log::storage(), "A sound's matching segments could not be read; none are shown", error);
                    return SegmentIndex::Matches();
                }
            },
            [generation](SearchCoordinator& self) { return self.segmentMatchGeneration_ == generation; },
            [reference, weights](SearchCoordinator& self, SegmentIndex::Matches matches) {
                const auto* example = self.host_.library().search().example();
                // The generation changes only with another call of this method, so this test
                // catches a search that was ended or replaced by a file search in the meantime.
                if (matches.empty() || !example || example->referenceID != reference.id) return;
                const ExampleQuery::Segments segments(matches.begin(), matches.end());
                self.host_.library().modifySearch([&](SearchMode& mode) {
                    mode.updateExample([&](ExampleQuery& query) {
                        // Each segment's score goes through the same weighting as a pair of whole
                        // sounds, so both kinds can be ranked in one list. A sound no longer in
                        // the library yields no score.
                        query.addMatches(segments, [&](std::int64_t sampleID, const SegmentMatch& match)
                                                           -> std::optional<float> {
                            const SampleRecord* other = self.host_.sampleByID()[sampleID];
                            if (!other) return std::nullopt;
                            return SimilarSounds::score(match.score, reference, *other, weights);
                        });
                    });
                });
                self.host_.refilter();
            });
    // No member keeps this task, so a later call does not cancel it; the generation check is what
    // discards its result.
    host_.holdStoreTask(std::move(task));
}

// Embeddings from different model versions cannot be compared, so the version stored with the
// library must equal that of the current embedder. A stored version with no embedder present gives
// false.
bool SearchCoordinator::canCompareNewAudio() const {
    if (!host_.snapshot() || !host_.services().exampleSearcher) return false;
    std::optional<std::string> stored;
    if (host_.services().store) {
        try {
            stored = host_.services().store->meta("model_version");
        } catch (const DBError& error) {
            Log::goingPast(Log::storage(), "The library's model version could not be read; it counts as none", error);
            stored.reset();
        }
    }
    std::optional<std::string> current;
    if (const auto provider = host_.embedder()) current = provider->version();
    return stored == current;
}

// With cleanUp set the file is a temporary take that this method must remove. Every path that ends
// the search does so; the path that waits for the listening model keeps it, because the retry
// still has to read it.
void SearchCoordinator::findSimilar(const std::filesystem::path& file, const std::optional<std::string>& name,
                                    bool cleanUp) {
    const std::shared_ptr<ExampleSearcher> searcher = host_.services().exampleSearcher;
    if (!searcher || !host_.snapshot()) {
        if (cleanUp) removeQuietly(file);
        host_.setErrorMessage(std::string(needsAnalysis));
        return;
    }
    if (!canCompareNewAudio()) {
        ModelPacksCoordinator* packs = host_.modelPacks();
        // With the model present a prompt for it would not help, as the library was analyzed with
        // another version; the mismatch is reported instead.
        const bool installed =
            listeningOffers_.packInstalled || (packs && host_.modelState().isAvailable(ModelFeature::listening));
        if (installed) {
            // Nothing could compare this file now: say so, and leave no take behind.
            if (cleanUp) removeQuietly(file);
            host_.setErrorMessage(ExampleSearchError::modelMismatch().what());
            return;
        }
        std::weak_ptr<SearchCoordinator> owner = weakSelf();
        listeningOffers_.calls.emplace_back("prompt listening");
        // Repeats the whole call with the same arguments, so all conditions are checked again. It
        // holds the coordinator weakly and does nothing once that is gone.
        listeningOffers_.retry = [owner, file, name, cleanUp] {
            if (const auto self = owner.lock()) self->findSimilar(file, name, cleanUp);
        };
        listeningOffers_.calls.emplace_back("loadModelList");
        // The search is repeated once the listening model has arrived.
        if (packs) packs->prompt(ModelFeature::listening, listeningOffers_.retry);
        return;
    }
    // An error from an earlier attempt should not stay on screen over the new search.
    host_.setErrorMessage(std::nullopt);
    if (findSimilarTask_) findSimilarTask_->cancel();
    const std::int64_t generation = ++findSimilarGeneration_;

    // Carries either the hits or the exception from the background job to the main queue, where
    // the error can be shown.
    struct Outcome {
        std::optional<std::vector<TextHit>> hits;
        std::exception_ptr error;
    };
    auto hitsOf = searchWork_.fileHits;
    std::weak_ptr<SearchCoordinator> owner = weakSelf();
    MainQueue& queue = host_.queue();
    const std::string shownName = name ? *name : file.filename().string();
    findSimilarTask_ = TaskHandle::run([owner, &queue, hitsOf, searcher, file, shownName, cleanUp,
                                                  generation](const TaskHandle&) {
        Outcome outcome;
        try {
            // The file is searched in the background, as this may take long.
            outcome.hits = hitsOf(*searcher, file, exampleResultCount);
        } catch (...) {
            // Everything is caught so that the closure below is posted in every case; it alone
            // removes the take and reports the error.
            outcome.error = std::current_exception();
        }
        queue.post([owner, outcome = std::move(outcome), file, shownName, cleanUp, generation] {
            // A take is removed however the search ended.
            if (cleanUp) removeQuietly(file);
            const auto self = owner.lock();
            // A newer file search or cancelFindSimilar has raised the generation, so neither the
            // hits nor an error of this one are shown.
            if (!self || self->findSimilarGeneration_ != generation) return;
            if (outcome.error) {
                try {
                    std::rethrow_exception(outcome.error);
                } catch (const std::exception& error) {
                    self->host_.show(error, "Could not find similar sounds.");
                }
                // Returning here is required, since an outcome with an error has no hits to read
                // below.
                return;
            }
            ExampleQuery::Scores scores;
            ExampleQuery::Segments segments;
            for (const TextHit& hit : *outcome.hits) {
                // One sound can be hit more than once and keeps its best score: hits at 0.6 and
                // 0.8 leave 0.8.
                const auto [place, added] = scores.emplace(hit.sampleID, hit.score);
                if (!added) place->second = std::max(place->second, hit.score);
                if (hit.segment) segments[hit.sampleID] = *hit.segment;
            }
            // The file is not a sound of the library, so the query has no reference id.
            ExampleQuery query(shownName, std::move(scores), std::move(segments), std::nullopt, std::nullopt);
            self->host_.library().modifySearch([&](SearchMode& mode) { mode.startExample(std::move(query)); });
            self->searchChanged();
        });
    });
    host_.holdStoreTask(*findSimilarTask_);
}

// Moves the selection along the sweep and stops at its ends without wrapping. In a sweep of five,
// a step of 1 from position 4 is clamped back to 4 and selects nothing.
void SearchCoordinator::sweep(int step) {
    const auto selected = host_.selection().selectedID();
    if (!selected) return;
    const auto& current = host_.map().sweep();
    // A new sweep starts only when the selection lies outside the current one. Stepping inside it
    // keeps the order fixed, so a step back returns to the sound before.
    if (std::find(current.begin(), current.end(), *selected) == current.end()) startSweep(*selected);
    const SampleTable& table = host_.sampleByID();
    // Sounds hidden or removed since the sweep was made are dropped. The selected one stays even
    // if hidden, because the step is counted from its position.
    host_.map().keepSweep([&](std::int64_t id) {
        if (id == *selected) return true;
        const SampleRecord* record = table[id];
        return record && !record->hidden;
    });
    const auto& kept = host_.map().sweep();
    const auto at = std::find(kept.begin(), kept.end(), *selected);
    // Reached when startSweep had no analysis or record and left the sweep empty.
    if (at == kept.end()) return;
    const auto position = static_cast<std::int64_t>(at - kept.begin());
    // Computed in signed numbers, so a step of -1 from position 0 gives -1 and is clamped to 0
    // instead of wrapping to a huge index.
    const auto target = std::clamp<std::int64_t>(position + step, 0, static_cast<std::int64_t>(kept.size()) - 1);
    if (target == position) return;
    host_.select(kept[static_cast<std::size_t>(target)], true, true, false);
}

// The sweep begins with the sound itself, followed by its neighbours in ranked order. Hidden ones
// are dropped after the ranking and not replaced, so ten neighbours with two hidden make a sweep
// of nine.
void SearchCoordinator::startSweep(std::int64_t id) {
    const std::shared_ptr<const AnalysisSnapshot> analysis = host_.snapshot();
    const SampleTable& table = host_.sampleByID();
    const SampleRecord* record = table[id];
    if (!analysis || !record) {
        host_.map().setSweep({});
        return;
    }
    const auto ranked =
            SimilarSounds::rank(*record, analysis->index, host_.map().similarSoundsWeights(), 10, {}, lookupIn(table));
    std::vector<std::int64_t> sweep{id};
    for (const auto& neighbor : ranked) {
        const std::int64_t other = analysis->index.ids()[static_cast<std::size_t>(neighbor.row)];
        const SampleRecord* found = table[other];
        if (found && !found->hidden) sweep.push_back(other);
    }
    host_.map().setSweep(std::move(sweep));
}

}  // namespace velk
