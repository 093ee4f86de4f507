/*
 * Decides what to say and which buttons to offer when a list has no rows. The caller first counts
 * matches per kind of sound by running the filter again with the kind left open, then passes those
 * counts in with the query, the filter state and the sidebar place. The first case that applies
 * wins: an empty library, then a search, then active filters, then the place itself. Counts of
 * other kinds, when there are some, replace the general explanation for a search or filters, so
 * the reader sees where matches do exist.
 */
#include "VelkCore/Features/Library/List/Filtering/EmptyListState.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

using Kind = DescriptorFilter::Kind;
using Place = EmptyListState::Scope::Place;

constexpr std::string_view applicationName = "Tessmere";

// How a place reads inside a sentence and when it is simply empty.
struct ScopeTexts {
    // Empty for the place that covers all samples, where a search has no narrower place to name;
    // the message then gives general advice instead.
    std::optional<std::string> searchedPlace;
    std::string emptyTitle;
    std::string_view emptyMessage;
    std::string_view symbol;
};

std::string quotedName(std::string_view name) {
    std::string out = "\u201C";
    out += name;
    out += "\u201D";
    return out;
}

// Replaces only the first "%@" and does not scan the inserted value, so a collection whose own
// name holds "%@" shows up unchanged. A key without the mark comes back as it is.
std::string interpolated(std::string_view key, std::string_view value) {
    std::string out(key);
    if (const auto at = out.find("%@"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

// Reads the scope's name only for collections, tags and folders; other places use fixed wording.
// The switch has no default, so compilers that check enum switches can point out a new place that
// lacks its texts.
ScopeTexts textsOf(const EmptyListState::Scope& scope) {
    switch (scope.place) {
    case Place::collection:
        return {quotedName(scope.name), interpolated("\u201C%@\u201D is empty", scope.name),
                "Drag samples here or choose Add to Collection.", "rectangle.stack"};
    case Place::tag:
        return {quotedName(scope.name), interpolated("No samples tagged \u201C%@\u201D", scope.name),
                "Choose Add Tag\u2026 from a sample's right-click menu to tag it.", "tag"};
    case Place::folder:
        return {quotedName(scope.name), interpolated("No samples in \u201C%@\u201D", scope.name),
                "No readable audio files in this folder.", "folder"};
    case Place::all:
        return {std::nullopt, "No samples to show",
                "Every sample is hidden from the library. Pick Hidden in the sidebar to show them again.",
                "eye.slash"};
    case Place::favorites:
        return {"Favorites", "No favorites yet", "Press F or click the star to add samples to Favorites.", "star"};
    case Place::neverUsed:
        return {"what you have never used", "Every sample has been used",
                "Samples you have never dragged out appear here.", "circle.dashed"};
    case Place::neverPlayed:
        return {"what you have never heard", "Every sample has been heard",
                "Samples you have never heard appear here; updates when you change filters or search.",
                "play.slash"};
    case Place::notPlayedRecently:
        return {"what you have not heard in 90 days", "Everything has been heard recently",
                "Samples not heard in 90 days appear here, oldest first.", "clock.arrow.circlepath"};
    case Place::hidden:
        return {"Hidden", "No hidden samples", "Hidden samples appear here.", "eye.slash"};
    case Place::usb:
        return {"this drive", "Nothing here yet", "Send samples to the drive to fill it.", "externaldrive"};
    case Place::used:
        return {"what you have used", "Nothing used yet", "Samples you drag into your music software appear here.",
                "clock"};
    }
    return {};
}

// Index of the kind in the shared list of kinds, used both to pick a counter and to sort. A kind
// absent from that list gives the list's length, one past its last index.
int kindPosition(Kind kind) {
    const auto* found = std::find(std::begin(DescriptorFilter::allKinds), std::end(DescriptorFilter::allKinds), kind);
    return static_cast<int>(found - std::begin(DescriptorFilter::allKinds));
}

}  // namespace

// Passes a singular and a plural form for each kind, so both must be kept in step when the wording
// changes.
std::string EmptyListState::TypeCount::sentence() const {
    switch (kind) {
    case Kind::any: return {};
    case Kind::oneShot: return Plural::count(count, "%lld sound in One-shots", "%lld sounds in One-shots");
    case Kind::loop: return Plural::count(count, "%lld sound in Loops", "%lld sounds in Loops");
    case Kind::fieldRecording:
        return Plural::count(count, "%lld sound in Field recordings", "%lld sounds in Field recordings");
    case Kind::joined: return Plural::count(count, "%lld sound in Joined", "%lld sounds in Joined");
    }
    return {};
}

// Builds the panel from plain values and reads no shared state, so equal arguments give an equal
// panel. The order of the checks matters: a library without samples is reported even while a query
// or filters are set, since clearing those would not bring up a row.
EmptyListState EmptyListState::make(std::string_view query, bool filtersActive, const Scope& scope,
                                    bool libraryIsEmpty, DescriptorFilter::Kind typeKind,
                                    const std::vector<TypeCount>& typeCounts) {
    if (libraryIsEmpty) {
        return {"No samples found",
                interpolated("Your folders hold no audio files %@ can read. Add a folder of samples, or try the demo "
                             "sounds.",
                             applicationName),
                "waveform",
                {Action::addFolder, Action::addDemo},
                {}};
    }
    std::vector<Action> scopeActions;
    // Leaving the current place is offered only when there is a wider one to go to. The button is
    // added after those that clear the search or the filters.
    if (scope.place != Place::all) scopeActions.push_back(Action::showAllSamples);
    // With a specific kind active this list is never empty, because the active kind is added even
    // without matches.
    const auto offered = offeredTypeCounts(typeCounts, typeKind);
    std::string typeLine;
    for (const auto& count : offered) {
        // The separator goes before every sentence but the first, as in "3 sounds in One-shots · 1
        // sound in Loops".
        if (!typeLine.empty()) typeLine += " \u00B7 ";
        typeLine += count.sentence();
    }
    const auto texts = textsOf(scope);
    // The same trim as the request and the memo key, so the title never
    // shows a search the list did not run.
    const auto trimmed = UnicodeText::trimmingWhitespaces(query);
    // A query of nothing but whitespace is empty after the trim and falls through to the filter or
    // place case.
    if (!trimmed.empty()) {
        std::string explanation;
        if (texts.searchedPlace) {
            explanation = interpolated(filtersActive ? "Only %@ is searched, with the filters above."
                                                     : "Only %@ is searched.",
                                       *texts.searchedPlace);
        } else {
            explanation = filtersActive ? "Only samples that match the filters above are searched."
                                        : "Check the spelling, or describe the sound in other words.";
        }
        std::vector<Action> actions{Action::clearSearch};
        if (filtersActive) actions.push_back(Action::clearFilters);
        actions.insert(actions.end(), scopeActions.begin(), scopeActions.end());
        return {interpolated("No results for \u201C%@\u201D", trimmed),
                typeLine.empty() ? explanation : typeLine, "magnifyingglass", std::move(actions), offered};
    }
    if (filtersActive) {
        std::vector<Action> actions{Action::clearFilters};
        actions.insert(actions.end(), scopeActions.begin(), scopeActions.end());
        return {"No samples match these filters",
                typeLine.empty() ? std::string("Loosen or clear the filters above to see more.") : typeLine,
                "line.3.horizontal.decrease.circle", std::move(actions), offered};
    }
    // Neither search nor filters are at work, so the place itself is empty. The counts are left
    // out here, even if the caller passed some.
    return {texts.emptyTitle, std::string(texts.emptyMessage), std::string(texts.symbol), std::move(scopeActions), {}};
}

// Runs the filter on a copy of the request, so the caller's kind stays as it was. With the active
// kind left in place, the other kinds could not be counted.
std::vector<EmptyListState::TypeCount> EmptyListState::typeCountsFor(const LibraryFilterRequest& request,
                                                                  const LibraryColumns& columns,
                                                                  const SampleTable& table, const BitSet& base) {
    auto anyKind = request;
    anyKind.descriptor.setKind(Kind::any);
    const auto result = LibraryFilter::run(anyKind, columns, table, base, false, nullptr);
    constexpr std::array order{Kind::oneShot, Kind::loop, Kind::fieldRecording, Kind::joined};
    std::array<std::int64_t, 5> perKind{};
    for (const auto row : result.rows) {
        // Skips rows the table does not hold, since the row is used directly as an index into its
        // records.
        if (row < 0 || row >= table.count()) continue;
        // A record without a kind adds to no counter.
        if (const auto kind = DescriptorFilter::kindOf(table.records()[row])) ++perKind[kindPosition(*kind)];
    }
    std::vector<TypeCount> out;
    // The fixed order decides the order of the result, and kinds without rows are left out. Counts
    // of 5 loops and 2 one-shots give one-shots 2, then loops 5.
    for (const auto kind : order) {
        if (const auto n = perKind[kindPosition(kind)]; n > 0) out.push_back({kind, n});
    }
    return out;
}

// Drops kinds without matches, then makes sure the active kind is present. Loops 4 with one-shots
// active gives two entries, loops 4 and one-shots 0, ordered by their place in the list of kinds.
// Passing a result through again with the same active kind changes nothing.
std::vector<EmptyListState::TypeCount> EmptyListState::offeredTypeCounts(const std::vector<TypeCount>& counts,
                                                                         DescriptorFilter::Kind active) {
    std::vector<TypeCount> out;
    for (const auto& count : counts) {
        if (!count.isEmpty()) out.push_back(count);
    }
    if (active == Kind::any && out.empty()) return {};
    if (active != Kind::any &&
        std::none_of(out.begin(), out.end(), [&](const TypeCount& c) { return c.kind == active; })) {
        out.push_back({active, 0});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TypeCount& a, const TypeCount& b) { return kindPosition(a.kind) < kindPosition(b.kind); });
    return out;
}

const EmptyListState& EmptyListState::placesHiddenByFilters() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Initialization of a local static is thread-safe.
    static const EmptyListState state{"No recording matches these filters",
                                      "Clear a filter to see the recordings pinned on the map again.",
                                      "line.3.horizontal.decrease.circle",
                                      {Action::clearFilters},
                                      {}};
    return state;
}

}  // namespace velk
