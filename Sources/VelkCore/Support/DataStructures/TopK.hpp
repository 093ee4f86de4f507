#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// The best few items out of many, without sorting them all. Every form gives
// the result best first, and items that tie keep the order in which they
// came, so equal scores always give the same list.
namespace velk::TopK {

template <class T>
struct Entry {
    T value;
    float score;
    std::int64_t order;  // position in the input, from 0

    bool operator==(const Entry&) const = default;
};

namespace detail {

// Not-a-number ranks below every number, so the order stays total and the
// heap and the final sort never see an inconsistent comparison.
inline float rankable(float score) {
    return std::isnan(score) ? -std::numeric_limits<float>::infinity() : score;
}

template <class T>
bool better(const Entry<T>& a, const Entry<T>& b) {
    return a.score > b.score || (a.score == b.score && a.order < b.order);
}

// At most `limit` entries; the root is the worst kept.
template <class T>
class BoundedHeap {
public:
    explicit BoundedHeap(std::size_t limit) : limit_(limit) {
        heap_.reserve(std::min<std::size_t>(limit, 4096));
    }

    void offer(T value, float score, std::int64_t order) {
        if (heap_.size() < limit_) {
            heap_.push_back(Entry<T>{std::move(value), score, order});
            siftUp(heap_.size() - 1);
            if (heap_.size() == limit_) threshold_ = heap_.front().score;
            return;
        }
        // An equal score never displaces a kept entry: the kept one came first.
        if (!(score > threshold_)) return;
        heap_.front() = Entry<T>{std::move(value), score, order};
        siftDown(0);
        threshold_ = heap_.front().score;
    }

    bool full() const { return heap_.size() == limit_; }
    // The worst kept score once full; minus infinity before.
    float threshold() const { return threshold_; }

    std::vector<Entry<T>> sortedEntries() && {
        std::sort(heap_.begin(), heap_.end(), [](const Entry<T>& a, const Entry<T>& b) { return better(a, b); });
        return std::move(heap_);
    }

private:
    static bool worse(const Entry<T>& a, const Entry<T>& b) { return better(b, a); }

    void siftUp(std::size_t child) {
        while (child > 0) {
            const std::size_t parent = (child - 1) / 2;
            if (!worse(heap_[child], heap_[parent])) break;
            std::swap(heap_[child], heap_[parent]);
            child = parent;
        }
    }

    void siftDown(std::size_t parent) {
        const std::size_t n = heap_.size();
        for (;;) {
            const std::size_t left = 2 * parent + 1;
            if (left >= n) break;
            std::size_t pick = left;
            if (left + 1 < n && worse(heap_[left + 1], heap_[left])) pick = left + 1;
            if (!worse(heap_[pick], heap_[parent])) break;
            std::swap(heap_[pick], heap_[parent]);
            parent = pick;
        }
    }

    std::size_t limit_;
    std::vector<Entry<T>> heap_;
    float threshold_ = -std::numeric_limits<float>::infinity();
};

}  // namespace detail

// The array sorted by `before` (a strict order); elements neither of which
// comes before the other keep their input order.
template <class T, class Before>
std::vector<T> stableSorted(std::vector<T> items, Before&& before) {
    std::vector<std::pair<std::size_t, T>> pairs;
    pairs.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) pairs.emplace_back(i, std::move(items[i]));
    std::sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
        if (before(a.second, b.second)) return true;
        if (before(b.second, a.second)) return false;
        return a.first < b.first;
    });
    std::vector<T> out;
    out.reserve(pairs.size());
    for (auto& pair : pairs) out.push_back(std::move(pair.second));
    return out;
}

// At most `limit` elements of `items`, highest score first, ties in input order.
template <class Range, class Score>
auto select(const Range& items, std::int64_t limit, Score&& score) {
    using T = std::remove_cvref_t<decltype(*std::begin(items))>;
    std::vector<T> out;
    if (limit <= 0) return out;
    detail::BoundedHeap<T> heap(static_cast<std::size_t>(limit));
    std::int64_t order = 0;
    for (const auto& item : items) {
        const float s = detail::rankable(static_cast<float>(score(item)));
        heap.offer(item, s, order++);
    }
    auto entries = std::move(heap).sortedEntries();
    out.reserve(entries.size());
    for (auto& entry : entries) out.push_back(std::move(entry.value));
    return out;
}

// At most `limit` elements of `items`, best first by `better` (a strict
// order), elements that tie in input order.
template <class Range, class Better>
auto selectBetter(const Range& items, std::int64_t limit, Better&& better) {
    using T = std::remove_cvref_t<decltype(*std::begin(items))>;
    std::vector<T> kept;
    if (limit <= 0) return kept;
    const auto bound = static_cast<std::size_t>(limit);
    kept.reserve(std::min<std::size_t>(bound, 4096));
    bool sorted = false;
    for (const auto& item : items) {
        if (!sorted) {
            kept.push_back(item);
            if (kept.size() == bound) {
                kept = stableSorted(std::move(kept), better);
                sorted = true;
            }
            continue;
        }
        if (!better(item, kept.back())) continue;
        // After every element it merely equals, among the first count - 1.
        const auto place = std::upper_bound(kept.begin(), kept.end() - 1, item,
                                            [&](const T& value, const T& element) { return better(value, element); }) -
                           kept.begin();
        kept.pop_back();
        kept.insert(kept.begin() + place, item);
    }
    if (!sorted) kept = stableSorted(std::move(kept), better);
    return kept;
}

// Rows of [begin, end) with the highest scores[row], best first, ties by the
// smaller row; `excluding` is never returned. `scores` is indexed by row.
std::vector<int> selectIndices(int begin, int end, const float* scores, int limit,
                               std::optional<int> excluding = std::nullopt);

}  // namespace velk::TopK
