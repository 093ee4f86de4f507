#include "VelkCore/Support/DataStructures/TopK.hpp"

namespace velk::TopK {

std::vector<int> selectIndices(int begin, int end, const float* scores, int limit, std::optional<int> excluding) {
    std::vector<int> out;
    if (limit <= 0 || begin >= end || scores == nullptr) return out;
    detail::BoundedHeap<int> heap(static_cast<std::size_t>(limit));
    const int skip = excluding.value_or(end);
    for (int row = begin; row < end; ++row) {
        if (row == skip) continue;
        heap.offer(row, detail::rankable(scores[row]), row);
    }
    auto entries = std::move(heap).sortedEntries();
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(entry.value);
    return out;
}

}  // namespace velk::TopK
