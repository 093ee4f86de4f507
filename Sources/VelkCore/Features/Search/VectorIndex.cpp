/*
 * Scores a query against a row-major matrix of vectors, stored as floats or half floats, and picks
 * the best rows. In cosine mode the constructor measures each row's reciprocal length once; a
 * query is then scaled to unit length, dotted with the rows and the results multiplied by those
 * reciprocals. Dot-product mode skips both steps. Large indexes are split into chunks of chunkRows
 * that run in parallel and write to separate places. Rows of no length score 0 but rank below the
 * other rows, which needs a separate step before selection and another after it.
 */
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Support/Math/Blas.hpp"

#include <csimd.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "VelkCore/Support/DataStructures/TopK.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace {

// A badly shaped matrix would make later reads run out of bounds, so the process ends instead of
// throwing.
[[noreturn]] void stop(const char* why) {
    std::fprintf(stderr, "VectorIndex: %s\n", why);
    std::abort();
}

void checkShape(std::size_t ids, std::size_t values, std::int64_t dim) {
    // The width is later passed to BLAS as an int, hence the upper bound. The multiplication below
    // is checked so that a wrapped product cannot happen to match the value count.
    if (dim < 0 || dim > INT_MAX) stop("dimension out of range");
    std::size_t expected = 0;
    if (__builtin_mul_overflow(ids, static_cast<std::size_t>(dim), &expected)) stop("size overflows");
    if (expected != values) stop("value count is not ids x dim");
}

std::int64_t chunkCount(std::int64_t rows) {
    // Rounds up, so one row more than a full chunk makes two chunks, and 0 rows make none.
    return (rows + VectorIndex::chunkRows - 1) / VectorIndex::chunkRows;
}

// The built-in embedder's versions begin so.
constexpr std::string_view builtInVersionPrefix = "handcrafted-";

// Below this a vector counts as having no length (the built-in embedder's
// shortest real vectors are near 1e-4).
constexpr double noLength = 1e-12;

// Selection key of a row of no length: below every cosine.
constexpr float rankedLast = -std::numeric_limits<float>::infinity();

// The reciprocal of a vector's length, 0 when it has none (or is not finite).
float inverseLength(const float* values, std::int64_t n) {
    // Summed in double, where the square of a large float cannot overflow and that of a small one
    // does not vanish. For {3, 4} the sum is 25, the length 5 and the result 0.2.
    double squares = 0;
    for (std::int64_t i = 0; i < n; ++i) squares += static_cast<double>(values[i]) * values[i];
    const double length = std::sqrt(squares);
    // Written as a negated comparison so that a not-a-number length also lands here.
    if (!(length > noLength) || !std::isfinite(length)) return 0.0f;
    return static_cast<float>(1.0 / length);
}

}  // namespace

VectorIndex::Scoring VectorIndex::scoringFor(std::string_view modelVersion) {
    // Vectors of other versions are compared by their plain dot product, with no division by
    // length.
    return modelVersion.starts_with(builtInVersionPrefix) ? Scoring::cosine : Scoring::dotProduct;
}

VectorIndex::VectorIndex(std::vector<std::int64_t> ids, std::vector<float> vectors, std::int64_t dim,
                         Scoring scoring)
    : ids_(std::move(ids)), dim_(dim), scoring_(scoring) {
    // Checked before anything reads the values. The map needs ids_ in place, and measureRows()
    // needs the storage, so it runs last.
    checkShape(ids_.size(), vectors.size(), dim);
    storage_ = std::move(vectors);
    rowMap_ = IDRowMap(ids_);
    measureRows();
}

VectorIndex::VectorIndex(std::vector<std::int64_t> ids, std::vector<std::uint16_t> float16Vectors, std::int64_t dim,
                         Scoring scoring)
    : ids_(std::move(ids)), dim_(dim), scoring_(scoring) {
    checkShape(ids_.size(), float16Vectors.size(), dim);
    // The half floats are kept as they are and widened only when read, which takes half the memory
    // of floats.
    storage_ = std::move(float16Vectors);
    rowMap_ = IDRowMap(ids_);
    measureRows();
}

void VectorIndex::measureRows() {
    // In dot-product mode inverseLengths_ and lengthless_ stay empty, and the scoring steps that
    // use them do nothing.
    if (scoring_ != Scoring::cosine || isEmpty()) return;
    const std::int64_t n = count();
    inverseLengths_.assign(static_cast<std::size_t>(n), 0.0f);
    const auto* floats = std::get_if<std::vector<float>>(&storage_);
    const auto* halves = std::get_if<std::vector<std::uint16_t>>(&storage_);
    tbb::parallel_for(std::int64_t{0}, chunkCount(n), HandOff::spread([&](std::int64_t chunk) {
        const std::int64_t begin = chunk * chunkRows;
        const std::int64_t end = std::min(n, begin + chunkRows);
        // Each chunk has its own buffer for one widened row, so parallel chunks do not overwrite
        // each other. Float storage is read in place and needs none.
        std::vector<float> widened(halves ? static_cast<std::size_t>(dim_) : 0);
        for (std::int64_t row = begin; row < end; ++row) {
            const float* values = floats ? floats->data() + row * dim_ : widened.data();
            if (halves) csimd_f16_to_f32(halves->data() + row * dim_, widened.data(), dim_);
            inverseLengths_[static_cast<std::size_t>(row)] = inverseLength(values, dim_);
        }
    }));
    // Collected in a single pass after the parallel part, because appending from several threads
    // would race and lose the order. The ascending order is what the binary searches in
    // finishScores() and rankLast() depend on.
    for (std::int64_t row = 0; row < n; ++row)
        if (inverseLengths_[static_cast<std::size_t>(row)] == 0.0f) lengthless_.push_back(row);
}

std::vector<float> VectorIndex::scoringQuery(const std::vector<float>& query) const {
    if (scoring_ != Scoring::cosine) return query;
    std::vector<float> unit(query.size(), 0.0f);
    const float scale = inverseLength(query.data(), static_cast<std::int64_t>(query.size()));
    // A query of no length stays all zeros, so rows with finite values score 0 instead of dividing
    // by zero.
    if (scale == 0.0f) return unit;
    for (std::size_t i = 0; i < query.size(); ++i) unit[i] = query[i] * scale;
    return unit;
}

void VectorIndex::finishScores(std::int64_t firstRow, std::span<float> dots) const {
    if (scoring_ != Scoring::cosine || dots.empty()) return;
    // One multiply per row, four rows to a vector register; rounding may
    // carry a cosine a hair past 1.
    using FourFloats = float __attribute__((vector_size(16)));
    const FourFloats low = FourFloats{} - 1.0f;
    const FourFloats high = FourFloats{} + 1.0f;
    // `dots` starts at firstRow, not at row 0, so the reciprocals are shifted to match.
    const float* inverse = inverseLengths_.data() + firstRow;
    float* out = dots.data();
    const std::size_t rows = dots.size();
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        FourFloats v, scale;
        // Copied in and out with memcpy because a chunk's output need not be aligned for a vector
        // register.
        std::memcpy(&v, out + r, sizeof v);
        std::memcpy(&scale, inverse + r, sizeof scale);
        v *= scale;
        // The comparison picks per lane, holding each score within -1 to 1. A not-a-number
        // compares false and passes through, as it does in the scalar loop below.
        v = v < low ? low : v;
        v = v > high ? high : v;
        std::memcpy(out + r, &v, sizeof v);
    }
    // Takes the rows left over from the groups of four: with 10 rows, the last two.
    for (; r < rows; ++r) out[r] = std::min(std::max(out[r] * inverse[r], -1.0f), 1.0f);
    const std::int64_t end = firstRow + static_cast<std::int64_t>(rows);
    // A row of no length scores 0 whatever its dot product (even not a number).
    for (auto at = std::lower_bound(lengthless_.begin(), lengthless_.end(), firstRow);
         at != lengthless_.end() && *at < end; ++at)
        dots[static_cast<std::size_t>(*at - firstRow)] = 0.0f;
}

// A score of 0 would put a row of no length above rows with a negative cosine, so its key is
// lowered before selection. `keys` starts at row `begin`. Without lengthless rows this changes
// nothing.
void VectorIndex::rankLast(std::int64_t begin, std::int64_t end, float* keys) const {
    for (auto at = std::lower_bound(lengthless_.begin(), lengthless_.end(), begin);
         at != lengthless_.end() && *at < end; ++at)
        keys[*at - begin] = rankedLast;
}

// Returns a full copy as floats, so for half-float storage the result takes twice the memory of
// the index's own values.
std::vector<float> VectorIndex::vectors() const {
    if (const auto* floats = std::get_if<std::vector<float>>(&storage_)) return *floats;
    const auto& halves = std::get<std::vector<std::uint16_t>>(storage_);
    std::vector<float> out(halves.size());
    csimd_f16_to_f32(halves.data(), out.data(), static_cast<std::int64_t>(halves.size()));
    return out;
}

// Gives the stored values, not scaled to unit length, and an empty vector for a row out of range.
std::vector<float> VectorIndex::vector(std::int64_t row) const {
    if (row < 0 || row >= count()) return {};
    std::vector<float> out(static_cast<std::size_t>(dim_));
    const auto offset = static_cast<std::size_t>(row * dim_);
    if (const auto* floats = std::get_if<std::vector<float>>(&storage_)) {
        std::copy_n(floats->data() + offset, dim_, out.data());
    } else {
        csimd_f16_to_f32(std::get<std::vector<std::uint16_t>>(storage_).data() + offset, out.data(), dim_);
    }
    return out;
}

// Fills `out` with finished scores for rows begin up to but not including end. The query must have
// dim_ values and, in cosine mode, already be of unit length, since only the rows' lengths are
// applied here.
void VectorIndex::scoreRange(const float* query, std::int64_t begin, std::int64_t end, float* out) const {
    const std::int64_t rows = end - begin;
    if (rows <= 0) return;
    if (const auto* halves = std::get_if<std::vector<std::uint16_t>>(&storage_)) {
        csimd_dot_f16_rows(halves->data() + begin * dim_, rows, dim_, query, out);
    } else {
        if (rows > INT_MAX) stop("chunk rows out of range");
        const auto& floats = std::get<std::vector<float>>(storage_);
        // Multiplies the block of rows by the query in one call. The factor 0 before `out` means
        // its old contents are overwritten, not added to.
        Blas::calls().sgemv(CblasRowMajor, CblasNoTrans, static_cast<int>(rows), static_cast<int>(dim_), 1.0f,
                    floats.data() + begin * dim_, static_cast<int>(dim_), query, 1, 0.0f, out, 1);
    }
    finishScores(begin, std::span<float>(out, static_cast<std::size_t>(rows)));
}

std::vector<float> VectorIndex::scores(const std::vector<float>& query) const {
    // A query of the wrong width gives an empty list, not zeros, so callers can tell it from a
    // real result.
    if (isEmpty() || static_cast<std::int64_t>(query.size()) != dim_) return {};
    if (scoring_ == Scoring::cosine) return scoresOf(scoringQuery(query));
    return scoresOf(query);
}

// Expects a query that has been through scoringQuery() in cosine mode.
std::vector<float> VectorIndex::scoresOf(const std::vector<float>& query) const {
    std::vector<float> out(ids_.size(), 0.0f);
    const std::int64_t n = count();
    // Less than one chunk is scored on the calling thread, where splitting would gain nothing.
    if (n < chunkRows) {
        scoreRange(query.data(), 0, n, out.data());
        return out;
    }
    tbb::parallel_for(std::int64_t{0}, chunkCount(n), HandOff::spread([&](std::int64_t chunk) {
        const std::int64_t begin = chunk * chunkRows;
        const std::int64_t end = std::min(n, begin + chunkRows);
        // Each chunk writes only its own stretch of `out`, so no lock is needed.
        scoreRange(query.data(), begin, end, out.data() + begin);
    }));
    return out;
}

std::vector<VectorIndex::Neighbor> VectorIndex::select(const std::vector<float>& scores, std::int64_t limit,
                                                       std::optional<std::int64_t> excluding) {
    std::vector<Neighbor> out;
    if (limit <= 0 || scores.empty()) return out;
    std::optional<int> skip;
    // An excluded row outside the scores is ignored, not treated as an error.
    if (excluding && *excluding >= 0 && *excluding < static_cast<std::int64_t>(scores.size()))
        skip = static_cast<int>(*excluding);
    // The selection takes an int, so a larger limit is cut down to fit instead of wrapping.
    const int bound = static_cast<int>(std::min<std::int64_t>(limit, INT_MAX));
    const auto rows = TopK::selectIndices(0, static_cast<int>(scores.size()), scores.data(), bound, skip);
    out.reserve(rows.size());
    for (int row : rows) out.push_back(Neighbor{row, scores[static_cast<std::size_t>(row)]});
    return out;
}

std::vector<VectorIndex::Neighbor> VectorIndex::topK(const std::vector<float>& query, std::int64_t limit,
                                                     std::optional<std::int64_t> excluding) const {
    if (isEmpty() || limit <= 0 || static_cast<std::int64_t>(query.size()) != dim_) return {};
    if (scoring_ != Scoring::cosine) {
        // Chunked selection is used from two full chunks up and for limits up to 2048. Larger
        // limits would make each chunk keep long lists, so those score everything and select once.
        if (count() >= 2 * chunkRows && limit <= 2048) return fusedTopK(query, limit, excluding);
        return select(scoresOf(query), limit, excluding);
    }
    const std::vector<float> unit = scoringQuery(query);
    std::vector<Neighbor> best;
    if (count() >= 2 * chunkRows && limit <= 2048) {
        best = fusedTopK(unit, limit, excluding);
    } else {
        std::vector<float> keys = scoresOf(unit);
        // Must come after scoring, which sets these rows to 0, and before the selection.
        rankLast(0, count(), keys.data());
        best = select(keys, limit, excluding);
    }
    // Turns the ranking key back into the reported score once the order is fixed. Cosines of 0.3
    // and -0.2 and a row of no length come out as 0.3, -0.2, 0, so the last score can be higher
    // than the one before it.
    for (Neighbor& n : best)
        if (n.score == rankedLast) n.score = 0.0f;
    return best;
}

// Scores and selects chunk by chunk, so no score array for the whole index is needed. Each chunk
// keeps its own best `limit` rows: a row beaten by that many in its chunk cannot be among the best
// overall.
std::vector<VectorIndex::Neighbor> VectorIndex::fusedTopK(const std::vector<float>& query, std::int64_t limit,
                                                          std::optional<std::int64_t> excluding) const {
    const std::int64_t n = count();
    const std::int64_t chunks = chunkCount(n);
    std::vector<std::vector<Neighbor>> perChunk(static_cast<std::size_t>(chunks));
    tbb::parallel_for(std::int64_t{0}, chunks, HandOff::spread([&](std::int64_t chunk) {
        const std::int64_t begin = chunk * chunkRows;
        const std::int64_t end = std::min(n, begin + chunkRows);
        std::vector<float> local(static_cast<std::size_t>(end - begin));
        scoreRange(query.data(), begin, end, local.data());
        rankLast(begin, end, local.data());
        std::optional<int> skip;
        // The excluded row is turned into a position within the chunk, and only the chunk that
        // holds it skips anything.
        if (excluding && *excluding >= begin && *excluding < end) skip = static_cast<int>(*excluding - begin);
        const auto rows = TopK::selectIndices(0, static_cast<int>(local.size()), local.data(),
                                              static_cast<int>(limit), skip);
        // One slot per chunk lets the tasks store results without a lock, and the lists are joined
        // in row order whichever task finishes first.
        auto& slot = perChunk[static_cast<std::size_t>(chunk)];
        slot.reserve(rows.size());
        // Selection returns positions within the chunk, so `begin` is added to get the index's
        // row.
        for (int row : rows) slot.push_back(Neighbor{begin + row, local[static_cast<std::size_t>(row)]});
    }));
    std::vector<Neighbor> all;
    all.reserve(static_cast<std::size_t>(chunks * std::min<std::int64_t>(limit, 4096)));
    for (auto& list : perChunk) all.insert(all.end(), list.begin(), list.end());
    // Picks the final `limit` from at most chunks x limit candidates. Three chunks with a limit of
    // 10 leave up to 30 to choose from.
    return TopK::select(all, limit, [](const Neighbor& n) { return n.score; });
}

std::vector<VectorIndex::Neighbor> VectorIndex::similar(std::int64_t toRow, std::int64_t limit) const {
    if (toRow < 0 || toRow >= count()) return {};
    // The row is excluded from its own search, where it would otherwise usually come first. In
    // cosine mode topK() scales the copied vector itself.
    return topK(vector(toRow), limit, toRow);
}

}  // namespace velk

std::size_t std::hash<velk::VectorIndex::Neighbor>::operator()(const velk::VectorIndex::Neighbor& n) const noexcept {
    // 0.0 and -0.0 are equal as floats but differ in their bits, so both are hashed as 0.0 to keep
    // equal neighbours on equal hashes.
    const float score = n.score == 0.0f ? 0.0f : n.score;
    const auto bits = std::bit_cast<std::uint32_t>(score);
    return std::hash<std::int64_t>{}(n.row) * 31u + std::hash<std::uint32_t>{}(bits);
}
