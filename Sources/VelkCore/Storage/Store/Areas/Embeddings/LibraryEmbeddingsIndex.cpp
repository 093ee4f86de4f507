/*
 * Builds a search index from the stored 16-bit float embeddings of one model version.
 * embeddedCount and embeddedDimension only size the buffers; the width of the index comes from the
 * blobs themselves. One blob of the wrong size gives an empty index rather than a partial one.
 */
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"

#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

namespace velk {

VectorIndex LibraryEmbeddings::embeddingIndex(std::string_view modelVersion, std::int64_t chunkSize) {
    const std::int64_t count = embeddedCount(modelVersion);
    const std::int64_t expectedWidth = embeddedDimension(modelVersion).value_or(0);
    std::vector<std::int64_t> ids;
    std::vector<std::uint16_t> values;
    ids.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    values.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count * expectedWidth, 0)));
    // Every blob must be as wide as the first: two wrong ones could otherwise
    // add up to the right total and shift every later row.
    std::optional<std::size_t> blobBytes;
    bool uneven = false;
    forEachFloat16EmbeddingChunk(modelVersion, chunkSize, [&](const Float16Chunk& chunk) {
        for (const auto& [id, blob] : chunk) {
            if (!blobBytes) blobBytes = blob.size();
            // An odd byte count cannot be whole 16-bit values. The flag is not cleared again, so
            // later blobs are passed over.
            if (blob.size() != *blobBytes || blob.size() % 2 != 0) uneven = true;
            if (uneven) continue;
            ids.push_back(id);
            VectorCodec::appendFloat16(blob, values);
        }
    });
    // Two bytes per value: a 1024-byte blob gives width 512.
    const std::int64_t width = blobBytes ? static_cast<std::int64_t>(*blobBytes / 2) : 0;
    if (uneven || ids.empty() || width <= 0 || ids.size() * static_cast<std::size_t>(width) != values.size())
        return VectorIndex{};
    return VectorIndex(std::move(ids), std::move(values), width, VectorIndex::scoringFor(modelVersion));
}

}  // namespace velk
