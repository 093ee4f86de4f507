#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"

namespace velk {

class LibraryColumns;
class SampleTable;
struct LibraryFilterRequest;

// The panel shown in place of an empty list: symbol, title, explanation,
// buttons, and kinds of sound that do have matches.
struct EmptyListState {
    enum class Action { clearSearch, clearFilters, showAllSamples, addFolder, addDemo };

    struct TypeCount {
        DescriptorFilter::Kind kind = DescriptorFilter::Kind::any;
        std::int64_t count = 0;

        bool operator==(const TypeCount&) const = default;
        bool isEmpty() const { return count <= 0; }
        // "3 sounds in One-shots"; empty for `any`.
        std::string sentence() const;
    };

    // The sidebar place being shown; three places carry their display name.
    struct Scope {
        enum class Place { collection, tag, folder, all, favorites, neverUsed, neverPlayed, notPlayedRecently,
                           hidden, usb, used };
        Place place = Place::all;
        std::string name;  // for collection, tag and folder

        static Scope collection(std::string name) { return {Place::collection, std::move(name)}; }
        static Scope tag(std::string name) { return {Place::tag, std::move(name)}; }
        static Scope folder(std::string name) { return {Place::folder, std::move(name)}; }
        bool operator==(const Scope&) const = default;
    };

    std::string title;
    std::string message;
    std::string systemImage;
    std::vector<Action> actions;
    std::vector<TypeCount> typeCounts{};

    bool operator==(const EmptyListState&) const = default;

    static EmptyListState make(std::string_view query, bool filtersActive, const Scope& scope, bool libraryIsEmpty,
                               DescriptorFilter::Kind typeKind, const std::vector<TypeCount>& typeCounts);
    // Per kind, how many rows of `base` the request keeps with its kind set to `any`.
    static std::vector<TypeCount> typeCountsFor(const LibraryFilterRequest& request, const LibraryColumns& columns,
                                             const SampleTable& table, const BitSet& base);
    // The kinds worth offering: those with matches, plus the active one.
    static std::vector<TypeCount> offeredTypeCounts(const std::vector<TypeCount>& counts,
                                                    DescriptorFilter::Kind active);
    // The places map when the filters hide every recording.
    static const EmptyListState& placesHiddenByFilters();
};

}  // namespace velk
