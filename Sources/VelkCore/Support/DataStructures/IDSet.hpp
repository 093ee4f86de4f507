#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VelkCore/Support/DataStructures/BitSet.hpp"

namespace velk {

// A set of sample ids: the dense low range 0 ... maxID in bits, any other id
// (negative, or above the range) in a hash set.
struct IDSet {
    // The most ids the bit range covers: 2^28 + 1 bits, 32 MiB.
    static constexpr std::int64_t maxBitID = std::int64_t{1} << 28;

    // maxID is limited to 0 ... 2^28.
    explicit IDSet(std::int64_t maxID);

    // True when the id was not in the set before.
    bool insert(std::int64_t id);
    bool contains(std::int64_t id) const;
    std::int64_t count() const { return count_; }

    BitSet bits;

private:
    std::unordered_set<std::int64_t> spill_;
    std::int64_t count_ = 0;
};

// Sample id to its row in a column table: a flat table of rows when the ids
// are dense enough (fewer than four entries per id plus 1024), else a hash map.
struct IDRowMap {
    std::int64_t count = 0;   // ids given
    std::int64_t base = 0;    // the smallest id
    std::vector<std::int32_t> flat;  // by id - base, -1 where no row
    std::unordered_map<std::int64_t, std::int64_t> sparse;  // in use when flat is empty

    IDRowMap() = default;
    // Row i holds ids[i]; an id given twice keeps its last row.
    explicit IDRowMap(const std::vector<std::int64_t>& ids);

    std::optional<std::int64_t> operator[](std::int64_t id) const {
        const std::int64_t row = rowOf(id);
        return row < 0 ? std::nullopt : std::optional<std::int64_t>(row);
    }
    // The row, or -1 for an unknown id. Inline and without an optional:
    // ranking and filter loops look up every row's id.
    std::int64_t rowOf(std::int64_t id) const {
        if (flat.empty()) return sparseRow(id);
        std::int64_t offset = 0;
        if (__builtin_sub_overflow(id, base, &offset)) return -1;
        if (offset < 0 || offset >= static_cast<std::int64_t>(flat.size())) return -1;
        return flat[static_cast<std::size_t>(offset)];
    }

private:
    std::int64_t sparseRow(std::int64_t id) const;
};

}  // namespace velk
