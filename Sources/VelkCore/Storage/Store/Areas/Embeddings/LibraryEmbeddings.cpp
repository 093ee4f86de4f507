// Walks over the stored sound embeddings, the bulk road behind the search
// index, the sound map and the classifiers.

#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"

#include <algorithm>
#include <cstring>

#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/SQLPlaceholders.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "Vectors/csimd_vector.h"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

// Reads half-float embeddings from the samples table in pages of ascending id, each page starting
// after the last id of the one before. One walk widens the values to floats, in bulk while all
// blobs have the same length, and another hands out the raw blobs. Both run the body once a page's
// statement is done and stop at the first empty page. A separate lookup fetches vectors by id
// without the eligibility condition.
constexpr std::string_view embeddedRows = StoreSQL::embeddedSampleCondition;

// The callers bind the model version, the cursor and the limit, in that order, so a filter must
// not bring placeholders of its own.
std::string chunkSQL(std::string_view filter) {
    return "SELECT id, embedding FROM samples\nWHERE " + std::string(embeddedRows) + std::string(filter) +
           " AND id > ? ORDER BY id LIMIT ?";
}

}  // namespace

std::optional<std::int64_t> LibraryEmbeddings::embeddedDimension(std::string_view modelVersion) {
    return readOrEmpty("the embedding width", [&]() -> std::optional<std::int64_t> {
        // Takes the row with the lowest id as the measure: a blob of 1024 bytes gives 512.
        const auto width = db_.scalarInt(
            "SELECT length(embedding) / 2 FROM samples\nWHERE " + std::string(embeddedRows) + " ORDER BY id LIMIT 1",
            {modelVersion});
        if (width && *width > 0) return width;
        return std::nullopt;
    });
}

void LibraryEmbeddings::forEachEmbeddingChunk(std::string_view modelVersion, std::int64_t chunkSize,
                                         bool excludingFieldRecordings, const EmbeddingChunkBody& body) {
    const std::string sql = chunkSQL(excludingFieldRecordings ? " AND NOT " + FieldRecording::sqlIs("") : "");
    // Also bounds the buffers: 0 becomes 1 and 10000 becomes 4096. A negative LIMIT would mean no
    // limit in SQLite, and the rows would run past the space set aside in `halves`.
    const std::int64_t n = std::clamp<std::int64_t>(chunkSize, 1, maxEmbeddingChunk);
    const auto rowsPerChunk = static_cast<std::size_t>(n);

    std::vector<std::int64_t> ids;
    ids.reserve(rowsPerChunk);
    // Packed mode: every row has the byte length of the walk's first blob and
    // is copied raw into `halves`, then the chunk is widened in one call. A
    // row of another length (or an empty or odd one) switches the rest of the
    // walk to decoding row by row into `floats`.
    std::size_t rowBytes = 0;
    std::size_t width = 0;
    bool perRow = false;
    std::vector<std::uint16_t> halves;
    std::vector<float> floats;

    std::int64_t cursor = 0;
    for (;;) {
        ids.clear();
        // In packed mode the size must stay, since the widening call writes straight into this
        // memory.
        if (perRow) floats.clear();
        db_.forEach(sql, {modelVersion, cursor, n}, [&](Row& row) {
            const std::size_t index = ids.size();
            ids.push_back(row.int_(0));
            row.withBlobBytes(1, [&](std::span<const std::uint8_t> blob) {
                if (!perRow && rowBytes == 0 && !blob.empty() && blob.size() % 2 == 0) {
                    rowBytes = blob.size();
                    width = rowBytes / 2;
                    // Sized for a full chunk once, then reused by every later chunk of the walk.
                    halves.assign(width * rowsPerChunk, 0);
                    floats.assign(width * rowsPerChunk, 0.0f);
                }
                if (!perRow && rowBytes != 0 && blob.size() == rowBytes) {
                    std::memcpy(halves.data() + index * width, blob.data(), rowBytes);
                    return;
                }
                if (!perRow) {
                    perRow = true;
                    floats.clear();
                    // Carries over the rows of this chunk that were already packed. If the fourth
                    // row differs from a 1024-byte width, index is 3 and 3072 bytes are decoded
                    // before the row itself is added.
                    VectorCodec::decodeFloat16(halves.data(), index * rowBytes, floats);
                }
                VectorCodec::decodeFloat16(blob, floats);
            });
        });
        if (ids.empty()) return;
        cursor = ids.back();
        const auto count = static_cast<std::int64_t>(ids.size());
        if (perRow) {
            body(ids, floats, count);
        } else {
            // The last chunk may be short: 10 rows of width 512 use 5120 values, and anything
            // behind them is left from an earlier chunk.
            const std::size_t values = ids.size() * width;
            csimd_f16_to_f32(halves.data(), floats.data(), static_cast<std::int64_t>(values));
            body(ids, std::span<const float>(floats.data(), values), count);
        }
    }
}

void LibraryEmbeddings::forEachFloat16EmbeddingChunk(std::string_view modelVersion, std::int64_t chunkSize,
                                                const std::function<void(const Float16Chunk&)>& body) {
    const std::string sql = chunkSQL("");
    std::int64_t cursor = 0;
    for (;;) {
        Float16Chunk chunk;
        // The cap limits only the memory reserved up front, not the rows read.
        if (chunkSize > 0) chunk.reserve(static_cast<std::size_t>(std::min<std::int64_t>(chunkSize, maxEmbeddingChunk)));
        // The limit is passed unclamped: 0 ends the walk at once, and a negative value returns all
        // rows in one chunk.
        db_.forEach(sql, {modelVersion, cursor, chunkSize},
                     [&](Row& row) { chunk.emplace_back(row.int_(0), row.blob(1)); });
        if (chunk.empty()) return;
        cursor = chunk.back().first;
        body(chunk);
    }
}

LibraryEmbeddings::Embeddings LibraryEmbeddings::embeddings(const std::vector<std::int64_t>& ids) {
    Embeddings out;
    if (ids.empty()) return out;
    // Ids ascend within a slice but not necessarily across slices, and an id repeated in one slice
    // gives one row. Callers should match vectors by `ids`, not by the order they asked in.
    for (const auto& slice : StoreSQL::chunkedIDs(ids)) {
        std::vector<SQLValue> values(slice.begin(), slice.end());
        auto rows = db_.query("SELECT id, embedding FROM samples WHERE id IN (" + sqlPlaceholders(slice.size()) +
                                   ") ORDER BY id",
                               values, static_cast<std::int64_t>(slice.size()),
                               [](Row& row) { return std::make_pair(row.int_(0), row.blob(1)); });
        for (const auto& [id, blob] : rows) {
            out.dim = static_cast<std::int64_t>(blob.size() / 2);
            VectorCodec::decodeFloat16(blob, out.flat);
            out.ids.push_back(id);
        }
    }
    return out;
}

}  // namespace velk
