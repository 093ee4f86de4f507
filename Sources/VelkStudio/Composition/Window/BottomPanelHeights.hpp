#pragma once

#include <vector>

namespace velk::BottomPanelHeights {

// One open drawer under the library: its height with its body, and with its
// header alone; `held` while the user works in it (the pointer is over it).
struct Panel {
    int open = 0;
    int header = 0;
    bool held = false;
};

// Which drawers show their header alone so that the rest fit `room`, the
// height the detail column leaves them. `panels` are listed lowest priority
// first; each gives way only while the drawers still ask for more than the
// room, so a drawer of higher priority keeps its body whenever giving way
// below it is enough. A held drawer gives way only after all the others.
// Where nothing is enough, every one that can gives way.
std::vector<bool> headerOnly(int room, const std::vector<Panel>& panels);

// The folding after a change inside the drawers, with the same room and the
// same drawers open: what shows now stays while it fits, so a drawer does not
// fold or open again as its content changes; where it no longer fits, the
// drawers give way as headerOnly() says, the held one last, so the drawer
// being worked in keeps its body under the pointer.
std::vector<bool> refold(int room, const std::vector<Panel>& panels, const std::vector<bool>& now);

// The rows of the list the drawers leave above them, and what a drawer open
// alone may take them down to rather than fold to its header.
inline constexpr int listLeastRows = 5;
inline constexpr int listLeastRowsBesideOneDrawer = 2;

// The least height of the main area above the drawers: its `chrome` (the
// list's column titles and frame) and `listLeastRows` rows `rowHeight` high;
// a drawer open alone that would fold in the room then left (`column` is
// the height the list and the drawers share) keeps its body with
// `listLeastRowsBesideOneDrawer` rows instead.
int mainAreaLeast(int chrome, int rowHeight, int column, const std::vector<Panel>& panels);

}  // namespace velk::BottomPanelHeights
