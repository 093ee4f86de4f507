/*
 * Works out from the window's width whether the inspector shows or floats, and how wide the
 * sidebar and search field may get.
 */
#include "VelkStudio/Composition/Window/WindowLayout.hpp"

#include <algorithm>

namespace velk {

InspectorLayout::Presentation InspectorLayout::presentation() const {
    return state.shown && width && isNarrow(*width) ? Presentation::floating : Presentation::docked;
}

double InspectorLayout::sidebarMaximumWidth(std::optional<double> windowWidth) const {
    if (!windowWidth) return sidebarMaxWidth;
    const bool docked = state.shown && presentation() == Presentation::docked;
    const double reserve = docked ? detailMinWidth + inspectorMinWidth : detailMinWidth;
    // Docked at 1330, the sidebar may take 1330 - 1050 = 280; at 1289.5 the remaining 239.5 is
    // raised to 240.
    return std::min(std::max(*windowWidth - reserve, sidebarMinWidth), sidebarMaxWidth);
}

bool InspectorLayout::windowWidthChanged(double newWidth) {
    if (width && *width == newWidth) return false;
    width = newWidth;
    if (state.chosen) return false;
    if (state.shown && isNarrow(newWidth)) {
        state = State{false, false};
        return true;
    }
    // From 1289.5 up to 1330 nothing changes, so small resizes cannot make the inspector flicker.
    if (!state.shown && newWidth >= showFrom) {
        state = State{true, false};
        return true;
    }
    return false;
}

double MainToolbarFit::searchFieldWidth(double needing) const {
    // With mainWidth 400 the half share is 200, so the cap becomes 240.
    return std::min(std::max(needing, searchFieldMinWidth), std::max(mainWidth * searchFieldMaxShare, searchFieldMinWidth));
}

}  // namespace velk
