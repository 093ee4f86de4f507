/*
 * Searches a library by a description or by one of its own samples and builds a JSON object with
 * the model version, the index's size and the hits. run checks the options, opens the store and
 * picks textHits or likeHits; both return TextHit values, so one loop turns either into JSON. The
 * model version read from the store decides whether text search is allowed and which vectors are
 * loaded.
 */
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/ClapTextEncoder.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

// Stands in when --limit is not given.
constexpr std::int64_t defaultLimit = 10;

velkdev::Json segmentJson(const std::optional<velk::SegmentMatch>& segment) {
    // A hit found by its whole vector alone has no segment and prints null.
    if (!segment) return nullptr;
    velkdev::Json timestamps = velkdev::Json::array();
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
    // Has to come first, since the check after it dereferences the version.
    if (!modelVersion) throw std::runtime_error("Text search is off: this library has no analysis yet.");
    if (*modelVersion != velk::ClapEmbedder::versionTag())
        throw std::runtime_error("Text search is off: this library was analyzed with " + *modelVersion + ".");
}

// Makes a new encoder and an empty cache on each call. The caller must have passed
// requireTextSearch, as the library's model is not looked at here.
std::vector<velk::TextHit> textHits(velk::LibraryStore& store, const std::string& text, std::int64_t limit) {
    std::shared_ptr<const velk::TextEmbedding> encoder = velk::ClapTextEncoder::load();
    velk::TextSearcher searcher(std::move(encoder), std::make_shared<velk::SegmentIndexCache>());
    return searcher.search(text, store, limit);
}

// The samples nearest one sample, joined by the recordings whose best moment
// comes near it; the sample itself is never among them.
std::vector<velk::TextHit> likeHits(velk::LibraryStore& store, const velk::VectorIndex& index,
                                    const std::string& modelVersion, std::int64_t id, std::int64_t limit) {
    // Vectors are found by row, so the id is translated first; an id without a row gives no hits
    // and no error.
    const auto row = index.row(id);
    if (!row) return {};
    std::vector<velk::TextHit> hits;
    // A neighbour carries a row number, which ids() turns back into a sample id. The segment is
    // left empty, as this match is on the whole sample.
    for (const auto& neighbor : index.similar(*row, limit))
        hits.push_back({index.ids()[static_cast<std::size_t>(neighbor.row)], neighbor.score, std::nullopt});
    const auto segments = velk::SegmentIndex::load(store, modelVersion);
    // The segments are compared with the same vector, and merge joins both lists. The limit is
    // given again because the joined list can be longer than the neighbours alone.
    return velk::SegmentMerge::merge(hits, segments->bestMatches(index.vector(*row), id, store.soundCorrections()),
                                     limit);
}

int run(const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options options(args, {}, {"--library", "--text", "--like", "--limit"});
        // The two are equal when both are given or neither is, so this one test refuses both
        // cases.
        if (options.has("--text") == options.has("--like"))
            throw std::runtime_error("Give either --text TEXT or --like ID.");
        const std::int64_t limit = options.has("--limit") ? options.integer(options.required("--limit")) : defaultLimit;
        velk::LibraryStore store(options.libraryFile());
        const auto modelVersion = store.meta("model_version");
        // Runs before any vectors or the encoder are loaded, so an unsuitable library fails early
        // with a clear message.
        if (options.has("--text")) requireTextSearch(modelVersion);

        // Needed for --text too, since "dim" and "rows" below come from it.
        const auto index = store.embeddingIndex(modelVersion.value_or(""));
        const auto hits = options.has("--text")
                              ? textHits(store, options.required("--text"), limit)
                              : likeHits(store, index, modelVersion.value_or(""),
                                         options.integer(options.required("--like")), limit);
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

VELKDEV_COMMAND("search", "--library DIR (--text TEXT | --like ID) [--limit N]",
                "the samples that best fit a description, or that sound like a sample", run);

}  // namespace
