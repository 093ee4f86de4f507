/*
 * Turns a request into the visible list in two phases: membership is narrowed on a bit set with
 * one bit per row, then the surviving rows are put in display order. The run function drives both,
 * calling narrowed for the smart list, keepIf for tests made row by row, and listOrder at the end.
 * Row numbers are positions in the given columns, so the base, the table and the display order
 * must all describe the same snapshot. The smart list counts go through the same narrowing as the
 * list itself, which keeps the two in agreement.
 */
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "VelkCore/Features/Library/List/Filtering/HybridSearch.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Support/DataStructures/TopK.hpp"

namespace velk {

namespace {

// A broken precondition ends the process with a message on stderr, since a bit set or order of the
// wrong size would give wrong rows.
[[noreturn]] void filterContractFailure(const char* what) {
    std::fprintf(stderr, "LibraryFilter: %s\n", what);
    std::abort();
}

// Both conversions read this one table. An enumerator without a pair here would be written as
// "all" and could not be read back.
constexpr std::array<std::pair<LibrarySmartFilter, std::string_view>, 8> smartTexts{{
    {LibrarySmartFilter::all, "all"},
    {LibrarySmartFilter::mostUsed, "mostUsed"},
    {LibrarySmartFilter::neverUsed, "neverUsed"},
    {LibrarySmartFilter::recentlyGrabbed, "recentlyGrabbed"},
    {LibrarySmartFilter::neverPlayed, "neverPlayed"},
    {LibrarySmartFilter::notPlayedRecently, "notPlayedRecently"},
    {LibrarySmartFilter::favorites, "favorites"},
    {LibrarySmartFilter::hidden, "hidden"},
}};

// Clears every set row that `keep` refuses, a word at a time.
template <class Keep>
void keepIf(BitSet& rows, Keep&& keep) {
    // The outer loop edits a copy of the word while `rest` drops its lowest set bit each turn, so
    // clearing a refused row does not disturb the walk. Bit 3 of word 1 is row 1 * 64 + 3 = 67.
    // Rows already cleared are not passed to `keep`, so each later filter tests just what the
    // earlier ones left.
    for (std::size_t w = 0; w < rows.words.size(); ++w) {
        std::uint64_t word = rows.words[w];
        for (std::uint64_t rest = word; rest != 0; rest &= rest - 1) {
            const int bit = std::countr_zero(rest);
            if (!keep(static_cast<std::int64_t>(w) * 64 + bit)) word &= ~(std::uint64_t{1} << bit);
        }
        rows.words[w] = word;
    }
}

// The narrowing to 32 bits relies on the row count check at the start of run.
std::vector<std::int32_t> ascending(const BitSet& rows) {
    std::vector<std::int32_t> list;
    list.reserve(static_cast<std::size_t>(rows.populationCount()));
    for (const std::int64_t row : rows.setBits()) list.push_back(static_cast<std::int32_t>(row));
    return list;
}

// Takes the rows by value, so smartCounts can pass the same set for every list. The hidden split
// is not made here; run does it beforehand.
BitSet narrowed(BitSet rows, LibrarySmartFilter smart, double now, const LibraryColumns& columns) {
    switch (smart) {
        case LibrarySmartFilter::mostUsed: return rows & columns.used();
        case LibrarySmartFilter::neverUsed: rows.subtract(columns.used()); return rows;
        case LibrarySmartFilter::recentlyGrabbed: return rows & columns.grabbed();
        case LibrarySmartFilter::neverPlayed: rows.subtract(columns.played()); return rows;
        case LibrarySmartFilter::notPlayedRecently: {
            // A row played exactly at the cut-off is kept.
            const double cutoff = now - LibraryFilter::notPlayedRecentlySeconds;
            const auto& lastPlayed = columns.lastPlayed();
            // Rows without a play leave first, so the time test below sees played rows alone and
            // an unplayed row cannot pass as one played long ago.
            BitSet played = rows & columns.played();
            // With now at 10,000,000 the cut-off is 10,000,000 - 7,776,000 = 2,224,000: a row last
            // played at 2,224,000 stays and one played at 2,224,001 goes.
            keepIf(played, [&](std::int64_t row) { return lastPlayed[static_cast<std::size_t>(row)] <= cutoff; });
            return played;
        }
        case LibrarySmartFilter::favorites: return rows & columns.favorite();
        case LibrarySmartFilter::all:
        case LibrarySmartFilter::hidden: return rows;
    }
    return rows;
}

// The rows sorted by a per-row value, stably, so equal values keep ascending rows.
template <class Before>
std::vector<std::int32_t> sortedRows(const BitSet& rows, Before&& before) {
    std::vector<std::int32_t> list = ascending(rows);
    std::stable_sort(list.begin(), list.end(), before);
    return list;
}

// Scores are looked up by sample id, and a row without a score is left out, so the list can be
// shorter than `rows`. The highest score comes first, and the stable sort leaves equal scores in
// the order the rows were visited.
std::vector<std::int32_t> exampleOrder(const BitSet& rows, const std::unordered_map<std::int64_t, float>& scores,
                                       const LibraryColumns& columns) {
    struct Scored {
        std::int32_t row;
        float score;
    };
    std::vector<Scored> pairs;
    for (const std::int64_t row : rows.setBits()) {
        const auto found = scores.find(columns.id(row));
        if (found != scores.end()) pairs.push_back({static_cast<std::int32_t>(row), TopK::detail::rankable(found->second)});
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<std::int32_t> list;
    list.reserve(pairs.size());
    for (const auto& pair : pairs) list.push_back(pair.row);
    return list;
}

// The key comes from the sample id and not from the row number, so a sample keeps its place among
// the others when a new snapshot numbers the rows differently.
std::vector<std::int32_t> shuffled(const BitSet& rows, std::uint64_t seed, const LibraryColumns& columns) {
    std::vector<std::pair<std::uint64_t, std::int32_t>> keyed;
    keyed.reserve(static_cast<std::size_t>(rows.populationCount()));
    for (const std::int64_t row : rows.setBits()) {
        keyed.emplace_back(SeededShuffle::key(columns.id(row), seed), static_cast<std::int32_t>(row));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int32_t> list;
    list.reserve(keyed.size());
    for (const auto& entry : keyed) list.push_back(entry.second);
    return list;
}

// The first case that applies wins: example scores, the search ranking, plain ascending rows when
// no order is wanted, the smart list's own order, the shuffle, the given display order, and last
// ascending rows. The first two come before the test of `ordered`, so they hold even when it is
// false.
std::vector<std::int32_t> listOrder(const LibraryFilterRequest& request, const LibraryColumns& columns,
                                    const BitSet& rows, const std::optional<std::vector<std::int32_t>>& ranked,
                                    bool ordered, const std::vector<std::int32_t>* order) {
    if (request.exampleScores) return exampleOrder(rows, *request.exampleScores, columns);
    if (ranked) {
        std::vector<std::int32_t> list;
        // The ranking was made before the later filters ran, so it supplies the order and `rows`
        // the membership. If the ranking is 7, 2, 9 and the tag filter dropped row 2, the list is
        // 7, 9.
        for (const std::int32_t row : *ranked) {
            if (rows[row]) list.push_back(row);
        }
        return list;
    }
    if (!ordered) return ascending(rows);
    // These three lists bring their own order, which overrides both the shuffle and the chosen
    // column: longest unheard first, latest grabbed first, highest use count first.
    switch (request.smart) {
        case LibrarySmartFilter::notPlayedRecently: {
            const auto& lastPlayed = columns.lastPlayed();
            return sortedRows(rows, [&](std::int32_t a, std::int32_t b) {
                return lastPlayed[static_cast<std::size_t>(a)] < lastPlayed[static_cast<std::size_t>(b)];
            });
        }
        case LibrarySmartFilter::recentlyGrabbed: {
            const auto& lastUsed = columns.lastUsed();
            return sortedRows(rows, [&](std::int32_t a, std::int32_t b) {
                return lastUsed[static_cast<std::size_t>(a)] > lastUsed[static_cast<std::size_t>(b)];
            });
        }
        case LibrarySmartFilter::mostUsed: {
            const auto& useCount = columns.useCount();
            return sortedRows(rows, [&](std::int32_t a, std::int32_t b) {
                return useCount[static_cast<std::size_t>(a)] > useCount[static_cast<std::size_t>(b)];
            });
        }
        default: break;
    }
    if (request.shuffleSeed) return shuffled(rows, *request.shuffleSeed, columns);
    // A row missing from `order` would drop out of the list here, which is why the order has to
    // cover every row.
    if (order) return LibraryOrder::keep(rows, *order);
    return ascending(rows);
}

}  // namespace

std::string_view toString(LibrarySmartFilter smart) {
    for (const auto& [value, text] : smartTexts) {
        if (value == smart) return text;
    }
    return "all";
}

std::optional<LibrarySmartFilter> librarySmartFilterFrom(std::string_view text) {
    for (const auto& [value, raw] : smartTexts) {
        if (raw == text) return value;
    }
    return std::nullopt;
}

// Wall-clock time, to be comparable with stored play times; it can jump when the system clock is
// set.
double currentTimeSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace LibraryFilter {

LibraryFilterResult run(const LibraryFilterRequest& request, const LibraryColumns& columns, const SampleTable& table,
                        const BitSet& base, bool ordered, const std::vector<std::int32_t>* order) {
    const std::int64_t count = columns.count();
    // Both checks come before any set operation, as the steps below combine sets bit by bit and
    // the results hold rows as 32-bit numbers.
    if (base.count != count) filterContractFailure("the base must have one bit per row");
    if (count > std::numeric_limits<std::int32_t>::max()) filterContractFailure("too many rows");
    LibraryFilterResult result;

    // Hidden samples are listed only by the Hidden list, and only there.
    BitSet rows = base;
    if (request.smart == LibrarySmartFilter::hidden) rows = rows & columns.hidden();
    else rows.subtract(columns.hidden());
    // Counted before the query and the other filters, so typing a search does not change the
    // total.
    result.total = rows.populationCount();

    std::optional<std::vector<std::int32_t>> ranked;
    if (!request.query.empty()) {
        const BitSet textRows = columns.rowsWithText(LibraryColumns::fold(request.query));
        if (request.soundScores) {
            // The ranking draws on rows that passed the hidden split. Its result replaces the
            // membership, and `ranked` is kept for listOrder because the bit set loses the order.
            ranked = HybridSearch::rankRows(rows, textRows, columns, *request.soundScores, soundRankLimit);
            rows = BitSet::withRows(count, *ranked);
            result.searchRows = *ranked;
        } else {
            rows = rows & textRows;
            result.searchRows = ascending(rows);
        }
    }

    // From here on steps can only remove rows. The search rows were recorded above, so they are
    // not reduced by the smart list, collection, folder, descriptor or tag.
    rows = narrowed(std::move(rows), request.smart, request.now, columns);

    if (request.collectionMembers) {
        const IDSet& members = *request.collectionMembers;
        const auto& ids = columns.ids();
        keepIf(rows, [&](std::int64_t row) { return members.contains(ids[static_cast<std::size_t>(row)]); });
    }
    if (request.folder) {
        // The path is matched once per distinct folder, and each row then needs just a flag
        // lookup.
        const LibraryColumns::Flags inside = columns.folderIDsUnder(request.folder->path);
        const auto& roots = columns.rootID();
        const auto& folderOfRow = columns.folderOfRow();
        const std::int64_t rootID = request.folder->rootID;
        // Both tests are needed: a folder path has one index whatever the root, so "kicks/" in two
        // roots would otherwise match in both.
        keepIf(rows, [&](std::int64_t row) {
            const auto at = static_cast<std::size_t>(row);
            return roots[at] == rootID && inside[static_cast<std::size_t>(folderOfRow[at])] != 0;
        });
    }
    // The only step that reads whole records.
    if (request.descriptor != DescriptorFilter()) {
        // A row whose record cannot be found is dropped. A default descriptor filter skips this
        // pass altogether.
        keepIf(rows, [&](std::int64_t row) {
            const SampleRecord* record = table.recordAt(row);
            return record != nullptr && request.descriptor.matches(*record);
        });
    }
    if (request.tag) {
        const LibraryColumns::Flags named = columns.tagIDsEqualTo(*request.tag);
        // Starts with no row set, so a tag that no known name equals gives an empty list and not
        // an unfiltered one.
        BitSet tagged(count, false);
        // Marking covers edited tags too.
        if (std::find(named.begin(), named.end(), 1) != named.end()) columns.markRowsMatchingTags(named, tagged);
        rows = rows & tagged;
    }

    // Ordering comes last, so just the surviving rows are sorted.
    result.rows = listOrder(request, columns, rows, ranked, ordered, order);
    return result;
}

std::map<SmartFilter, std::int64_t> smartCounts(const std::vector<std::int32_t>& rows, const LibraryColumns& columns,
                                                double now) {
    // As a set, a row passed twice counts once. Hidden rows are not taken out here, so they count
    // if the caller passes them.
    const BitSet set = BitSet::withRows(columns.count(), rows);
    std::map<SmartFilter, std::int64_t> counts;
    for (const SmartFilter smart : allSmartFilters) {
        // The map gets no entry for Hidden, so a reader must not expect a zero there.
        if (smart == SmartFilter::hidden) continue;
        counts[smart] = smart == SmartFilter::all ? set.populationCount()
                                                  : narrowed(set, rule(smart), now, columns).populationCount();
    }
    return counts;
}

// The library's rows come first in the columns: with 1,000 library rows out of 1,200, rows 0 to
// 999 are set. The set has one bit per row of the columns, as run requires of its base.
BitSet libraryRows(const LibraryColumns& columns) {
    const std::int64_t library = columns.libraryCount();
    return BitSet(columns.count(), [library](std::int64_t row) { return row < library; });
}

}  // namespace LibraryFilter

}  // namespace velk
