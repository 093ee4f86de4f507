#pragma once

namespace velk {

// The inspector and the toolbar's panels and switches, as the View menu shows them.
struct PanelMenuFacts {
    bool inspectorShown = false;
    bool effectsOpen = false, drumsOpen = false, melodyOpen = false;
    bool choosingBounceTarget = false;
    bool matchLoudness = false, autoplay = false;
};

}  // namespace velk
