#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/RowScores.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"

namespace velk {

class LibraryStore;
class TextEmbedding;

// Every sample's score for a text, and the best moment of each long
// recording that matched (also recordings without a sample row).
struct TextSearchResult {
    RowScores scores;
    SegmentIndex::Matches segments;
};

// Answers a typed description with a score for every sample, a recording
// scoring as well as its best moment. The sample index is loaded on the first
// search and kept until invalidate(); concurrent searches wait for one load.
class TextSearcher {
public:
    // The index's rows are read this many at a time.
    static constexpr std::int64_t loadChunkSize = 4096;

    TextSearcher(std::shared_ptr<const TextEmbedding> encoder, std::shared_ptr<SegmentIndexCache> segments);

    // The next search reads both indexes again.
    void invalidate();
    // False while the encoder's model has still to load at its first text.
    bool encoderReady() const;
    // The encoder's model failed to load: this searcher answers nothing again.
    bool encoderFailed() const;

    // Blank text gives empty scores without touching the store or the
    // encoder. A vector of another width than the index's is refused
    // (ModelPredictionError) rather than scored as nothing. Throws DBError
    // and the encoder's errors.
    TextSearchResult results(std::string_view text, LibraryStore& store);
    // A sentence searched with its captions: samples and segments by the
    // sentence's vector joined with the captions' mean (CaptionJoin::query).
    // A caption that fails to encode is left out; the sentence's failure is
    // thrown.
    TextSearchResult withCaptions(std::string_view sentence, const std::vector<std::string>& captions,
                                  LibraryStore& store);
    // The best `limit` samples for a text, raised and joined by the
    // recordings' best moments.
    std::vector<TextHit> search(std::string_view text, LibraryStore& store, std::int64_t limit);

private:
    std::shared_ptr<const VectorIndex> loadIndex(LibraryStore& store);
    // The encoded text, refused when the index is not empty and it is not
    // as wide as the index.
    std::vector<float> encode(std::string_view text, const VectorIndex& index) const;

    std::shared_ptr<const TextEmbedding> encoder_;
    std::mutex lock_;
    std::shared_ptr<const VectorIndex> index_;  // guarded by lock_
    std::shared_ptr<SegmentIndexCache> segmentCache_;
};

}  // namespace velk
