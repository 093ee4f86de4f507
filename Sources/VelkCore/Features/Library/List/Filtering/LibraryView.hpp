#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/EmptyListState.hpp"
#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryCounts.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/UsbSelection.hpp"

namespace velk {

// Which list is being built: the main list, or the Places view's list.
enum class LibraryScope { library, places };

// What the places list needs beyond the snapshot.
struct LibraryPlacesInput {
    std::unordered_map<std::int64_t, GeoPoint> locations;
    BitSet located;  // one bit per snapshot row
};

// The compact form of the inputs that decides whether a built list can be
// reused: large parts are reduced to revisions and counts, texts are NFC.
struct LibraryInputsKey {
    SmartFilter smart = SmartFilter::all;
    std::optional<std::string> folderSelection;
    std::optional<LibraryFolderScope> folder;
    std::optional<std::string> tag;
    std::optional<std::int64_t> collectionID;
    std::int64_t collectionRevision = 0;
    DescriptorFilter descriptor;
    std::optional<UsbSelection> usb;
    std::optional<ExampleQuery::Scores> exampleScores;
    std::string query;
    std::string soundQuery;
    std::int64_t soundCount = 0;
    std::optional<std::uint64_t> shuffleSeed;
    LibrarySortChoice sort;
    LibraryScope scope = LibraryScope::library;
    std::optional<std::vector<std::int64_t>> selectedPlaceIDs;
    std::int64_t placesRevision = 0;
    std::int64_t orderRevision = 0;
    std::int64_t nowHour = 0;

    bool operator==(const LibraryInputsKey&) const = default;

    // Whole hours since 1970, truncated; NaN gives 0, out-of-range values the nearest bound.
    static std::int64_t hour(double now);
};

// Every choice that narrows, orders or searches the library list.
struct LibraryInputs {
    SmartFilter smart = SmartFilter::all;
    std::optional<std::string> folderSelection;
    std::optional<LibraryFolderScope> folder;
    std::optional<std::string> tag;
    std::optional<std::int64_t> collectionID;
    std::optional<IDSet> collectionMembers;
    std::int64_t collectionRevision = 0;
    DescriptorFilter descriptor;
    std::optional<UsbSelection> usb;
    std::optional<ExampleQuery> example;
    std::string query;
    std::optional<RowScores> soundScores;
    std::string soundScoresQuery;
    std::optional<std::uint64_t> shuffleSeed;
    LibrarySortChoice sort;
    LibraryScope scope = LibraryScope::library;
    std::optional<std::vector<std::int64_t>> selectedPlaceIDs;
    std::int64_t placesRevision = 0;
    std::int64_t orderRevision = 0;
    double now = 0;

    // The search text as the list runs it: blanks and tabs trimmed, line
    // breaks kept. The request, the key and the empty-list title share it.
    std::string trimmedQuery() const;
    LibraryFilterRequest request() const;
    LibraryField fieldsRead() const { return request().fieldsRead(); }
    LibraryInputsKey key() const;
};

// The finished list: rows in order and everything shown beside them.
struct LibraryView {
    std::vector<std::int32_t> rows;
    std::int64_t total = 0;
    bool filtersActive = false;
    std::vector<EmptyListState::TypeCount> emptyTypeCounts;
    std::vector<PlaceCluster> placePins;
    std::vector<LibraryCount> tagCounts;
    std::vector<LibraryCount> categoryCounts;
    std::vector<LibraryCount> moodCounts;
    std::int64_t hiddenCount = 0;
    std::optional<std::vector<std::int32_t>> searchRows;
    std::optional<std::map<SmartFilter, std::int64_t>> smartCounts;
    LibrarySortChoice sort;
    std::optional<std::uint64_t> shuffleSeed;

    // Map pins are limited to this many.
    static constexpr int maxPlacePins = 400;

    bool operator==(const LibraryView&) const = default;

    static LibraryView build(const LibraryInputs& inputs, const LibraryColumns& columns, const SampleTable& table,
                             const BitSet& base, const LibraryCounts& counts, const LibraryPlacesInput* places,
                             const std::vector<std::int32_t>* order);
    void update(const LibraryCounts& counts);
    template <class F>
    decltype(auto) withSearchRows(F&& body) const {
        return std::forward<F>(body)(searchRows);
    }
    std::optional<std::uint64_t> shuffleSeedValue() const { return shuffleSeed; }
};

// The last built view, handed back while neither the data nor the inputs change.
struct LibraryViewMemo {
    std::optional<LibraryInputsKey> key;
    std::int64_t dataVersion = std::numeric_limits<std::int64_t>::min();  // nothing built yet
    std::optional<LibraryView> cached;

    const LibraryView& view(std::int64_t dataVersion, const LibraryInputs& inputs,
                            const std::function<LibraryView()>& build);
};

}  // namespace velk
