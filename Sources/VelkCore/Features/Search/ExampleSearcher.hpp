#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

class EmbeddingProvider;
class LibraryStore;

// Why a search by example cannot compare.
class ExampleSearchError : public Error {
public:
    enum class Case { notAudio, modelMismatch, emptyLibrary };

    // `fileName` is the last component of the dropped file's path.
    static ExampleSearchError notAudio(const std::string& fileName);
    static ExampleSearchError modelMismatch();
    static ExampleSearchError emptyLibrary();

    Case errorCase() const { return case_; }
    // The file's name for notAudio, else empty.
    const std::string& fileName() const { return fileName_; }

    bool operator==(const ExampleSearchError& other) const {
        return case_ == other.case_ && fileName_ == other.fileName_;
    }

private:
    ExampleSearchError(Case c, std::string fileName, const std::string& sentence);

    Case case_;
    std::string fileName_;
};

// Which sounds of the library are like an example: a dropped file, a
// recording or a library sample. Scores every sample and the best moment of
// every long recording. One per open library; searches may overlap. Throws
// ExampleSearchError, DBError, the decoder's and the embedder's errors.
class ExampleSearcher {
public:
    // The sample index is read this many embeddings at a time.
    static constexpr std::int64_t loadChunkSize = 4096;

    // The application's audio embedder; throws only what loading throws.
    using EmbedderSource = std::function<std::shared_ptr<const EmbeddingProvider>()>;

    // Reads nothing. By default the embedder is the one indexing would pick.
    ExampleSearcher(LibraryStore& store, std::shared_ptr<SegmentIndexCache> segments,
                    EmbedderSource embedders = liveEmbedders());

    static EmbedderSource liveEmbedders();

    // The next search reads the sample and segment indexes again; the
    // embedder is kept.
    void invalidate();

    // The query vector of an outside file. A name without an audio extension
    // is refused before anything is opened.
    std::vector<float> embedding(const std::filesystem::path& of);
    // The stored embedding of a library sample, none when it has none. No
    // model check: pass it to results() or similar(), which refuse a vector
    // of another width.
    std::optional<std::vector<float>> embeddingOfSample(std::int64_t sampleID);

    // The best `limit` hits, a recording carrying its best moment.
    std::vector<TextHit> similar(const std::vector<float>& toQuery, std::int64_t limit);
    std::vector<TextHit> similar(const std::filesystem::path& to, std::int64_t limit);
    // A score for every sample, raised to its recording's best moment, and
    // the best moment of every long recording.
    TextSearchResult results(const std::vector<float>& forQuery);

private:
    struct Prepared {
        std::shared_ptr<const EmbeddingProvider> embedder;
        std::shared_ptr<const VectorIndex> index;
    };

    // The embedder and sample index of the library's model version, loaded
    // under the lock when needed; a library with nothing to compare with is
    // refused.
    Prepared prepare();
    // prepare(), also refusing a query that the index cannot score.
    std::shared_ptr<const VectorIndex> prepareFor(const std::vector<float>& query);
    std::string storedModelVersion() const;
    SegmentIndex::Matches segmentMatches(const std::vector<float>& query);

    LibraryStore& store_;
    std::mutex lock_;
    std::shared_ptr<const EmbeddingProvider> embedder_;  // guarded by lock_
    std::shared_ptr<const VectorIndex> index_;           // guarded by lock_
    std::shared_ptr<SegmentIndexCache> segmentCache_;
    EmbedderSource embedders_;
};

}  // namespace velk
