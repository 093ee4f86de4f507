#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


namespace velk {

class SQLiteDB;
class VectorIndex;

// The stored embeddings: counts, chunked walks and the search index.
class LibraryEmbeddings {
public:
    explicit LibraryEmbeddings(SQLiteDB& db)
        : db_(db) {}
    LibraryEmbeddings(const LibraryEmbeddings&) = delete;
    LibraryEmbeddings& operator=(const LibraryEmbeddings&) = delete;

    // Rows count when ok, made by the model, embedded and in an added folder.
    // Each chunk holds the connection only while its statement runs; the
    // body runs afterwards on the calling thread and must not keep the spans.

    static constexpr std::int64_t maxEmbeddingChunk = 4096;

    // The width of the model's vectors; nothing when none is stored or on an error.
    std::optional<std::int64_t> embeddedDimension(std::string_view modelVersion);

    // ids ascending; flat holds their vectors one after another.
    using EmbeddingChunkBody =
        std::function<void(std::span<const std::int64_t> ids, std::span<const float> flat, std::int64_t count)>;
    // Chunks of at most 1 ... 4096 rows. Throws DBError; chunks already
    // delivered stay delivered.
    void forEachEmbeddingChunk(std::string_view modelVersion, std::int64_t chunkSize, bool excludingFieldRecordings,
                               const EmbeddingChunkBody& body);

    using Float16Chunk = std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>>;
    // The blobs undecoded, in chunks of exactly `chunkSize`. Throws DBError.
    void forEachFloat16EmbeddingChunk(std::string_view modelVersion, std::int64_t chunkSize,
                                      const std::function<void(const Float16Chunk&)>& body);

    struct Embeddings {
        std::vector<std::int64_t> ids;
        std::vector<float> flat;
        std::int64_t dim = 0;  // width of the last row read
        bool operator==(const Embeddings&) const = default;
    };
    // Any status, model or folder; ids without a row are left out. Throws DBError.
    Embeddings embeddings(const std::vector<std::int64_t>& ids);

    // Samples of added folders indexed with that model and holding an
    // embedding; 0 on an error.
    std::int64_t embeddedCount(std::string_view modelVersion);

    // The model's eligible embeddings as a half-float index, rows by ascending
    // sample id, scored as the model's vectors need (VectorIndex::scoringFor).
    // Blobs of unequal width give an index with no rows and width 0 rather
    // than a malformed one. Throws DBError.
    VectorIndex embeddingIndex(std::string_view modelVersion, std::int64_t chunkSize = 4096);

private:
    SQLiteDB& db_;
};

}  // namespace velk
