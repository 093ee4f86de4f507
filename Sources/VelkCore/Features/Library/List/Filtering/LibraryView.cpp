/*
 * Turns the library's current choices into a finished list and skips the work when nothing
 * relevant changed. LibraryInputs gives two forms of the same choices: a request for LibraryFilter
 * to run and a compact key to compare. LibraryView::build runs the request, then derives the
 * counts, the place pins and the final rows from its result. LibraryViewMemo compares the data
 * version and the key first, so an input that affects the list must also show up in the key.
 */
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"

#include <cmath>

#include "VelkCore/Features/Library/List/Filtering/PlaceFilter.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

std::optional<std::string> nfc(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return UnicodeText::normalizedNFC(*text);
}

}  // namespace

std::int64_t LibraryInputsKey::hour(double now) {
    if (std::isnan(now)) return 0;
    const double hours = std::trunc(now / 3600);
    // 2^63 exactly; a double at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Casting a double outside the integer's range is undefined, so both ends are caught before
    // the cast. In range, 7199 seconds give 1 and -1800 give 0.
    if (hours >= limit) return std::numeric_limits<std::int64_t>::max();
    if (hours <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(hours);
}

std::string LibraryInputs::trimmedQuery() const { return std::string(UnicodeText::trimmingWhitespaces(query)); }

LibraryFilterRequest LibraryInputs::request() const {
    LibraryFilterRequest request;
    request.smart = rule(smart);
    request.collectionMembers = collectionMembers;
    request.folder = folder;
    request.tag = tag;
    request.descriptor = scope == LibraryScope::places ? PlaceFilter::fieldRecordingScope(descriptor) : descriptor;
    if (example) request.exampleScores = example->scores;
    request.query = trimmedQuery();
    // Scores computed for an older text never apply to a newer one.
    if (soundScores && soundScoresQuery == request.query) request.soundScores = soundScores;
    request.shuffleSeed = shuffleSeed;
    request.now = now;
    return request;
}

LibraryInputsKey LibraryInputs::key() const {
    const bool places = scope == LibraryScope::places;
    LibraryInputsKey key;
    key.smart = smart;
    key.folderSelection = nfc(folderSelection);
    key.folder = folder;
    if (key.folder) key.folder->path = UnicodeText::normalizedNFC(key.folder->path);
    key.tag = nfc(tag);
    key.collectionID = collectionID;
    key.collectionRevision = collectionRevision;
    key.descriptor = descriptor;
    key.usb = usb;
    if (example) key.exampleScores = example->scores;
    key.query = UnicodeText::normalizedNFC(trimmedQuery());
    key.soundQuery = UnicodeText::normalizedNFC(soundScoresQuery);
    // The scores themselves are not compared: their text and their number stand in for them.
    key.soundCount = !soundScoresQuery.empty() && soundScores ? soundScores->numberOfScores() : 0;
    key.shuffleSeed = shuffleSeed;
    key.sort = sort;
    key.scope = scope;
    if (places) key.selectedPlaceIDs = selectedPlaceIDs;
    key.placesRevision = places ? placesRevision : 0;
    key.orderRevision = orderRevision;
    // The clock enters the key for this one smart list, and by the hour, so passing seconds do not
    // force a rebuild.
    key.nowHour = smart == SmartFilter::notPlayedRecently ? LibraryInputsKey::hour(now) : 0;
    return key;
}

LibraryView LibraryView::build(const LibraryInputs& inputs, const LibraryColumns& columns, const SampleTable& table,
                               const BitSet& base, const LibraryCounts& counts, const LibraryPlacesInput* places,
                               const std::vector<std::int32_t>* order) {
    const auto request = inputs.request();
    auto result = LibraryFilter::run(request, columns, table, base, true, order);
    LibraryView view;
    if (!request.query.empty()) {
        // Count before the next line moves the search rows away.
        view.smartCounts = LibraryFilter::smartCounts(result.searchRows, columns, request.now);
        view.searchRows = std::move(result.searchRows);
    }
    if (result.rows.empty() && !inputs.descriptor.kindIsAny()) {
        view.emptyTypeCounts = EmptyListState::typeCountsFor(request, columns, table, base);
    }
    // Under a search the counts cover the rows it found, otherwise the given counts are taken
    // over. Either branch sets hiddenCount, which filtersActive reads further down.
    if (view.searchRows) {
        view.update(LibraryCounts::build(table, columns, *view.searchRows, counts.hiddenCount)
                        .keeping(inputs.descriptor.currentCategory(), inputs.descriptor.currentMoods(), inputs.tag));
    } else {
        view.update(counts);
    }
    if (inputs.scope == LibraryScope::places && places) {
        std::vector<PlacedSample> pairs;
        for (const auto row : result.rows) {
            // The located bits and the locations are separate inputs: a row whose bit is set but
            // whose id has no location gets no pin, yet can stay in the list.
            if (row < 0 || row >= places->located.count || !places->located[row]) continue;
            const auto id = columns.id(row);
            if (const auto found = places->locations.find(id); found != places->locations.end()) {
                pairs.push_back({id, found->second});
            }
        }
        // Pins first, so the map keeps every located match while a pin narrows the list.
        view.placePins = PlaceGrouping::group(pairs, maxPlacePins);
        view.rows = PlaceFilter::narrow(result.rows, table, places->located, inputs.selectedPlaceIDs);
    } else {
        // A places scope without places input also ends here, with its rows not narrowed.
        view.rows = std::move(result.rows);
    }
    // Sort, shuffle and selected pins do not count as filters. One hidden sample does, even with
    // every choice at its default.
    view.filtersActive = inputs.usb || inputs.smart != SmartFilter::all || inputs.tag || inputs.example ||
                         inputs.collectionID || view.hiddenCount >= 1 || inputs.folderSelection ||
                         !request.query.empty() || inputs.descriptor != DescriptorFilter();
    view.total = result.total;
    view.sort = inputs.sort;
    view.shuffleSeed = inputs.shuffleSeed;
    return view;
}

void LibraryView::update(const LibraryCounts& counts) {
    tagCounts = counts.tagCounts;
    categoryCounts = counts.categoryCounts;
    moodCounts = counts.moodCounts;
    hiddenCount = counts.hiddenCount;
}

const LibraryView& LibraryViewMemo::view(std::int64_t version, const LibraryInputs& inputs,
                                         const std::function<LibraryView()>& build) {
    // The returned reference points into the memo, so the next rebuild replaces what it shows.
    if (version == dataVersion && cached && key && *key == inputs.key()) return *cached;
    // Version and key are stored after the build: if it throws, the old view keeps its own version
    // and key.
    cached = build();
    dataVersion = version;
    key = inputs.key();
    return *cached;
}

}  // namespace velk
