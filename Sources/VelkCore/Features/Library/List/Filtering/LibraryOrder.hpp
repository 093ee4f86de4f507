#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"

namespace velk {

class SampleTable;

// The order of every row of a snapshot under one sort choice. It is computed
// once per choice; filtering then only picks rows out of it, so a new search
// or filter never sorts again.
namespace LibraryOrder {

// From this many rows a sort is split into chunks sorted in parallel.
inline constexpr std::int64_t parallelThreshold = 16'384;

// The natural text comparison on two byte ranges.
int compareNatural(std::string_view a, std::string_view b);

// All rows' folded texts in one store; several rows may share bytes.
class Text {
public:
    Text() = default;
    // Each text folded, one after another.
    explicit Text(const std::vector<std::string>& texts);
    // The folded names the columns already hold, not copied: each row's
    // text runs from its start in the search text to the first 0 byte.
    explicit Text(const LibraryColumns& columns);
    Text(std::string bytes, std::vector<std::int64_t> starts, std::vector<std::int64_t> ends);

    std::int64_t count() const { return static_cast<std::int64_t>(ends_.size()); }
    std::string_view operator[](std::int64_t row) const {
        return std::string_view(bytes_).substr(static_cast<std::size_t>(starts_[static_cast<std::size_t>(row)]),
                                               static_cast<std::size_t>(ends_[static_cast<std::size_t>(row)] -
                                                                        starts_[static_cast<std::size_t>(row)]));
    }
    // Natural order of two rows' texts: bytes compared unsigned, digit runs
    // by value (leading zeros ignored), a prefix first. −1, 0 or 1.
    int compare(std::int32_t a, std::int32_t b) const {
        // Most pairs differ in their first bytes: their heads decide without
        // touching the texts (a sort is bound by those memory reads).
        const std::uint64_t headA = heads_[static_cast<std::size_t>(a)], headB = heads_[static_cast<std::size_t>(b)];
        if (headA != headB && headA != 0 && headB != 0) return headA < headB ? -1 : 1;
        return compareNatural((*this)[a], (*this)[b]);
    }

private:
    struct Storage;
    void adopt(std::shared_ptr<Storage> storage, std::string_view bytes, std::span<const std::int64_t> starts);

    std::shared_ptr<const void> owner_;  // keeps the lists alive; copies share them
    std::string_view bytes_;
    std::span<const std::int64_t> starts_;
    std::span<const std::int64_t> ends_;
    // Each row's first 8 bytes, big-endian, 0-padded; 0 when they hold a
    // digit (digit runs compare by value, not byte by byte).
    std::span<const std::uint64_t> heads_;
};

using Numbers = std::vector<double>;
// The sort value of every row.
using Key = std::variant<Text, Numbers>;

// The key of the sort's column over the table's records in row order; the
// direction is not part of it.
Key key(const SampleTable& table, const LibraryColumns& columns, const LibrarySortChoice& sort);
std::vector<bool> descending(const LibrarySortChoice& sort);

// The rows lower ..< upper sorted by the keys in turn (true in `descending`
// reverses a key), ties by row number in either direction. `workers` 0
// takes the processor count, held to 2 ... 8; large ranges sort in chunks
// on that many workers with exactly the serial result.
std::vector<std::int32_t> make(std::int32_t lower, std::int32_t upper, const std::vector<Key>& keys,
                               const std::vector<bool>& descending, int workers = 0);
std::vector<std::int32_t> make(const SampleTable& table, const LibraryColumns& columns, const LibrarySortChoice& sort);

// The order's rows whose bit is set, in the order's sequence.
std::vector<std::int32_t> keep(const BitSet& rows, const std::vector<std::int32_t>& order);

Key textKey(const std::vector<std::string>& texts);
Key numberKey(std::vector<double> numbers);
Key nameKey(const LibraryColumns& columns);
// Each row's folder; a file lying directly in an added folder takes that
// folder's own name.
Key folderKey(const LibraryColumns& columns, const SampleTable& table);

}  // namespace LibraryOrder

}  // namespace velk
