/*
 * Stores ids by density: small or closely packed ones in directly indexed storage, the others in
 * hash containers. Lookups repeat the range test made on insertion, so an id is sought where it
 * was put.
 */
#include "VelkCore/Support/DataStructures/IDSet.hpp"

#include <algorithm>

namespace velk {

IDSet::IDSet(std::int64_t maxID) : bits(std::clamp<std::int64_t>(maxID, 0, maxBitID) + 1, false) {}

bool IDSet::insert(std::int64_t id) {
    if (id >= 0 && id < bits.count) {
        // A Reference into the word, not a copied bool, so the assignment below changes the set
        // itself.
        auto bit = bits[id];
        if (bit) return false;
        bit = true;
    } else if (!spill_.insert(id).second) {
        return false;
    }
    ++count_;
    return true;
}

bool IDSet::contains(std::int64_t id) const {
    if (id >= 0 && id < bits.count) return bits[id];
    return spill_.contains(id);
}

IDRowMap::IDRowMap(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    const std::int64_t n = static_cast<std::int64_t>(ids.size());
    count = n;
    base = *low;
    std::int64_t span = 0;
    const bool overflows = __builtin_sub_overflow(*high, *low, &span);
    // The row limit keeps rows within 32 bits and is tested before 4 * n is computed. Ids 5, 7, 6
    // give base 5 and flat {0, 2, 1}.
    if (!overflows && n <= 0x7FFFFFFE && span < 4 * n + 1024) {
        flat.assign(static_cast<std::size_t>(span) + 1, -1);
        for (std::int64_t row = 0; row < n; ++row) {
            flat[static_cast<std::size_t>(ids[static_cast<std::size_t>(row)] - base)] = static_cast<std::int32_t>(row);
        }
        return;
    }
    sparse.reserve(ids.size());
    for (std::int64_t row = 0; row < n; ++row) sparse[ids[static_cast<std::size_t>(row)]] = row;
}

std::int64_t IDRowMap::sparseRow(std::int64_t id) const {
    const auto found = sparse.find(id);
    return found == sparse.end() ? -1 : found->second;
}

}  // namespace velk
