/*
 * Sums the open heights, then folds panels from the front of the list until the sum fits.
 */
#include "VelkStudio/Composition/BottomPanelHeights.hpp"

namespace velk::BottomPanelHeights {

std::vector<bool> headerOnly(int room, const std::vector<Panel>& panels) {
    int asked = 0;
    for (const Panel& panel : panels) asked += panel.open;
    std::vector<bool> folded(panels.size(), false);
    for (std::size_t i = 0; i < panels.size() && asked > room; ++i) {
        const int freed = panels[i].open - panels[i].header;
        // Folding would free no height here, so the panel stays as it is.
        if (freed <= 0) continue;
        folded[i] = true;
        asked -= freed;
    }
    return folded;
}

}  // namespace velk::BottomPanelHeights
