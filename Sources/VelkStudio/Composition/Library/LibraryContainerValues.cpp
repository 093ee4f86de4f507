/*
 * Decides from plain values what surrounds the sample list, namely banner, overlay, badge and
 * searching text, and how a use count looks. The functions keep no state, so equal inputs give
 * equal results and callers can compare them to skip updates.
 */
#include "VelkStudio/Composition/Library/LibraryContainerValues.hpp"

#include <algorithm>

#include "VelkStudio/Composition/InterfaceValues.hpp"

namespace velk {

LibraryContainerShown libraryContainerShown(const LibraryContainerInputs& in) {
    using Overlay = LibraryContainerShown::Overlay;
    LibraryContainerShown shown;
    shown.banner = in.failedSearch;
    if (in.rowsEmpty && !in.poolHasFolders) {
        // The order matters: a pending search wins over indexing and opening, and the explanations
        // of an empty list come last, when nothing is still under way.
        if (in.searchPending) {
            shown.overlay = Overlay::searching;
        } else if (in.indexing || in.libraryOpening) {
            // An empty list is not explained before there is anything to list.
            shown.overlay = Overlay::blank;
        } else {
            shown.overlay = in.placesMode ? Overlay::emptyPlacesState : Overlay::emptyLibraryState;
        }
    }
    // The badge needs rows and the searching overlay needs none, so the two never show together.
    shown.badge = in.searchPending && !in.rowsEmpty;
    if (in.searchPending)
        shown.searchingText = in.modelGettingReady ? std::string(SearchFocus::gettingReadyNote) : "Searching\u2026";
    return shown;
}

std::string_view toString(LibraryContainerShown::Overlay overlay) {
    using Overlay = LibraryContainerShown::Overlay;
    switch (overlay) {
        case Overlay::none: return "none";
        case Overlay::blank: return "blank";
        case Overlay::searching: return "searching";
        case Overlay::emptyLibraryState: return "emptyLibraryState";
        case Overlay::emptyPlacesState: return "emptyPlacesState";
    }
    return "none";
}

DescriptorFilter withKind(DescriptorFilter filter, DescriptorFilter::Kind kind) {
    // The filter came in by value, so the caller's own filter is unchanged.
    filter.setKind(kind);
    return filter;
}

UsageBadgeLook UsageBadgeLook::of(std::int64_t count) {
    if (count < 1) return {"\u2013", std::nullopt};
    // Opacity starts at 0.20 for one use and gains 0.05 with each further one: three uses give
    // 0.30, nine give 0.60, and the cap holds it there.
    return {std::to_string(count) + "\u00d7", std::min(0.15 + 0.05 * static_cast<double>(count), 0.6)};
}

}  // namespace velk
