#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Filtering/RowScores.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkCore/Support/DataStructures/SplitMix64.hpp"

namespace velk {

class SampleTable;

// Which samples a smart list holds; the sidebar's SmartFilter names them.
enum class LibrarySmartFilter : std::uint8_t {
    all,
    mostUsed,
    neverUsed,
    recentlyGrabbed,
    neverPlayed,
    notPlayedRecently,
    favorites,
    hidden,
};
inline constexpr LibrarySmartFilter allLibrarySmartFilters[] = {
    LibrarySmartFilter::all,
    LibrarySmartFilter::mostUsed,
    LibrarySmartFilter::neverUsed,
    LibrarySmartFilter::recentlyGrabbed,
    LibrarySmartFilter::neverPlayed,
    LibrarySmartFilter::notPlayedRecently,
    LibrarySmartFilter::favorites,
    LibrarySmartFilter::hidden,
};
std::string_view toString(LibrarySmartFilter smart);
// Case-sensitive: any other text gives none.
std::optional<LibrarySmartFilter> librarySmartFilterFrom(std::string_view text);

// The samples of one root under one folder.
struct LibraryFolderScope {
    std::int64_t rootID = 0;
    std::string path;  // a folder prefix ending in "/"; empty keeps the whole root

    bool operator==(const LibraryFolderScope&) const = default;
};

// Seconds since 1970, now.
double currentTimeSeconds();

// One request for the visible list.
struct LibraryFilterRequest {
    LibrarySmartFilter smart = LibrarySmartFilter::all;
    std::optional<IDSet> collectionMembers;
    std::optional<LibraryFolderScope> folder;
    DescriptorFilter descriptor;
    std::optional<std::string> tag;
    // Scores of a search by example; when set they decide membership and order.
    std::optional<std::unordered_map<std::int64_t, float>> exampleScores;
    std::string query;  // trimmed by the caller
    std::optional<RowScores> soundScores;
    std::optional<std::uint64_t> shuffleSeed;
    double now = currentTimeSeconds();  // reference time of the 90-day list

    // The record fields the answer depends on.
    LibraryField fieldsRead() const;
};

struct LibraryFilterResult {
    std::int64_t total = 0;  // rows of the base after the hidden split
    std::vector<std::int32_t> rows;        // in display order
    std::vector<std::int32_t> searchRows;  // rows matching the query; empty without one

    bool operator==(const LibraryFilterResult&) const = default;
};

// The visible list of a snapshot: pure functions over immutable inputs.
namespace LibraryFilter {

// Longest a played row may go unheard and still not be in the 90-day list.
inline constexpr double notPlayedRecentlySeconds = 90 * 86'400.0;
// Rows ranked by sound alone, beside the text matches.
inline constexpr std::int64_t soundRankLimit = 200;

// Narrows `base` (the rows of the current scope) in turn by the hidden
// split, the query, the smart list, the collection, the folder, the
// descriptor filter and the tag, then orders what is left. `base` must have
// exactly `columns.count()` bits, and `table` hold the records the columns
// were built from. With `ordered` false only membership matters and the rows
// come ascending. `order`, when given, is the display order of every row
// (LibraryOrder).
LibraryFilterResult run(const LibraryFilterRequest& request, const LibraryColumns& columns, const SampleTable& table,
                        const BitSet& base, bool ordered, const std::vector<std::int32_t>* order);

// How many of the rows each smart list but Hidden keeps; rows outside the
// columns are ignored.
std::map<SmartFilter, std::int64_t> smartCounts(const std::vector<std::int32_t>& rows, const LibraryColumns& columns,
                                                double now);

// The library's own rows, without the rows of connected drives.
BitSet libraryRows(const LibraryColumns& columns);

}  // namespace LibraryFilter

// A repeatable random order: the same seed always gives the same order, and
// adding or removing a sample never moves the others relative to each other.
namespace SeededShuffle {

// A bijection of the id for a fixed seed, so distinct ids never tie.
constexpr std::uint64_t key(std::int64_t id, std::uint64_t seed) {
    return SplitMix64::mix(static_cast<std::uint64_t>(id) + seed * SplitMix64::increment);
}

// The items sorted by the key of their id; equal ids keep their order.
template <class T, class IDOf>
std::vector<T> order(std::vector<T> items, std::uint64_t seed, IDOf&& idOf) {
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(key(idOf(items[i]), seed), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : keyed) sorted.push_back(std::move(items[entry.second]));
    return sorted;
}

}  // namespace SeededShuffle

}  // namespace velk
