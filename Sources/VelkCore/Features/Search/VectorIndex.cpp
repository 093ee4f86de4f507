#include "VelkCore/Features/Search/VectorIndex.hpp"

#include <cblas.h>
#include <csimd.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "VelkCore/Support/DataStructures/TopK.hpp"

namespace velk {

namespace {

[[noreturn]] void stop(const char* why) {
    std::fprintf(stderr, "VectorIndex: %s\n", why);
    std::abort();
}

void checkShape(std::size_t ids, std::size_t values, std::int64_t dim) {
    if (dim < 0 || dim > INT_MAX) stop("dimension out of range");
    std::size_t expected = 0;
    if (__builtin_mul_overflow(ids, static_cast<std::size_t>(dim), &expected)) stop("size overflows");
    if (expected != values) stop("value count is not ids x dim");
}

std::int64_t chunkCount(std::int64_t rows) {
    return (rows + VectorIndex::chunkRows - 1) / VectorIndex::chunkRows;
}

}  // namespace

VectorIndex::VectorIndex(std::vector<std::int64_t> ids, std::vector<float> vectors, std::int64_t dim)
    : ids_(std::move(ids)), dim_(dim) {
    checkShape(ids_.size(), vectors.size(), dim);
    storage_ = std::move(vectors);
    rowMap_ = IDRowMap(ids_);
}

VectorIndex::VectorIndex(std::vector<std::int64_t> ids, std::vector<std::uint16_t> float16Vectors, std::int64_t dim)
    : ids_(std::move(ids)), dim_(dim) {
    checkShape(ids_.size(), float16Vectors.size(), dim);
    storage_ = std::move(float16Vectors);
    rowMap_ = IDRowMap(ids_);
}

std::vector<float> VectorIndex::vectors() const {
    if (const auto* floats = std::get_if<std::vector<float>>(&storage_)) return *floats;
    const auto& halves = std::get<std::vector<std::uint16_t>>(storage_);
    std::vector<float> out(halves.size());
    csimd_f16_to_f32(halves.data(), out.data(), static_cast<std::int64_t>(halves.size()));
    return out;
}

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

void VectorIndex::scoreRange(const float* query, std::int64_t begin, std::int64_t end, float* out) const {
    const std::int64_t rows = end - begin;
    if (rows <= 0) return;
    if (const auto* halves = std::get_if<std::vector<std::uint16_t>>(&storage_)) {
        csimd_dot_f16_rows(halves->data() + begin * dim_, rows, dim_, query, out);
        return;
    }
    if (rows > INT_MAX) stop("chunk rows out of range");
    const auto& floats = std::get<std::vector<float>>(storage_);
    cblas_sgemv(CblasRowMajor, CblasNoTrans, static_cast<int>(rows), static_cast<int>(dim_), 1.0f,
                floats.data() + begin * dim_, static_cast<int>(dim_), query, 1, 0.0f, out, 1);
}

std::vector<float> VectorIndex::scores(const std::vector<float>& query) const {
    if (isEmpty() || static_cast<std::int64_t>(query.size()) != dim_) return {};
    std::vector<float> out(ids_.size(), 0.0f);
    const std::int64_t n = count();
    if (n < chunkRows) {
        scoreRange(query.data(), 0, n, out.data());
        return out;
    }
    tbb::parallel_for(std::int64_t{0}, chunkCount(n), [&](std::int64_t chunk) {
        const std::int64_t begin = chunk * chunkRows;
        const std::int64_t end = std::min(n, begin + chunkRows);
        scoreRange(query.data(), begin, end, out.data() + begin);
    });
    return out;
}

std::vector<VectorIndex::Neighbor> VectorIndex::select(const std::vector<float>& scores, std::int64_t limit,
                                                       std::optional<std::int64_t> excluding) {
    std::vector<Neighbor> out;
    if (limit <= 0 || scores.empty()) return out;
    std::optional<int> skip;
    if (excluding && *excluding >= 0 && *excluding < static_cast<std::int64_t>(scores.size()))
        skip = static_cast<int>(*excluding);
    const int bound = static_cast<int>(std::min<std::int64_t>(limit, INT_MAX));
    const auto rows = TopK::selectIndices(0, static_cast<int>(scores.size()), scores.data(), bound, skip);
    out.reserve(rows.size());
    for (int row : rows) out.push_back(Neighbor{row, scores[static_cast<std::size_t>(row)]});
    return out;
}

std::vector<VectorIndex::Neighbor> VectorIndex::topK(const std::vector<float>& query, std::int64_t limit,
                                                     std::optional<std::int64_t> excluding) const {
    if (isEmpty() || limit <= 0 || static_cast<std::int64_t>(query.size()) != dim_) return {};
    if (count() >= 2 * chunkRows && limit <= 2048) return fusedTopK(query, limit, excluding);
    return select(scores(query), limit, excluding);
}

std::vector<VectorIndex::Neighbor> VectorIndex::fusedTopK(const std::vector<float>& query, std::int64_t limit,
                                                          std::optional<std::int64_t> excluding) const {
    const std::int64_t n = count();
    const std::int64_t chunks = chunkCount(n);
    std::vector<std::vector<Neighbor>> perChunk(static_cast<std::size_t>(chunks));
    tbb::parallel_for(std::int64_t{0}, chunks, [&](std::int64_t chunk) {
        const std::int64_t begin = chunk * chunkRows;
        const std::int64_t end = std::min(n, begin + chunkRows);
        std::vector<float> local(static_cast<std::size_t>(end - begin));
        scoreRange(query.data(), begin, end, local.data());
        std::optional<int> skip;
        if (excluding && *excluding >= begin && *excluding < end) skip = static_cast<int>(*excluding - begin);
        const auto rows = TopK::selectIndices(0, static_cast<int>(local.size()), local.data(),
                                              static_cast<int>(limit), skip);
        auto& slot = perChunk[static_cast<std::size_t>(chunk)];
        slot.reserve(rows.size());
        for (int row : rows) slot.push_back(Neighbor{begin + row, local[static_cast<std::size_t>(row)]});
    });
    std::vector<Neighbor> all;
    all.reserve(static_cast<std::size_t>(chunks * std::min<std::int64_t>(limit, 4096)));
    for (auto& list : perChunk) all.insert(all.end(), list.begin(), list.end());
    return TopK::select(all, limit, [](const Neighbor& n) { return n.score; });
}

std::vector<VectorIndex::Neighbor> VectorIndex::similar(std::int64_t toRow, std::int64_t limit) const {
    if (toRow < 0 || toRow >= count()) return {};
    return topK(vector(toRow), limit, toRow);
}

bool toUnitLength(std::span<float> values) {
    if (values.empty() || values.size() > INT_MAX) return false;
    const int n = static_cast<int>(values.size());
    const double length = std::sqrt(static_cast<double>(cblas_sdot(n, values.data(), 1, values.data(), 1)));
    if (!(length > 1e-12) || std::fabs(length - 1.0) <= VectorIndex::unitLengthTolerance) return false;
    const auto scale = static_cast<float>(1.0 / length);
    for (float& v : values) v *= scale;
    return true;
}

VectorIndex VectorIndex::unitRows(VectorIndex index) {
    const std::int64_t dim = index.dim_;
    if (auto* floats = std::get_if<std::vector<float>>(&index.storage_)) {
        for (std::int64_t row = 0; row < index.count(); ++row)
            toUnitLength(std::span<float>(floats->data() + row * dim, static_cast<std::size_t>(dim)));
        return index;
    }
    // Half floats are widened a row at a time and written back only when scaled.
    auto& halves = std::get<std::vector<std::uint16_t>>(index.storage_);
    std::vector<float> widened(static_cast<std::size_t>(dim));
    for (std::int64_t row = 0; row < index.count(); ++row) {
        std::uint16_t* at = halves.data() + row * dim;
        csimd_f16_to_f32(at, widened.data(), dim);
        if (toUnitLength(widened)) csimd_f32_to_f16(widened.data(), at, dim);
    }
    return index;
}

}  // namespace velk

std::size_t std::hash<velk::VectorIndex::Neighbor>::operator()(const velk::VectorIndex::Neighbor& n) const noexcept {
    const float score = n.score == 0.0f ? 0.0f : n.score;
    const auto bits = std::bit_cast<std::uint32_t>(score);
    return std::hash<std::int64_t>{}(n.row) * 31u + std::hash<std::uint32_t>{}(bits);
}
