#pragma once

class QScrollArea;
class QWidget;

namespace velk {

// The Keyboard Shortcuts window's content: the shortcut groups in a
// scrolling two-column grid, keys right-aligned against their actions.
namespace KeyboardShortcutsView {
inline constexpr int minimumWidth = 420, minimumHeight = 360;
inline constexpr int idealWidth = 440, idealHeight = 620;
QScrollArea* make(QWidget* parent = nullptr);
}  // namespace KeyboardShortcutsView

}  // namespace velk
