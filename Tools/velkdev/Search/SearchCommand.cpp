/*
 * Runs one search over a sample library, by words, by a stored sample or by an audio file, and
 * builds a JSON object of hits from it. runSearch checks that the options fit together, opens the
 * store, reads which model made its vectors and then takes the refined, the captioned or a plain
 * path. The plain searches share one list of TextHit and one output shape, while refinedSearch and
 * captionedSearch rank id and score pairs with bestFirst and build their own objects. One store is
 * passed by reference through all of it, and segment caches are made new for each run.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Search/QueryRefinement.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Features/Search/Similarity/SimilarSounds.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace {

// Used when --limit is not given; a given limit is passed on as it stands, negative or zero
// included.
constexpr std::int64_t defaultLimit = 10;

// A hit without a segment gives JSON null, so the "segment" key is present either way.
velkdev::Json segmentJson(const std::optional<velk::SegmentMatch>& segment) {
    if (!segment) return nullptr;
    velkdev::Json timestamps = velkdev::Json::array();
    // Each span becomes a pair: spans 0.5 to 1.5 and 3.25 to 4.5 give [[0.5,1.5],[3.25,4.5]].
    for (const auto& span : segment->timestamps) timestamps.push_back(velkdev::Json::array({span.start, span.end}));
    return velkdev::Json{{"start", segment->start},
                         {"end", segment->end},
                         {"score", velkdev::json::number(segment->score)},
                         {"sound", velkdev::json::orNull(segment->sound)},
                         {"timestamps", timestamps}};
}

// Text search needs the library's vectors to come from the installed
// listening model, whose space the text model shares.
void requireTextSearch(const std::optional<std::string>& modelVersion) {
    // Ruled out first, because the next check dereferences the version.
    if (!modelVersion) throw std::runtime_error("Text search is off: this library has no analysis yet.");
    // The tags must be equal as a whole. Vectors from another model lie in another space, so
    // comparing text vectors with them would give scores without meaning.
    if (*modelVersion != velk::ClapEmbedder::versionTag())
        throw std::runtime_error("Text search is off: this library was analyzed with " + *modelVersion + ".");
}

// Loads the encoder and makes an empty segment cache for this one call. It does not compare the
// library's model with the encoder's, so requireTextSearch has to run before it.
std::vector<velk::TextHit> textHits(velk::LibraryStore& store, const std::string& text, std::int64_t limit) {
    std::shared_ptr<const velk::TextEmbedding> encoder = velk::ClapTextEncoder::load();
    velk::TextSearcher searcher(std::move(encoder), std::make_shared<velk::SegmentIndexCache>());
    return searcher.search(text, store, limit);
}

// A written answer in place of the model, to replay one.
class AnswerWriter final : public velk::SentenceWriter {
public:
    explicit AnswerWriter(std::string answer) : answer_(std::move(answer)) {}
    // The request is ignored: the same text comes back whatever is asked, and however often.
    std::string reply(const velk::SentenceRequest&) override { return answer_; }

private:
    std::string answer_;
};

using ScoredIds = std::vector<std::pair<std::int64_t, float>>;

// Copies the scores out as id and score pairs, in the order of the rows, so that they can be
// sorted without touching the search result.
ScoredIds scoredIds(const velk::RowScores& scores) {
    ScoredIds scored;
    for (std::int64_t i = 0; i < scores.numberOfScores(); ++i) scored.emplace_back(scores.idAt(i), scores.scoreAt(i));
    return scored;
}

// Best first, ties by id so that every run prints the same order; at most `limit`.
void bestFirst(ScoredIds& scored, std::int64_t limit) {
    // For (7, 0.5), (3, 0.5), (9, 0.8) the order is 9, 3, 7. Scores must not be NaN, since
    // std::sort needs a consistent order and NaN compares as neither greater nor equal.
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // The size is cast to a signed type so that a negative limit compares as negative. With five
    // scores and a limit of -3, 5 > -3 holds and the resize goes to max(-3, 0) = 0, an empty list.
    if (static_cast<std::int64_t>(scored.size()) > limit)
        scored.resize(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
}

// A sentence searched as the window searches it once its captions are
// written: the captions the window keeps, searched by the window's own work.
velkdev::Json captionedSearch(velk::LibraryStore& store, const std::string& sentence,
                              const std::optional<std::string>& answer, std::int64_t limit) {
    std::vector<std::string> captions;
    // A sentence not worth captions is searched alone; a given answer then goes unused and no
    // writer is made.
    if (velk::QueryCaptions::worthWriting(sentence)) {
        std::unique_ptr<velk::SentenceWriter> writer;
        // A replayed answer takes only the writer's place. It still goes through captionsFor
        // below, so its text is read and filtered by the same steps as a written one.
        if (answer) writer = std::make_unique<AnswerWriter>(*answer);
        else writer = std::make_unique<velk::SystemWriter>();
        captions = velk::SearchCoordinator::captionsFor(*writer, sentence, {});
    }
    // The sentence itself comes first, so there is at least one phrase to search even when no
    // caption was kept.
    std::vector<std::string> phrases{sentence};
    phrases.insert(phrases.end(), captions.begin(), captions.end());
    velk::TextSearcher searcher(velk::ClapTextEncoder::load(), std::make_shared<velk::SegmentIndexCache>());
    const auto result = velk::SearchCoordinator::liveSearchWork().text(searcher, phrases, store);

    // The search is not told the limit, so ranking and cutting happen here, over all the scores it
    // returned.
    ScoredIds scored = scoredIds(result.scores);
    bestFirst(scored, limit);
    velkdev::Json hitList = velkdev::Json::array();
    for (const auto& [id, score] : scored) {
        // Scores and segments are held apart and joined by id; a scored id without a segment
        // prints null.
        const auto segment = result.segments.find(id);
        hitList.push_back(velkdev::Json{
            {"id", id},
            {"score", velkdev::json::number(score)},
            {"segment", segmentJson(segment == result.segments.end() ? std::nullopt
                                                                     : std::optional<velk::SegmentMatch>(segment->second))}});
    }
    // The captions are printed beside the hits to show what was searched besides the sentence.
    // runSearch adds the model version afterwards.
    return velkdev::Json{{"captions", captions}, {"hits", std::move(hitList)}};
}

// The samples nearest one sample, joined by the recordings whose best moment
// comes near it; the sample itself is never among them.
std::vector<velk::TextHit> likeHits(velk::LibraryStore& store, const velk::VectorIndex& index,
                                    const std::string& modelVersion, std::int64_t id, std::int64_t limit) {
    // The index is addressed by row, not by sample id. An id that has no row here gives an empty
    // list instead of an error.
    const auto row = index.row(id);
    if (!row) return {};
    const auto hits = velk::SegmentMerge::sampleHits(index, index.similar(*row, limit));
    const auto segments = velk::SegmentIndex::load(store, modelVersion);
    // The same vector is compared with the segments, and the id goes along to tell bestMatches
    // which sample is the query. The limit is applied again in merge, since two lists joined can
    // be longer than the one already cut.
    return velk::SegmentMerge::merge(hits, segments->bestMatches(index.vector(*row), id, store.soundTags().soundCorrections()),
                                     limit);
}

// "O,B,P,L,N": overall, brightness, pitch, level and length.
velk::SimilarSoundsWeights weightsFrom(const std::string& text) {
    // Splits at commas until a part has none after it. In "1,0.5,0" the parts start at 0, 2 and 6,
    // which gives three values and so the error about five numbers.
    std::vector<double> values;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        const auto part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto value = velk::NumberText::parseDouble(part);
        if (!value) throw std::runtime_error("Not a number in --weights: " + part);
        values.push_back(*value);
        if (comma == std::string::npos) break;
        // May equal the length of the text, which substr allows. A trailing comma as in
        // "1,2,3,4,5," therefore gives a sixth, empty part, and the text is refused either as not
        // a number or for its count.
        start = comma + 1;
    }
    // Must come before the fixed indexes below, which would read past the end of a shorter list.
    if (values.size() != 5) throw std::runtime_error("--weights takes five numbers: O,B,P,L,N.");
    // Filled by position, so the order of the option's numbers has to stay the order of the
    // struct's fields.
    return {values[0], values[1], values[2], values[3], values[4]};
}

// The library's records by id, looked up without copying.
struct Records {
    // Owns the records that byID points into. It must not grow, shrink or be reordered after
    // construction, or those pointers would dangle or name the wrong record.
    std::vector<velk::SampleRecord> all;
    std::unordered_map<std::int64_t, const velk::SampleRecord*> byID;

    explicit Records(std::vector<velk::SampleRecord> records) : all(std::move(records)) {
        byID.reserve(all.size());
        // Taken by reference, since the address stored has to be that of the element in the
        // vector. If an id occurs twice, emplace keeps the first record.
        for (const auto& record : all) byID.emplace(record.id, &record);
    }
    // Lets the struct be passed as a lookup function; an unknown id gives nullptr, which callers
    // have to test.
    const velk::SampleRecord* operator()(std::int64_t id) const {
        const auto found = byID.find(id);
        return found == byID.end() ? nullptr : found->second;
    }
};

// Ranks by the five weights, for which it loads all sample records and not just vectors. An
// unknown id is an error here, unlike in likeHits, and no segment matches are joined.
std::vector<velk::TextHit> weightedHits(velk::LibraryStore& store, const velk::VectorIndex& index, std::int64_t id,
                                        const velk::SimilarSoundsWeights& weights, std::int64_t limit) {
    const Records records(store.sampleQuery().loadSamples());
    const auto* reference = records(id);
    if (!reference) throw std::runtime_error("No sample has id " + std::to_string(id) + ".");
    // std::cref hands over the lookup by reference, so the whole record list is not copied with
    // it. That holds because records outlives the call.
    const auto ranked =
        velk::SimilarSounds::rank(*reference, index, weights, limit, {}, std::cref(records));
    return velk::SegmentMerge::sampleHits(index, ranked);
}

// The text searcher for refinement words, or none when words cannot count:
// the library's vectors are not the listening model's, or its text half
// does not load.
std::unique_ptr<velk::TextSearcher> refinementWords(const std::optional<std::string>& modelVersion,
                                                    std::shared_ptr<velk::SegmentIndexCache> segments) {
    // An empty version is unequal to any tag, so a library without analysis ends here too. Where
    // requireTextSearch throws for the same mismatch, this gives nullptr and lets the search go
    // on.
    if (modelVersion != velk::ClapEmbedder::versionTag()) return nullptr;
    try {
        std::shared_ptr<const velk::TextEmbedding> encoder = velk::ClapTextEncoder::load();
        return std::make_unique<velk::TextSearcher>(std::move(encoder), std::move(segments));
    } catch (const std::exception& error) {
        // Searches go on without refinement words, as in the application.
        velk::Log::goingPast(velk::Log::models(), "The text encoder could not be loaded for refinement words", error);
        return nullptr;
    }
}

// The terms as parsed, printed whether or not they counted toward the scores.
velkdev::Json termsJson(const velk::QueryRefinement& refinement) {
    return velkdev::Json{{"positiveTerms", refinement.positiveTerms}, {"negativeTerms", refinement.negativeTerms}};
}

// The example's scores steered by words, best first, ties by id.
velkdev::Json refinedSearch(velk::LibraryStore& store, const velkdev::Options& options,
                            const std::optional<std::string>& modelVersion, std::int64_t limit) {
    const auto refinement = velk::QueryRefinement::parse(options.required("--refine"));
    // One cache for both the example searcher and the text searcher, so both work from the same
    // segment data.
    const auto segments = std::make_shared<velk::SegmentIndexCache>();
    velk::ExampleSearcher examples(store, segments);
    std::vector<float> query;
    // runSearch has already refused --text here and required exactly one mode, so without
    // --example there must be --like.
    if (options.has("--example")) {
        query = examples.embedding(options.required("--example"));
    } else {
        const auto id = options.integer(options.required("--like"));
        auto stored = examples.embeddingOfSample(id);
        // Without a stored vector there is nothing to compare with, so this is an error and not an
        // empty list.
        if (!stored) throw std::runtime_error("Sample " + std::to_string(id) + " has no embedding.");
        query = std::move(*stored);
    }
    const auto base = examples.results(query);

    ScoredIds scored;
    std::unique_ptr<velk::TextSearcher> words;
    // The encoder is loaded only when there are terms to score. words stays null otherwise, and
    // that null picks the plain branch below.
    if (!refinement.isEmpty()) words = refinementWords(modelVersion, segments);
    if (words) {
        std::vector<velk::RowScores> positives;
        std::vector<velk::RowScores> negatives;
        // Each term is searched on its own and keeps its own set of scores; combine weighs them
        // against the example's.
        for (const auto& term : refinement.positiveTerms) positives.push_back(words->results(term, store).scores);
        for (const auto& term : refinement.negativeTerms) negatives.push_back(words->results(term, store).scores);
        const auto combined = velk::QueryRefinement::combine(base.scores, positives, negatives,
                                                             velk::QueryRefinement::defaultWeight,
                                                             velk::QueryRefinement::defaultCandidates);
        scored.assign(combined.begin(), combined.end());
    } else {
        scored = scoredIds(base.scores);
    }
    // Cutting comes after combining, so a sample that the words lift from below the limit can
    // still be printed.
    bestFirst(scored, limit);

    auto result = termsJson(refinement);
    // False means the order is the example's alone: no terms were given, the library has another
    // model's vectors, or the encoder did not load.
    result["refined"] = words != nullptr;
    velkdev::Json hitList = velkdev::Json::array();
    for (const auto& [id, score] : scored)
        hitList.push_back(velkdev::Json{{"id", id}, {"score", velkdev::json::number(score)}});
    result["hits"] = std::move(hitList);
    return result;
}

int runSearch(const velkdev::Args& args) {
    return velkdev::single([&] {
        // --captions stands alone, while each name in the second list takes a value.
        const velkdev::Options options(
            args, {"--captions"}, {"--library", "--text", "--like", "--example", "--weights", "--refine", "--limit", "--answer"});
        // Counts the modes given: --text with --like makes 2 and none makes 0, and both are
        // refused.
        const int modes = int(options.has("--text")) + int(options.has("--like")) + int(options.has("--example"));
        if (modes != 1) throw std::runtime_error("Give one of --text TEXT, --like ID or --example FILE.");
        if (options.has("--weights") && !options.has("--like")) throw std::runtime_error("--weights goes with --like.");
        if (options.has("--refine") && options.has("--text"))
            throw std::runtime_error("--refine goes with --example or --like.");
        const std::int64_t limit = options.has("--limit") ? options.integer(options.required("--limit")) : defaultLimit;
        velk::LibraryStore store(options.libraryFile());
        const auto modelVersion = store.meta("model_version");
        // Leaves before requireTextSearch, since a refined search can fall back on the example's
        // scores when words cannot count.
        if (options.has("--refine")) return refinedSearch(store, options, modelVersion, limit);
        if ((options.has("--captions") || options.has("--answer")) && !options.has("--text"))
            throw std::runtime_error("--captions goes with --text.");
        if (options.has("--answer") && !options.has("--captions"))
            throw std::runtime_error("--answer goes with --captions.");
        // Stands ahead of both text paths, captioned and plain, so neither loads the encoder for a
        // library it cannot search.
        if (options.has("--text")) requireTextSearch(modelVersion);
        if (options.has("--captions")) {
            auto out = captionedSearch(store, options.required("--text"), options.value("--answer"), limit);
            out["modelVersion"] = velkdev::json::orNull(modelVersion);
            return out;
        }

        // Loaded for text and file searches as well, because "dim" and "rows" in the result are
        // read from it.
        const auto index = store.embeddings().embeddingIndex(modelVersion.value_or(""));
        std::vector<velk::TextHit> hits;
        if (options.has("--text")) {
            hits = textHits(store, options.required("--text"), limit);
        } else if (options.has("--example")) {
            velk::ExampleSearcher examples(store, std::make_shared<velk::SegmentIndexCache>());
            hits = examples.similar(std::filesystem::path(options.required("--example")), limit);
        } else if (options.has("--weights")) {
            // --weights was only let through together with --like, so the id is there to read.
            hits = weightedHits(store, index, options.integer(options.required("--like")),
                                weightsFrom(options.required("--weights")), limit);
        } else {
            hits = likeHits(store, index, modelVersion.value_or(""), options.integer(options.required("--like")),
                            limit);
        }
        velkdev::Json hitList = velkdev::Json::array();
        for (const auto& hit : hits)
            hitList.push_back(velkdev::Json{{"id", hit.sampleID},
                                            {"score", velkdev::json::number(hit.score)},
                                            {"segment", segmentJson(hit.segment)}});
        return velkdev::Json{{"modelVersion", velkdev::json::orNull(modelVersion)},
                             {"dim", index.dim()},
                             {"rows", index.count()},
                             {"hits", hitList}};
    });
}

VELKDEV_COMMAND("search",
                "--library DIR (--text TEXT [--captions [--answer TEXT]] | --like ID [--weights O,B,P,L,N] | --example FILE) "
                "[--refine WORDS] [--limit N]",
                "the samples that best fit a description, or that sound like a sample or a file", runSearch);

}  // namespace
