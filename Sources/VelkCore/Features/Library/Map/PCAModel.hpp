#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace velk {

// A projection of embeddings onto their leading principal axes, fitted by
// streaming the embeddings twice. Projected rows have unit length, so a dot
// product of two of them is their cosine similarity. All in single precision.
struct PCAModel {
    std::int64_t dim = 0;
    std::int64_t k = 0;
    std::vector<float> mean;        // dim values
    std::vector<float> components;  // k x dim, row i the i-th axis by decreasing variance

    bool operator==(const PCAModel&) const = default;

    // Receives (rows x dim row-major values, rows) once per chunk.
    using ChunkBody = std::function<void(const float* values, std::int64_t rows)>;
    // Calls its argument once per chunk of the input.
    using ChunkSource = std::function<void(const ChunkBody&)>;

    // Calls `forEachChunk` twice; both calls must deliver the same rows.
    // Throws DBError::sql "PCA needs at least two samples" or
    // "eigendecomposition failed (<code>)"; errors of the source propagate.
    static PCAModel fit(std::int64_t dim, std::int64_t maxComponents, const ChunkSource& forEachChunk);

    // count x k values, each non-zero row of unit length; a row equal to the
    // mean along the kept axes stays zero. `vectors` holds count x dim values.
    std::vector<float> project(const float* vectors, std::int64_t count) const;
    std::vector<float> project(const std::vector<float>& vectors, std::int64_t count) const {
        return project(vectors.data(), count);
    }
    // The same rows written to `out` (count x k values), for callers that
    // keep them in an array of their own: no fresh array to zero and fault in.
    void projectInto(const float* vectors, std::int64_t count, float* out) const;

    // True when the sizes agree: 1 <= k <= dim, dim mean values and k x dim
    // components. Anything else read back from a library is not used.
    bool isConsistent() const;
};

}  // namespace velk
