#pragma once

#include <vector>

namespace velk::BottomPanelHeights {

// One open drawer under the library: its height with its body, and with its
// header alone.
struct Panel {
    int open = 0;
    int header = 0;
};

// Which drawers show their header alone so that the rest fit `room`, the
// height the detail column leaves them. `panels` are listed lowest priority
// first; each gives way only while the drawers still ask for more than the
// room, so a drawer of higher priority keeps its body whenever giving way
// below it is enough. Where nothing is enough, every one that can gives way.
std::vector<bool> headerOnly(int room, const std::vector<Panel>& panels);

}  // namespace velk::BottomPanelHeights
