#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"

namespace velk {

// What the area around the sample list reads of the model, as plain values.
struct LibraryContainerInputs {
    // The failed sound search's message; none unless the search failed.
    std::optional<std::string> failedSearch;
    bool searchPending = false;
    // The pending search waits for the listening model's first load.
    bool modelGettingReady = false;
    bool rowsEmpty = true;
    // A drive's Pool view with at least one folder is never empty.
    bool poolHasFolders = false;
    bool indexing = false;
    bool libraryOpening = false;
    bool placesMode = false;

    bool operator==(const LibraryContainerInputs&) const = default;
};

// What shows around and over the list.
struct LibraryContainerShown {
    // Over an empty list: nothing at all (rows, or a pool with folders), a
    // blank table while there is nothing to list yet, the searching
    // indicator, or the explanation of the empty list.
    enum class Overlay { none, blank, searching, emptyLibraryState, emptyPlacesState };

    std::optional<std::string> banner;
    Overlay overlay = Overlay::none;
    // The small badge over a list that keeps its rows during a search.
    bool badge = false;
    // What the searching overlay and badge say while a search is pending.
    std::string searchingText;

    bool operator==(const LibraryContainerShown&) const = default;
};

LibraryContainerShown libraryContainerShown(const LibraryContainerInputs& inputs);
std::string_view toString(LibraryContainerShown::Overlay overlay);

// The library's filter with only its kind changed, so the other filters stay.
DescriptorFilter withKind(DescriptorFilter filter, DescriptorFilter::Kind kind);

// The use count badge: an en dash below one use, else "3×" on a capsule that
// grows more opaque with use.
struct UsageBadgeLook {
    std::string text;
    std::optional<double> capsuleOpacity;  // none: no capsule

    bool operator==(const UsageBadgeLook&) const = default;
    static UsageBadgeLook of(std::int64_t count);
};

// Offsets of the overlays from the top of the list's area, in pixels.
namespace LibraryContainerLayout {
inline constexpr int emptyTopInset = 28;
inline constexpr int badgeTop = 34;
inline constexpr int compactMessageWidth = 420;
}  // namespace LibraryContainerLayout

}  // namespace velk
