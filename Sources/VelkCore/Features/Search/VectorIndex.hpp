#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Support/DataStructures/IDSet.hpp"

namespace velk {

// One embedding per sample as the rows of a dense matrix, scored against a
// query by dot product in single precision. Immutable once built and shared
// between threads as std::shared_ptr<const VectorIndex>. The library's index
// keeps the stored half floats: rows are widened only inside the kernel.
//
// An index scored by cosine keeps its rows as given too, with the reciprocal
// of every row's length beside them: each dot product is multiplied by it,
// against the query brought to unit length once. A row of no length scores 0
// and ranks after every other row.
class VectorIndex {
public:
    struct Neighbor {
        std::int64_t row = 0;
        float score = 0;

        bool operator==(const Neighbor&) const = default;
    };

    using Storage = std::variant<std::vector<float>, std::vector<std::uint16_t>>;

    // How a row's score is read from its dot product with the query.
    enum class Scoring { dotProduct, cosine };

    // The one rule for an embedding index: the listening model's vectors
    // are unit length, so their dot product is already their cosine; the
    // built-in embedder's are not normalised (lengths from 1e-4 to 16 on
    // real sounds), and by the bare dot product the loudest, longest sounds
    // would come first for every query.
    static Scoring scoringFor(std::string_view modelVersion);

    // Rows are cut into chunks of this many for parallel scoring.
    static constexpr std::int64_t chunkRows = 4096;

    VectorIndex() = default;
    // Values must number ids.size() x dim; anything else stops the program.
    VectorIndex(std::vector<std::int64_t> ids, std::vector<float> vectors, std::int64_t dim,
                Scoring scoring = Scoring::dotProduct);
    VectorIndex(std::vector<std::int64_t> ids, std::vector<std::uint16_t> float16Vectors, std::int64_t dim,
                Scoring scoring = Scoring::dotProduct);

    const std::vector<std::int64_t>& ids() const { return ids_; }
    std::vector<std::int64_t> sampleIDs() const { return ids_; }
    std::int64_t dim() const { return dim_; }
    std::int64_t count() const { return static_cast<std::int64_t>(ids_.size()); }
    bool isEmpty() const { return ids_.empty(); }
    const IDRowMap& rowMap() const { return rowMap_; }
    const Storage& storage() const { return storage_; }
    Scoring scoring() const { return scoring_; }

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

    // The query as the rows are scored against it: a copy at unit length
    // for a cosine index (all zeros when it has no length), else as given.
    std::vector<float> scoringQuery(const std::vector<float>& query) const;
    // Turns dot products of rows [firstRow, firstRow + dots.size()) with a
    // scoringQuery into their scores, in place; nothing to do for a dot
    // product index. For kernels that score the rows themselves.
    void finishScores(std::int64_t firstRow, std::span<float> dots) const;

    static std::vector<Neighbor> select(const std::vector<float>& scores, std::int64_t limit,
                                        std::optional<std::int64_t> excluding = std::nullopt);

private:
    void measureRows();
    // Scores rows [begin, end) against a scoringQuery into out[0, end - begin).
    void scoreRange(const float* query, std::int64_t begin, std::int64_t end, float* out) const;
    std::vector<float> scoresOf(const std::vector<float>& scoringQuery) const;
    std::vector<Neighbor> fusedTopK(const std::vector<float>& scoringQuery, std::int64_t limit,
                                    std::optional<std::int64_t> excluding) const;
    // Rows of no length in [begin, end), ranked below every other row by
    // their key; keyed back to score 0 once selected.
    void rankLast(std::int64_t begin, std::int64_t end, float* keys) const;

    std::vector<std::int64_t> ids_;
    std::int64_t dim_ = 0;
    Storage storage_;
    IDRowMap rowMap_;
    Scoring scoring_ = Scoring::dotProduct;
    std::vector<float> inverseLengths_;    // one per row, cosine only; 0 for a row of no length
    std::vector<std::int64_t> lengthless_;  // those rows, ascending
};

}  // namespace velk

template <>
struct std::hash<velk::VectorIndex::Neighbor> {
    std::size_t operator()(const velk::VectorIndex::Neighbor& n) const noexcept;
};
