/*
 * Divides a limited height between drawers: asks for all bodies, then folds drawers to their
 * headers in list order until the sum fits. The functions keep no state, so refold() gets the
 * previous folding from its caller.
 */
#include "VelkStudio/Composition/Window/BottomPanelHeights.hpp"

namespace velk::BottomPanelHeights {

std::vector<bool> headerOnly(int room, const std::vector<Panel>& panels) {
    int asked = 0;
    for (const Panel& panel : panels) asked += panel.open;
    std::vector<bool> folded(panels.size(), false);
    for (const bool held : {false, true}) {
        for (std::size_t i = 0; i < panels.size() && asked > room; ++i) {
            const int freed = panels[i].open - panels[i].header;
            if (panels[i].held != held || freed <= 0) continue;
            folded[i] = true;
            asked -= freed;
        }
    }
    return folded;
}

// A folding made for another number of drawers cannot be matched by index, so it is discarded.
std::vector<bool> refold(int room, const std::vector<Panel>& panels, const std::vector<bool>& now) {
    if (now.size() != panels.size()) return headerOnly(room, panels);
    int shown = 0;
    for (std::size_t i = 0; i < panels.size(); ++i) shown += now[i] ? panels[i].header : panels[i].open;
    return shown <= room ? now : headerOnly(room, panels);
}

// With chrome 30 and rows of 20, least is 130 and besideOne 70; in a column of 300, only an open
// height of 171 to 230 yields 70.
int mainAreaLeast(int chrome, int rowHeight, int column, const std::vector<Panel>& panels) {
    const int least = chrome + listLeastRows * rowHeight;
    const int besideOne = chrome + listLeastRowsBesideOneDrawer * rowHeight;
    if (panels.size() != 1) return least;
    const int open = panels.front().open;
    // Fitting beside five rows, or folding beside two as well: five rows.
    return open <= column - least || open > column - besideOne ? least : besideOne;
}

}  // namespace velk::BottomPanelHeights
