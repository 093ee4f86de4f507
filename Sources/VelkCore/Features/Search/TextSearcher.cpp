/*
 * Turns text into one query vector and scores both the sample index and the segment index with it,
 * then lets a recording's best segment lift its sample's score. Both indexes are asked for under
 * the same version tag, so one vector fits both. The sample index is loaded on demand under a lock
 * and shared by pointer, while the segment index comes from its own cache. The public searches
 * trim first and return early on blank text, before either index is loaded.
 */
#include "VelkCore/Features/Search/TextSearcher.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Search/Sentences/CaptionJoin.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

constexpr std::string_view textModel = "CLAP text";

// A recording scores as well as its best moment.
void raiseToSegments(RowScores& scores, const SegmentIndex::Matches& segments) {
    for (const auto& [sampleID, match] : segments) scores.raise(sampleID, match.score);
}

// An empty index has no ids or row map worth sharing, so it gives default scores.
RowScores scoresOver(const VectorIndex& index, std::vector<float> values) {
    if (index.isEmpty()) return RowScores{};
    return RowScores(index.ids(), index.rowMap(), std::move(values));
}

}  // namespace

TextSearcher::TextSearcher(std::shared_ptr<const TextEmbedding> encoder, std::shared_ptr<SegmentIndexCache> segments)
    : encoder_(std::move(encoder)), segmentCache_(std::move(segments)) {}

bool TextSearcher::encoderReady() const { return !encoder_ || encoder_->isReady(); }
bool TextSearcher::encoderFailed() const { return encoder_ && encoder_->failedToLoad(); }

// Searches already under way hold their own pointer to the old index and finish on it; only later
// ones reload. The lock covers just index_, and it is released before the segment cache is told.
void TextSearcher::invalidate() {
    {
        const std::lock_guard guard(lock_);
        index_.reset();
    }
    segmentCache_->invalidate();
}

std::shared_ptr<const VectorIndex> TextSearcher::loadIndex(LibraryStore& store) {
    const std::lock_guard guard(lock_);
    // The lock stays held during the load, so a second search waits and then finds the index
    // filled. If the load throws, index_ stays null and the next search tries again.
    if (!index_)
        index_ = std::make_shared<const VectorIndex>(store.embeddings().embeddingIndex(ClapEmbedder::versionTag(), loadChunkSize));
    return index_;
}

std::vector<float> TextSearcher::encode(std::string_view text, const VectorIndex& index) const {
    auto vector = encoder_->embed(text);
    // An empty index has no width to compare with, yet the vector is still needed to search the
    // segments.
    if (index.isEmpty()) return vector;
    return checkedEmbedding(std::move(vector), index.dim(), textModel);
}

TextSearchResult TextSearcher::results(std::string_view text, LibraryStore& store) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(text);
    if (trimmed.empty()) return {};
    const auto index = loadIndex(store);
    const auto query = encode(trimmed, *index);
    // The scores line up with the index's rows. Segments can only be applied after this, because
    // they raise scores that are already there.
    TextSearchResult result{scoresOver(*index, index->scores(query)), {}};
    const auto segments = segmentCache_->index(store, ClapEmbedder::versionTag());
    result.segments = segments->bestMatches(query, std::nullopt, store.soundTags().soundCorrections());
    raiseToSegments(result.scores, result.segments);
    return result;
}

TextSearchResult TextSearcher::withCaptions(std::string_view sentence, const std::vector<std::string>& captions,
                                           LibraryStore& store) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(sentence);
    if (trimmed.empty()) return {};
    const auto index = loadIndex(store);
    // Encoded outside the try below, so a failure here reaches the caller, while a failing caption
    // is only logged. Its width is also the one the captions are held to.
    const auto said = encode(trimmed, *index);
    std::vector<std::vector<float>> written;
    for (const auto& caption : captions) {
        const auto text = UnicodeText::trimmingWhitespacesAndNewlines(caption);
        if (text.empty()) continue;
        try {
            auto vector = encoder_->embed(text);
            // A vector of another width cannot be averaged with the rest, so it is dropped without
            // a log entry.
            if (vector.size() == said.size()) written.push_back(std::move(vector));
        } catch (const std::exception& error) {
            // The sentence still searches; this caption adds nothing.
            Log::goingPast(Log::models(), "A caption could not be encoded and is left out of a search", error);
        }
    }
    // From here on the joined vector stands in for the sentence's own, and the steps match those
    // of results(). When each caption is blank or dropped, `written` is empty and only the
    // sentence goes into the join.
    const auto query = CaptionJoin::query(said, written);
    TextSearchResult result{scoresOver(*index, index->scores(query)), {}};
    const auto segments = segmentCache_->index(store, ClapEmbedder::versionTag());
    result.segments = segments->bestMatches(query, std::nullopt, store.soundTags().soundCorrections());
    raiseToSegments(result.scores, result.segments);
    return result;
}

std::vector<TextHit> TextSearcher::search(std::string_view text, LibraryStore& store, std::int64_t limit) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(text);
    if (trimmed.empty()) return {};
    const auto index = loadIndex(store);
    const auto query = encode(trimmed, *index);
    // Only the best `limit` samples go into the merge, unlike results(), which scores the whole
    // index. The merge takes `limit` again, since segments can bring in further hits.
    const auto hits = SegmentMerge::sampleHits(*index, index->topK(query, limit));
    const auto segments = segmentCache_->index(store, ClapEmbedder::versionTag());
    return SegmentMerge::merge(hits, segments->bestMatches(query, std::nullopt, store.soundTags().soundCorrections()), limit);
}

}  // namespace velk
