/*
 * Orders search results in two groups: samples whose name matches come first, all of them,
 * followed by the best of the rest up to a limit. Both groups run from best to worst score, and
 * ties keep the order of the input. A name match needs no score to appear, while other samples
 * without one are left out. One entry point works on table rows held in bit sets, the others on
 * lists of ids, and they share the same sorting helpers.
 */
#include "VelkCore/Features/Library/List/Filtering/HybridSearch.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "VelkCore/Support/DataStructures/TopK.hpp"

namespace velk::HybridSearch {

namespace {

// Stands in for the missing score of a name match, placing it after every finite score.
constexpr float unscored = -std::numeric_limits<float>::infinity();

template <class T>
struct Scored {
    T value;
    float score;
};

// Best first; a not-a-number score ranks below every number, so the order
// stays a strict weak order the sort may rely on.
inline bool better(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a > b;
}

// Ascending keys give descending scores: positive before negative, +0 and -0 alike.
inline std::uint32_t radixKey(float score) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(score);
    if (bits == 0x80000000u) bits = 0;
    return (bits & 0x80000000u) ? bits : bits ^ 0x7FFFFFFFu;
}

template <class T>
void radixSort(std::vector<Scored<T>>& pairs) {
    std::vector<Scored<T>> spare(pairs.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<std::size_t, 257> starts{};
        // Counts go one slot up, so after the running sum starts[d] is the first position for byte
        // d. Two pairs with byte 0 and three with byte 1 give byte 1 the positions 2 to 4.
        for (const auto& pair : pairs) ++starts[((radixKey(pair.score) >> shift) & 0xFF) + 1];
        for (std::size_t b = 0; b < 256; ++b) starts[b + 1] += starts[b];
        for (const auto& pair : pairs) spare[starts[(radixKey(pair.score) >> shift) & 0xFF]++] = pair;
        pairs.swap(spare);
    }
}

// Appends the values best score first; equal scores keep their order.
template <class T>
void appendSortedNamed(std::vector<Scored<T>> pairs, std::vector<T>& into) {
    // The radix key has no proper place for not-a-number: a positive one would sort ahead of every
    // real score. Such input takes the comparison sort whatever its size.
    const bool anyNaN = std::any_of(pairs.begin(), pairs.end(), [](const auto& pair) { return std::isnan(pair.score); });
    if (pairs.size() < radixThreshold || anyNaN) {
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return better(a.score, b.score); });
    } else {
        radixSort(pairs);
    }
    into.reserve(into.size() + pairs.size());
    for (const auto& pair : pairs) into.push_back(pair.value);
}

// Keeps at most `limit` of the offered values, best score first and, among
// equal scores, the earliest offered.
template <class T>
class BoundedBest {
public:
    explicit BoundedBest(std::int64_t limit) {
        // A limit of zero or less creates no heap; offers are then ignored and nothing is
        // appended.
        if (limit >= 1) heap_.emplace(static_cast<std::size_t>(limit));
    }
    void offer(T value, float score) {
        // Numbers the offers as they arrive, which lets the heap settle equal scores in favor of
        // the earlier one.
        const std::int64_t order = order_++;
        if (heap_) heap_->offer(value, TopK::detail::rankable(score), order);
    }
    void appendSorted(std::vector<T>& into) && {
        if (!heap_) return;
        for (const auto& entry : std::move(*heap_).sortedEntries()) into.push_back(entry.value);
    }

private:
    std::optional<TopK::detail::BoundedHeap<T>> heap_;
    std::int64_t order_ = 0;
};

template <class ScoreOf>
std::vector<std::int64_t> rankIDs(const std::vector<std::int64_t>& ids,
                                  const std::unordered_set<std::int64_t>& nameMatches, std::int64_t limit,
                                  ScoreOf&& scoreOf) {
    // The limit does not apply to name matches. For ids 1 to 4 with name match 3, scores 0.2 for 1
    // and 0.9 for 2, and a limit of 1, the result is 3, 2.
    std::vector<Scored<std::int64_t>> named;
    BoundedBest<std::int64_t> others(limit);
    for (const std::int64_t id : ids) {
        const std::optional<float> score = scoreOf(id);
        if (nameMatches.contains(id)) named.push_back({id, score.value_or(unscored)});
        else if (score) others.offer(id, *score);
    }
    std::vector<std::int64_t> ranked;
    appendSortedNamed(std::move(named), ranked);
    std::move(others).appendSorted(ranked);
    return ranked;
}

}  // namespace

std::vector<std::int32_t> rankRows(const BitSet& candidates, const BitSet& nameMatches, const LibraryColumns& columns,
                                   const RowScores& scores, std::int64_t limit) {
    // Sets of different sizes do not describe the same rows, so combining them would rank wrong
    // samples; the program stops instead.
    if (candidates.count != nameMatches.count) {
        std::fprintf(stderr, "HybridSearch: %lld candidate rows against %lld text rows\n",
                     static_cast<long long>(candidates.count), static_cast<long long>(nameMatches.count));
        std::abort();
    }
    // The two sets share no row, so no row is ranked twice.
    const BitSet named = candidates & nameMatches;
    BitSet others = candidates;
    others.subtract(nameMatches);
    const auto& ids = columns.ids();
    const auto rowCount = static_cast<std::int64_t>(ids.size());

    std::vector<Scored<std::int32_t>> namedRows;
    for (const std::int64_t row : named.setBits()) {
        // Stops at the first row without an id, which relies on the set bits coming in ascending
        // order.
        if (row >= rowCount) break;
        namedRows.push_back({static_cast<std::int32_t>(row), scores[ids[static_cast<std::size_t>(row)]].value_or(unscored)});
    }
    BoundedBest<std::int32_t> best(limit);
    for (const std::int64_t row : others.setBits()) {
        if (row >= rowCount) break;
        if (const float* score = scores.find(ids[static_cast<std::size_t>(row)])) {
            best.offer(static_cast<std::int32_t>(row), *score);
        }
    }
    std::vector<std::int32_t> ranked;
    appendSortedNamed(std::move(namedRows), ranked);
    std::move(best).appendSorted(ranked);
    return ranked;
}

std::vector<std::int64_t> rank(const std::vector<std::int64_t>& ids, const std::unordered_set<std::int64_t>& nameMatches,
                               const RowScores& scores, std::int64_t limit) {
    return rankIDs(ids, nameMatches, limit, [&](std::int64_t id) { return scores[id]; });
}

std::vector<std::int64_t> rank(const std::vector<std::int64_t>& ids, const std::unordered_set<std::int64_t>& nameMatches,
                               const std::unordered_map<std::int64_t, float>& scores, std::int64_t limit) {
    return rankIDs(ids, nameMatches, limit, [&](std::int64_t id) -> std::optional<float> {
        const auto found = scores.find(id);
        if (found == scores.end()) return std::nullopt;
        return found->second;
    });
}

}  // namespace velk::HybridSearch
