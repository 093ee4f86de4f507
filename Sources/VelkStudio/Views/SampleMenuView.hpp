#pragma once

#include <vector>

#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"

class QMenu;
class QString;
class QWidget;

namespace velk {

// The sample menu as Qt menus: the list's right-click menu, the sound map's
// and the Sample menu's submenus all go through here.
namespace SampleMenuView {

// Adds the entries to `menu` in order: actions, submenus (filled the same
// way) and separators. A chosen action runs once the menu has closed.
void fill(QMenu& menu, const std::vector<SampleMenuEntry>& entries);
// A new menu holding the entries, deleted once it closes.
QMenu* make(const std::vector<SampleMenuEntry>& entries, QWidget* parent);
// A title as Qt shows it: "&" marks a mnemonic there, so one from data is
// doubled to show as itself.
QString title(const std::string& text);

}  // namespace SampleMenuView

}  // namespace velk
