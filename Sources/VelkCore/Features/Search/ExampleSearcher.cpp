/*
 * Ranks library samples by their likeness to a query vector, made from an audio file or read back
 * from a stored sample. prepare pairs an embedder with an index of the vectors stored under the
 * same model version, and both kinds of search then join whole-sample scores with segment matches.
 * lock_ guards the held embedder and index; the index is handed out as a shared pointer, so a
 * running search keeps its own after invalidate drops the held one.
 */
#include "VelkCore/Features/Search/ExampleSearcher.hpp"

#include <algorithm>
#include <utility>

#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/EmbeddingInput.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Audio/AudioFileSupport.hpp"

namespace velk {

namespace {

constexpr std::string_view modelVersionKey = "model_version";

}  // namespace

// Only notAudio fills the file name; the other cases leave it empty.
ExampleSearchError::ExampleSearchError(Case c, std::string fileName, const std::string& sentence)
    : Error(sentence), case_(c), fileName_(std::move(fileName)) {}

ExampleSearchError ExampleSearchError::notAudio(const std::string& fileName) {
    return {Case::notAudio, fileName, fileName + " is not an audio file Tessmere can read."};
}

ExampleSearchError ExampleSearchError::modelMismatch() {
    return {Case::modelMismatch, {},
            "This library was analyzed with a model that is not available now, so a new file cannot be compared."};
}

ExampleSearchError ExampleSearchError::emptyLibrary() {
    return {Case::emptyLibrary, {}, "Nothing to compare with yet. Index a folder first."};
}

ExampleSearcher::ExampleSearcher(LibraryStore& store, std::shared_ptr<SegmentIndexCache> segments,
                                 EmbedderSource embedders)
    : store_(store), segmentCache_(std::move(segments)), embedders_(std::move(embedders)) {}

ExampleSearcher::EmbedderSource ExampleSearcher::liveEmbedders() {
    return [] { return EmbedderFactory::make().provider; };
}

void ExampleSearcher::invalidate() {
    {
        const std::lock_guard guard(lock_);
        // The embedder may stay, because prepare compares its version with the stored one on each
        // call.
        index_.reset();
    }
    segmentCache_->invalidate();
}

std::string ExampleSearcher::storedModelVersion() const {
    auto version = store_.meta(modelVersionKey);
    // A library without a recorded model version is treated as one with nothing indexed.
    if (!version) throw ExampleSearchError::emptyLibrary();
    return std::move(*version);
}

ExampleSearcher::Prepared ExampleSearcher::prepare() {
    // Held while the index is built, so searches that arrive together wait for one index instead
    // of each loading the vectors.
    const std::lock_guard guard(lock_);
    // Read anew on each call, so a library analyzed with another model since the last search does
    // not go on using the old embedder.
    const std::string version = storedModelVersion();
    if (!embedder_ || embedder_->version() != version) {
        // Asked again on every search that lacks a match, so a model that
        // loads later is picked up; a mismatch leaves what is held alone.
        auto candidate = embedders_();
        if (!candidate || candidate->version() != version) throw ExampleSearchError::modelMismatch();
        embedder_ = std::move(candidate);
        // The held index has the vectors of the previous model version and must not be paired with
        // the new embedder.
        index_.reset();
    }
    // Scored as the model's vectors need: by cosine for the built-in
    // embedder's, so that a sound's nearest sample is its own.
    if (!index_)
        index_ = std::make_shared<const VectorIndex>(store_.embeddings().embeddingIndex(version, loadChunkSize));
    return {embedder_, index_};
}

std::shared_ptr<const VectorIndex> ExampleSearcher::prepareFor(const std::vector<float>& query) {
    auto index = prepare().index;
    // Checked before the width, so an empty library is reported as empty and not as a model
    // mismatch.
    if (index->isEmpty()) throw ExampleSearchError::emptyLibrary();
    // A stored embedding of another model has another width; scored, it
    // would give no scores at all rather than an error.
    if (static_cast<std::int64_t>(query.size()) != index->dim()) throw ExampleSearchError::modelMismatch();
    return index;
}

SegmentIndex::Matches ExampleSearcher::segmentMatches(const std::vector<float>& query) {
    const auto segments = segmentCache_->index(store_, storedModelVersion());
    // The corrections are asked of the store for each query and not held here.
    return segments->bestMatches(query, std::nullopt, store_.soundTags().soundCorrections());
}

std::vector<float> ExampleSearcher::embedding(const std::filesystem::path& of) {
    // The cheap checks come first: an unsupported file or an empty library is refused before any
    // audio is loaded.
    if (!AudioFileSupport::isSupported(of)) throw ExampleSearchError::notAudio(of.filename().string());
    const auto prepared = prepare();
    if (prepared.index->isEmpty()) throw ExampleSearchError::emptyLibrary();
    // The input is loaded and its features extracted with the embedder's own front end, as the
    // query must be made the same way the model expects. This runs after prepare has released the
    // lock, so a slow file does not hold up other searches.
    const FrontEndConfig frontEnd = prepared.embedder->frontEnd();
    DescriptorAnalyzer analyzer;
    const auto input = EmbeddingInput::load(of, frontEnd, analyzer);
    LogMelExtractor extractor(frontEnd);
    return prepared.embedder->embed(extractor.extract(input.signal));
}

std::optional<std::vector<float>> ExampleSearcher::embeddingOfSample(std::int64_t sampleID) {
    auto stored = store_.embeddings().embeddings({sampleID});
    // A sample row without a vector reads back as an empty one.
    if (stored.ids.empty() || stored.dim <= 0) return std::nullopt;
    // Only one id was asked for, so one vector's width is all that is needed. Taking the smaller
    // size means resize can shorten the data but never pad it with zeros.
    const auto width = std::min<std::size_t>(static_cast<std::size_t>(stored.dim), stored.flat.size());
    stored.flat.resize(width);
    return std::move(stored.flat);
}

std::vector<TextHit> ExampleSearcher::similar(const std::vector<float>& toQuery, std::int64_t limit) {
    const auto index = prepareFor(toQuery);
    // The limit goes to topK and again to the merge, because the segment matches are fetched
    // without one.
    const auto hits = SegmentMerge::sampleHits(*index, index->topK(toQuery, limit));
    return SegmentMerge::merge(hits, segmentMatches(toQuery), limit);
}

std::vector<TextHit> ExampleSearcher::similar(const std::filesystem::path& to, std::int64_t limit) {
    // The vector passes through the same empty and width checks as one given directly.
    return similar(embedding(to), limit);
}

TextSearchResult ExampleSearcher::results(const std::vector<float>& forQuery) {
    const auto index = prepareFor(forQuery);
    // Unlike similar, this takes no limit and keeps the scores of the whole index along with its
    // ids and row map.
    TextSearchResult result{RowScores(index->ids(), index->rowMap(), index->scores(forQuery)), {}};
    result.segments = segmentMatches(forQuery);
    // Runs after the segments are stored in the result, so the caller gets both the adjusted
    // sample scores and the matches behind them.
    for (const auto& [sampleID, match] : result.segments) result.scores.raise(sampleID, match.score);
    return result;
}

}  // namespace velk
