#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "VelkCore/Support/DataStructures/IDSet.hpp"

namespace velk {

// One embedding per sample as the rows of a dense matrix, scored against a
// query by dot product in single precision. Immutable once built and shared
// between threads as std::shared_ptr<const VectorIndex>. The library's index
// keeps the stored half floats: rows are widened only inside the kernel.
class VectorIndex {
public:
    struct Neighbor {
        std::int64_t row = 0;
        float score = 0;

        bool operator==(const Neighbor&) const = default;
    };

    using Storage = std::variant<std::vector<float>, std::vector<std::uint16_t>>;

    // Rows are cut into chunks of this many for parallel scoring.
    static constexpr std::int64_t chunkRows = 4096;

    VectorIndex() = default;
    // Values must number ids.size() x dim; anything else stops the program.
    VectorIndex(std::vector<std::int64_t> ids, std::vector<float> vectors, std::int64_t dim);
    VectorIndex(std::vector<std::int64_t> ids, std::vector<std::uint16_t> float16Vectors, std::int64_t dim);

    const std::vector<std::int64_t>& ids() const { return ids_; }
    std::vector<std::int64_t> sampleIDs() const { return ids_; }
    std::int64_t dim() const { return dim_; }
    std::int64_t count() const { return static_cast<std::int64_t>(ids_.size()); }
    bool isEmpty() const { return ids_.empty(); }
    const IDRowMap& rowMap() const { return rowMap_; }
    const Storage& storage() const { return storage_; }

    // The whole matrix in single precision (half floats widened into a copy).
    std::vector<float> vectors() const;
    std::optional<std::int64_t> row(std::int64_t forID) const { return rowMap_[forID]; }
    // One row in single precision; empty for a row outside the index.
    std::vector<float> vector(std::int64_t row) const;

    // One score per row; empty for an empty index or a query not `dim` long.
    std::vector<float> scores(const std::vector<float>& query) const;
    // The best `limit` rows, best first, ties by the lower row, never `excluding`.
    std::vector<Neighbor> topK(const std::vector<float>& query, std::int64_t limit,
                               std::optional<std::int64_t> excluding = std::nullopt) const;
    // The rows nearest a row's own vector, that row left out.
    std::vector<Neighbor> similar(std::int64_t toRow, std::int64_t limit) const;

    // How far from 1 a vector's length may be and still count as unit
    // length: the listening model's vectors, stored as half floats, are
    // within a thousandth of it.
    static constexpr float unitLengthTolerance = 0.01f;
    // `index` with its rows at unit length, so that dot products are cosines
    // and a vector's nearest row is its own whatever its length (the built-in
    // embedder's vectors are not normalised). Rows of unit length already,
    // and rows of no length, are kept as they are; the rows are scaled where
    // they lie, so a large index is never copied.
    static VectorIndex unitRows(VectorIndex index);

    static std::vector<Neighbor> select(const std::vector<float>& scores, std::int64_t limit,
                                        std::optional<std::int64_t> excluding = std::nullopt);

private:
    // Scores rows [begin, end) into out[0, end - begin).
    void scoreRange(const float* query, std::int64_t begin, std::int64_t end, float* out) const;
    std::vector<Neighbor> fusedTopK(const std::vector<float>& query, std::int64_t limit,
                                    std::optional<std::int64_t> excluding) const;

    std::vector<std::int64_t> ids_;
    std::int64_t dim_ = 0;
    Storage storage_;
    IDRowMap rowMap_;
};

}  // namespace velk

namespace velk {

// Scales `values` to unit length unless they are within the tolerance of it
// already or have no length; returns whether they were scaled.
bool toUnitLength(std::span<float> values);

}  // namespace velk

template <>
struct std::hash<velk::VectorIndex::Neighbor> {
    std::size_t operator()(const velk::VectorIndex::Neighbor& n) const noexcept;
};
