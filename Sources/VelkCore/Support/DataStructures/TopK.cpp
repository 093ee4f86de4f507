#include "VelkCore/Support/DataStructures/TopK.hpp"

namespace velk::TopK {

std::vector<int> selectIndices(int begin, int end, const float* scores, int limit, std::optional<int> excluding) {
    std::vector<int> out;
    if (limit <= 0 || begin >= end || scores == nullptr) return out;
    detail::BoundedHeap<int> heap(static_cast<std::size_t>(limit));
    const int skip = excluding.value_or(end);
    int row = begin;
    for (; row < end && !heap.full(); ++row) {
        if (row != skip) heap.offer(row, detail::rankable(scores[row]), row);
    }
    // Once full, almost every row fails one comparison with the threshold; a
    // not-a-number score fails it too, as it ranks below everything kept.
    float threshold = heap.threshold();
    for (; row < end; ++row) {
        const float score = scores[row];
        if (!(score > threshold) || row == skip) continue;
        heap.offer(row, score, row);
        threshold = heap.threshold();
    }
    auto entries = std::move(heap).sortedEntries();
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(entry.value);
    return out;
}

}  // namespace velk::TopK
