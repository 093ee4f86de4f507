#pragma once

// Rows and buttons stay where they were while the user clicks among them.

#include <functional>
#include <vector>

class QWidget;

namespace velk::PointerHold {

// How long the pointer rests, without a press, before the drawers are free.
inline constexpr int restMilliseconds = 2500;

// From a press in one of `regions` (the list's rows, a drawer) every open
// one of `drawers` keeps the height it had at the press: a drawer that grows
// or shrinks meanwhile (the editor opening on the clicked row, the drum
// machine taking a new track) would move what lies under the pointer. The
// hold lasts while the user goes on pressing or moving in the regions, and
// ends once the pointer rests for `restMilliseconds`, leaves `area` or a key
// other than a modifier is pressed. Lives as long as `area`.
void attach(QWidget* area, std::function<std::vector<QWidget*>()> regions,
            std::function<std::vector<QWidget*>()> drawers);

// Ends the hold on `area` as the pointer's rest does: tests use it in place
// of waiting out `restMilliseconds`.
void rest(QWidget* area);

}  // namespace velk::PointerHold
